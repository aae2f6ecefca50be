#pragma once
// The single-record writers of a library (notes, bookmarks, passwords, titles, items, deletes), each as one call
// on the library WriterLibraryTest makes (category 2, items 3 and 4, a note on 3, the bookmark "旧书签"), and the
// library's rows in one text, to tell what a call changed.
#include "libfixture.h"

#include <QList>

#include <functional>
#include <utility>

namespace libfixture {
struct writerCase
{
    const char *name;
    std::function<bool(ctreebook &)> write;
};

// The library the writers are run on, closed, at `lib`.
class WriterLibraryTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString lib;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ctreebook b;
        openNewLibrary(b, dir);
        lib = b.myDBName();
        addCategory(b, 2, 1, QStringLiteral("类"));
        addItem(b, 3, 2, QStringLiteral("书"), QStringLiteral("txt"), textOf(5000));
        addItem(b, 4, 2, QStringLiteral("另"), QStringLiteral("txt"), textOf(3000));
        ASSERT_TRUE(b.insertNode2(3, QStringLiteral("旧笔记")));
        ASSERT_TRUE(b.addBookmark(3, 10, QStringLiteral("旧书签"), false));
    }
};

inline QList<writerCase> singleRecordWriters()
{
    return {
        {"text note", [](ctreebook &b) { return b.insertNode2(3, QStringLiteral("新笔记")); }},
        {"file note", [](ctreebook &b) { return b.insertNode1(4, QByteArray(9000, 'n'), QStringLiteral("doc")); }},
        {"add bookmark", [](ctreebook &b) { return b.addBookmark(4, 5, QStringLiteral("新书签"), false); }},
        {"rename bookmark",
         [](ctreebook &b) { return b.renameBookmark(QStringLiteral("旧书签"), QStringLiteral("改名")); }},
        {"delete bookmark", [](ctreebook &b) { return b.delBookmark(QStringLiteral("旧书签")); }},
        {"password",
         [](ctreebook &b) {
             qint32 id = 2;
             return b.putPasswd(QStringLiteral("secret"), id);
         }},
        {"title", [](ctreebook &b) { return b.changeBT(3, QStringLiteral("新标题")); }},
        {"read mark", [](ctreebook &b) { return b.changeReaded(3, true); }},
        {"new item",
         [](ctreebook &b) { return b.insertText(2, QStringLiteral("新书"), QString(4000, QChar(u'字')), 0) > 0; }},
        {"delete item", [](ctreebook &b) { return b.deletePath(4); }},
    };
}

// A table the library lacks (a new library has no bookmarks yet) reads as "-".
inline QString snapshotOf(ctreebook &b)
{
    QString out;
    const std::pair<const char *, const char *> queries[] = {
        {"tree", "SELECT group_concat(id||':'||pid||':'||bt||':'||attr||':'||coalesce(readed,0), ',') FROM tree"},
        {"nr", "SELECT group_concat(id||':'||size||':'||crc, ',') FROM nr"},
        {"note", "SELECT group_concat(id||':'||coalesce(Note2,'')||':'||coalesce(length(Note1),0), ',') FROM note"},
        {"bookmark", "SELECT group_concat(bookmarkName||':'||bookID||':'||bookPos, ',') FROM bookmark"}};
    for (const auto &[table, sql] : queries) {
        if (b.myDB().tableExists(QString::fromLatin1(table)))
            out += b.myDB().OpenRecordset(QString::fromLatin1(sql)).value(0).toString();
        else
            out += QLatin1Char('-');
        out += QLatin1Char('|');
    }
    return out;
}
} // namespace libfixture
