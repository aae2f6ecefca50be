// A folder of many files imported into a category that already holds items of the same titles: which item
// each file rewrites, and which files make new ones.
#include "libfixture.h"
#include "testsupport.h"

#include "store/ctreebook.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {
using sameNameRow = std::tuple<qint32, QString, QString>; // id, title, format

std::vector<sameNameRow> sameNameChildren(ctreebook &b, qint32 pid)
{
    std::vector<sameNameRow> rows;
    dao::Snapshot s = b.myDB().OpenRecordset(
        QStringLiteral(
            "SELECT t.id, t.bt, n.gs FROM tree t LEFT JOIN nr n ON n.id = t.id WHERE t.pid = ? ORDER BY t.id"),
        {pid});
    for (; !s.Eof(); s.MoveNext())
        rows.emplace_back(s.value(0).toInt(), s.value(1).toString(), s.value(2).toString());
    return rows;
}

QByteArray sameNameBody(int i)
{
    return QByteArray("file ") + QByteArray::number(i);
}
} // namespace

TEST(ImportSameName, EachFileOfABigFolderRewritesTheItemTitleAndFormatFind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ctreebook b;
    libfixture::openNewLibrary(b, dir);
    // The category the folder goes into, already holding items of titles the folder's files have.
    libfixture::addCategory(b, 10, 1, QStringLiteral("big"));
    libfixture::addItem(b, 11, 10, QStringLiteral("f0700"), QStringLiteral("txt"), "old 700");
    libfixture::addItem(b, 12, 10, QStringLiteral("f0900"), QStringLiteral("doc"), "old doc");
    libfixture::addCategory(b, 13, 10, QStringLiteral("f1100"));
    libfixture::addItem(b, 14, 10, QStringLiteral("f1300"), QStringLiteral("txt"), "first");
    libfixture::addItem(b, 15, 10, QStringLiteral("f1300"), QStringLiteral("txt"), "second");
    libfixture::addItem(b, 16, 10, QStringLiteral("n"), QStringLiteral("pdf"), "old n");

    const QString folder = dir.filePath(QStringLiteral("big"));
    constexpr int files = 1500;
    for (int i = 0; i < files; ++i)
        testsupport::writeFile(folder + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0')), sameNameBody(i));
    testsupport::writeFile(folder + QStringLiteral("/n"), "new n");
    // Both are titled z_a: the later one rewrites what the earlier one made.
    testsupport::writeFile(folder + QStringLiteral("/z.a.txt"), "za dotted");
    testsupport::writeFile(folder + QStringLiteral("/z_a.txt"), "za underscored");
    // Titles that differ in case only are two items.
    testsupport::writeFile(folder + QStringLiteral("/Y.TXT"), "upper");
    testsupport::writeFile(folder + QStringLiteral("/y.txt"), "lower");

    QString path = folder;
    ASSERT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), files + 5);
    using libfixture::contentOf;
    struct expected
    {
        const char *title;
        const char *format;
        QByteArray content;
    };
    for (const expected &e : {expected{"f0000", "txt", sameNameBody(0)}, expected{"f0900", "txt", sameNameBody(900)},
                              expected{"f1100", "txt", sameNameBody(1100)}, expected{"z_a", "txt", "za underscored"},
                              expected{"Y", "txt", "upper"}, expected{"y", "txt", "lower"}}) {
        SCOPED_TRACE(e.title);
        const qint32 id = b.findNrBT(10, QString::fromLatin1(e.title), QString::fromLatin1(e.format)).value();
        ASSERT_GT(id, 16);
        EXPECT_EQ(contentOf(b, id), e.content);
    }
    // Same title and format: rewritten in place, the first in id order; another format or a category is left.
    EXPECT_EQ(contentOf(b, 11), sameNameBody(700));
    EXPECT_EQ(contentOf(b, 12), QByteArray("old doc"));
    EXPECT_TRUE(b.isPath(13));
    EXPECT_EQ(contentOf(b, 14), sameNameBody(1300));
    EXPECT_EQ(contentOf(b, 15), QByteArray("second"));
    // A file without an extension rewrites the item of its title whatever its format.
    EXPECT_EQ(contentOf(b, 16), QByteArray("new n"));
    const std::vector<sameNameRow> first = sameNameChildren(b, 10);
    // Six rows were there; every file but f0700, f1300, n and the second z_a made one.
    EXPECT_EQ(first.size(), 6u + files + 5 - 4);

    // Again: every file rewrites the item it made or found, nothing is added.
    testsupport::writeFile(folder + QStringLiteral("/f1499.txt"), "changed");
    path = folder;
    ASSERT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), files + 5);
    EXPECT_TRUE(sameNameChildren(b, 10) == first) << "the rows differ";
    EXPECT_EQ(contentOf(b, b.findNrBT(10, QStringLiteral("f1499"), QStringLiteral("txt")).value()),
              QByteArray("changed"));
}
