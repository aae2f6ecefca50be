#!/usr/bin/env bash
# The thumbnail window's fill of 500 JPEG pictures of 4000 × 3000 at cell 60 against vipsthumbnail -s 58 on the
# same files, once on one core (taskset -c 0) and once on all cores, with wall time and peak resident memory
# (GNU time -v) of each.
#   bench/thumbnail-compare.sh <thumbnail-fill> [work folder]
# Needs vipsthumbnail (apt-get install libvips-tools) and GNU time (apt-get install time). The pictures are made
# once in the work folder and kept there for later runs.
set -euo pipefail
tool=$(realpath "${1:?usage: thumbnail-compare.sh <thumbnail-fill> [work]}")
work=${2:-/tmp/zelvane-thumbnail-bench}
mkdir -p "$work"
for need in vipsthumbnail /usr/bin/time taskset; do
    command -v "$need" > /dev/null || { echo "missing: $need (see the head of this script)" >&2; exit 2; }
done
[[ -f "$work/lib.mdb" && $(ls "$work/jpg" 2>/dev/null | wc -l) -ge 500 ]] || "$tool" prepare "$work" 500 4000 3000

# run <label> <command…>: prints the label, the wall seconds and the peak resident memory in MB.
run() {
    local label=$1; shift
    sync
    /usr/bin/time -v "$@" > "$work/out.txt" 2> "$work/time.txt" || { cat "$work/out.txt" "$work/time.txt"; exit 1; }
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$work/time.txt")
    printf "%-32s %8.2f s %8s MB   %s\n" "$label" "$wall" "$rss" "$(head -1 "$work/out.txt")"
}

vips() {
    rm -rf "$work/vips"; mkdir -p "$work/vips"
    run "$1" "${@:2}" vipsthumbnail -s 58 -o "$work/vips/%s.jpg" "$work"/jpg/*.jpg
}

echo "one core"
run "thumbnail window" taskset -c 0 "$tool" fill "$work" 60
vips "vipsthumbnail -s 58" taskset -c 0
echo "all cores"
run "thumbnail window" "$tool" fill "$work" 60
vips "vipsthumbnail -s 58"
