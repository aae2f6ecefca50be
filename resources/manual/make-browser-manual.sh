#!/bin/sh
# Makes "ZelvaneBrowser使用手册.doc" (MS Word 97 format) from its flat-XML source beside this script. Needs
# soffice (LibreOffice) only when run; the output is committed and the build copies it beside the program.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/ZelvaneBrowser-manual.fodt" "$work/manual.fodt"
cd "$work"
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to doc:"MS Word 97" manual.fodt >/dev/null
cp manual.doc "$here/ZelvaneBrowser使用手册.doc"
ls -l "$here/ZelvaneBrowser使用手册.doc"
