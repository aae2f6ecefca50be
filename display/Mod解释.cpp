#include "display/Mod解释.h"

#include "common/clsFilePath.h"
#include "common/gui/UserText.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "store/dictionaryFile.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"
#include "ui/Modtooltip.h"

#include <QTextCursor>
#include <QTextEdit>

#include <optional>

namespace Mod解释 {
namespace {
const QString kNoExplanation = QStringLiteral("无解释！");
// Wider than this (in ANSI bytes) is a passage, not a word.
constexpr int kMaxWordBytes = 30;

struct Dictionary
{
    QString folder;
    dictionaryFile file;
};

Dictionary &dict()
{
    static Dictionary d;
    return d;
}

// The character's code in the ANSI code page as a signed 16-bit value: 0 to 255 for one byte, lead × 256 +
// trail (negative) for two. A character the code page cannot write in two bytes counts as the "?" it would
// become there.
int ansiCode(QChar ch)
{
    if (ch.isSurrogate())
        return '?';
    const QByteArray b = platform::toAnsi(QString(ch));
    if (b.size() == 1)
        return static_cast<unsigned char>(b[0]);
    if (b.size() == 2)
        return static_cast<int16_t>(
            static_cast<uint16_t>((static_cast<unsigned char>(b[0]) << 8) | static_cast<unsigned char>(b[1])));
    return '?';
}

bool isDoubleByte(QChar ch)
{
    return ansiCode(ch) < 0;
}

// Blanks only, as the look-ups trim a headword.
QString trimBlanks(const QString &s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == QLatin1Char(' '))
        ++a;
    while (b > a && s[b - 1] == QLatin1Char(' '))
        --b;
    return s.mid(a, b - a);
}

bool isAsciiWord(const QString &text)
{
    for (QChar ch : trimBlanks(text)) {
        const int c = ansiCode(ch);
        if (c < 32 || c > 126)
            return false;
    }
    return true;
}

QString stripControlChars(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar ch : s)
        if (ch.unicode() > 31)
            out += ch;
    return out;
}

int countLines(const QString &s)
{
    return int(s.count(QLatin1Char('\n'))) + 1;
}

using lookup = readResult<QString>;

// What the user reads instead of an explanation when the dictionary could not be read.
QString failureText(const QString &reason)
{
    return QStringLiteral("读取词典出错：") + reason;
}

// The row of the headword in the table, the named fields' values; nothing when the headword is blank or no row has
// it (or the table is closed).
readResult<QVariantList> seek(const QString &table, const QString &headword, const QStringList &fields)
{
    if (trimBlanks(headword).isEmpty())
        return readResult<QVariantList>::none();
    return dict().file.find(table, headword, fields);
}

// A field's text; nothing for Null.
std::optional<QString> fieldText(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

lookup seekEnglish(const QString &w)
{
    const auto row = seek(QStringLiteral("english"), w, {QStringLiteral("内容")});
    if (!row.ok())
        return row.isFailed() ? lookup::failed(row.reason()) : lookup::none();
    const auto text = fieldText(row.value().at(0));
    return text ? lookup::of(stripControlChars(*text)) : lookup::none();
}

lookup lookupEnglish(const QString &w)
{
    const lookup r = seekEnglish(w);
    if (r.isFailed() || !r.value().isEmpty())
        return r;
    if (w.endsWith(QLatin1String("ed"), Qt::CaseInsensitive))
        return seekEnglish(w.left(w.size() - 2));
    if (w.endsWith(QLatin1String("s"), Qt::CaseInsensitive))
        return seekEnglish(w.left(w.size() - 1));
    if (w.endsWith(QLatin1String("ing"), Qt::CaseInsensitive))
        return seekEnglish(w.left(w.size() - 3));
    return lookup::none();
}

lookup lookupIdiom(const QString &t)
{
    const auto row = seek(QStringLiteral("成语"), trimBlanks(t), {QStringLiteral("拼音"), QStringLiteral("解释")});
    if (!row.ok())
        return row.isFailed() ? lookup::failed(row.reason()) : lookup::none();
    clsFilePath fp;
    return lookup::of(QStringLiteral("(") + trimDictText(fp.convTx(row.value().at(0))) + QStringLiteral(")") +
                      trimDictText(fp.convTx(row.value().at(1))));
}

lookup lookupWord(const QString &t)
{
    const auto row = seek(QStringLiteral("ci"), trimBlanks(t), {QStringLiteral("spell"), QStringLiteral("content")});
    if (!row.ok())
        return row.isFailed() ? lookup::failed(row.reason()) : lookup::none();
    const auto spell = fieldText(row.value().at(0));
    const auto content = fieldText(row.value().at(1));
    if (!spell || !content)
        return lookup::none();
    return lookup::of(trimDictText(*spell) + QStringLiteral("，") + trimDictText(*content));
}

lookup lookupChar(const QString &t)
{
    const auto row = seek(QStringLiteral("hz"), trimBlanks(t).left(1),
                          {QStringLiteral("spell"), QStringLiteral("part"), QStringLiteral("strokes"),
                           QStringLiteral("oldname"), QStringLiteral("content")});
    if (!row.ok())
        return row.isFailed() ? lookup::failed(row.reason()) : lookup::none();
    const auto spell = fieldText(row.value().at(0));
    if (!spell)
        return lookup::none();
    QString r = trimDictText(*spell);
    if (ModPublic::explanationMode() != 1) {
        for (int i = 1; i < row.value().size(); ++i) {
            if (const auto v = fieldText(row.value().at(i)))
                r += QStringLiteral(":") + trimDictText(*v);
        }
    }
    return lookup::of(r);
}

// The explanation of w as it stands (no blanks removed), or the text that says why the dictionary could not
// answer.
QString explainAsIs(const QString &w)
{
    if (w.isEmpty() || clsFilePath().ddStrlen(w) > kMaxWordBytes)
        return QString();
    lookup r;
    if (isAsciiWord(w)) {
        r = lookupEnglish(w);
    } else if (w.size() == 1) {
        r = lookupChar(w);
        return r.isFailed() ? failureText(r.reason()) : r.value();
    } else if (w.size() == 4) {
        r = lookupIdiom(w);
        if (!r.isFailed() && r.value().isEmpty())
            r = lookupWord(w);
    } else {
        r = lookupWord(w);
        if (!r.isFailed() && r.value().isEmpty())
            r = lookupIdiom(w);
    }
    if (r.isFailed())
        return failureText(r.reason());
    return r.value().isEmpty() ? kNoExplanation : r.value();
}
} // namespace

QString dictionaryFolder()
{
    return dict().folder;
}

void setDictionaryFolder(const QString &folder)
{
    dict().folder = folder;
}

readResult<int> openDictionary()
{
    dict().file.close();
    clsFilePath fp;
    const QString name = QString::fromUtf8(dictionaryFileName);
    // An empty folder names no place of its own: only the program folder is searched then.
    QString path;
    if (!dict().folder.isEmpty()) {
        QString folder = dict().folder;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        path = folder + name;
    }
    if (path.isEmpty() || !fp.fileExist(path))
        path = platform::appPath() + name;
    if (!fp.fileExist(path))
        return readResult<int>::none(0);
    return dict().file.open(
        path, {QStringLiteral("ci"), QStringLiteral("成语"), QStringLiteral("hz"), QStringLiteral("english")});
}

QString openFailureText(const QString &reason)
{
    return ModPublic::readFailureText(QStringLiteral("词典: ") + reason);
}

void closeDictionary()
{
    dict().file.close();
}

bool dictionaryIsOpen()
{
    return dict().file.isOpen();
}

QString dictionaryPath()
{
    return dict().file.path();
}

bool isWordBreak(QChar ch)
{
    const int c = ansiCode(ch);
    if (c >= 0)
        return (c >= 1 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 255);
    // "，" is A3AC: the symbol rows up to it break, the characters above it do not.
    return c <= static_cast<int16_t>(0xA3AC);
}

QString trimDictText(const QString &s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s[a].unicode() <= 32)
        ++a;
    while (b > a && (s[b - 1] == QLatin1Char(' ') || s[b - 1].unicode() == 1 || s[b - 1].unicode() == 0))
        --b;
    QString out = s.mid(a, b - a);
    out.remove(QChar(0));
    return out;
}

QString explainWord(const QString &word)
{
    if (!dictionaryIsOpen())
        return QString();
    return explainAsIs(trimBlanks(word));
}

QString wordAtCaret(QTextEdit *textControl)
{
    if (!dictionaryIsOpen() || !textControl)
        return QString();
    const QString text = textControl->toPlainText();
    const qsizetype p = textControl->textCursor().position(); // 0-based index of the character after the caret
    if (p < 0 || p >= text.size())
        return QString();
    const QChar c = text[p];
    if (isDoubleByte(c))
        return QString(c);
    qsizetype s = p;
    while (s >= 0 && !isWordBreak(text[s]))
        --s;
    qsizetype e = p;
    while (e < text.size() && !isWordBreak(text[e]))
        ++e;
    // A break character at the caret leaves an empty run.
    return e - s - 1 > 0 ? text.mid(s + 1, e - s - 1) : QString();
}

void showWordTip(QTextEdit *textControl)
{
    if (!dictionaryIsOpen() || !textControl)
        return;
    QString w = textControl->textCursor().selectedText();
    w.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    if (w.isEmpty())
        w = wordAtCaret(textControl);
    const QString e = explainAsIs(w);
    if (ModPublic::explanationMode() == 1) {
        textControl->setToolTip(UserText::toolTip(e));
        return;
    }
    textControl->setToolTip(QString());
    if (e.isEmpty())
        return;
    const QString shown = e.size() >= 200 && countLines(e) >= 10 ? e.left(150) + QStringLiteral(" ......") : e;
    Modtooltip::addTooltip(textControl, shown, 0xEEFFFF, 0, 600, 500, 7000, false);
}
} // namespace Mod解释
