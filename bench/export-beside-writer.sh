#!/usr/bin/env bash
# An export while another program writes a large file to the same file system (a film being copied on the
# same disk), against unzip -q of the same files beside the same writer:
#   bench/export-beside-writer.sh <zelvane-bench> <corpus folder> [work folder] [MB written, 1024]
# Each timed command starts a second after `dd` began writing the large file beside it (without syncing it,
# as a copy does), so that the file system holds that much unwritten data; the writer is waited for and its
# file removed and synced before the next command. Prints the medians of n=7 alternating pairs, and the same
# pairs with no writer, with the machine's load.
set -euo pipefail
bench=$(realpath "${1:?usage: export-beside-writer.sh <zelvane-bench> <corpus> [work] [MB]}")
corpus=$(realpath "${2:?corpus folder}")
work=${3:-$(mktemp -d)}
mb=${4:-1024}
mkdir -p "$work"
work=$(realpath "$work")
cd "$work"
rm -rf lib.mdb* corpus.zip exp unz big
"$bench" import "$corpus" lib.mdb > /dev/null
(cd "$(dirname "$corpus")" && zip -r -6 -q "$work/corpus.zip" "$(basename "$corpus")")
ms() {
    local t0 t1
    t0=$(date +%s%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000000))
}
# One timed command, with the writer beside it or not.
timed() {
    local writer=$1
    shift
    rm -rf exp unz big
    sync
    local pid=""
    if [ "$writer" = 1 ]; then
        dd if=/dev/zero of=big bs=1M count="$mb" status=none &
        pid=$!
        sleep 1
    fi
    ms "$@"
    [ -n "$pid" ] && wait "$pid"
    rm -f big
}
med() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for writer in 0 1; do
    a=() b=() r=()
    for _ in 1 2 3 4 5 6 7; do
        x=$(timed "$writer" "$bench" export lib.mdb exp)
        y=$(timed "$writer" unzip -q corpus.zip -d unz)
        a+=("$x") b+=("$y") r+=("$(awk -v x="$x" -v y="$y" 'BEGIN { printf "%.3f", x / y }')")
    done
    name=$([ "$writer" = 1 ] && echo "beside a ${mb} MB writer" || echo "no writer")
    echo "export / unzip, $name: export $(med "${a[@]}") ms, unzip $(med "${b[@]}") ms, ratio $(med "${r[@]}")" \
        "[${r[*]}] [export ${a[*]}], cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
done
rm -rf exp unz big
