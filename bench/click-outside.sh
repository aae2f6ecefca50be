#!/bin/sh
# Times a click on a text item in the whole programs, from outside: Xvfb with openbox, the release programs on a
# library of a 50 KB and a 50 MB GBK novel, a real X click (the manager: a double click) on the item's row, and the
# text pane's pixels grabbed every 2 ms until they show the text. Rounds alternate the programs; each round starts
# the program afresh and clicks both novels twice (pass 1 is the first showing after start, pass 2 a repeat).
#
#   bench/click-outside.sh [build folder, default build/release] [rounds, default 5] [cpus for taskset, e.g. 0-3]
#
# Needs Xvfb and openbox. Each program runs as a copy in a temporary folder, so its settings (window places
# included) start from nothing and nobody's own are touched.
set -eu
build=${1:-build/release}
rounds=${2:-5}
cpus=${3:-}
for tool in Xvfb openbox; do
    command -v $tool >/dev/null || { echo "click-outside: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$build/bench/click-library" "$work/novels.mdb"
mkdir -p "$work/browser" "$work/manager"
cp "$build/browser/ZelvaneBrowser" "$work/browser/"
cp "$build/manager/ZelvaneManager" "$work/manager/"

display=:$(( 90 + $$ % 100 ))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.05
done
HOME=$work openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 1

run() {
    if [ -n "$cpus" ]; then
        HOME=$work QT_QPA_PLATFORM=xcb taskset -c "$cpus" "$build/bench/click-outside" "$@"
    else
        HOME=$work QT_QPA_PLATFORM=xcb "$build/bench/click-outside" "$@"
    fi
}
# The windows' places: each program writes its settings once, then its window is put at 1280 x 900 at the top
# left (the settings keep the frame in twips, 15 to a pixel).
for prog in browser manager; do
    exe=$(ls "$work/$prog"/Zelvane*)
    run "$prog" "$exe" "$work/novels.mdb" 0 -
    ini=$(ls "$work/$prog"/*.[Ii][Nn][Ii])
    LC_ALL=C sed -i -e 's/^Maximised=.*/Maximised=0/' -e 's/^Left=.*/Left=0/' -e 's/^Top=.*/Top=0/' \
        -e 's/^Width=.*/Width=19200/' -e 's/^Height=.*/Height=13500/' "$ini"
done
echo "load: $(uptime)"
out=$work/rounds.txt
for r in $(seq "$rounds"); do
    run browser "$work/browser/ZelvaneBrowser" "$work/novels.mdb" 2 "50 KB" "50 MB" | tee -a "$out"
    run manager "$work/manager/ZelvaneManager" "$work/novels.mdb" 2 "50 KB" "50 MB" | tee -a "$out"
done
echo "load: $(uptime)"
echo "medians (ms from the press, the manager's second press, to the text on the screen):"
for prog in browser manager; do
    for item in "50 KB" "50 MB"; do
        for pass in 1 2; do
            grep "^$prog $item pass $pass:" "$out" | sed 's/.* text \([0-9.-]*\) ms.*/\1/' | sort -n |
                awk -v p="$prog" -v i="$item" -v s="$pass" '{v[NR]=$1} END {if (NR) printf "  %s %s pass %s: %s (of %d; min %s, max %s)\n", p, i, s, v[int((NR+1)/2)], NR, v[1], v[NR]}'
        done
    done
done
grep -c BLANK "$out" | sed 's/^/blank frames seen in rounds: /' || true
