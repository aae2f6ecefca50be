// Texts of unknown encoding, as the text panes and the conversions meet them: the byte-order and UTF-8 tests,
// the conversions to the ANSI code page, and the code page itself. Reading and writing back keeps the text, and a
// UTF-8 text converted to the code page reads back as the same characters.
#include "fuzztarget.h"

#include "common/TextToAnsi.h"
#include "common/clsFilePath.h"
#include "platform/codepage.h"

FUZZ_TARGET(text)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // Read and written back, the text reads the same (the bytes may differ only where two byte forms stand for
    // one character, as GB18030's A2E3 and code page 936's 80 for the euro sign).
    const QString read = platform::fromAnsi(bytes);
    if (platform::fromAnsi(platform::toAnsi(read)) != read)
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
