#!/usr/bin/env bash
# Every ratio of the store against the outside tools on their own ground, in one run:
#   bench/store-ratios.sh <zelvane-bench> <corpus folder | --mixed | --chapters | --novels> [work folder]
# --mixed and --chapters make a corpus of 2,000 files in the work folder first (bench/make-corpus.sh): the
# mixed texts and binaries, or novels split into GBK chapters of about 30 KB; --novels makes 200 whole GBK
# novels of 1 MB to 5 MB each.
# import / zip -r -6 -q (all cores and two), export / unzip -q, verify / unzip -tq, content search / grep -rlF
# over the exported files and / ugrep -z -rlF over the same files gzip-compressed, the content search's
# processor time / the one-core inflate floor of its items and that floor / its wall time, title search
# (200,000 titles) / the sqlite3 shell's LIKE count, copy / sqlite3 .backup, and the peak memory of import and
# export. Whole processes in alternating pairs, medians; the two searches are timed inside zelvane-bench
# beside the tool it runs itself.
# For the figures on two cores, run the whole script under taskset -c 0,1.
# Needs zip, unzip, sqlite3, grep, gzip, iconv, taskset and GNU time (/usr/bin/time); ugrep when there (the
# pair is left out without it).
set -euo pipefail
bench=$(realpath "${1:?usage: store-ratios.sh <zelvane-bench> <corpus | --mixed | --chapters | --novels> [work]}")
corpus=${2:?corpus folder, --mixed, --chapters or --novels}
work=${3:-$(mktemp -d)}
mkdir -p "$work"
work=$(realpath "$work")
here=$(dirname "$(realpath "$0")")
pairs=$here/alternating-pairs.sh
case "$corpus" in
--mixed | --chapters | --novels)
    rm -rf "$work/corpus"
    case "$corpus" in
    --chapters) "$here/make-corpus.sh" --chapters "$work/corpus" 2000 ;;
    --novels) "$here/make-corpus.sh" --novels "$work/corpus" 200 ;;
    *) "$here/make-corpus.sh" "$work/corpus" 2000 ;;
    esac
    corpus=$work/corpus ;;
esac
corpus=$(realpath "$corpus")
export LC_ALL=C
cd "$work"
rm -rf lib.mdb* c.zip corpus.zip exp expgz unz copy.mdb* copy*.txt backup.mdb* titles.mdb*

echo "cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
(cd "$(dirname "$corpus")" && zip -r -6 -q "$work/corpus.zip" "$(basename "$corpus")")
PREP='rm -f lib.mdb lib.mdb-wal lib.mdb-shm c.zip' "$pairs" 5 "import / zip, all cores" -- \
    "$bench" import "$corpus" lib.mdb -- zip -r -6 -q c.zip "$corpus"
PREP='rm -f lib.mdb lib.mdb-wal lib.mdb-shm c.zip' "$pairs" 5 "import / zip, two cores" -- \
    taskset -c 0,1 "$bench" import "$corpus" lib.mdb -- taskset -c 0,1 zip -r -6 -q c.zip "$corpus"
rm -f lib.mdb lib.mdb-wal lib.mdb-shm
/usr/bin/time -f "import peak memory %M KB" "$bench" import "$corpus" lib.mdb > /dev/null
PREP='rm -rf exp unz' "$pairs" 7 "export / unzip" -- "$bench" export lib.mdb exp -- unzip -q corpus.zip -d unz
rm -rf exp
/usr/bin/time -f "export peak memory %M KB" "$bench" export lib.mdb exp > /dev/null
"$pairs" 7 "verify / unzip -t" -- "$bench" verify lib.mdb -- unzip -tq corpus.zip

# Medians of the figures zelvane-bench prints (its own time against the tool it ran, its processor time).
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The least one core spends inflating the items, against which the search's processor time is set.
floor=$("$bench" search floor lib.mdb | awk '/^inflate floor/ { print $NF }')
echo "inflate floor (one core) $floor seconds"
# The exported files gzip-compressed, for ugrep -z, which must inflate every file as the search must. ugrep is
# a benchmark tool only: without it that pair is left out.
zipped=()
if command -v ugrep > /dev/null; then
    rm -rf expgz && cp -r exp expgz && gzip -6 -r expgz
    zipped=(expgz)
else
    echo "ugrep not installed: content search / ugrep -z -rlF left out"
fi
# A key in every item, a key in most, and one in none, for which grep too must read every file to its end.
for key in 春天 山水江河 无此词语; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    runs=$(for _ in 1 2 3 4 5 6 7; do "$bench" search content lib.mdb "$key" txt exp "${zipped[@]}"; done)
    echo "content search $key / grep -rlF: ratio $(awk '/^ratio/ { print $2 }' <<< "$runs" | median) (load $load)"
    [ ${#zipped[@]} -gt 0 ] &&
        echo "content search $key / ugrep -z -rlF: ratio $(awk '/^ugrep ratio/ { print $3 }' <<< "$runs" | median)"
    cpu=$(awk '/^cpu seconds/ { print $3 }' <<< "$runs" | median)
    wall=$(awk '/^content hits/ { print $5 }' <<< "$runs" | median)
    echo "content search $key processor time $cpu seconds, / inflate floor: ratio" \
        "$(awk -v c="$cpu" -v f="$floor" 'BEGIN { printf "%.2f", c / f }'); wall $wall seconds, inflate floor /" \
        "wall: $(awk -v w="$wall" -v f="$floor" 'BEGIN { printf "%.2f", (w > 0 ? f / w : 0) }')x"
done
rm -rf expgz
ratios() { for _ in 1 2 3 4 5 6 7; do "$@" | awk '/^ratio/ { print $2 }'; done | median; }
"$bench" search fill-titles titles.mdb 200000 > /dev/null
for key in 春天 notes 学生老师; do
    echo "title search $key / sqlite3 LIKE: ratio $(ratios "$bench" search titles titles.mdb "$key")"
done
# Both whole processes: opening, checking and closing count as much as the copying.
PREP='rm -f copy.mdb copy.mdb-* copy*.txt backup.mdb backup.mdb-*' "$pairs" 7 "copy / sqlite3 .backup" -- \
    "$bench" copy --alone lib.mdb copy.mdb -- sqlite3 lib.mdb ".backup backup.mdb"
rm -f copy.mdb copy.mdb-* copy*.txt backup.mdb backup.mdb-*
