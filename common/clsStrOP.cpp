/*
 * Turns a user's list into ordered find-and-replace rules and applies them, with helpers to split
 * text and to insert around an anchor. setSrcRep stores the list and at once calls parseRules,
 * which trims each line, splits it with the current separator and unescapes both halves into
 * m_rules. replaceStrings then runs the rules in order over the text.
 */
#include "common/clsStrOP.h"
#include "common/vbstring.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
// Every occurrence of `find` replaced, scanning once from the start; an empty `find` matches nothing
// (replacing it would insert the replacement between every two characters).
QString strOpReplaceAll(const QString &text, const QString &find, const QString &replacement)
{
    if (find.isEmpty())
        return text;
    QString out = text;
    out.replace(find, replacement, Qt::CaseSensitive);
    return out;
}
} // namespace

clsStrOP::clsStrOP() : m_splitStr(QStringLiteral("\\#/"))
{}

QString clsStrOP::splitStr() const
{
    return m_splitStr;
}

void clsStrOP::setSplitStr(const QString &separator)
{
    m_splitStr = separator;
}

QString clsStrOP::findRepStrRow() const
{
    // Counts parsed rules, not lines: blank lines never become rules.
    return QString::number(m_rules.size());
}

void clsStrOP::setSrcRep(const QString &list)
{
    m_srcRep = list;
    parseRules();
}

QString clsStrOP::srcRep() const
{
    return m_srcRep;
}

int clsStrOP::parseRules()
{
    m_rules.clear();
    const QStringList lines = m_srcRep.split(QRegularExpression(QStringLiteral("\r?\n")));
    std::vector<Rule> rules;
    rules.reserve(static_cast<size_t>(lines.size()));
    for (const QString &raw : lines) {
        const QString line = vb::Trim(raw);
        if (line.isEmpty())
            continue;
        Rule r = splitRule(line);
        r.find = unescapeRule(r.find);
        r.replacement = unescapeRule(r.replacement);
        rules.push_back(std::move(r));
    }
    m_rules = std::move(rules);
    return static_cast<int>(m_rules.size());
}

clsStrOP::Rule clsStrOP::splitRule(const QString &line) const
{
    // An empty separator is never found: the line is a deletion rule.
    const qsizetype at = m_splitStr.isEmpty() ? -1 : line.indexOf(m_splitStr, 0, Qt::CaseSensitive);
    if (at < 0)
        return {line, QString()};
    // With the default separator, "a\#/b\#/c" finds at 1, giving find "a" and replacement "b\#/c"
    // (mid from 1 + 3).
    return {line.left(at), line.mid(at + m_splitStr.size())};
}

QString clsStrOP::unescapeRule(const QString &part)
{
    QString s = part;
    // The \\n pass runs before the \\t pass.
    s.replace(QStringLiteral("\\\\n"), QStringLiteral("\r\n"));
    s.replace(QStringLiteral("\\\\t"), QStringLiteral("\t"));
    return s;
}

QString clsStrOP::replaceStrings(const QString &text) const
{
    QString out = text;
    for (const Rule &r : m_rules)
        out = strOpReplaceAll(out, r.find, r.replacement);
    return out;
}

int clsStrOP::splitStrR(const QString &text, const QString &delimiter, std::vector<QString> &pieces) const
{
    // Empty text answers 0 and leaves pieces as it was.
    if (text.isEmpty())
        return 0;
    // An empty delimiter leaves the text whole.
    const QStringList parts = delimiter.isEmpty() ? QStringList{text} : text.split(delimiter, Qt::KeepEmptyParts);
    // pieces gets one slot per part, so slots past the count stay empty: "a,,b" split at "," gives
    // pieces ["a", "b", ""] and answers 2.
    pieces.assign(static_cast<size_t>(parts.size()), QString());
    size_t n = 0;
    for (const QString &part : parts) {
        const QString t = vb::Trim(part);
        if (!t.isEmpty())
            pieces[n++] = t;
    }
    return static_cast<int>(n);
}

QString clsStrOP::InsertStr(const QString &text, const QString &insertion, const QString &anchor, bool before) const
{
    if (text.isEmpty())
        return insertion;
    // An empty anchor leaves the text unchanged. For example, "a-b" with anchor "-", insertion "x"
    // and before set gives "ax-b".
    return strOpReplaceAll(text, anchor, before ? insertion + anchor : anchor + insertion);
}
