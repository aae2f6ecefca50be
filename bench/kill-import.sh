#!/usr/bin/env bash
# Kills an import with SIGKILL at random moments; after each kill the library must open, read back whole
# through the store (zelvane-bench verify) and pass SQLite's integrity check.
#   bench/kill-import.sh <zelvane-bench> <corpus folder> [rounds=20] [work folder]
# Odd rounds start from a new library, even rounds import again into the library the last round left, so
# kills land in inserts and in rewrites. Exits non-zero when any round fails.
set -uo pipefail
bench=${1:?usage: kill-import.sh <zelvane-bench> <corpus> [rounds] [work]}
corpus=$(realpath "${2:?corpus folder}")
rounds=${3:-20}
work=${4:-$(mktemp -d)}
mkdir -p "$work"
lib="$work/kill.mdb"

# How long a whole import takes bounds the random moments.
rm -f "$lib" "$lib-wal" "$lib-shm"
t0=$(date +%s%N); "$bench" import "$corpus" "$lib" > /dev/null; t1=$(date +%s%N)
full_ms=$(((t1 - t0) / 1000000))
echo "a whole import takes ${full_ms} ms"

failed=0
for ((r = 1; r <= rounds; r++)); do
    if ((r % 2 == 1)); then rm -f "$lib" "$lib-wal" "$lib-shm"; fi
    delay_ms=$((RANDOM % (full_ms > 0 ? full_ms : 1) + 1))
    "$bench" import "$corpus" "$lib" > /dev/null 2>&1 &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    kill -KILL "$pid" 2> /dev/null && killed=yes || killed="no (already done)"
    wait "$pid" 2> /dev/null
    if [ ! -e "$lib" ]; then
        echo "round $r: killed after ${delay_ms} ms before the library existed"; continue
    fi
    verify=$("$bench" verify "$lib" 2>&1); vrc=$?
    integrity=$(sqlite3 "$lib" "PRAGMA integrity_check" 2>&1)
    rows=$(sqlite3 "$lib" "SELECT count(*) FROM tree" 2>&1)
    if [ $vrc -eq 0 ] && [ "$integrity" = "ok" ]; then
        echo "round $r: killed after ${delay_ms} ms (killed: $killed), rows $rows, $verify, integrity ok"
    else
        echo "round $r: FAILED after ${delay_ms} ms: verify rc $vrc: $verify; integrity: $integrity"
        failed=$((failed + 1))
    fi
done
echo "$((rounds - failed)) passed, $failed failed"
[ $failed -eq 0 ]
