#!/usr/bin/env bash
# Compares the duplicate finder with jdupes and fdupes over the same items.
#   bench/dup-compare.sh <build-dir> <work-folder> [items=6000]
# Makes three libraries (a fifth of the items copies), exports them with zelvane-bench, times jdupes -r -q and
# fdupes -r -q over the exported files, our search alone and our search with byte confirmation, checks that
# the confirmed groups equal jdupes's, and times the search once more without the content table's facts index.
# Every timing is the second of two runs, so each tool reads from the page cache.
set -euo pipefail
build=${1:?usage: dup-compare.sh <build-dir> <work-folder> [items]}
work=${2:?usage: dup-compare.sh <build-dir> <work-folder> [items]}
items=${3:-6000}
bench="$build/bench/manager_dupfinder_bench"
export_tool="$build/bench/zelvane-bench"
[ -e "$work" ] && { echo "$work exists" >&2; exit 2; }
mkdir -p "$work/exp"
"$bench" make "$work" "$items" 3
libs=("$work/lib1.mdb" "$work/lib2.mdb" "$work/lib3.mdb")
for k in 1 2 3; do "$export_tool" export "$work/lib$k.mdb" "$work/exp/lib$k" > /dev/null; done
du -sh "$work/exp"

seconds() { local s e; s=$(date +%s.%N); "$@" > /dev/null; e=$(date +%s.%N); echo "$e - $s" | bc; }
twice() { "$@" > /dev/null; seconds "$@"; }
echo "jdupes -r -q: $(twice jdupes -r -q "$work/exp") s"
echo "fdupes -r -q: $(twice fdupes -r -q "$work/exp") s"
"$bench" search "${libs[@]}" > /dev/null
"$bench" search "${libs[@]}"
"$bench" confirm "${libs[@]}" "$work/ours.txt" > /dev/null
"$bench" confirm "${libs[@]}" "$work/ours.txt"

# jdupes's groups as ours are written: the record names (file titles) of a group sorted, one group a line.
jdupes -r -q "$work/exp" | python3 -c '
import os, sys
groups = [g for g in sys.stdin.read().split("\n\n") if g.strip()]
for g in groups:
    names = sorted(os.path.splitext(os.path.basename(p))[0] for p in g.splitlines() if p)
    print(" ".join(names))
' | LC_ALL=C sort > "$work/jdupes.txt"
LC_ALL=C sort -o "$work/ours.txt" "$work/ours.txt"
if cmp -s "$work/ours.txt" "$work/jdupes.txt"; then
    echo "confirmed groups equal jdupes's: $(wc -l < "$work/ours.txt") groups"
else
    echo "confirmed groups differ from jdupes's:"; diff "$work/ours.txt" "$work/jdupes.txt" | head -20
fi

# An ordinary open puts a missing facts index back, so both of these read through read-only opens.
mkdir -p "$work/noindex"
for k in 1 2 3; do cp "$work/lib$k.mdb" "$work/noindex/lib$k.mdb"; "$bench" dropindex "$work/noindex/lib$k.mdb" > /dev/null; done
"$bench" searchro "${libs[@]}" > /dev/null
echo "with the facts index: $("$bench" searchro "${libs[@]}")"
"$bench" searchro "$work/noindex/lib1.mdb" "$work/noindex/lib2.mdb" "$work/noindex/lib3.mdb" > /dev/null
echo "without it: $("$bench" searchro "$work/noindex/lib1.mdb" "$work/noindex/lib2.mdb" "$work/noindex/lib3.mdb")"
