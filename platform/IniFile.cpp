#include "platform/IniFile.h"
#include "platform/atomicfile.h"

#include "platform/codepage.h"

#include <QFile>

#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {
// The profile functions trim ASCII white space only; an ideographic blank belongs to the text.
bool isAsciiSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\v' || u == '\f' || u == '\r' || u == '\n';
}

QString trimAscii(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isAsciiSpace(s[b]))
        ++b;
    while (e > b && isAsciiSpace(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString cutAtNul(const QString &s)
{
    const qsizetype nul = s.indexOf(QChar(0));
    return nul < 0 ? s : s.left(nul);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Line
{
    enum Kind { Other, Section, Key };
    QByteArray body; // the line's bytes without its line end
    QByteArray end;  // "\r\n", "\n" or "" for a last line without one
    Kind kind = Other;
    QString name;
    QString value;
};

Line parseLine(const QByteArray &body, const QByteArray &end)
{
    Line line;
    line.body = body;
    line.end = end;
    const QString t = trimAscii(fromAnsi(body));
    if (t.startsWith('[')) {
        line.kind = Line::Section;
        const qsizetype close = t.lastIndexOf(']');
        line.name = trimAscii(close > 0 ? t.mid(1, close - 1) : t.mid(1));
    } else if (!t.startsWith(';')) {
        const qsizetype eq = t.indexOf('=');
        if (eq >= 0) {
            line.kind = Line::Key;
            line.name = trimAscii(t.left(eq));
            QString v = trimAscii(t.mid(eq + 1));
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.mid(1, v.size() - 2);
            line.value = v;
        }
    }
    return line;
}

struct Document
{
    std::vector<Line> lines;

    // Index of the first header called `section`, or -1.
    qsizetype findSection(const QString &section) const
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::Section && sameName(lines[i].name, section))
                return static_cast<qsizetype>(i);
        return -1;
    }

    // One past the last line of the section whose header is at `header`.
    qsizetype sectionEnd(qsizetype header) const
    {
        qsizetype i = header + 1;
        while (i < static_cast<qsizetype>(lines.size()) && lines[i].kind != Line::Section)
            ++i;
        return i;
    }

    qsizetype findKey(qsizetype header, const QString &key) const
    {
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i)
            if (lines[i].kind == Line::Key && !lines[i].name.isEmpty() && sameName(lines[i].name, key))
                return i;
        return -1;
    }

    QByteArray bytes() const
    {
        QByteArray out;
        for (const Line &l : lines)
            out += l.body + l.end;
        return out;
    }

    // Gives the line before a new one its line end, so the new line does not join it.
    void endLineBefore(qsizetype at)
    {
        if (at > 0 && lines[at - 1].end.isEmpty())
            lines[at - 1].end = "\r\n";
    }

    void insert(qsizetype at, const QString &text)
    {
        endLineBefore(at);
        const QByteArray body = toAnsi(text);
        lines.insert(lines.begin() + at, parseLine(body, "\r\n"));
    }
};

// nullopt when the file exists but cannot be read; an empty document when it does not exist.
std::optional<Document> load(const QString &path, bool *exists = nullptr)
{
    Document doc;
    QFile f(path);
    if (exists)
        *exists = f.exists();
    if (!f.exists())
        return doc;
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    // A line ends at CR LF, LF or a lone CR. Neither byte occurs inside a multi-byte character of the code page.
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype at = pos;
        while (at < all.size() && all[at] != '\n' && all[at] != '\r')
            ++at;
        const QByteArray body = all.mid(pos, at - pos);
        qsizetype endLength = 0;
        if (at < all.size())
            endLength = all[at] == '\r' && at + 1 < all.size() && all[at + 1] == '\n' ? 2 : 1;
        doc.lines.push_back(parseLine(body, all.mid(at, endLength)));
        pos = at + endLength;
    }
    return doc;
}

bool save(const QString &path, const Document &doc)
{
    return writeFileAtomic(path, doc.bytes());
}

// Removes the lines [first, end) that `find` picks out, saving only when there are any; a missing file or
// line is already deleted.
template <typename Find> bool deleteLines(const QString &path, Find find)
{
    bool exists = false;
    auto doc = load(path, &exists);
    if (!doc)
        return false;
    if (!exists)
        return true;
    const auto [first, end] = find(*doc);
    if (first < 0)
        return true;
    doc->lines.erase(doc->lines.begin() + first, doc->lines.begin() + end);
    return save(path, *doc);
}
} // namespace

QString IniFile::sectionName(const QString &section)
{
    QString s = trimAscii(cutAtNul(section));
    for (QChar &c : s)
        if (c == '\r' || c == '\n' || c == ']')
            c = '_';
    return s;
}

QString IniFile::keyName(const QString &key)
{
    QString k = trimAscii(cutAtNul(key));
    for (QChar &c : k)
        if (c == '\r' || c == '\n' || c == '=')
            c = '_';
    if (k.startsWith('['))
        k[0] = '_';
    return k;
}

QString IniFile::readString(const QString &path, const QString &section, const QString &key,
                            const QString &fallbackAsGiven)
{
    // The default loses its trailing blanks, as a stored value does.
    QString fallback = fallbackAsGiven;
    while (fallback.endsWith(QLatin1Char(' ')))
        fallback.chop(1);
    const auto doc = load(path);
    if (!doc)
        return fallback;
    const qsizetype s = doc->findSection(sectionName(section));
    if (s < 0)
        return fallback;
    const qsizetype k = doc->findKey(s, keyName(key));
    return k < 0 ? fallback : doc->lines[k].value;
}

QStringList IniFile::keyNames(const QString &path, const QString &section)
{
    QStringList out;
    const auto doc = load(path);
    if (!doc)
        return out;
    const qsizetype s = doc->findSection(sectionName(section));
    if (s < 0)
        return out;
    const qsizetype end = doc->sectionEnd(s);
    for (qsizetype i = s + 1; i < end; ++i)
        if (doc->lines[i].kind == Line::Key && !doc->lines[i].name.isEmpty())
            out << doc->lines[i].name;
    return out;
}

QStringList IniFile::sectionNames(const QString &path)
{
    QStringList out;
    const auto doc = load(path);
    if (!doc)
        return out;
    for (const Line &l : doc->lines)
        if (l.kind == Line::Section && !l.name.isEmpty())
            out << l.name;
    return out;
}

bool IniFile::writeString(const QString &path, const QString &section, const QString &key, const QString &value)
{
    const QString sec = sectionName(section);
    const QString k = keyName(key);
    const QString v = cutAtNul(value);
    if (sec.isEmpty() || k.isEmpty() || v.contains('\r') || v.contains('\n'))
        return false;
    auto doc = load(path);
    if (!doc)
        return false;
    const qsizetype s = doc->findSection(sec);
    if (s < 0) {
        const auto at = static_cast<qsizetype>(doc->lines.size());
        doc->insert(at, '[' + sec + ']');
        doc->insert(at + 1, k + '=' + v);
        return save(path, *doc);
    }
    const qsizetype found = doc->findKey(s, k);
    if (found >= 0) {
        Line &line = doc->lines[found];
        // The key keeps the spelling the file has; only its value changes.
        line = parseLine(toAnsi(line.name + '=' + v), line.end);
        return save(path, *doc);
    }
    qsizetype after = s;
    const qsizetype end = doc->sectionEnd(s);
    for (qsizetype i = s + 1; i < end; ++i)
        if (doc->lines[i].kind == Line::Key)
            after = i;
    doc->insert(after + 1, k + '=' + v);
    return save(path, *doc);
}

bool IniFile::deleteKey(const QString &path, const QString &section, const QString &key)
{
    const QString sec = sectionName(section);
    const QString k = keyName(key);
    return deleteLines(path, [&](const Document &doc) -> std::pair<qsizetype, qsizetype> {
        const qsizetype s = doc.findSection(sec);
        const qsizetype found = s < 0 ? -1 : doc.findKey(s, k);
        return {found, found + 1};
    });
}

bool IniFile::deleteSection(const QString &path, const QString &section)
{
    const QString sec = sectionName(section);
    return deleteLines(path, [&](const Document &doc) -> std::pair<qsizetype, qsizetype> {
        const qsizetype s = doc.findSection(sec);
        return {s, s < 0 ? s : doc.sectionEnd(s)};
    });
}
} // namespace platform
