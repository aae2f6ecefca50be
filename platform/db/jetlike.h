#pragma once
// The LIKE of the library queries: "*" any run, "?" one character, "#" one digit, "[abc]", "[a-z]" and
// "[!…]" one character in or not in a set; case-insensitive. An unbalanced "[" stands for itself.
#include <QString>
#include <QStringView>

#include <string>
#include <vector>

namespace dao {
// A pattern read once and matched against many values (a query calls it for every row).
class JetPattern
{
public:
    explicit JetPattern(const QString &pattern);
    bool matches(QStringView value) const;
    // The same for a value in UTF-8, as the database hands it over.
    bool matchesUtf8(const char *value, qsizetype size) const;

    struct Token
    {
        enum Kind { Literal, AnyRun, AnyOne, Digit, Set } kind = Literal;
        char16_t folded = 0; // Literal: the character, case-folded
        QString chars;       // Set: the set as written, ranges kept
        bool negate = false;
    };

private:
    // Matches a value whose characters are already case-folded.
    bool matchesFolded(QStringView folded) const;

    std::vector<Token> m_tokens;
    // Set for "*text*" with no other wildcard, the commonest search: a substring test does.
    bool m_containsOnly = false;
    QString m_literal; // the folded text of that form
};

bool jetLike(const QString &value, const QString &pattern);

// A pattern "*text*" (any number of "*" at either end, no other wildcard in text) as a pattern of the
// engine's own LIKE with "\\" as its escape, which then matches exactly the values this matcher matches.
// A null string when there is no such pattern: other wildcards, or a character whose case the engine's LIKE
// does not fold the way this matcher does (it folds ASCII letters only).
QString containsAsSqlLike(const QString &pattern);
// The text of such a pattern itself ("" for "*"), for the engine's function contains_text(value, text),
// which matches the same values without decoding them, NUL characters included; null when there is none.
// Unlike the engine's LIKE it takes every ASCII letter.
QString containsLiteral(const QString &pattern);
// A value's UTF-8 bytes as contains_text compares them with a text holding ASCII letters: ASCII letters in
// lower case, and the characters beyond ASCII that this matcher folds to one (the Kelvin sign, the long s)
// replaced by it; every other byte as it is.
void foldForContains(const unsigned char *value, size_t size, std::string &out);
} // namespace dao
