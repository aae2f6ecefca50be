// The importer on its own: the caller decides what runs between files, and the windows' hook is never asked.
#include "libfixture.h"

#include "store/libraryImporter.h"
#include "store/storehooks.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
class ImporterAlone : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QTemporaryDir src;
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
    EXPECT_EQ(w.outcome(), writeOutcome::storedInPart);
    EXPECT_EQ(w.count(), 1);
    EXPECT_EQ(importer.importSkipped(), 1);
    EXPECT_EQ(book.lastWrite().count(), 1);
    EXPECT_EQ(hookPumped, 0);
    // A library that is not open takes nothing, and says so rather than repeating the last outcome.
    book.closeDB();
    const writeOutcome closed = importer.insertOrUpdateDirsOutcome(path, QStringLiteral("*"), 1, false);
    EXPECT_EQ(closed.outcome(), writeOutcome::nothingStored);
    EXPECT_EQ(closed.count(), 0);
}
