#!/bin/sh
# Makes ZelvaneManager使用手册.doc (and the same as .pdf), the manual the manager's 使用手册 command shows, from manual.fodt (flat
# XML written by us) in the Word 97 format. Needs soffice (LibreOffice) only when run; the output is
# committed, and the build copies it beside the program.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile="file://$work/profile"

cp "$here/manual.fodt" "$work/manual.fodt"
cd "$work"
soffice -env:UserInstallation="$profile" --headless --convert-to doc:"MS Word 97" manual.fodt >/dev/null
# The same manual as PDF, for a desktop without a program for Word documents.
soffice -env:UserInstallation="$profile" --headless --convert-to pdf:writer_pdf_Export manual.fodt >/dev/null
cp manual.doc "$here/ZelvaneManager使用手册.doc"
cp manual.pdf "$here/ZelvaneManager使用手册.pdf"
ls -l "$here/ZelvaneManager使用手册.doc" "$here/ZelvaneManager使用手册.pdf"
