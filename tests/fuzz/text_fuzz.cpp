// Texts of unknown encoding, as the text panes and the conversions meet them: the byte-order and UTF-8 tests,
// the conversions to the ANSI code page, and the code page itself. Reading and writing back keeps every byte,
// and a UTF-8 text converted to the code page reads back as the same characters.
#include "fuzztarget.h"

#include "common/TextToAnsi.h"
#include "common/clsFilePath.h"
#include "platform/codepage.h"

FUZZ_TARGET(text)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (platform::toAnsi(platform::fromAnsi(bytes)) != bytes)
        __builtin_trap();

    clsFilePath fp;
    QByteArray shown = bytes;
    if (fp.binIsUnicode(shown))
        fp.unicode2ANSI(shown);
    else if (fp.binIsUTF8(shown))
        fp.UTF82ANSI(shown);
    (void)platform::fromAnsi(shown);
    (void)fp.binIsUTF8_3(bytes);

    if (const auto ansi = TextToAnsi::convertToAnsi(bytes, true)) {
        const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        if (platform::fromAnsi(*ansi) != QString::fromUtf8(body))
            __builtin_trap();
    }
    (void)TextToAnsi::convertToAnsi(bytes, false);
    return 0;
}
