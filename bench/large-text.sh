#!/usr/bin/env bash
# Peak memory and time of importing one large GBK novel into a new library and exporting it again, for
# each size given (MB): a content is never held whole, so the peaks should stay far below the file's size.
# Prints, per size, the import's and the export's seconds and peak resident memory, and whether the exported
# file is byte for byte the novel.
#   bench/large-text.sh <zelvane-bench> [work folder] [sizes in MB, default "50 1023"]
# Needs iconv, cmp and GNU time (/usr/bin/time); the work folder needs about three times the largest size.
set -euo pipefail
bench=$(realpath "${1:?usage: large-text.sh <zelvane-bench> [work] [sizes]}")
work=${2:-$(mktemp -d)}
sizes=${3:-50 1023}
mkdir -p "$work"
work=$(realpath "$work")
export LC_ALL=C
cd "$work"

# A chapter of numbered GBK lines, repeated with its numbers changed until the file has the size.
chapter() {
    for ((i = 0; i < 2000; i++)); do
        printf '第%d回 甄士隐梦幻识通灵，贾雨村风尘怀闺秀。书库文章目录内容标题格式导入导出分类阅读 %d\n' "$i" "$RANDOM"
    done | iconv -f UTF-8 -t GBK
}
measure() { # <label> <command...>: seconds and peak KB of one run
    local out
    out=$( { /usr/bin/time -f 'TIME %e %M' "${@:2}" >/dev/null; } 2>&1 | grep '^TIME' ) || true
    awk -v l="$1" '{ printf "%-8s %8.2f s %9d KB peak\n", l, $2, $3 }' <<<"$out"
}
RANDOM=42
chapter > chapter.txt
for mb in $sizes; do
    rm -rf "in$mb" "lib$mb.mdb" "out$mb"
    mkdir -p "in$mb"
    while [ "$(stat -c %s "in$mb/novel.txt" 2>/dev/null || echo 0)" -lt $((mb * 1048576)) ]; do
        cat chapter.txt >> "in$mb/novel.txt"
    done
    truncate -s $((mb * 1048576)) "in$mb/novel.txt"
    echo "== $mb MB"
    measure import "$bench" import "in$mb" "lib$mb.mdb"
    measure export "$bench" export "lib$mb.mdb" "out$mb"
    if cmp -s "in$mb/novel.txt" "$(find "out$mb" -type f -name novel.txt | head -1)"; then
        echo "exported file is the novel"
    else
        echo "EXPORTED FILE DIFFERS"
    fi
    rm -rf "in$mb" "out$mb" "lib$mb.mdb"
done
