/*
 * Turns text into its ANSI bytes, maps each byte to two characters of a 62-character alphabet, and
 * writes each character as its four-digit decimal code, so every byte yields eight digits. Encode
 * picks a random mask per byte, so the same text encodes differently each time; Decode recovers
 * the mask from the second character and reverses the steps.
 */
#include "common/clsFilePath.h"

#include "platform/codepage.h"

#include <QRandomGenerator>

namespace {
// The 62 characters of the encoding, in this program's own order; a character's value is its position.
constexpr char alphabet[] = "C0EJMvIkuTVOKLo18tdDXUA6GNb2yZSaYmnipFQzec7WswlhjHR3P94grq5fBx";
constexpr int alphabetSize = 62;

int valueOf(QChar c)
{
    if (c.unicode() > 127)
        return -1;
    for (int i = 0; i < alphabetSize; ++i)
        if (alphabet[i] == c.toLatin1())
            return i;
    return -1;
}
} // namespace

QString clsFilePath::Encode(const QString &text)
{
    if (text.isEmpty())
        return QString();
    const QByteArray bytes = platform::toAnsi(text);
    QString out;
    out.reserve(bytes.size() * 8);
    for (char ch : bytes) {
        const int b = static_cast<unsigned char>(ch);
        const int m = static_cast<int>(QRandomGenerator::global()->bounded(6)); // mask 0 to 5
        // The mask only changes the low three bits, so x stays in 0 to 255; for example, b = 65
        // with m = 3 gives x = 66, q = 4, r = 1, c = 11.
        const int x = b ^ m;
        const int q = x % alphabetSize;
        const int r = x / alphabetSize; // 0 to 4
        const int c = 8 * r + m;        // 0 to 37
        for (int code : {static_cast<int>(alphabet[q]), static_cast<int>(alphabet[c])})
            out += QString::number(code).rightJustified(4, QLatin1Char('0'));
    }
    return out;
}

QString clsFilePath::Decode(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    // Groups of four digits, each the code of one character of the intermediate text.
    QString mid;
    for (int i = 0; i < t.size(); i += 4) {
        bool ok = false;
        const int code = t.mid(i, 4).trimmed().toInt(&ok);
        if (!ok || code < 0 || code > 0xFFFF)
            return QString();
        mid += QChar(static_cast<char16_t>(code));
    }
    // An odd count would leave a pair without its second character.
    if (mid.size() % 2 != 0)
        return QString();
    QByteArray bytes;
    bytes.reserve(mid.size() / 2);
    for (int i = 0; i < mid.size(); i += 2) {
        const int q = valueOf(mid.at(i));
        const int c = valueOf(mid.at(i + 1));
        if (q < 0 || c < 0)
            return QString();
        // The second character packs r above the mask, so c / 8 gives r back and c % 8 gives m.
        const int r = c / 8;
        const int m = c - 8 * r;
        const int b = (q + alphabetSize * r) ^ m;
        if (b > 255)
            return QString();
        bytes.append(static_cast<char>(b));
    }
    return platform::fromAnsi(bytes);
}
