#!/usr/bin/env bash
# Growth of the folder import and the content search with the number of items: 1k, 10k and 100k small GBK
# texts (200 B to 3 KB), all in one folder and spread over 100 folders. Prints, per corpus, the import's and
# the search's microseconds per item (median of the runs), the import's peak memory and zip -r -6 -q's
# microseconds per file beside it. Then the cost of each further item: between two sizes of one layout, the
# difference of the medians' totals over the difference of the items, which leaves out what a run costs
# once whatever its size (threads and connections started, the code page loaded, the closing syncs).
#   bench/import-growth.sh <zelvane-bench> [work folder] [sizes, default "1000 10000 100000"] [runs, default 3]
# For the figures on two cores, run the whole script under taskset -c 0,1.
# Needs zip, iconv, awk and GNU time (/usr/bin/time).
set -euo pipefail
bench=$(realpath "${1:?usage: import-growth.sh <zelvane-bench> [work] [sizes] [runs]}")
work=${2:-$(mktemp -d)}
sizes=${3:-1000 10000 100000}
runs=${4:-3}
mkdir -p "$work"
work=$(realpath "$work")
export LC_ALL=C
cd "$work"

# One GBK line of common words, then files of whole lines from a shuffled text, made by one awk process.
words="书库 文章 目录 内容 标题 格式 导入 导出 分类 阅读 章节 第一 第二 历史 地理 数学 语文 故事 诗词 小说 \
春天 秋天 山水 江河 城市 乡村 学生 老师 朋友 时间 世界 中国 文化 科学 技术 生活 工作 学习 记录 笔记"
make_corpus() { # <folder> <files> <folders>
    mkdir -p "$1"
    echo "$words" | iconv -f UTF-8 -t GBK | awk -v root="$1" -v files="$2" -v folders="$3" '
        { n = split($0, w, " ") }
        END {
            srand(42)
            per = int(files / folders)
            for (f = 0; f < folders; f++) {
                dir = folders == 1 ? root : sprintf("%s/d%03d", root, f)
                if (folders > 1) system("mkdir -p " dir)
                for (i = 0; i < per; i++) {
                    name = sprintf("%s/f%06d.txt", dir, i)
                    size = 200 + int(rand() * 2800); text = ""
                    while (length(text) < size) text = text w[1 + int(rand() * n)] (rand() < 0.1 ? "\r\n" : "")
                    printf "%s", text > name
                    close(name)
                }
            }
        }'
}
declare -A impTotal srchTotal
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %-6s %12s %12s %12s %14s\n' items layout "import µs" "zip µs" "peak MB" "search µs"
for n in $sizes; do
    for layout in one many; do
        folders=1
        [ "$layout" = many ] && folders=100
        corpus=$work/c-$layout-$n
        [ -d "$corpus" ] || make_corpus "$corpus" "$n" "$folders"
        imp=() zp=() peak=0 srch=()
        for ((r = 0; r < runs; r++)); do
            rm -f lib.mdb lib.mdb-wal lib.mdb-shm c.zip
            t=$(/usr/bin/time -f "%M" -o mem.txt "$bench" import "$corpus" lib.mdb | awk '{ print $6 }')
            imp+=("$(awk -v t="$t" -v n="$n" 'BEGIN { printf "%.1f", t * 1e6 / n }')")
            peak=$(awk -v a="$peak" -v b="$(cat mem.txt)" 'BEGIN { print (b > a) ? b : a }')
            t0=$(date +%s%N)
            zip -r -6 -q c.zip "$corpus"
            t1=$(date +%s%N)
            zp+=("$(awk -v t=$((t1 - t0)) -v n="$n" 'BEGIN { printf "%.1f", t / 1e3 / n }')")
            t=$("$bench" search content lib.mdb 春天 txt | awk '/^content/ { print $5 }')
            srch+=("$(awk -v t="$t" -v n="$n" 'BEGIN { printf "%.1f", t * 1e6 / n }')")
        done
        impMedian=$(printf '%s\n' "${imp[@]}" | median)
        srchMedian=$(printf '%s\n' "${srch[@]}" | median)
        impTotal[$layout,$n]=$(awk -v u="$impMedian" -v n="$n" 'BEGIN { print u * n }')
        srchTotal[$layout,$n]=$(awk -v u="$srchMedian" -v n="$n" 'BEGIN { print u * n }')
        printf '%-8s %-6s %12s %12s %12s %14s\n' "$n" "$layout" "$impMedian" \
            "$(printf '%s\n' "${zp[@]}" | median)" "$((peak / 1024))" "$srchMedian"
    done
done
rm -f lib.mdb lib.mdb-wal lib.mdb-shm c.zip mem.txt
echo "each further item, µs (from the medians of the sizes before and after)"
printf '%-16s %-6s %12s %14s\n' items layout "import µs" "search µs"
for layout in one many; do
    last=
    for n in $sizes; do
        if [ -n "$last" ]; then
            printf '%-16s %-6s %12s %14s\n' "$last-$n" "$layout" \
                "$(awk -v a="${impTotal[$layout,$last]}" -v b="${impTotal[$layout,$n]}" -v m="$last" -v n="$n" 'BEGIN { printf "%.1f", (b - a) / (n - m) }')" \
                "$(awk -v a="${srchTotal[$layout,$last]}" -v b="${srchTotal[$layout,$n]}" -v m="$last" -v n="$n" 'BEGIN { printf "%.1f", (b - a) / (n - m) }')"
        fi
        last=$n
    done
done
