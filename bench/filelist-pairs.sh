#!/usr/bin/env bash
# The file pane's list against the toolkit's QFileSystemModel in a QTreeView, on a real X server (Xvfb and
# openbox, through tests/support/realscreen.sh), in alternating pairs per folder size: time until every file is
# in and painted, memory added (bytes per row), keys typed meanwhile that took over 100 ms to show, and the window
# thread's longest turn.
#   bench/filelist-pairs.sh <release build dir> [pairs] [sizes...]
# e.g. bench/filelist-pairs.sh build/release 5 100000 300000. The folders (empty files with a few types) are made
# once under FILELIST_BENCH_DIR (/tmp/zelvane-filelist-bench by default) and kept for the next run.
# With FILELIST_SELECT="0 20000 150000" the pane's list alone fills, once per value in turn, with every row
# selected (Ctrl+A) once that many are in (0: nothing selected); a value of at least the folder's size is skipped.
# With FILELIST_BUSY=1 every core but one spins in a busy loop meanwhile (a loaded machine). The table also shows
# the longest paint of the whole list after the fill (paint_ms: a screenful, at five places), and the most processor
# time the window thread used in one turn (turn_cpu_ms: the turn's own cost, whatever else the machine runs), and
# a click on the first row after the fill (click_ms: the longest turn from it on; input_ms: its handling until
# repainted; click_cpu: the most processor time of one of those turns). FILELIST_AFTER (click, ctrla, shiftend, shiftclick, ctrlclick,
# sort, switch) names another input after the fill for click_ms, FILELIST_VIEW (0, 1, 2) an icon view instead of
# the details (see manager_filelist_bench.cpp).
set -euo pipefail
build=${1:?usage: filelist-pairs.sh <build dir> [pairs] [sizes...]}
pairs=${2:-5}
shift $(($# >= 2 ? 2 : 1))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 300000)
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$build/bench/manager_filelist_bench")
base=${FILELIST_BENCH_DIR:-/tmp/zelvane-filelist-bench}
for n in "${sizes[@]}"; do
    folder="$base/$n"
    if [ ! -f "$base/$n.made" ]; then
        rm -rf "$folder"
        mkdir -p "$folder"
        python3 - "$folder" "$n" <<'PY'
import os, sys
folder, n = sys.argv[1], int(sys.argv[2])
types = ["txt", "pdf", "jpg", "mdb", "doc", "zip", "htm", "chm"]
for i in range(n):
    # Numbers in a scattered order, so that no listing comes already sorted.
    k = (i * 7919) % n
    open(os.path.join(folder, "书%07d.%s" % (k, types[k % len(types)])), "wb").close()
PY
        touch "$base/$n.made"
    fi
done
busy=()
stopBusy() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stopBusy EXIT
if [ "${FILELIST_BUSY:-0}" = 1 ]; then
    for ((c = 1; c < $(nproc); c++)); do
        bash -c 'while :; do :; done' &
        busy+=($!)
    done
fi
run() {
    for n in "${sizes[@]}"; do
        for ((i = 0; i < pairs; i++)); do
            if [ -n "$selects" ]; then
                for s in $selects; do
                    [ "$s" -lt "$n" ] || continue
                    "$program" ours "$base/$n" "$n" "$s" | sed "s/^ours/ours@$s/"
                done
                continue
            fi
            "$program" ours "$base/$n" "$n"
            "$program" toolkit "$base/$n" "$n"
        done
    done
}
"$here/../tests/support/realscreen.sh" bash -c "$(declare -f run); program='$program' base='$base' pairs=$pairs \
    selects='${FILELIST_SELECT:-}' sizes=(${sizes[*]}); run" | tee /dev/stderr | awk '
    { k = $1 " " $3; t[k] = t[k] " " $7; m[k] = m[k] " " $9; b[k] = b[k] " " $11; s[k] = s[k] " " $15;
      w[k] = w[k] " " $17; g[k] = g[k] " " $19; q[k] = q[k] " " $23; u[k] = u[k] " " $25; c[k] = c[k] " " $27;
      i[k] = i[k] " " ($29 == "" ? "-" : $29); x[k] = x[k] " " ($31 == "" ? "-" : $31) }
    function med(list,   a, n, i, j, x) {
        n = split(list, a, " ")
        for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] + 0 > x + 0; j--) a[j + 1] = a[j]; a[j + 1] = x }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END {
        printf "%-8s %-12s %10s %10s %12s %14s %14s %14s %10s %12s %10s %10s %10s\n", "rows", "list", "shown_ms", "added_MB", "bytes/row", "keys>100ms", "worst_key_ms", "longest_turn", "paint_ms", "turn_cpu_ms", "click_ms", "input_ms", "click_cpu"
        for (k in t) { split(k, p, " "); printf "%-8s %-12s %10s %10s %12s %14s %14s %14s %10s %12s %10s %10s %10s\n", p[2], p[1], med(t[k]), med(m[k]), med(b[k]), med(s[k]), med(w[k]), med(g[k]), med(q[k]), med(u[k]), med(c[k]), med(i[k]), med(x[k]) }
        print "medians of " PAIRS " pairs; cores " CORES }' PAIRS="$pairs" CORES="$(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
