#pragma once
// Replacement rules: a list written by the user, one rule a line, turned into ordered find-and-replace rules.
//
// Syntax of a list:
// - lines end at CR LF or at a lone LF (lists typed in a text box or saved on Linux); a lone CR does not;
// - each line is trimmed of blanks (U+0020 only) and skipped when empty;
// - the line splits at the first separator (splitStr, "\#/" by default): find text before it, replacement
//   after it (later separators belong to the replacement); a line without one deletes its text;
// - in both parts, after the split, the three characters \\n become CR LF and then \\t a TAB.
// Matching is exact and case-sensitive. No member throws.
#include <QString>

#include <vector>

class clsStrOP
{
public:
    clsStrOP();

    QString splitStr() const;
    // Takes effect at the next setSrcRep.
    void setSplitStr(const QString &separator);
    // The rule count as decimal text.
    QString findRepStrRow() const;
    // Stores the list and parses it at once, replacing all earlier rules.
    void setSrcRep(const QString &list);
    QString srcRep() const;
    // The text after every rule, in list order, each working on the result of the ones before.
    QString replaceStrings(const QString &text) const;
    // Splits at every delimiter; the non-empty trimmed pieces go packed into pieces[0 ..]; answers their count.
    int splitStrR(const QString &text, const QString &delimiter, std::vector<QString> &pieces) const;
    // The text with the insertion put before (or after) every occurrence of the anchor; "" gives the insertion.
    QString InsertStr(const QString &text, const QString &insertion, const QString &anchor, bool before) const;

private:
    struct Rule
    {
        QString find;
        QString replacement;
    };

    int parseRules();
    Rule splitRule(const QString &line) const;
    static QString unescapeRule(const QString &part);

    QString m_srcRep;
    std::vector<Rule> m_rules;
    QString m_splitStr;
};
