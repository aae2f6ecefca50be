#!/usr/bin/env bash
# Kills an import with SIGKILL at random moments; after each kill the library must open, read back whole
# through the store (zelvane-bench verify) and pass SQLite's integrity check.
#   bench/kill-import.sh <zelvane-bench> <corpus folder> [rounds=20] [work folder]
# Odd rounds start from a new library, even rounds import again into the library the last round left, so
# kills land in inserts and in rewrites. Exits non-zero when any round fails.
set -uo pipefail
bench=${1:?usage: kill-import.sh <zelvane-bench> <corpus> [rounds] [work]}
corpus=$(realpath -e "${2:?corpus folder}") || { echo "kill-import.sh: no corpus folder $2" >&2; exit 2; }
rounds=${3:-20}
if [ -z "$(find "$corpus" -type f -print -quit)" ]; then
    echo "kill-import.sh: the corpus $corpus holds no file: there is no import to kill" >&2; exit 2
fi
work=${4:-$(mktemp -d)}
mkdir -p "$work"
lib="$work/kill.mdb"

# How long a whole import takes bounds the random moments.
rm -f "$lib" "$lib-wal" "$lib-shm"
t0=$(date +%s%N); "$bench" import "$corpus" "$lib" > /dev/null; irc=$?; t1=$(date +%s%N)
full_ms=$(((t1 - t0) / 1000000))
if [ $irc -ne 0 ]; then
    echo "kill-import.sh: the whole import of $corpus failed (status $irc): nothing to measure kills against" >&2; exit 2
fi
if ! "$bench" verify "$lib" > /dev/null 2>&1; then
    echo "kill-import.sh: the whole import of $corpus left no library that verifies" >&2; exit 2
fi
echo "a whole import takes ${full_ms} ms"

failed=0
passed=0
kills=0
for ((r = 1; r <= rounds; r++)); do
    if ((r % 2 == 1)); then rm -f "$lib" "$lib-wal" "$lib-shm"; fi
    delay_ms=$((RANDOM % (full_ms > 0 ? full_ms : 1) + 1))
    "$bench" import "$corpus" "$lib" > /dev/null 2>&1 &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    if kill -KILL "$pid" 2> /dev/null; then killed=yes; kills=$((kills + 1)); else killed="no (already done)"; fi
    wait "$pid" 2> /dev/null
    if [ ! -e "$lib" ]; then
        echo "round $r: killed after ${delay_ms} ms before the library existed"; continue
    fi
    verify=$("$bench" verify "$lib" 2>&1); vrc=$?
    integrity=$(sqlite3 "$lib" "PRAGMA integrity_check" 2>&1)
    rows=$(sqlite3 "$lib" "SELECT count(*) FROM tree" 2>&1)
    if [ $vrc -eq 0 ] && [ "$integrity" = "ok" ]; then
        echo "round $r: killed after ${delay_ms} ms (killed: $killed), rows $rows, $verify, integrity ok"
        passed=$((passed + 1))
    else
        echo "round $r: FAILED after ${delay_ms} ms: verify rc $vrc: $verify; integrity: $integrity"
        failed=$((failed + 1))
    fi
done
echo "$passed passed, $failed failed, $kills of $rounds rounds killed an import"
if [ $kills -eq 0 ]; then
    echo "kill-import.sh: no round killed an import (each ended first): nothing was tested" >&2; exit 1
fi
[ $failed -eq 0 ]
