/*
 * Gives the practice window's answer checks the answer database's path and day numbers, a
 * comparison form of typed answers, and the answer record built from a judged question; the path
 * and day number are passed straight to answerDatabase.
 */
#include "browser/quiz/ModTKtest.h"

namespace ModTKtest {
QString answerDBPath()
{
    return answerDatabase::path();
}

QString normalizeAnswer(const QString &text)
{
    QString s = text;
    // Only ASCII blanks are trimmed here; other blanks inside or at the ends are dropped by the
    // loop below.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    QString out;
    out.reserve(e - b);
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = s[i].unicode();
        // Full-width and math signs become ASCII so differently typed answers compare equal, e.g.
        // "X ＞ 3" gives "X>3", then "x>3".
        switch (c) {
        case u'，':
        case u'；':
            out += QLatin1Char(',');
            break;
        case u'×':
        case u'*':
            out += QLatin1Char('x');
            break;
        case u'√':
            out += QLatin1Char('v');
            break;
        case u'＝':
            out += QLatin1Char('=');
            break;
        case u'÷':
            out += QLatin1Char('/');
            break;
        case u'＞':
        case u'﹥':
            out += QLatin1Char('>');
            break;
        case u'＜':
        case u'﹤':
            out += QLatin1Char('<');
            break;
        case u'﹢':
        case u'＋':
            out += QLatin1Char('+');
            break;
        case u'﹣':
        case u'－':
            out += QLatin1Char('-');
            break;
        case u'≠':
            out += QStringLiteral("<>");
            break;
        case u'≤':
            out += QStringLiteral("<=");
            break;
        case u'≥':
            out += QStringLiteral(">=");
            break;
        case u'　':
        case u' ':
            break;
        default:
            // Control characters (codes 1 to 32 in the code page, which keeps ASCII as it is) are dropped.
            if (c >= 1 && c <= 32)
                break;
            out += QChar(c);
        }
    }
    // Lowered after mapping, so × (mapped to 'x') and a typed 'X' both end as "x".
    return out.toLower();
}

qint32 dayNumber(const QDate &day)
{
    return answerDatabase::dayNumber(day);
}

answerRecord recordOf(const QuestionRecord &rec)
{
    // Only the five judged fields are carried; title, files, metadata and hasAnswer stay behind.
    answerRecord r;
    r.qid = rec.qid;
    r.qbookid = rec.qbookid;
    r.rightAnswer = rec.rightAnswer;
    r.yourAnswer = rec.yourAnswer;
    r.rn = rec.rn;
    return r;
}
} // namespace ModTKtest
