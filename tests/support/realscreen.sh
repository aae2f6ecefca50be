#!/usr/bin/env bash
# Runs a test program on a real X server with a window manager: a virtual server (Xvfb) on a display it chooses
# itself, openbox on it, the program with DISPLAY set and Qt's X11 platform; both are ended with the program.
# Exits 77 (the test is skipped) when Xvfb, openbox or xprop is not installed.
set -u
for tool in Xvfb openbox xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "realscreen: $tool is not installed; skipped" >&2
        exit 77
    fi
done
work=$(mktemp -d)
server=
manager=
stop() {
    [[ -n "$manager" ]] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
    [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    manager=
    server=
}
end() {
    stop
    rm -rf "$work"
}
trap end EXIT
# Starts the server and the window manager; fails with both logs shown. The server writes the number of the
# display it took, once it listens.
start() {
    rm -f "$work/displayfd"
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
    server=$!
    if ! read -r -t 30 number <"$work/displayfd" || [[ -z "$number" ]]; then
        echo "realscreen: Xvfb did not start" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$number"
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    manager=$!
    for _ in $(seq 1 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
        # A window manager that gave up does not come back: try again with a new server.
        kill -0 "$manager" 2>/dev/null || break
        sleep 0.1
    done
    echo "realscreen: openbox did not start on $DISPLAY" >&2
    cat "$work/openbox.log" "$work/xvfb.log" >&2
    return 1
}
# Seen once with many servers starting at once on a loaded machine: the display a server had just named refused
# the window manager. A new server is then tried, twice at most; the test itself runs once.
started=
for attempt in 1 2 3; do
    if start; then
        started=1
        break
    fi
    stop
    echo "realscreen: start $attempt failed" >&2
done
[[ -n "$started" ]] || exit 1
export QT_QPA_PLATFORM=xcb
# A test that ends the window manager itself (as a logout may end it before the programs) finds it here.
export ZELVANE_REALSCREEN_WM_PID="$manager"
"$@"
