#include "common/clsFilePath.h"

#include "platform/codepage.h"
#include "platform/htmltext.h"

#include <QFile>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <algorithm>
#include <optional>

namespace {
bool isAnsiFamily(const QString &charset)
{
    static const QStringList names = {
        QStringLiteral("gbk"),     QStringLiteral("gb2312"),    QStringLiteral("gb18030"),
        QStringLiteral("x-gbk"),   QStringLiteral("cp936"),     QStringLiteral("windows-936"),
        QStringLiteral("euc-cn"),  QStringLiteral("x-euc-cn"),  QStringLiteral("csgb2312"),
        QStringLiteral("chinese"), QStringLiteral("iso-ir-58"), QStringLiteral("gb_2312-80")};
    return names.contains(charset);
}

// Decodes with a converter of the ICU library; empty when it does not know the charset.
std::optional<QString> decodeNamed(const QByteArray &bytes, const QString &charset)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open(charset.toLatin1().constData(), &status);
    if (U_FAILURE(status) || !conv)
        return std::nullopt;
    QString out(bytes.size() * 2 + 1, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar *>(out.data()), static_cast<int32_t>(out.size()),
                                    bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    ucnv_close(conv);
    if (U_FAILURE(status))
        return std::nullopt;
    out.truncate(n);
    return out;
}

// A page's text from its bytes: byte-order mark, else the declared charset, else the ANSI code page.
QString decodePage(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));

    const QString charset = platform::declaredCharset(bytes);
    // A declaration readable as ASCII cannot be UTF-16: such pages are UTF-8 in practice.
    if (charset == u"utf-8" || charset == u"utf8" || charset.startsWith(u"utf-16"))
        return QString::fromUtf8(bytes);
    if (!charset.isEmpty() && !isAnsiFamily(charset)) {
        if (auto text = decodeNamed(bytes, charset))
            return *text;
    }
    return platform::fromAnsi(bytes);
}
} // namespace

QString clsFilePath::loadHtmToTxt(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {};
    QString text = platform::htmlToText(decodePage(bytes));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

QString clsFilePath::convHtmString2unicode(const QString &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'%') {
            if (c.unicode() < 0x80)
                bytes.append(static_cast<char>(c.unicode()));
            else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                bytes.append(text.mid(i++, 2).toUtf8());
            else
                bytes.append(QString(c).toUtf8());
            continue;
        }
        const QString hex = text.mid(i + 1, 2);
        bool ok = false;
        const uint value = hex.toUInt(&ok, 16);
        // toUInt would also take a sign or blanks; only hexadecimal digits make an escape.
        const bool digits = !hex.isEmpty() && std::all_of(hex.begin(), hex.end(), [](QChar h) {
            return (h >= u'0' && h <= u'9') || (h >= u'a' && h <= u'f') || (h >= u'A' && h <= u'F');
        });
        if (!ok || !digits)
            return {};
        bytes.append(static_cast<char>(value));
        i += hex.size();
    }
    // A zero byte ends the text, as the UTF-8 decoder of the file members takes it.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}
