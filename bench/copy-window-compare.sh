#!/usr/bin/env bash
# The copy window's batch copy (bench/copy_window_run.cpp) of two builds in alternating pairs, each run into a fresh
# copy of the small target, so that the other load of a shared machine weighs on both alike. Prints each run's
# wall and processor seconds of the command alone, then the medians and ranges of both builds and of the ratios
# (first / second); with STRACE=1 also each build's counts of the disk calls by file, in all and per item, over one
# more run of each.
#   bench/copy-window-compare.sh <pairs> <mode> <folder> <first copy-window-run> <second copy-window-run>
# mode: copy, copy-in, merge, merge-in, drop, move or move-in (see copy_window_run.cpp). <folder> holds source.mdb
# and small.mdb, made when missing by the first build's `copy-window-run make <folder>` (92 items, 139 MB); a move
# runs on a fresh copy of the source, which it empties. COPY_WINDOW_SCREEN=1 with DISPLAY set runs the windows on
# that X server (start Xvfb and a window manager first).
# NOHANG=1 (root) runs every process in a private mount namespace without the FUSE mounts: an older build lists
# every volume at its start, and a hung test mount left by another test run holds it there for ever. Only the
# namespace's own copies are detached; the mounts stay as they are for everyone else.
set -euo pipefail
n=${1:?usage: copy-window-compare.sh <pairs> <mode> <folder> <first> <second>}
mode=${2:?mode}
folder=${3:?folder}
first=${4:?first build}
second=${5:?second build}
[ -f "$folder/source.mdb" ] && [ -f "$folder/small.mdb" ] || "$first" make "$folder" > /dev/null 2>&1
target="$folder/target.mdb"
source="$folder/source.mdb"
[[ "$mode" == move* ]] && source="$folder/moved.mdb"
# A fresh small target for every run, and a fresh source for a move.
fresh() {
    rm -f "$target" "$target-wal" "$target-shm"
    cp "$folder/small.mdb" "$target"
    if [ "$source" != "$folder/source.mdb" ]; then
        rm -f "$source" "$source-wal" "$source-shm"
        cp "$folder/source.mdb" "$source"
    fi
}
launch() {
    if [ "${NOHANG:-}" = 1 ]; then
        unshare -m --propagation private bash -c '
            awk '\''$3 ~ /^fuse/ { print $2 }'\'' /proc/mounts | while read -r m; do umount -l "$(printf "%b" "$m")" 2> /dev/null; done
            exec "$@"' launch "$@"
    else
        "$@"
    fi
}
# The command's own seconds: "<mode> seconds S cpu C status ..."
one() {
    fresh
    # A start that hangs (a mount that does not answer when the volumes are listed) is cut off; its pair is left out.
    launch timeout -s KILL "${RUN_LIMIT:-120}" "$1" "$mode" "$source" "$target" 2> /dev/null |
        awk '$2 == "seconds" { print $3, $5 }'
}
stats() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f [%.3f-%.3f]", m, v[1], v[NR] }'; }
aw=() ac=() bw=() bc=() rw=() rc=()
for ((i = 1; i <= n; i++)); do
    w1='' w2=''
    read -r w1 c1 < <(one "$first") || true
    read -r w2 c2 < <(one "$second") || true
    if [ -z "$w1" ] || [ -z "$w2" ]; then
        echo "pair $i: a run did not finish, left out"
        continue
    fi
    echo "pair $i: first ${w1}s cpu ${c1}s, second ${w2}s cpu ${c2}s"
    aw+=("$w1") ac+=("$c1") bw+=("$w2") bc+=("$c2")
    rw+=("$(awk -v x="$w1" -v y="$w2" 'BEGIN { printf "%.3f", x / y }')")
    rc+=("$(awk -v x="$c1" -v y="$c2" 'BEGIN { printf "%.3f", x / y }')")
done
[ ${#aw[@]} -gt 0 ] || { echo "$mode: no pair finished"; exit 1; }
echo "$mode, ${#aw[@]} pairs, cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  wall s: first $(stats "${aw[@]}"), second $(stats "${bw[@]}"), ratio $(stats "${rw[@]}")"
echo "  cpu s:  first $(stats "${ac[@]}"), second $(stats "${bc[@]}"), ratio $(stats "${rc[@]}")"
if [ "${STRACE:-}" = 1 ]; then
    # Each disk call by the file it went to (the folder's names shortened), in all and per item (ITEMS, 92 unless
    # told): these counts do not depend on the machine's load.
    for build in "$first" "$second"; do
        fresh
        launch timeout -s KILL "${RUN_LIMIT:-120}" strace -f -y -o "$folder/strace.txt" \
            -e trace=pread64,pwrite64,fdatasync,fsync,ftruncate,openat,newfstatat,fstat \
            "$build" "$mode" "$source" "$target" > /dev/null 2>&1 || true
        echo "  $build:"
        awk -v items="${ITEMS:-92}" -v folder="$folder/" '
            match($0, /^([0-9]+ +)?[a-z0-9_]+\([0-9]+<[^>]*>/) {
                call = substr($0, RSTART, RLENGTH); sub(/^[0-9]+ +/, "", call)
                file = call; sub(/^[^<]*</, "", file); sub(/>$/, "", file); sub(/\(.*/, "", call)
                gsub(folder, "", file); if (file ~ /^\/proc\//) gsub(/[0-9]+/, "N", file)
                n[call " " file]++
            }
            END { for (k in n) if (n[k] >= items / 4) printf "    %8d %8.2f/item  %s\n", n[k], n[k] / items, k }' \
            "$folder/strace.txt" | sort -k1,1nr
    done
fi
