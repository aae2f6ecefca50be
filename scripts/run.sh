#!/usr/bin/env bash
# run.sh <build folder> [library.mdb]: starts ZelvaneManager, with a library to open when one is given.
set -euo pipefail
build="$1"; shift
exe="$build/manager/ZelvaneManager"
if [[ ! -x "$exe" ]]; then
    echo "ZelvaneManager is not built yet: its main window does not exist in this version. Everything else was built in $build."
    exit 1
fi
if [[ $# -gt 0 && -n "$1" ]]; then exec "$exe" "$1"; else exec "$exe"; fi
