#!/usr/bin/env bash
# The file processor's 执行解压选定文件 (through batch-run) against bsdtar -xf and unzip -q of the same archives,
# a zip and a tar.gz of the corpus of make-corpus.sh (5,000 files), each into an empty folder; and the splitter
# cutting 200 MB of GBK text into 100 K segments against split -C 100k, both followed by sync. Wall time and
# peak resident memory (GNU time -v) of each run.
#   bench/extract-compare.sh <batch-run> [work folder] [runs=3]
# Needs bsdtar (apt-get install libarchive-tools), unzip and GNU time (apt-get install unzip time). The corpus,
# the archives and the text are made once in the work folder and kept for later runs.
set -euo pipefail
tool=$(realpath "${1:?usage: extract-compare.sh <batch-run> [work] [runs]}")
work=${2:-/tmp/zelvane-extract-bench}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
for need in bsdtar unzip split iconv /usr/bin/time; do
    command -v "$need" > /dev/null || { echo "missing: $need (see the head of this script)" >&2; exit 2; }
done
mkdir -p "$work"
[[ -d "$work/corpus" ]] || "$here/make-corpus.sh" "$work/corpus" 5000
# Each archive alone in its folder: the tab lists the files of one extension there.
if [[ ! -f "$work/zip/corpus.zip" ]]; then
    mkdir -p "$work/zip"
    (cd "$work" && bsdtar --format zip -cf zip/corpus.zip corpus)
fi
if [[ ! -f "$work/tgz/corpus.tar.gz" ]]; then
    mkdir -p "$work/tgz"
    (cd "$work" && bsdtar -czf tgz/corpus.tar.gz corpus)
fi
# 200 MiB of GBK text in whole lines: the corpus's GBK texts over and over.
text="$work/text/book.txt"
if [[ ! -f "$text" ]]; then
    mkdir -p "$work/text"
    find "$work/corpus" -name '文本*.txt' -print0 | sort -z | xargs -0 cat > "$work/base.txt"
    : > "$text.tmp"
    while (($(stat -c %s "$text.tmp") < 209715200)); do cat "$work/base.txt" >> "$text.tmp"; done
    head -c 209715200 "$text.tmp" | sed '$d' > "$text"
    rm -f "$text.tmp" "$work/base.txt"
    iconv -f GBK -t GBK "$text" > /dev/null || { echo "the text is not GBK" >&2; exit 1; }
fi

# run <label> <command…>: the label, wall seconds, peak resident memory in MB, and the command's first line.
run() {
    local label=$1; shift
    sync
    /usr/bin/time -v "$@" > "$work/out.txt" 2> "$work/time.txt" || { cat "$work/out.txt" "$work/time.txt"; exit 1; }
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$work/time.txt")
    printf "%-28s %8.2f s %8s MB   %s\n" "$label" "$wall" "$rss" "$(head -1 "$work/out.txt")"
}
fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; }
withSync() { "$@" && sync; }
export -f withSync

du -sb "$work/corpus" "$work/zip/corpus.zip" "$work/tgz/corpus.tar.gz" "$text" | awk '{ printf "%-48s %6.1f MB\n", $2, $1 / 1048576 }'
for ((i = 1; i <= runs; i++)); do
    fresh; run "zip: ours" "$tool" extract "$work/zip/corpus.zip" "$work/out"
    fresh; run "zip: bsdtar -xf" bsdtar -xf "$work/zip/corpus.zip" -C "$work/out"
    fresh; run "zip: unzip -q" unzip -q "$work/zip/corpus.zip" -d "$work/out"
    fresh; run "tar.gz: ours" "$tool" extract "$work/tgz/corpus.tar.gz" "$work/out"
    fresh; run "tar.gz: bsdtar -xf" bsdtar -xf "$work/tgz/corpus.tar.gz" -C "$work/out"
    rm -rf "$work/text/book" "$work/split"
    run "split: ours + sync" bash -c 'withSync "$@"' _ "$tool" split "$text" 100
    mkdir -p "$work/split"
    run "split: split -C + sync" bash -c 'withSync "$@"' _ split -C 100k -a 4 -d "$text" "$work/split/book_"
    printf "segments: ours %s, split %s\n" "$(ls "$work/text/book" | wc -l)" "$(ls "$work/split" | wc -l)"
done
fresh
