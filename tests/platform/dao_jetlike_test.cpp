#include "platform/db/Database.h"
#include "platform/db/jetlike.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Cases of the LIKE of the library queries that the search keys rely on beyond the basic table.
TEST(DaoJetLikeSets, WildcardsInsideSetsAreLiteralAndCaseIsIgnored)
{
    struct Case
    {
        const char *value;
        const char *pattern;
        bool match;
    };
    const Case cases[] = {
        {"a*c", "a[*]c", true}, // a set is how a key asks for a wildcard character itself
        {"abc", "a[*]c", false},
        {"a?c", "a[?]c", true},
        {"abc", "a[?]c", false},
        {"a#c", "a[#]c", true},
        {"a1c", "a[#]c", false},
        {"B", "[a-c]", true}, // ranges ignore case on both sides
        {"b", "[A-C]", true},
        {"D", "[!a-c]", true},
        {"B", "[!a-c]", false},
        {"x", "[!a-c]*", true},
        {"", "[!a]", false}, // a set stands for exactly one character
        {"ab", "[ab]", false},
        {"a]", "a]", true}, // a closing bracket alone is a plain character
        {"[[", "[[]*", true},
        {"Ä", "ä", true}, // case beyond ASCII
        {"ΣΊΣΥΦΟΣ", "*σίσυφος*", true},
        {"第3卷", "第#卷", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dao::jetLike(QString::fromUtf8(c.value), QString::fromUtf8(c.pattern)), c.match)
            << c.value << " LIKE " << c.pattern;
}

TEST(DaoJetLikeSets, NullNeverMatchesInAQuery)
{
    QTemporaryDir dir;
    dao::Database db = dao::Database::CreateDatabase(dir.filePath(QStringLiteral("n.mdb")), QString());
    db.Execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, bt TEXT)"));
    db.Execute(QStringLiteral("INSERT INTO t VALUES(1, NULL), (2, ''), (3, 'abc')"));
    const auto ids = [&](const QVariant &pattern, const char *where = "jet_like(bt, ?)") {
        QList<int> out;
        dao::Snapshot s = db.OpenRecordset(
            QStringLiteral("SELECT id FROM t WHERE %1 ORDER BY id").arg(QLatin1String(where)), {pattern});
        for (; !s.Eof(); s.MoveNext())
            out << s.value(0).toInt();
        return out;
    };
    EXPECT_EQ(ids(QStringLiteral("*")), (QList<int>{2, 3}));
    EXPECT_EQ(ids(QStringLiteral("*"), "NOT jet_like(bt, ?)"), QList<int>{});
    EXPECT_EQ(ids(QStringLiteral("[!x]*"), "NOT jet_like(bt, ?)"), QList<int>{2});
    EXPECT_EQ(ids(QVariant()), QList<int>{});
}

// The database hands values over as UTF-8, which the pattern decodes itself: every kind of character (one to
// four bytes, and bytes that are not UTF-8 at all) must match as it does when it is already a QString.
TEST(DaoJetLikeSets, ValuesInUtf8MatchAsTheirText)
{
    const QStringList values{QStringLiteral("abc"),        QStringLiteral("ÄÖÜ straße"), QStringLiteral("第3卷 中文"),
                             QStringLiteral("😀 emoji 𠀀"), QStringLiteral("ΣΊΣΥΦΟΣ"),    QString()};
    const QStringList patterns{QStringLiteral("*"),        QStringLiteral("*äö*"),        QStringLiteral("*中文"),
                               QStringLiteral("第#卷*"),   QStringLiteral("?? emoji ??"), QStringLiteral("*σίσυφος*"),
                               QStringLiteral("*[!a-z]*"), QStringLiteral("[a-c]*")};
    for (const QString &p : patterns) {
        const dao::JetPattern pattern(p);
        for (const QString &v : values) {
            const QByteArray utf8 = v.toUtf8();
            EXPECT_EQ(pattern.matchesUtf8(utf8.constData(), utf8.size()), dao::jetLike(v, p))
                << v.toStdString() << " LIKE " << p.toStdString();
        }
    }
    // Bytes that are not UTF-8 read as QString::fromUtf8 reads them.
    const QByteArray broken("ab\xC3(\xE4\xB8 \xFF\xF0\x9F", 10);
    for (const QString &p : {QStringLiteral("ab*"), QStringLiteral("*(*"), QStringLiteral("*x*")}) {
        EXPECT_EQ(dao::JetPattern(p).matchesUtf8(broken.constData(), broken.size()),
                  dao::jetLike(QString::fromUtf8(broken), p))
            << p.toStdString();
    }
}

// A plain "*text*" pattern may go to the engine's own LIKE only where that finds exactly what jet_like finds:
// the same rows for every value, whatever is special to LIKE in the text, and no fast form at all where the
// case rules differ.
TEST(DaoJetLikeSets, PlainContainsPatternsMatchTheSameThroughTheEngineLike)
{
    struct Form
    {
        const char *pattern;
        const char *like; // nullptr: no LIKE form
    };
    const Form forms[] = {
        {"*abc*", "%abc%"},
        {"**中文**", "%中文%"},
        {"*", "%"},
        {"**", "%"},
        {"*100%*", "%100\\%%"},
        {"*x_y*", "%x\\_y%"},
        {"*a\\b*", "%a\\\\b%"},
        {"*a]b*", "%a]b%"},
        {"abc*", nullptr},  // anchored at the start
        {"*abc", nullptr},  // anchored at the end
        {"*a?c*", nullptr}, // wildcards of their own
        {"*a*c*", nullptr},
        {"*第#卷*", nullptr},
        {"*[ab]*", nullptr},
        {"*a[b*", nullptr},
        {"*k*", nullptr}, // the Kelvin sign folds to k
        {"*S*", nullptr}, // the long s folds to s
        {"*é*", nullptr}, // case beyond ASCII
        {"*Ａ*", nullptr},
        {"*σ*", nullptr},
    };
    for (const Form &f : forms) {
        const QString like = dao::containsAsSqlLike(QString::fromUtf8(f.pattern));
        if (f.like)
            EXPECT_EQ(like, QString::fromUtf8(f.like)) << f.pattern;
        else
            EXPECT_TRUE(like.isNull()) << f.pattern << " -> " << like.toStdString();
    }

    QTemporaryDir dir;
    dao::Database db = dao::Database::CreateDatabase(dir.filePath(QStringLiteral("l.mdb")), QString());
    db.Execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, bt TEXT)"));
    const QStringList values{
        QStringLiteral("abc"),        QStringLiteral("ABC 续"),        QStringLiteral("aBc"),
        QStringLiteral("x_y 100%"),   QStringLiteral("xzy 1000"),      QStringLiteral("a\\b"),
        QStringLiteral("ab"),         QStringLiteral("Kelvin \u212A"), QStringLiteral("long \u017F"),
        QStringLiteral("Straße"),     QStringLiteral("Émile émile"),   QStringLiteral("ＡＢＣ全角"),
        QStringLiteral("ａｂｃ全角"), QStringLiteral("中文书名"),      QStringLiteral("中文 Book"),
        QStringLiteral("😀 emoji"),    QStringLiteral("\u01C4 \u01C5"), QStringLiteral("İstanbul ı"),
        QStringLiteral("a]b [x]"),    QStringLiteral("tab\there"),     QString(),
        QStringLiteral(""),           QStringLiteral("it's"),          QStringLiteral("%_\\"),
    };
    for (int i = 0; i < values.size(); ++i)
        db.Execute(QStringLiteral("INSERT INTO t VALUES(?, ?)"), {i + 1, values[i]});
    const auto ids = [&](const QString &where, const QString &pattern) {
        QList<int> out;
        dao::Snapshot s =
            db.OpenRecordset(QStringLiteral("SELECT id FROM t WHERE %1 ORDER BY id").arg(where), {pattern});
        for (; !s.Eof(); s.MoveNext())
            out << s.value(0).toInt();
        return out;
    };
    const char *keys[] = {"abc",    "ABC", "b", "B",  "_", "%",   "100%", "x_y", "\\",  "a\\b",     "中文",      "文 b",
                          "全角",   "😀",   "'", "\t", "]", "a]b", "[x]",  "i",   "I",   "t",        "L",         "ß",
                          "\u01C5", "",    "e", "E",  "k", "K",   "s",    "S",   "n k", "g \u017F", "vin \u212A"};
    int viaLike = 0;
    for (const char *k : keys) {
        const QString pattern = QLatin1Char('*') + QString::fromUtf8(k) + QLatin1Char('*');
        const QString like = dao::containsAsSqlLike(pattern);
        if (like.isNull())
            continue;
        ++viaLike;
        EXPECT_EQ(ids(QStringLiteral("bt LIKE ? ESCAPE '\\'"), like), ids(QStringLiteral("jet_like(bt, ?)"), pattern))
            << k;
    }
    EXPECT_GE(viaLike, 20);

    // contains_text matches what jet_like matches, on every key with a literal form, and sees past a NUL
    // character, where the engine's LIKE stops.
    const QString withNul[] = {QString::fromUtf8("ab\0c 中文", 11), QString::fromUtf8("\0x_y", 4),
                               QString::fromUtf8("前\0ABC", 7)};
    for (int i = 0; i < 3; ++i)
        db.Execute(QStringLiteral("INSERT INTO t VALUES(?, ?)"), {int(values.size()) + 1 + i, withNul[i]});
    int viaContains = 0;
    for (const char *k : keys) {
        const QString pattern = QLatin1Char('*') + QString::fromUtf8(k) + QLatin1Char('*');
        const QString literal = dao::containsLiteral(pattern);
        if (literal.isNull()) {
            EXPECT_TRUE(dao::containsAsSqlLike(pattern).isNull()) << k;
        }
        if (literal.isNull())
            continue;
        ++viaContains;
        EXPECT_EQ(ids(QStringLiteral("contains_text(bt, ?)"), literal), ids(QStringLiteral("jet_like(bt, ?)"), pattern))
            << k;
    }
    EXPECT_GE(viaContains, 20);
    // Keys with k or s take this way too: the Kelvin sign and the long s in a title match them. They are
    // the only characters beyond ASCII that fold to ASCII.
    for (char32_t u = 0x80; u < 0x10000; ++u) {
        const char16_t f = QChar(char16_t(u)).toCaseFolded().unicode();
        if (f < 0x80) {
            EXPECT_TRUE(u == 0x017F || u == 0x212A) << std::hex << unsigned(u);
        }
    }
    EXPECT_EQ(dao::containsLiteral(QStringLiteral("*Kelvins*")), QStringLiteral("Kelvins"));
    EXPECT_EQ(ids(QStringLiteral("contains_text(bt, ?)"), QStringLiteral("N K")), QList<int>{8});
    EXPECT_EQ(ids(QStringLiteral("contains_text(bt, ?)"), QStringLiteral("g s")), QList<int>{9});
    EXPECT_EQ(ids(QStringLiteral("contains_text(bt, ?)"), QStringLiteral("c 中")), QList<int>{int(values.size()) + 1});
}
