// The importer on its own: the caller decides what runs between files, and the windows' hook is never asked.
#include "libfixture.h"
#include "tempdir.h"

#include "platform/codepage.h"
#include "platform/iofault.h"
#include "store/libraryImporter.h"
#include "store/storehooks.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
class ImporterAlone : public ::testing::Test
{
protected:
    testsupport::TempDir dir;
    testsupport::TempDir src;
    ctreebook book;
    int hookPumped = 0;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(src.isValid());
        openNewLibrary(book, dir);
        storehooks::setPump([this] { ++hookPumped; });
    }
    void TearDown() override { storehooks::setPump(nullptr); }

    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(src.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
};
} // namespace

TEST_F(ImporterAlone, TheCallersCallbackRunsBetweenFilesAndCanWriteMeanwhile)
{
    writeFile(QStringLiteral("a.txt"), "first");
    writeFile(QStringLiteral("b.txt"), "second");
    writeFile(QStringLiteral("c.txt"), "third");
    int ran = 0;
    // The callback stands for a window handler that stores something of its own between two files.
    libraryImporter importer(book, [&] {
        ++ran;
        if (ran == 1)
            book.insertText(1, QStringLiteral("note"), QStringLiteral("meanwhile"), 0);
    });
    EXPECT_EQ(importer.loadFromFileLX(1, src.path(), QString()), 3);
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(hookPumped, 0);
    for (const char *title : {"a", "b", "c", "note"})
        EXPECT_GT(book.findNrBT(1, QString::fromLatin1(title), QString()).value(), 0) << title;
    EXPECT_EQ(contentOf(book, book.findNrBT(1, QStringLiteral("b"), QStringLiteral("txt")).value()),
              QByteArray("second"));
}

TEST_F(ImporterAlone, AFolderImportAnswersWhatItStoredAndWhatItLeftOut)
{
    writeFile(QStringLiteral("kept.txt"), "kept");
    writeFile(QStringLiteral("empty.txt"), QByteArray());
    libraryImporter importer(book);
    QString path = src.path() + QLatin1Char('/');
    const writeOutcome w = importer.insertOrUpdateDirsOutcome(path, QStringLiteral("*"), 1, false);
    EXPECT_EQ(w.outcome(), writeOutcome::failed);
    EXPECT_EQ(w.count(), 1);
    EXPECT_EQ(importer.importSkipped(), 1);
    EXPECT_EQ(book.lastWrite().count(), 1);
    EXPECT_EQ(hookPumped, 0);
    // A library that is not open takes nothing, and says so rather than repeating the last outcome.
    book.closeDB();
    const writeOutcome closed = importer.insertOrUpdateDirsOutcome(path, QStringLiteral("*"), 1, false);
    EXPECT_EQ(closed.outcome(), writeOutcome::failed);
    EXPECT_EQ(closed.count(), 0);
}

namespace {
// Makes src/第一章 holding 公开新.txt and the subfolder of these name bytes holding 秘1.txt and 新秘.txt.
QString makeChapter(const QString &root, const QByteArray &subName)
{
    const QString chapter = root + QStringLiteral("/第一章");
    EXPECT_TRUE(QDir().mkpath(chapter));
    const QByteArray sub = QFile::encodeName(chapter) + '/' + subName;
    EXPECT_EQ(::mkdir(sub.constData(), 0755), 0);
    const auto write = [](const QByteArray &path, const QByteArray &bytes) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    write(QFile::encodeName(chapter + QStringLiteral("/公开新.txt")), "public");
    write(sub + '/' + QFile::encodeName(QStringLiteral("秘1.txt")), "replaced secret");
    write(sub + '/' + QFile::encodeName(QStringLiteral("新秘.txt")), "new secret");
    return chapter;
}
} // namespace

// The import itself never writes into a protected category not opened in this run, whoever calls it and whatever
// bytes name the folder: it leaves that folder out and says so. What it would take again is listed as it finds it.
TEST_F(ImporterAlone, AFolderImportLeavesOutAProtectedCategoryNotOpenedWhateverBytesNameIt)
{
    const QString chapterTitle = QStringLiteral("第一章");
    const qint32 chapter = book.insertPathBT(chapterTitle, 1, 0);
    const qint32 hidden = book.insertPathBT(QStringLiteral("秘密节"), chapter, 0);
    const qint32 secret = book.insertText(hidden, QStringLiteral("秘1"), QStringLiteral("只给自己看。"), 0);
    ASSERT_GT(secret, 0);
    qint32 id = hidden;
    ASSERT_TRUE(book.putPasswd(QStringLiteral("芝麻"), id));
    const QByteArray kept = contentOf(book, secret);
    QString folder = makeChapter(src.path(), platform::toAnsi(QStringLiteral("秘密节")));

    const readResult<std::vector<qint32>> reused = book.importReusedCategories(folder, 1);
    ASSERT_TRUE(reused.ok()) << reused.reason().toStdString();
    EXPECT_EQ(reused.value(), (std::vector<qint32>{chapter, hidden}));

    libraryImporter importer(book);
    const writeOutcome closed = importer.insertOrUpdateDirsOutcome(folder, QStringLiteral("*"), 1, false);
    EXPECT_EQ(closed.count(), 1) << "only the file beside the protected folder";
    EXPECT_EQ(importer.importSkipped(), 1);
    EXPECT_EQ(contentOf(book, secret), kept);
    EXPECT_EQ(book.findNrBT(hidden, QStringLiteral("新秘"), QString()).value(), 0);

    book.setPasswdCheckOK(hidden);
    const writeOutcome opened = importer.insertOrUpdateDirsOutcome(folder, QStringLiteral("*"), 1, false);
    EXPECT_TRUE(opened.complete()) << opened.reason().toStdString();
    EXPECT_EQ(opened.count(), 3);
    EXPECT_EQ(contentOf(book, secret), QByteArray("replaced secret"));
    EXPECT_GT(book.findNrBT(hidden, QStringLiteral("新秘"), QString()).value(), 0);
}

// A look-up that fails leaves unknown what the import would write into: a failure, never "nothing taken again".
TEST_F(ImporterAlone, WhatAnImportWouldTakeAgainIsAFailureWhenALookUpFails)
{
    const qint32 chapter = book.insertPathBT(QStringLiteral("第一章"), 1, 0);
    ASSERT_GT(chapter, 0);
    const QString folder = makeChapter(src.path(), QByteArray("sub"));
    ASSERT_GT(book.insertPathBT(QStringLiteral("sub"), chapter, 0), 0);
    int failures = 0;
    for (int nth = 1;; ++nth) {
        {
            // Another connection's write makes the next reads go to the disk.
            ctreebook other;
            ASSERT_TRUE(other.openDB(book.myDBName()));
            ASSERT_GT(other.insertText(1, QStringLiteral("别处%1").arg(nth), QStringLiteral("x"), 0), 0);
            other.closeDB();
        }
        platform::IoFaultScope scope({platform::IoFault::Read, nth, EIO, false, dir.path()});
        const readResult<std::vector<qint32>> reused = book.importReusedCategories(folder, 1);
        if (!platform::IoFault::fired()) {
            ASSERT_TRUE(reused.ok());
            EXPECT_EQ(reused.value().size(), 2u);
            break;
        }
        ++failures;
        EXPECT_TRUE(reused.isFailed()) << nth;
        ASSERT_LT(nth, 50);
    }
    EXPECT_GE(failures, 1);
}
