#!/bin/sh
# Makes the three empty documents that new Word, Excel and PowerPoint items start from, in the OLE
# compound-file formats doc, xls and ppt. Each is converted from an empty document of the suite's own open
# format, so no template file of any office suite is taken. Needs soffice (LibreOffice) only when run;
# the output is committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile="file://$work/profile"

# Empty documents: a blank text, a blank sheet and a one-slide presentation, written as flat XML.
cat > "$work/empty.fodt" <<'X'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
  office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text><text:p/></office:text></office:body>
</office:document>
X
cat > "$work/empty.fods" <<'X'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2"
  office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet><table:table table:name="Sheet1"><table:table-row>
  <table:table-cell/></table:table-row></table:table></office:spreadsheet></office:body>
</office:document>
X
cat > "$work/empty.fodp" <<'X'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" office:version="1.2"
  office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation><draw:page draw:name="page1"/></office:presentation></office:body>
</office:document>
X

cd "$work"
soffice -env:UserInstallation="$profile" --headless --convert-to doc:"MS Word 97" empty.fodt >/dev/null
soffice -env:UserInstallation="$profile" --headless --convert-to xls:"MS Excel 97" empty.fods >/dev/null
soffice -env:UserInstallation="$profile" --headless --convert-to ppt:"MS PowerPoint 97" empty.fodp >/dev/null

# The numbers are those the program looks the documents up by.
cp empty.doc "$here/149.doc"
cp empty.xls "$here/150.xls"
cp empty.ppt "$here/151.ppt"
ls -l "$here"/149.doc "$here"/150.xls "$here"/151.ppt
