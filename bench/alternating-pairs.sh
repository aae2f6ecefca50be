#!/usr/bin/env bash
# Times two commands in alternating pairs, n times, and prints the median of each and of the ratios
# (first / second), so that the other load of a shared machine weighs on both alike.
#   bench/alternating-pairs.sh <n> <name> -- <command...> -- <other command...>
# PREP, when set, is run (untimed) before every timed command, e.g. to remove an earlier output folder:
#   PREP='rm -rf /tmp/x/exp /tmp/x/unz' bench/alternating-pairs.sh 7 export -- \
#       zelvane-bench export lib.mdb /tmp/x/exp -- unzip -q corpus.zip -d /tmp/x/unz
set -uo pipefail
n=${1:?usage: alternating-pairs.sh <n> <name> -- <command...> -- <other command...>}
name=${2:?name}
shift 2
[ "${1:-}" = "--" ] && shift
ours=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do ours+=("$1"); shift; done
shift
theirs=("$@")
ms() {
    local t0 t1
    t0=$(date +%s%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000000))
}
med() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
a=() b=() r=()
for ((i = 0; i < n; i++)); do
    eval "${PREP:-true}"
    x=$(ms "${ours[@]}")
    eval "${PREP:-true}"
    y=$(ms "${theirs[@]}")
    a+=("$x") b+=("$y") r+=("$(awk -v x="$x" -v y="$y" 'BEGIN { printf "%.3f", x / y }')")
done
echo "$name: first $(med "${a[@]}") ms, second $(med "${b[@]}") ms, ratio $(med "${r[@]}") [${r[*]}]," \
    "cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
