#!/usr/bin/env bash
# Fails when clang-format would change a source, naming each such file. It compares clang-format's output with
# the file rather than using --dry-run, which reports a no-op edit for namespace comments with non-ASCII names.
set -uo pipefail
cd "$(dirname "$0")/.."
bad=$(find platform common store ui display manager browser tests bench resources \( -name '*.cpp' -o -name '*.h' \) \
          -print0 | xargs -0 -r -n 16 -P "$(nproc)" sh -c \
          'for f; do clang-format "$f" | cmp -s - "$f" || echo "not formatted (make format): $f"; done' sh)
[ -z "$bad" ] || { printf '%s\n' "$bad"; exit 1; }
