#include "platform/db/jetlike.h"

#include <vector>

namespace dao
{
namespace
{
struct Token
{
    enum Kind { Literal, AnyRun, AnyOne, Digit, Set } kind = Literal;
    QString chars; // Literal: one character; Set: the set as written, ranges kept
    bool negate = false;
};

std::vector<Token> tokenize(const QString &pattern)
{
    std::vector<Token> out;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        Token t;
        if (c == QLatin1Char('*')) {
            t.kind = Token::AnyRun;
        } else if (c == QLatin1Char('?')) {
            t.kind = Token::AnyOne;
        } else if (c == QLatin1Char('#')) {
            t.kind = Token::Digit;
        } else if (c == QLatin1Char('[')) {
            int j = i + 1;
            bool negate = false;
            if (j < pattern.size() && pattern[j] == QLatin1Char('!')) {
                negate = true;
                ++j;
            }
            const int close = pattern.indexOf(QLatin1Char(']'), j);
            if (close < 0) {
                t.chars = c;
            } else {
                t.kind = Token::Set;
                t.negate = negate;
                t.chars = pattern.mid(j, close - j);
                i = close;
            }
        } else {
            t.chars = c;
        }
        out.push_back(t);
    }
    return out;
}

bool inSet(const Token &t, QChar c)
{
    const QChar lc = c.toCaseFolded();
    bool hit = false;
    const QString &s = t.chars;
    for (int k = 0; k < s.size(); ++k) {
        if (k + 2 < s.size() && s[k + 1] == QLatin1Char('-')) {
            const QChar lo = s[k].toCaseFolded(), hi = s[k + 2].toCaseFolded();
            if (lc >= lo && lc <= hi)
                hit = true;
            k += 2;
        } else if (s[k].toCaseFolded() == lc) {
            hit = true;
        }
    }
    return hit != t.negate;
}

bool matchOne(const Token &t, QChar c)
{
    switch (t.kind) {
    case Token::AnyOne:
        return true;
    case Token::Digit:
        return c.isDigit();
    case Token::Set:
        return inSet(t, c);
    case Token::Literal:
        return t.chars[0].toCaseFolded() == c.toCaseFolded();
    default:
        return false;
    }
}
} // namespace

bool jetLike(const QString &value, const QString &pattern)
{
    const std::vector<Token> toks = tokenize(pattern);
    const int n = value.size();
    // reach[j]: the first j characters of value are matched by the tokens seen so far.
    std::vector<char> reach(n + 1, 0), next(n + 1, 0);
    reach[0] = 1;
    for (const Token &t : toks) {
        std::fill(next.begin(), next.end(), 0);
        if (t.kind == Token::AnyRun) {
            bool any = false;
            for (int j = 0; j <= n; ++j) {
                any = any || reach[j];
                next[j] = any;
            }
        } else {
            for (int j = 0; j < n; ++j)
                if (reach[j] && matchOne(t, value[j]))
                    next[j + 1] = 1;
        }
        reach.swap(next);
    }
    return reach[n] != 0;
}
} // namespace dao
