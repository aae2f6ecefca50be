#include "platform/db/jetlike.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dao {
namespace {
using Token = JetPattern::Token;

char16_t fold(QChar c)
{
    const char16_t u = c.unicode();
    // Latin letters and the CJK blocks (no case at all) are the bulk of every title: no table look-up.
    if (u < 0x80)
        return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
    if (u >= 0x3000 && u < 0xA000)
        return u;
    return c.toCaseFolded().unicode();
}

bool inSet(const Token &t, char16_t lc)
{
    bool hit = false;
    const QString &s = t.chars;
    for (int k = 0; k < s.size(); ++k) {
        if (k + 2 < s.size() && s[k + 1] == QLatin1Char('-')) {
            const char16_t lo = fold(s[k]), hi = fold(s[k + 2]);
            if (lc >= lo && lc <= hi)
                hit = true;
            k += 2;
        } else if (fold(s[k]) == lc) {
            hit = true;
        }
    }
    return hit != t.negate;
}

// c is already case-folded.
bool matchOne(const Token &t, char16_t c)
{
    switch (t.kind) {
    case Token::AnyOne:
        return true;
    case Token::Digit:
        return QChar(c).isDigit();
    case Token::Set:
        return inSet(t, c);
    case Token::Literal:
        return t.folded == c;
    default:
        return false;
    }
}

// The folded characters of the value matched last on this thread, and the two rows of the matcher: a query
// calls the pattern once per row, and allocating for each row would cost more than the match.
thread_local std::vector<char16_t> t_folded;
thread_local std::vector<char> t_reach, t_next;
} // namespace

JetPattern::JetPattern(const QString &pattern)
{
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
                t.folded = fold(c);
            } else {
                t.kind = Token::Set;
                t.negate = negate;
                t.chars = pattern.mid(j, close - j);
                i = close;
            }
        } else {
            t.folded = fold(c);
        }
        m_tokens.push_back(t);
    }
    const auto n = m_tokens.size();
    if (n >= 2 && m_tokens.front().kind == Token::AnyRun && m_tokens.back().kind == Token::AnyRun &&
        std::all_of(m_tokens.begin() + 1, m_tokens.end() - 1,
                    [](const Token &t) { return t.kind == Token::Literal; })) {
        m_containsOnly = true;
        for (size_t k = 1; k + 1 < n; ++k)
            m_literal.append(QChar(m_tokens[k].folded));
    }
}

bool JetPattern::matchesFolded(QStringView value) const
{
    if (m_containsOnly)
        return value.indexOf(QStringView(m_literal)) >= 0;
    const qsizetype n = value.size();
    // reach[j]: the first j characters of value are matched by the tokens seen so far.
    std::vector<char> &reach = t_reach, &next = t_next;
    reach.assign(size_t(n) + 1, 0);
    next.assign(size_t(n) + 1, 0);
    reach[0] = 1;
    for (const Token &t : m_tokens) {
        std::fill(next.begin(), next.end(), 0);
        if (t.kind == Token::AnyRun) {
            bool any = false;
            for (qsizetype j = 0; j <= n; ++j) {
                any = any || reach[j];
                next[j] = any;
            }
        } else {
            for (qsizetype j = 0; j < n; ++j)
                if (reach[j] && matchOne(t, value[j].unicode()))
                    next[j + 1] = 1;
        }
        reach.swap(next);
    }
    return reach[n] != 0;
}

bool JetPattern::matches(QStringView value) const
{
    std::vector<char16_t> &folded = t_folded;
    folded.resize(size_t(value.size()));
    for (qsizetype i = 0; i < value.size(); ++i)
        folded[size_t(i)] = fold(value[i]);
    return matchesFolded(QStringView(folded.data(), value.size()));
}

bool JetPattern::matchesUtf8(const char *value, qsizetype size) const
{
    std::vector<char16_t> &folded = t_folded;
    // UTF-8 never needs more UTF-16 units than bytes.
    folded.resize(size_t(size) + 1);
    char16_t *out = folded.data();
    const auto *p = reinterpret_cast<const unsigned char *>(value);
    const auto *end = p + size;
    const auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    // Well-formed UTF-8 is decoded and folded in one pass; anything else goes through Qt's decoder, which
    // replaces what it cannot read exactly as QString::fromUtf8 does.
    bool wellFormed = true;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            *out++ = fold(QChar(b));
            ++p;
        } else if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && cont(p[1])) {
            *out++ = fold(QChar(char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F))));
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF && end - p >= 3 && cont(p[1]) && cont(p[2]) && !(b == 0xE0 && p[1] < 0xA0) &&
                   !(b == 0xED && p[1] >= 0xA0)) {
            *out++ = fold(QChar(char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F))));
            p += 3;
        } else if (b >= 0xF0 && b <= 0xF4 && end - p >= 4 && cont(p[1]) && cont(p[2]) && cont(p[3]) &&
                   !(b == 0xF0 && p[1] < 0x90) && !(b == 0xF4 && p[1] >= 0x90)) {
            const char32_t cp = ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            // Surrogate halves have no case of their own.
            *out++ = QChar::highSurrogate(cp);
            *out++ = QChar::lowSurrogate(cp);
            p += 4;
        } else {
            wellFormed = false;
            break;
        }
    }
    if (!wellFormed)
        return matches(QString::fromUtf8(value, size));
    return matchesFolded(QStringView(folded.data(), out - folded.data()));
}

bool jetLike(const QString &value, const QString &pattern)
{
    return JetPattern(pattern).matches(value);
}

namespace {
// True for a character that the engine's LIKE matches on the same characters as this matcher: one that no
// other character folds to, or an ASCII letter whose only partner is its other case (not k, which the Kelvin
// sign folds to, nor s, which the long s folds to).
bool likeSafe(char16_t c)
{
    // Latin and CJK keys, nearly all of them, need no table: nothing beyond ASCII folds to ASCII but the long
    // s (U+017F) and the Kelvin sign (U+212A), and CJK characters have no case.
    if (c > 0 && c < 0x80)
        return c != 'k' && c != 'K' && c != 's' && c != 'S';
    if (c >= 0x3000 && c < 0xA000)
        return true;
    static const std::vector<bool> safe = [] {
        std::vector<int> members(0x10000, 0);
        std::vector<char16_t> folded(0x10000);
        for (unsigned u = 0; u < 0x10000; ++u) {
            folded[u] = fold(QChar(char16_t(u)));
            ++members[folded[u]];
        }
        std::vector<bool> out(0x10000, false);
        for (unsigned u = 1; u < 0x10000; ++u)
            out[u] = members[folded[u]] == 1;
        return out;
    }();
    return safe[c];
}
} // namespace

void foldForContains(const unsigned char *value, size_t size, std::string &out)
{
    out.resize(size);
    size_t n = 0;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = value[i];
        char f = char(c);
        if (c >= 'A' && c <= 'Z') {
            f = char(c + ('a' - 'A'));
        } else if (c == 0xC5 && i + 1 < size && value[i + 1] == 0xBF) { // U+017F, the long s
            f = 's';
            i += 1;
        } else if (c == 0xE2 && i + 2 < size && value[i + 1] == 0x84 && value[i + 2] == 0xAA) { // U+212A, Kelvin
            f = 'k';
            i += 2;
        }
        out[n++] = f;
    }
    out.resize(n);
}

QString containsLiteral(const QString &pattern)
{
    qsizetype b = 0, e = pattern.size();
    while (b < e && pattern[b] == QLatin1Char('*'))
        ++b;
    if (b == 0)
        return QString();
    if (b == e)
        return QStringLiteral("");
    while (e > b && pattern[e - 1] == QLatin1Char('*'))
        --e;
    if (e == pattern.size())
        return QString();
    for (qsizetype i = b; i < e; ++i) {
        const QChar c = pattern[i];
        // contains_text folds what this matcher folds to an ASCII letter (foldForContains): every ASCII
        // letter is matched alike.
        const bool asciiLetter =
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('[') ||
            !(asciiLetter || likeSafe(c.unicode())))
            return QString();
    }
    return pattern.mid(b, e - b);
}

QString containsAsSqlLike(const QString &pattern)
{
    const QString text = containsLiteral(pattern);
    if (text.isNull())
        return QString();
    // The engine's LIKE folds ASCII letters only: not the Kelvin sign to k, nor the long s to s.
    for (const QChar c : text) {
        if (!likeSafe(c.unicode()))
            return QString();
    }
    if (text.isEmpty())
        return QStringLiteral("%");
    QString like;
    like.reserve(2 * text.size() + 2);
    like += QLatin1Char('%');
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            like += QLatin1Char('\\');
        like += c;
    }
    like += QLatin1Char('%');
    return like;
}
} // namespace dao
