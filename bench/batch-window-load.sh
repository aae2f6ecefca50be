#!/usr/bin/env bash
# The library batch editor's run against one commit under a given load on one core: for each command code,
# n rounds of Command_Window/<code> then Command_OneCommit/<code> of manager_batch_bench, each in a process of
# its own, pinned to CORE (default 1) beside load - 1 busy loops on the same core; prints the ratios
# (window / one commit) sorted, and their median. Build the bench first (release):
#   bash scripts/configure.sh build/release release && cmake --build build/release --target manager_batch_bench
#   bench/batch-window-load.sh <load> <n> <code...>      e.g. bench/batch-window-load.sh 4 5 2 10
set -uo pipefail
load=${1:?usage: batch-window-load.sh <load> <n> <code...>}
n=${2:?rounds}
shift 2
core=${CORE:-1}
bin=${BENCH:-$(dirname "$0")/../build/release/bench/manager_batch_bench}
export QT_QPA_PLATFORM=offscreen
busy=()
trap '[ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2> /dev/null' EXIT
for ((i = 1; i < load; i++)); do
    taskset -c "$core" sh -c 'while :; do :; done' &
    busy+=($!)
done
ms() { taskset -c "$core" "$bin" --benchmark_filter="$1/code:$2/" --benchmark_format=csv 2> /dev/null | grep "^\"$1/" | cut -d, -f3; }
for code in "$@"; do
    r=()
    for ((k = 0; k < n; k++)); do
        w=$(ms Command_Window "$code")
        o=$(ms Command_OneCommit "$code")
        r+=("$(awk -v x="$w" -v y="$o" 'BEGIN { printf "%.2f", x / y }')")
        echo "code $code: window $w ms, one commit $o ms" >&2
    done
    sorted=$(printf '%s\n' "${r[@]}" | sort -g)
    echo "code $code, load $load: median $(echo "$sorted" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }') [$(echo $sorted)]"
done
