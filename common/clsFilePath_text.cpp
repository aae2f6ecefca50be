// Text files and encodings: whole files as bytes or text, and the one place where the encoding of a text
// file is decided. Memory holds QString; disk holds the ANSI code page (platform/codepage).
#include "common/vbstring.h"
#include "platform/atomicfile.h"
#include <QFile>

#include <algorithm>
#include <climits>

#include "common/clsFilePath.h"
#include "platform/codepage.h"
#include "platform/diskname.h"
#include "platform/fileexists.h"
#include "platform/writeopen.h"

#include <fcntl.h>
#include <unistd.h>

namespace {
const QByteArray kCrLf("\r\n");

// How far the UTF-8 test looks: this many bytes from the first byte of 0x80 or more.
constexpr qsizetype kUtf8Window = 1001;

// Replaces the file atomically: written beside it and renamed over it, so a failure leaves the old file.
bool writeWhole(const QString &file, const QByteArray &data, QString *error = nullptr, bool *nameInDoubt = nullptr)
{
    return platform::writeFileAtomic(file, data, error, nameInDoubt);
}

bool readWhole(const QString &file, QByteArray &out)
{
    if (!platform::isExistingFile(file))
        return false;
    QFile f;
    if (!platform::openToRead(f, file))
        return false;
    if (f.size() > INT_MAX)
        return false;
    out = f.readAll();
    return f.error() == QFileDevice::NoError;
}

// Lines end at CR LF, at a lone CR or at a lone LF (files written on Linux have no CR). A terminator at the
// very end does not start another line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// Length of the well-formed UTF-8 sequence that starts at i (Unicode's table of well-formed byte sequences:
// no overlong forms, no surrogates, nothing above U+10FFFF), or 0 when the bytes there are not one. When the
// sequence is well-formed as far as `end` (exclusive) but runs past it, `cut` is set and its full length
// answered.
int utf8SeqLen(const unsigned char *b, qsizetype i, qsizetype end, bool &cut)
{
    cut = false;
    const unsigned char c = b[i];
    if (c < 0x80)
        return 1;
    int len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0; // a stray continuation byte, C0, C1 or F5 to FF
    }
    for (int k = 1; k < len; ++k) {
        if (i + k >= end) {
            cut = true;
            return len;
        }
        const unsigned char d = b[i + k];
        const unsigned char l = k == 1 ? lo : 0x80;
        const unsigned char h = k == 1 ? hi : 0xBF;
        if (d < l || d > h)
            return 0;
    }
    return len;
}

struct Utf8Verdict
{
    bool utf8 = false;
    qsizetype windowEnd = 0; // first byte the scan did not examine
};

// The UTF-8 test. It skips the leading ASCII, however long, and examines a window from the first byte of
// 0x80 or more. Inside it, well-formed sequences of two, three and four bytes and ASCII bytes are steps; a
// sequence cut by the window's end counts as well-formed. The scan stops at the first byte that starts no
// well-formed sequence.
// - No byte of 0x80 or more at all: UTF-8 (plain ASCII reads the same either way).
// - The window read through: UTF-8 when it held a three- or four-byte character. Two-byte sequences alone
//   prove nothing, since GBK text often forms them ("联通" is C1 AA CD A8), so such a text stays ANSI.
// - The scan stopped: UTF-8 only when more than nine steps in ten were three-byte characters.
Utf8Verdict scanUtf8(const QByteArray &bytes)
{
    Utf8Verdict v;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n == 0)
        return v;
    qsizetype p = 0;
    while (p < n && b[p] < 0x80)
        ++p;
    if (p == n) {
        v.utf8 = true;
        v.windowEnd = n;
        return v;
    }
    const qsizetype end = std::min(n, p + kUtf8Window);
    v.windowEnd = end;
    qsizetype i = p;
    int steps = 0;
    int leads3 = 0;
    int leads4 = 0;
    while (i < end) {
        ++steps;
        bool cut = false;
        const int len = utf8SeqLen(b, i, end, cut);
        if (len == 0) {
            v.utf8 = static_cast<float>(leads3) / static_cast<float>(steps) > 0.9f;
            return v;
        }
        if (len == 3)
            ++leads3;
        else if (len == 4)
            ++leads4;
        if (cut) {
            v.windowEnd = i; // the rest of the buffer decides whether this one is whole
            break;
        }
        i += len;
    }
    v.utf8 = leads3 + leads4 > 0;
    return v;
}

// True when bytes[from ..] are well-formed UTF-8. Up to three continuation bytes at `from` belong to a
// sequence that the window already examined; a sequence cut by the end of the buffer (a file cut short) is
// accepted.
bool restIsUtf8(const QByteArray &bytes, qsizetype from)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = from;
    for (int k = 0; k < 3 && i < n && (b[i] & 0xC0) == 0x80; ++k)
        ++i;
    while (i < n) {
        bool cut = false;
        const int len = utf8SeqLen(b, i, n, cut);
        if (len == 0)
            return false;
        if (cut)
            return true;
        i += len;
    }
    return true;
}

} // namespace

int clsFilePath::loadBinFile(const QString &file, QByteArray &bytes)
{
    QByteArray data;
    if (!readWhole(file, data) || data.isEmpty())
        return 0;
    bytes = data;
    return static_cast<int>(bytes.size());
}

int clsFilePath::loadBinFileLong(const QString &file, std::vector<int32_t> &values)
{
    QByteArray data;
    if (!readWhole(file, data) || data.isEmpty())
        return 0;
    const qsizetype groups = data.size() / 4;
    std::vector<int32_t> out(static_cast<size_t>(groups) + 1, 0);
    const auto *b = reinterpret_cast<const unsigned char *>(data.constData());
    for (qsizetype i = 0; i < data.size(); ++i) {
        uint32_t &slot = reinterpret_cast<uint32_t &>(out[static_cast<size_t>(i / 4)]);
        slot |= static_cast<uint32_t>(b[i]) << (8 * (i % 4));
    }
    values = std::move(out);
    return static_cast<int>(groups);
}

int clsFilePath::saveBinFile(const QString &file, const QByteArray &bytes, QString *error, bool *nameInDoubt)
{
    if (nameInDoubt)
        *nameInDoubt = false;
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("没有内容");
        return 0;
    }
    return writeWhole(file, bytes, error, nameInDoubt) ? 1 : 0;
}

QString clsFilePath::loadTxtFile(const QString &file)
{
    QByteArray data;
    if (!readWhole(file, data))
        return QString();
    return platform::fromAnsi(data);
}

QString clsFilePath::loadTxtFileWithConv(const QString &file)
{
    const QByteArray buf = loadTxtFileAsAnsi(file);
    return buf.isEmpty() ? QString() : platform::fromAnsi(buf);
}

QByteArray clsFilePath::loadTxtFileAsAnsi(const QString &file)
{
    QByteArray buf;
    int a = loadBinFile(file, buf);
    if (a <= 0)
        return QByteArray();
    // UTF-16 first: its byte-order mark can never start UTF-8 or GBK text.
    if (binIsUnicode(buf)) {
        a = unicode2ANSI(buf);
    } else if (binIsUTF8(buf)) {
        a = UTF82ANSI(buf);
    }
    if (a <= 0)
        return QByteArray();
    return buf;
}

int clsFilePath::loadTxtListFile(const QString &file, vb::Array1<QString> &lines)
{
    QByteArray data;
    if (!readWhole(file, data))
        return 0;
    QStringList kept;
    for (const QString &line : splitLines(platform::fromAnsi(data))) {
        const QString t = vb::Trim(line);
        if (!t.isEmpty())
            kept.append(t);
    }
    if (kept.isEmpty())
        return 0;
    vb::redimPreserve(lines, static_cast<int>(kept.size()));
    for (qsizetype i = 0; i < kept.size(); ++i)
        lines[static_cast<size_t>(i) + 1] = kept.at(i);
    return static_cast<int>(kept.size());
}

int clsFilePath::saveTxtListFile(const QString &file, const vb::Array1<QString> &lines, int n, QString *error,
                                 bool *nameInDoubt)
{
    if (nameInDoubt)
        *nameInDoubt = false;
    if (n > vb::ubound(lines)) {
        if (error)
            *error = QStringLiteral("行数超出列表");
        return 0;
    }
    QByteArray data;
    for (int i = 1; i <= n; ++i) {
        data += platform::toAnsi(lines[static_cast<size_t>(i)]);
        data += kCrLf;
    }
    return writeWhole(file, data, error, nameInDoubt) ? 1 : 0;
}

int clsFilePath::saveTxtFile(const QString &file, const QString &text, QString *error, bool *nameInDoubt)
{
    return writeWhole(file, platform::toAnsi(text) + kCrLf, error, nameInDoubt) ? 1 : 0;
}

bool clsFilePath::appendToTxtFile(const QString &file, const QString &line)
{
    if (file.isEmpty())
        return false;
    // By the file the name leads to: a link to a library's journal is neither made nor filled.
    const int fd = platform::openForWrite(file, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd < 0)
        return false;
    QFile f;
    if (!f.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const QByteArray data = platform::toAnsi(line) + kCrLf;
    const bool ok = f.write(data) == data.size();
    f.close();
    return ok && f.error() == QFileDevice::NoError;
}

bool clsFilePath::add2TxtFile(const QString &file, const QString &line)
{
    return appendToTxtFile(file, line);
}

QString clsFilePath::getFromTxtFile(const QString &file)
{
    if (file.isEmpty())
        return QString();
    QFile f(file);
    // A missing file is created empty, so the next writer finds it; never under a name the engine holds here.
    if (!f.exists()) {
        if (const int fd = platform::openForWrite(file, O_WRONLY | O_CREAT, 0666); fd >= 0)
            ::close(fd);
        return QString();
    }
    QByteArray data;
    if (!readWhole(file, data))
        return QString();
    return platform::fromAnsi(data);
}

QString clsFilePath::delAllSpaceLines(const QString &file)
{
    QByteArray data;
    if (!readWhole(file, data))
        return QString();
    QString out;
    for (const QString &line : splitLines(platform::fromAnsi(data))) {
        if (!isNullLine(line))
            out += line + QStringLiteral("\r\n");
    }
    return out;
}

QString clsFilePath::getAllNRInPath(const QString &folder, const QString &ext)
{
    vb::Array1<QString> files;
    const int n = getAllFnameInPath(folder, ext, files, true);
    const QString crlf = QStringLiteral("\r\n");
    QString out;
    for (int i = 1; i <= n; ++i) {
        QByteArray bytes;
        const QString text = loadBinFile(files[i], bytes) > 0 ? platform::fromAnsi(bytes) : QString();
        out += QStringLiteral("《") + QString::number(i) + QStringLiteral("》") + getFileTitleName(files[i], false) +
               crlf + crlf + text + crlf + crlf;
    }
    return out;
}

bool clsFilePath::isNullLine(const QString &line)
{
    for (const QChar c : line) {
        if (c != QLatin1Char(' ') && c != QChar(0x3000) && c != QChar(0))
            return false;
    }
    return true;
}

bool clsFilePath::binIsUnicode(const QByteArray &bytes)
{
    // Only a mark at the very start is one: FF FE further on is text (or garbage), not an encoding.
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes.at(0)) == 0xFF &&
           static_cast<unsigned char>(bytes.at(1)) == 0xFE;
}

bool clsFilePath::binIsUTF8(const QByteArray &bytes)
{
    // The window is a sample: a text that turns out not to be UTF-8 further on stays ANSI, since converting
    // it would garble every character after that point.
    const Utf8Verdict v = scanUtf8(bytes);
    return v.utf8 && restIsUtf8(bytes, v.windowEnd);
}

bool clsFilePath::binIsUTF8_3(const QByteArray &bytes)
{
    const qsizetype last = std::min<qsizetype>(bytes.size() - 1, 500);
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0; i <= last - 10; ++i) {
        if (b[i] == 0xEF && b[i + 1] == 0xBB && b[i + 2] == 0xBF)
            return true;
    }
    return false;
}

int clsFilePath::unicode2ANSI(QByteArray &bytes)
{
    const qsizetype units = bytes.size() / 2; // a trailing odd byte is no code unit
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    QString text;
    text.reserve(units);
    for (qsizetype i = 0; i < units; ++i)
        text.append(QChar(static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8))));
    // Only a byte-order mark is dropped; a buffer without one loses no character.
    if (!text.isEmpty() && text.at(0) == QChar(0xFEFF))
        text.remove(0, 1);
    bytes = platform::toAnsi(text);
    return static_cast<int>(bytes.size());
}

int clsFilePath::UTF82ANSI(QByteArray &bytes)
{
    QByteArrayView view(bytes);
    // The mark says "UTF-8"; it is not text and must not become a stray character at the start.
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // The whole buffer: a zero byte is a character like any other and must not end the text.
    bytes = platform::toAnsi(QString::fromUtf8(view));
    return static_cast<int>(bytes.size());
}

QByteArray clsFilePath::EncodeToBytes(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return (nul < 0 ? text : text.left(nul)).toUtf8();
}

QByteArray clsFilePath::DecodeToBytes(const QByteArray &utf8)
{
    const qsizetype nul = utf8.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? QByteArrayView(utf8) : QByteArrayView(utf8).first(nul));
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

bool clsFilePath::isUTF8Str(const QString &text)
{
    return text.count(QLatin1Char('%')) >= 3;
}
