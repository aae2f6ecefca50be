// The export of one item into a folder on a failing disk: each write, sync and rename of the export fails in
// turn. A file that failed is not at its name; a file whole at its name whose folder could not be synced is said
// to be in doubt, never failed; a file written and synced is said exported.
#include "libfixture.h"

#include "platform/InternetShortcut.h"
#include "platform/iofault.h"
#include "store/Modtree3.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

namespace {
// Fixture for exporting one item while disk operations fail; b, dir and lines are used through
// NewLibraryTest, as in the folder tests.
class ExportItemDoubt : public libfixture::NewLibraryTest
{
protected:
    void SetUp() override
    {
        Modtree3::clearTypeCompress();
        NewLibraryTest::SetUp();
        out = dir.path() + QStringLiteral("/out");
    }
    // contentCodec::setStreamThreshold is a setting outside the test, and one case lowers it to
    // 1000, so it is set back to 0 here and does not reach later tests.
    void TearDown() override { contentCodec::setStreamThreshold(0); }
    // Every entry below out, relative to it, hidden ones included.
    QStringList entriesBelowOut() const
    {
        QStringList all;
        // Hidden is included because temporary part names begin with a dot and would otherwise be
        // missed by the check that none are left.
        QDirIterator it(out, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(out).relativeFilePath(it.next());
        all.sort();
        return all;
    }
    QString out;
};

// One export scenario: the item that add puts in as id 3, where its file must land, and what
// before sets up ahead of the export.
struct ExportItemCase
{
    const char *name;
    QString folder;   // below out: where the file goes (made by the export when missing)
    QString fileName; // the file the item gives
    std::function<void(ctreebook &)> add;
    QByteArray bytes; // what the file must hold
    // before runs after the threshold is set back to 0, so a case that streams sets its own
    // threshold every time.
    std::function<void()> before;
};
} // namespace

TEST_F(ExportItemDoubt, EachFailingWriteSyncAndRenameIsSaidAsFailedOrInDoubtAndTheFileIsWholeOrAbsent)
{
    const QByteArray text = libfixture::textOf(5000);
    platform::InternetShortcut shortcut;
    shortcut.url = QStringLiteral("https://example.org/");
    const QByteArray url = shortcut.serialize();
    // The four cases cover an existing folder, a folder the export has to make, a content that is
    // streamed, and a link whose file is the serialized shortcut.
    const ExportItemCase cases[] = {
        {"a text into a folder that is there", QStringLiteral("t"), QStringLiteral("red.txt"),
         [&](ctreebook &lib) { libfixture::addItem(lib, 3, 2, QStringLiteral("red"), QStringLiteral("txt"), text); },
         text, [] {}},
        {"a text into a folder the export makes", QStringLiteral("new/deeper"), QStringLiteral("red.txt"),
         [&](ctreebook &lib) { libfixture::addItem(lib, 3, 2, QStringLiteral("red"), QStringLiteral("txt"), text); },
         text, [] {}},
        {"a content too large to hold, streamed", QStringLiteral("t"), QStringLiteral("red.txt"),
         [&](ctreebook &lib) { libfixture::addItem(lib, 3, 2, QStringLiteral("red"), QStringLiteral("txt"), text); },
         text, [] { contentCodec::setStreamThreshold(1000); }},
        {"a link written as its shortcut file", QStringLiteral("t"), QStringLiteral("site.url"),
         [&](ctreebook &lib) {
             libfixture::addItem(lib, 3, 2, QStringLiteral("site"), QStringLiteral("url"), "https://example.org/");
         },
         url, [] {}},
    };
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    for (const ExportItemCase &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(out).removeRecursively();
        // Item 3's rows are deleted first so that each case's add can put in id 3 again without
        // meeting the previous case's rows.
        libfixture::exec(b, QStringLiteral("DELETE FROM tree WHERE id = 3"));
        libfixture::exec(b, QStringLiteral("DELETE FROM nr WHERE id = 3"));
        c.add(b);
        contentCodec::setStreamThreshold(0);
        c.before();
        const QString folder = out + QLatin1Char('/') + c.folder;
        const QString file = folder + QLatin1Char('/') + c.fileName;
        // Every run starts from an empty out; only the folder "t" is made beforehand, while
        // "new/deeper" is left to the export.
        const auto run = [&] {
            QDir(out).removeRecursively();
            if (c.folder == QStringLiteral("t")) {
                EXPECT_TRUE(QDir().mkpath(folder));
            }
            lines.clear();
            QString path = folder;
            return b.saveToFileOutcome(3, path);
        };
        // The title is the file name up to its first dot: "red.txt" gives "red" and "site.url"
        // gives "site".
        const QString title = c.fileName.left(c.fileName.indexOf(u'.'));
        for (const platform::IoFault::Op op :
             {platform::IoFault::Write, platform::IoFault::Sync, platform::IoFault::Rename}) {
            int seen = 0;
            {
                // This first scope fails nothing and only counts how many operations of this kind
                // happen below out, and the export must still succeed and leave the exact bytes.
                platform::IoFaultScope counting({op, 0, 0, true, out});
                const writeOutcome done = run();
                seen = platform::IoFault::seen();
                ASSERT_TRUE(done.complete()) << done.reason().toStdString();
                EXPECT_EQ(lines.last(), QStringLiteral("导出 <") + title + QStringLiteral("成功。 "));
                EXPECT_EQ(testsupport::readFile(file), c.bytes);
            }
            ASSERT_GT(seen, 0) << "the export writes, syncs and renames";
            int inDoubt = 0;
            // Every one of the counted operations is then made to fail in turn with EIO, from the
            // first to the last.
            for (int nth = 1; nth <= seen; ++nth) {
                SCOPED_TRACE(testing::Message() << "operation " << op << " number " << nth);
                writeOutcome done;
                {
                    platform::IoFaultScope scope({op, nth, EIO, false, out});
                    done = run();
                    // fired() shows that the chosen operation was really reached, so a run that
                    // skipped it cannot pass as a failure.
                    ASSERT_TRUE(platform::IoFault::fired());
                }
                const QStringList left = entriesBelowOut();
                // Whatever failed, no ".zelvane-part-" file may be left below out.
                EXPECT_TRUE(left.filter(QStringLiteral(".zelvane-part-")).isEmpty()) << left.join(u' ').toStdString();
                for (const QString &line : std::as_const(lines))
                    EXPECT_FALSE(line.contains(QStringLiteral("成功"))) << line.toStdString();
                ASSERT_FALSE(done.complete()) << "a failed " << op << " is never said as done";
                // mayHaveStood marks the case where the file may be at its name: it must then be
                // whole, the line says the save cannot be known for sure, and no line may say
                // "失败".
                if (done.mayHaveStood()) {
                    ++inDoubt;
                    EXPECT_EQ(testsupport::readFile(file), c.bytes) << "a file in doubt stands whole at its name";
                    EXPECT_EQ(done.reason(), QStringLiteral("磁盘读写错误"));
                    EXPECT_EQ(lines.last(), QStringLiteral("导出 <") + title +
                                                QStringLiteral(">: 磁盘读写错误，文件<") + file +
                                                QStringLiteral(">是否已保存不能确定，请重新打开目录查看。"));
                    for (const QString &line : std::as_const(lines))
                        EXPECT_FALSE(line.contains(QStringLiteral("失败"))) << line.toStdString();
                } else {
                    // Any other failure must leave nothing at the file's name, and its line says
                    // "失败" with the disk's cause.
                    EXPECT_FALSE(QFileInfo::exists(file)) << "a file that failed is not at its name";
                    EXPECT_EQ(lines.last(), QStringLiteral("导出 <") + title + QStringLiteral("失败。 磁盘读写错误"));
                }
            }
            // Only the sync of the names can leave a whole file in doubt, and the last sync is one of them.
            if (op == platform::IoFault::Sync)
                EXPECT_GT(inDoubt, 0);
            else
                EXPECT_EQ(inDoubt, 0);
        }
    }
}
