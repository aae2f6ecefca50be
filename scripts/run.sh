#!/usr/bin/env bash
# run.sh <build folder> [library.mdb] [manager|browser]: starts ZelvaneManager (or ZelvaneBrowser), with a
# library to open when one is given.
set -euo pipefail
build="$1"; shift
lib="${1:-}"
app="${2:-manager}"
case "$app" in
    manager) exe="$build/manager/ZelvaneManager" ;;
    browser) exe="$build/browser/ZelvaneBrowser" ;;
    *) echo "APP is manager or browser, not '$app'."; exit 1 ;;
esac
if [[ ! -x "$exe" ]]; then
    echo "$(basename "$exe") is not built in $build."
    exit 1
fi
if [[ -n "$lib" ]]; then exec "$exe" "$lib"; else exec "$exe"; fi
