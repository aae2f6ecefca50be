// An extraction that fails keeps every file of the user's in the target whole, and leaves nothing of its own
// but whole files under their names: each write, sync, rename and removal of one run fails in turn.
#include "batchfixture.h"
#include "manager/batch/ArchiveExtract.h"
#include "platform/iofault.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using platform::IoFault;

namespace {
std::map<QString, QByteArray> extractCleanupFiles(const QString &root)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(root).relativeFilePath(path)] = testsupport::readFile(path);
    }
    return out;
}
} // namespace

TEST(ExtractCleanup, EachFailedStepKeepsTheUsersFilesAndLeavesOnlyWholeEntries)
{
    const std::map<QString, QByteArray> entries = {
        {QStringLiteral("a.txt"), QByteArray(6000, 'a')},
        {QStringLiteral("b.txt"), QByteArray(7000, 'b')},
        {QStringLiteral("sub/c.txt"), QByteArray(8000, 'c')},
        {QStringLiteral("new/d.txt"), QByteArray(9000, 'd')},
    };
    // The user's own files under names the run produces, and one beside.
    const std::map<QString, QByteArray> users = {
        {QStringLiteral("a.txt"), "the user's a"},
        {QStringLiteral("sub/c.txt"), "the user's c"},
        {QStringLiteral("sub/mine.txt"), "mine"},
    };
    QTemporaryDir src;
    std::vector<std::pair<QByteArray, QByteArray>> packed;
    for (const auto &[name, bytes] : entries)
        packed.push_back({name.toUtf8(), bytes});
    batchfixture::writeZip(src.filePath("in.zip"), packed);
    for (const bool overwrite : {false, true}) {
        for (const IoFault::Op op : {IoFault::Write, IoFault::Sync, IoFault::Rename, IoFault::Unlink}) {
            for (int nth = 1;; ++nth) {
                SCOPED_TRACE(testing::Message() << "overwrite " << overwrite << " op " << int(op) << " nth " << nth);
                QTemporaryDir dir;
                for (const auto &[name, bytes] : users)
                    testsupport::writeFile(dir.filePath(name), bytes);
                batch::ExtractOptions options;
                options.overwrite = overwrite;
                options.limits.freeSpaceReserve = 0;
                bool fired = false;
                {
                    platform::IoFaultScope scope({op, nth, EIO, false, dir.path()});
                    batch::extractArchive(src.filePath("in.zip"), dir.path(), options);
                    fired = IoFault::fired();
                }
                const std::map<QString, QByteArray> after = extractCleanupFiles(dir.path());
                for (const auto &[name, bytes] : users) {
                    ASSERT_TRUE(after.count(name)) << name.toStdString() << " is gone";
                    // Replaced only when asked for, and then by the whole entry.
                    if (after.at(name) != bytes) {
                        EXPECT_TRUE(overwrite && entries.count(name) && after.at(name) == entries.at(name))
                            << name.toStdString();
                    }
                }
                for (const auto &[name, bytes] : after)
                    EXPECT_TRUE(users.count(name) || (entries.count(name) && entries.at(name) == bytes))
                        << "left behind: " << name.toStdString();
                // A folder the run made stays only with a file in it.
                if (!after.count(QStringLiteral("new/d.txt"))) {
                    EXPECT_FALSE(QFileInfo::exists(dir.filePath("new")));
                }
                if (!fired)
                    break;
            }
        }
    }
}
