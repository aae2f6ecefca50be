#!/usr/bin/env bash
# One run of import and export of a folder by zelvane-bench against zip -r -6 and unzip of the same folder.
#   bench/zip-compare.sh <zelvane-bench> <corpus folder> [work folder]
# Prints the seconds of each and the ratios (store / zip). Needs zip and unzip (apt-get install zip unzip).
set -euo pipefail
bench=${1:?usage: zip-compare.sh <zelvane-bench> <corpus> [work]}
corpus=$(realpath "${2:?corpus folder}")
work=${3:-$(mktemp -d)}
mkdir -p "$work"
rm -rf "$work/lib.mdb" "$work/lib.mdb-wal" "$work/lib.mdb-shm" "$work/corpus.zip" "$work/export" "$work/unzip"
sync

secs() { local t0 t1; t0=$(date +%s%N); "$@" > "$work/last.out"; t1=$(date +%s%N); awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }

t_import=$(secs "$bench" import "$corpus" "$work/lib.mdb"); cat "$work/last.out"; sync
t_zip=$(cd "$(dirname "$corpus")" && secs zip -r -6 -q "$work/corpus.zip" "$(basename "$corpus")"); sync
t_export=$(secs "$bench" export "$work/lib.mdb" "$work/export"); cat "$work/last.out"; sync
t_unzip=$(secs unzip -q "$work/corpus.zip" -d "$work/unzip"); sync

ls -l "$work/lib.mdb" "$work/corpus.zip" | awk '{print $5, $9}'
awk -v i="$t_import" -v z="$t_zip" 'BEGIN { printf "import %.2f s   zip -r -6 %.2f s   ratio %.2f\n", i, z, i / z }'
awk -v e="$t_export" -v u="$t_unzip" 'BEGIN { printf "export %.2f s   unzip     %.2f s   ratio %.2f\n", e, u, e / u }'
