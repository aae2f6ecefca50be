#!/usr/bin/env bash
# Fails when clang-format would change a source, naming each such file. It formats a copy of the sources and
# compares, rather than using --dry-run, which reports a no-op edit for namespace comments with non-ASCII names;
# many files per clang-format run, since starting it costs more than formatting a file.
set -euo pipefail
cd "$(dirname "$0")/.."
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp .clang-format "$copy/"
find platform common store ui display manager browser tests bench resources \( -name '*.cpp' -o -name '*.h' \) \
     -print0 > "$copy/.list"
xargs -0 -r cp --parents -t "$copy" < "$copy/.list"
(cd "$copy" && xargs -0 -r -n 100 -P "$(nproc)" clang-format -i < .list)
bad=0
while IFS= read -r -d '' f; do
    cmp -s "$f" "$copy/$f" || { echo "not formatted (make format): $f"; bad=1; }
done < "$copy/.list"
exit "$bad"
