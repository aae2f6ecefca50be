#!/usr/bin/env bash
# Memory added and time to the first screen and to the whole text when a large GBK novel opens in each program,
# every open in a fresh process (see text_open_memory.cpp), for each size given (MB); then the full-screen reader
# opened on it, the manager's save of it and the reader's step to it from the item before, each as now (shared)
# and as before (joined); then the manager's pane edited at its top, taken to its end and saved, once the text is
# read and while it is still read.
#   bench/text-open-memory.sh <text-open-memory> [work folder] [sizes in MB, default "50 1023"]
# The work folder needs about the largest size again (the library; the novel compresses well).
set -euo pipefail
tool=$(realpath "${1:?usage: text-open-memory.sh <text-open-memory> [work] [sizes]}")
work=${2:-$(mktemp -d)}
sizes=${3:-50 1023}
mkdir -p "$work"
for mb in $sizes; do
    lib="$work/novel$mb.mdb"
    rm -f "$lib"
    id=$("$tool" make "$mb" "$lib")
    echo "== $mb MB GBK"
    "$tool" open browser "$lib" "$id"
    "$tool" open manager "$lib" "$id"
    for how in shared joined; do
        "$tool" reader "$lib" "$id" $how
        "$tool" save "$lib" "$id" $how
        "$tool" next "$lib" "$id" $how
    done
    "$tool" edit "$lib" "$id"
    "$tool" edit "$lib" "$id" reading
    rm -f "$lib"
done
