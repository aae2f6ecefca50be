#!/bin/sh
# Makes "ZelvaneBrowser使用手册.doc" (MS Word 97 format) and the same as .pdf from its flat-XML source beside this script. Needs
# soffice (LibreOffice) only when run; the output is committed and the build copies it beside the program.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/ZelvaneBrowser-manual.fodt" "$work/manual.fodt"
cd "$work"
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to doc:"MS Word 97" manual.fodt >/dev/null
# The same manual as PDF, for a desktop without a program for Word documents.
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to pdf:writer_pdf_Export manual.fodt >/dev/null
cp manual.doc "$here/ZelvaneBrowser使用手册.doc"
cp manual.pdf "$here/ZelvaneBrowser使用手册.pdf"
ls -l "$here/ZelvaneBrowser使用手册.doc" "$here/ZelvaneBrowser使用手册.pdf"
