#include "display/Mod解释.h"

#include "common/clsFilePath.h"
#include "common/gui/UserText.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "ui/ModPublicSettings.h"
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
    QString path;
    std::optional<dao::Database> db;
    dao::Recordset ci, idiom, hz, english;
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

// Seeks the headword in the table's "primaryKey"; false when the table is closed, the headword is blank or no
// row has it.
bool seek(dao::Recordset &rs, const QString &headword)
{
    if (rs.isNull() || trimBlanks(headword).isEmpty())
        return false;
    rs.Seek(QStringLiteral("="), headword);
    return !rs.NoMatch();
}

// A field's text; nothing for Null.
std::optional<QString> fieldText(const dao::Recordset &rs, const QString &name)
{
    const QVariant v = rs.value(name);
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

QString seekEnglish(const QString &w)
{
    try {
        if (!seek(dict().english, w))
            return QString();
        const auto text = fieldText(dict().english, QStringLiteral("内容"));
        return text ? stripControlChars(*text) : QString();
    } catch (const dao::Error &) {
        return QString();
    }
}

QString lookupEnglish(const QString &w)
{
    const QString r = seekEnglish(w);
    if (!r.isEmpty())
        return r;
    if (w.endsWith(QLatin1String("ed"), Qt::CaseInsensitive))
        return seekEnglish(w.left(w.size() - 2));
    if (w.endsWith(QLatin1String("s"), Qt::CaseInsensitive))
        return seekEnglish(w.left(w.size() - 1));
    if (w.endsWith(QLatin1String("ing"), Qt::CaseInsensitive))
        return seekEnglish(w.left(w.size() - 3));
    return QString();
}

QString lookupIdiom(const QString &t)
{
    try {
        dao::Recordset &rs = dict().idiom;
        if (!seek(rs, trimBlanks(t)))
            return QString();
        clsFilePath fp;
        return QStringLiteral("(") + trimDictText(fp.convTx(rs.value(QStringLiteral("拼音")))) + QStringLiteral(")") +
               trimDictText(fp.convTx(rs.value(QStringLiteral("解释"))));
    } catch (const dao::Error &) {
        return QString();
    }
}

QString lookupWord(const QString &t)
{
    try {
        dao::Recordset &rs = dict().ci;
        if (!seek(rs, trimBlanks(t)))
            return QString();
        const auto spell = fieldText(rs, QStringLiteral("spell"));
        const auto content = fieldText(rs, QStringLiteral("content"));
        if (!spell || !content)
            return QString();
        return trimDictText(*spell) + QStringLiteral("，") + trimDictText(*content);
    } catch (const dao::Error &) {
        return QString();
    }
}

QString lookupChar(const QString &t)
{
    try {
        dao::Recordset &rs = dict().hz;
        if (!seek(rs, trimBlanks(t).left(1)))
            return QString();
        const auto spell = fieldText(rs, QStringLiteral("spell"));
        if (!spell)
            return QString();
        QString r = trimDictText(*spell);
        if (ModPublic::explanationMode() != 1) {
            for (const char *name : {"part", "strokes", "oldname", "content"}) {
                if (const auto v = fieldText(rs, QString::fromLatin1(name)))
                    r += QStringLiteral(":") + trimDictText(*v);
            }
        }
        return r;
    } catch (const dao::Error &) {
        return QString();
    }
}

// The explanation of w as it stands (no blanks removed).
QString explainAsIs(const QString &w)
{
    if (w.isEmpty() || clsFilePath().ddStrlen(w) > kMaxWordBytes)
        return QString();
    QString r;
    if (isAsciiWord(w)) {
        r = lookupEnglish(w);
    } else if (w.size() == 1) {
        return lookupChar(w);
    } else if (w.size() == 4) {
        r = lookupIdiom(w);
        if (r.isEmpty())
            r = lookupWord(w);
    } else {
        r = lookupWord(w);
        if (r.isEmpty())
            r = lookupIdiom(w);
    }
    return r.isEmpty() ? kNoExplanation : r;
}

void closeAll()
{
    Dictionary &d = dict();
    for (dao::Recordset *rs : {&d.english, &d.idiom, &d.ci, &d.hz}) {
        try {
            if (!rs->isNull())
                rs->Close();
        } catch (const dao::Error &) {
            // The dictionary is opened read-only: closing a read statement loses nothing, so a failure has nothing to
            // tell.
        }
        *rs = dao::Recordset();
    }
    try {
        if (d.db)
            d.db->Close();
    } catch (const dao::Error &) {
        // Read-only connection: nothing written can be lost by a failed close; the handle is dropped below either way.
    }
    d.db.reset();
    d.path.clear();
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

void openDictionary()
{
    closeAll();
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
        return;
    Dictionary &d = dict();
    try {
        d.db = dao::Database::OpenDatabaseReadOnly(path);
    } catch (const dao::Error &) {
        d.db.reset();
        return;
    }
    d.path = path;
    // Each table on its own: one the file lacks leaves the others answering.
    const struct
    {
        dao::Recordset *rs;
        const char *table;
    } tables[] = {{&d.ci, "ci"}, {&d.idiom, "成语"}, {&d.hz, "hz"}, {&d.english, "english"}};
    for (const auto &t : tables) {
        try {
            dao::Recordset rs = d.db->OpenTable(QString::fromUtf8(t.table));
            rs.setIndex(QStringLiteral("primaryKey"));
            *t.rs = rs;
        } catch (const dao::Error &) {
            *t.rs = dao::Recordset();
        }
    }
}

void closeDictionary()
{
    closeAll();
}

bool dictionaryIsOpen()
{
    return dict().db.has_value();
}

QString dictionaryPath()
{
    return dict().path;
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
