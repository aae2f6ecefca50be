// The batch tools' folders pass the folder door: a folder under the name of a library's journal, log or index
// (<f>-journal beside a file <f>, whoever holds it) is never made, by the text splitter's own folder nor by the
// archive extraction's typed target or an entry's folder; the run says why and nothing lands there.
#include "manager/batch/ArchiveExtract.h"
#include "manager/batch/TextSplit.h"
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

namespace {

QStringList folderDoorTree(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A zip of one file at `entry`.
void folderDoorZip(const QString &path, const QByteArray &entry)
{
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "hdrcharset=UTF-8");
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname(e, entry.constData());
    archive_entry_set_perm(e, 0644);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_size(e, 4);
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
    archive_write_data(a, "text", 4);
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
}

struct FolderDoorRow
{
    const char *suffix;
    const char *words;
};

const FolderDoorRow kFolderDoorRows[] = {
    {"-journal", "的回滚日志文件的名字"},
    {"-wal", "的日志文件的名字"},
    {"-shm", "的索引文件的名字"},
};

class FolderDoorBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(spare.isValid());
        folder = QDir(dir.path()).canonicalPath();
        // A file <f>: whoever holds it, or nobody, its companions' names are its own. Without a dot in its name,
        // since the splitter names a text's folder after its title with the dots made '_'.
        library = folder + QStringLiteral("/书库");
        testsupport::writeFile(library, QByteArray(4096, 'x'));
    }

    QTemporaryDir dir;
    QTemporaryDir spare;
    QString folder;
    QString library;
};

} // namespace

TEST_F(FolderDoorBatch, TheSplitterMakesNoOwnFolderAtACompanionsName)
{
    for (const FolderDoorRow &row : kFolderDoorRows) {
        SCOPED_TRACE(row.suffix);
        // The text's own folder is named after its title: <书库-journal>.
        const QString text = library + QString::fromLatin1(row.suffix) + QStringLiteral(".txt");
        QByteArray body;
        for (int i = 0; body.size() < 200 * 1024; ++i)
            body += "第 " + QByteArray::number(i) + " 行\n";
        testsupport::writeFile(text, body);
        const QStringList before = folderDoorTree(folder);
        QStringList failed;
        batch::SplitOptions options;
        options.segmentK = 64;
        options.ownFolder = true;
        options.deleteSource = true;
        options.failed = [&failed](const QString &, const QString &why) { failed << why; };
        const batch::SplitResult result = batch::splitTextFile(text, options);
        EXPECT_EQ(result.outcome, batch::SplitOutcome::WriteFailed);
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(row.words))) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QStringLiteral("<") + library + QStringLiteral(">")))
            << result.error.toStdString();
        EXPECT_EQ(failed, QStringList{result.error});
        EXPECT_FALSE(result.sourceDeleted);
        EXPECT_EQ(folderDoorTree(folder), before);
        EXPECT_EQ(testsupport::readFile(text), body);
        QFile::remove(text);
    }
}

TEST_F(FolderDoorBatch, TheExtractionMakesNoTargetOrEntryFolderAtACompanionsName)
{
    for (const FolderDoorRow &row : kFolderDoorRows) {
        SCOPED_TRACE(row.suffix);
        const QString companion = library + QString::fromLatin1(row.suffix);
        const QString zip = spare.filePath(QStringLiteral("包.zip"));
        folderDoorZip(zip, "里面.txt");
        const QStringList before = folderDoorTree(folder);
        // Typed as the target itself, and as a folder below it.
        for (const QString &target : {companion, companion + QStringLiteral("/子目录")}) {
            const batch::ExtractResult result = batch::extractArchive(zip, target, batch::ExtractOptions());
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.files, 0);
            EXPECT_TRUE(result.error.contains(QString::fromUtf8(row.words))) << result.error.toStdString();
            EXPECT_EQ(folderDoorTree(folder), before);
        }
        // An entry's folder under that name, extracted beside the file.
        const QString entryZip = spare.filePath(QStringLiteral("带目录.zip"));
        folderDoorZip(entryZip, QFile::encodeName(QFileInfo(companion).fileName()) + "/里面.txt");
        const batch::ExtractResult result = batch::extractArchive(entryZip, folder, batch::ExtractOptions());
        EXPECT_EQ(result.files, 0);
        EXPECT_TRUE(result.skipped.join(u'\n').contains(QString::fromUtf8(row.words)))
            << result.skipped.join(u'\n').toStdString();
        EXPECT_EQ(folderDoorTree(folder), before);
    }
}
