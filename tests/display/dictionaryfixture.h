/*
 * Builds a small dictionary database for the display tests, plus a helper that makes text with a
 * chosen number of lines and characters. makeDictionary creates the file and defines up to four
 * tables, each with a unique primary index on its first field. It then fills every table that was
 * not left out with fixed rows through parameterised inserts and closes the file, so a test must
 * call it before opening the dictionary.
 */
#pragma once
// A small dictionary database made for the tests: a few words, idioms, characters and English words in the
// four tables, each headword indexed as "primaryKey"; tables can be left out.
#include "display/Mod解释.h"
#include "platform/db/Database.h"
#include "store/libformat.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace dictionaryfixture {
// Fifteen characters, the longest headword the look-up still accepts.
inline const QString kFifteen = QStringLiteral("一二三四五六七八九十百千万亿兆");

// n lines of text, `chars` characters in all.
inline QString linesOfText(int lines, int chars)
{
    QString s;
    // Example: linesOfText(12, 243) gives 11 "行\n" pairs, which is 22 characters, then 221 'x' to
    // reach 243. If chars is below 2*(lines-1), no padding is added and the result is longer than
    // asked.
    for (int i = 0; i < lines - 1; ++i)
        s += QStringLiteral("行\n");
    while (s.size() < chars)
        s += QLatin1Char('x');
    return s;
}

inline dao::Field textField(const QString &name, int size)
{
    dao::Field f(name, dao::dbText, size);
    // Lets the field hold an empty string as well as a null.
    f.AllowZeroLength = true;
    return f;
}

// Makes a dictionary with the given tables; each table's first field is its headword, indexed "primaryKey".
inline void makeDictionary(const QString &path, const QStringList &without = {})
{
    dao::Database db = dao::Database::CreateDatabase(path, libformat::kLocale);
    struct Table
    {
        QString name;
        QList<dao::Field> fields;
    };
    const QList<Table> tables = {
        {"ci", {textField("word", 50), dao::Field("spell", dao::dbMemo), dao::Field("content", dao::dbMemo)}},
        {"成语", {textField("idiom", 50), dao::Field("拼音", dao::dbMemo), dao::Field("解释", dao::dbMemo)}},
        {"hz",
         {textField("zi", 4), dao::Field("spell", dao::dbMemo), dao::Field("part", dao::dbMemo),
          dao::Field("strokes", dao::dbLong), dao::Field("oldname", dao::dbMemo), dao::Field("content", dao::dbMemo)}},
        {"english", {textField("word", 50), dao::Field("内容", dao::dbMemo)}},
    };
    for (const Table &t : tables) {
        // A name in without is skipped here and again in rows, so the file simply lacks that
        // table.
        if (without.contains(t.name))
            continue;
        dao::TableDef tdf = db.CreateTableDef(t.name);
        for (const dao::Field &f : t.fields)
            tdf.appendField(f);
        dao::Index ix = tdf.CreateIndex(QStringLiteral("primaryKey"));
        // The "+" before the field name orders the index ascending.
        ix.Fields = QStringLiteral("+") + t.fields.first().Name;
        ix.Primary = true;
        ix.Unique = true;
        tdf.appendIndex(ix);
        db.appendTableDef(tdf);
    }
    const auto rows = [&](const QString &table, const QList<QVariantList> &values) {
        if (without.contains(table))
            return;
        for (const QVariantList &v : values) {
            QStringList marks;
            // One marker per value, bound by position, so each row must list a value for every
            // field of its table in order.
            for (int i = 0; i < v.size(); ++i)
                marks << QStringLiteral("?");
            db.Execute(QStringLiteral("INSERT INTO ") + dao::Database::quoteName(table) + QStringLiteral(" VALUES(") +
                           marks.join(',') + QStringLiteral(")"),
                       v);
        }
    };
    rows("english", {{"hello", "a greeting\r\nused when meeting"},
                     {"walk", "to move on foot"},
                     {"song", "a piece of music"},
                     {"boxe", "the boxe entry"},
                     {"box", "a container"},
                     {"go", "to leave"}});
    // The leading blank, the tab and the trailing CR LF are kept so the look-up's field cleaning
    // has something to strip or keep.
    rows("ci", {{"中国", " zhong1 guo2", "\t国家名\r\n"},
                {"朋友", "peng2 you3", "词条：友人"},
                {"一心一意", "yi1 xin1", "词条：专心"},
                {kFifteen, "shu4", "十五个字"},
                {"长文", "chang2", linesOfText(12, 243)},
                {"短文", "duan3", linesOfText(9, 244)}});
    rows("成语", {{"一心一意", "yi1 xin1 yi1 yi4", "\t专心致志"}, {"朋友", "peng2", "成语：友人"}});
    // QVariant() leaves oldname null.
    rows("hz", {{"中", "zhong1", "丨", 4, QVariant(), "中间"}});
    db.Close();
}

} // namespace dictionaryfixture
