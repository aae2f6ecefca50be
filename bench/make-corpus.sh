#!/usr/bin/env bash
# Makes a measuring corpus for zelvane-bench: text files in GBK and in UTF-8 and incompressible binaries,
# spread over nested folders with Chinese and Latin names.
#   bench/make-corpus.sh [--chapters | --novels] <folder> [files=6000]
# With the default count it holds about 6,000 files and 380 MB. The same count gives the same layout and
# sizes (contents of the binaries differ from run to run).
# --chapters makes the common shape of a user's library instead: novels split by chapter, GBK texts of
# about 30 KB each (20 KB to 40 KB), 50 chapters to a novel's folder; 2,000 files are about 60 MB.
# --novels makes a library of whole novels: one GBK text of 1 MB to 5 MB per novel, 20 novels to a folder;
# 200 files are about 600 MB. The same count gives the same files, byte for byte.
set -euo pipefail
chapters=false
novels=false
[ "${1:-}" = "--chapters" ] && { chapters=true; shift; }
[ "${1:-}" = "--novels" ] && { novels=true; shift; }
out=${1:?usage: make-corpus.sh [--chapters | --novels] <folder> [files]}
files=${2:-6000}
[ -e "$out" ] && { echo "$out exists" >&2; exit 2; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A base text of Chinese sentences, one per line, in UTF-8 and in GBK; files take runs of whole lines.
words=(书库 文章 目录 内容 标题 格式 导入 导出 分类 阅读 章节 第一 第二 历史 地理 数学 语文 故事 诗词 小说
       春天 秋天 山水 江河 城市 乡村 学生 老师 朋友 时间 世界 中国 文化 科学 技术 生活 工作 学习 记录 笔记)
RANDOM=42
for ((i = 0; i < 20000; i++)); do
    line=""
    for ((j = 0; j < 12 + RANDOM % 20; j++)); do line+="${words[RANDOM % ${#words[@]}]}"; done
    printf '%d、%s。abc %d\n' "$i" "$line" "$RANDOM"
done > "$work/base-utf8.txt"
iconv -f UTF-8 -t GBK "$work/base-utf8.txt" > "$work/base-gbk.txt"
lines=$(wc -l < "$work/base-utf8.txt")

if $novels; then
    # Whole lines from the GBK text, read round and round, until the novel holds its size; the last line, cut
    # short by the size, is left out so that no character is split.
    for ((i = 0; i < 4; i++)); do cat "$work/base-gbk.txt"; done > "$work/base4-gbk.txt"
    for ((i = 0; i < files; i++)); do
        d="$out/长篇$((i / 20 + 1))"
        mkdir -p "$d"
        start=$((RANDOM % lines + 1)); size=$(((1024 + (RANDOM * 32768 + RANDOM) % 4096) * 1024))
        # tail ends on a broken pipe once head has its bytes.
        (set +o pipefail; tail -n "+$start" "$work/base4-gbk.txt" | head -c "$size" | sed '$d') > "$d/长篇小说$((i + 1)).txt"
    done
    find "$out" -type f | wc -l | xargs printf 'files %s\n'
    du -sb "$out" | cut -f1 | xargs printf 'bytes %s\n'
    exit 0
fi

if $chapters; then
    for ((i = 0; i < files; i++)); do
        d="$out/小说$((i / 50 + 1))"
        mkdir -p "$d"
        # Whole lines from the GBK text until the chapter holds 20 KB to 40 KB.
        start=$((RANDOM % (lines - 800) + 1)); n=$((235 + RANDOM % 235))
        sed -n "${start},$((start + n - 1))p" "$work/base-gbk.txt" > "$d/第$((i % 50 + 1))章.txt"
    done
    find "$out" -type f | wc -l | xargs printf 'files %s\n'
    du -sb "$out" | cut -f1 | xargs printf 'bytes %s\n'
    exit 0
fi

folders=(甲 乙 丙 docs 资料 notes)
for ((i = 0; i < files; i++)); do
    d="$out/${folders[i % 6]}$((i % 7))/子目录$((i % 5))/level$((i % 3))"
    mkdir -p "$d"
    case $((i % 5)) in
    0 | 1) # GBK text, about 30 KB
        start=$((RANDOM % (lines - 600) + 1)); n=$((150 + RANDOM % 300))
        sed -n "${start},$((start + n - 1))p" "$work/base-gbk.txt" > "$d/文本$i.txt" ;;
    2 | 3) # UTF-8 text, about 30 KB
        start=$((RANDOM % (lines - 600) + 1)); n=$((150 + RANDOM % 300))
        sed -n "${start},$((start + n - 1))p" "$work/base-utf8.txt" > "$d/utf8-$i.txt" ;;
    4) # incompressible binary, 40 KB to 400 KB
        head -c $(((40 + RANDOM % 360) * 1024)) /dev/urandom > "$d/data$i.bin" ;;
    esac
done
find "$out" -type f | wc -l | xargs printf 'files %s\n'
du -sb "$out" | cut -f1 | xargs printf 'bytes %s\n'
