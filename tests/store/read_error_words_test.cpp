// What the user reads when the disk fails a read of the library (EIO at the real read, once or from some point on)
// while it is opened, exported, copied or searched: the disk's error, never a damaged library.
#include "libfixture.h"
#include "recordinglist.h"

#include "platform/iofault.h"
#include "store/libraryCopier.h"
#include "store/librarySearch.h"

#include <QDir>
#include <QDirIterator>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

using namespace libfixture;
using platform::IoFault;

namespace {
// A library of a few categories and items, some of them larger than a page, one holding the key.
class ReadErrorWords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("lib.mdb"));
        ctreebook b;
        openNewLibrary(b, dir);
        const qint32 shelf = b.insertPathBT(QStringLiteral("书架"), 1, 0);
        ASSERT_GT(shelf, 0);
        for (int i = 0; i < 6; ++i) {
            QString text;
            quint32 seed = 7u + quint32(i);
            for (int k = 0; k < 4000 + 9000 * i; ++k)
                text += QChar(0x4e00 + int((seed = seed * 1103515245u + 12345u) >> 20) % 2000);
            if (i == 4)
                text += QStringLiteral("要找的话");
            ASSERT_GT(b.insertText(i % 2 ? shelf : 1, QStringLiteral("书%1").arg(i), text, 0), 0);
        }
        b.closeDB();
    }

    QTemporaryDir dir;
    QString path;
};

// What one action tells the user, and whether it says that it did not do all of its work.
struct readErrorTold
{
    QStringList lines; // every status line and the failure's reason, as the user reads them
    bool incomplete = false;
};

// One action as the user starts it; `check` looks at what it left (the files, the target library).
struct readErrorAction
{
    const char *name;
    std::function<readErrorTold(const QString &library, const QString &folder)> run;
};

void readErrorKeepLines(ctreebook &b, QStringList &lines)
{
    QObject::connect(&b, &ctreebook::showmsg, [&lines](qintptr &, const QString &t, bool &) { lines << t; });
}

qint64 readErrorTreeRows(const QString &library)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(library));
    return count(b, QStringLiteral("SELECT count(*) FROM tree"));
}

QList<readErrorAction> readErrorActions()
{
    return {
        {"open",
         [](const QString &library, const QString &) {
             readErrorTold told;
             ctreebook b;
             readErrorKeepLines(b, told.lines);
             if (!b.openDB(library)) {
                 told.lines << b.lastError();
                 told.incomplete = true;
             }
             return told;
         }},
        {"export",
         [](const QString &library, const QString &folder) {
             readErrorTold told;
             ctreebook b;
             readErrorKeepLines(b, told.lines);
             if (!b.openDBReadOnly(library))
                 return readErrorTold{{b.lastError()}, true};
             QString out = folder + QStringLiteral("/out");
             QDir(out).removeRecursively();
             b.saveToFileLX(1, out);
             if (!b.lastWrite().complete()) {
                 told.lines << b.lastWrite().reason();
                 told.incomplete = true;
             } else {
                 // Done means every item stands on the disk.
                 int files = 0;
                 for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
                     ++files;
                 EXPECT_EQ(files, 6);
             }
             return told;
         }},
        {"copy",
         [](const QString &library, const QString &folder) {
             readErrorTold told;
             const QString target = folder + QStringLiteral("/target.mdb");
             QFile::remove(target);
             ctreebook maker;
             EXPECT_TRUE(maker.createBookMDB(target));
             const qint64 before = readErrorTreeRows(target);
             ctreebook src, dst;
             readErrorKeepLines(src, told.lines);
             if (!src.openDB(library))
                 return readErrorTold{{src.lastError()}, true};
             EXPECT_TRUE(dst.openDB(target));
             const writeOutcome w = libraryCopier(src).pasteLXToOutcome(1, 1, dst);
             dst.closeDB();
             // Read back with a connection of its own: a copy called whole holds every record, one that is not
             // holds fewer.
             const qint64 added = readErrorTreeRows(target) - before;
             if (!w.complete()) {
                 told.lines << w.reason();
                 told.incomplete = true;
                 EXPECT_LT(added, 9);
             } else {
                 EXPECT_EQ(w.count(), 8);
                 EXPECT_EQ(added, 9); // as many rows as the copy without a failure leaves
             }
             return told;
         }},
        {"content search",
         [](const QString &library, const QString &) {
             readErrorTold told;
             ctreebook b;
             readErrorKeepLines(b, told.lines);
             if (!b.openDBReadOnly(library))
                 return readErrorTold{{b.lastError()}, true};
             testsinks::RecordingList list;
             const contentSearchOutcome found =
                 librarySearch(b).searchKeyToLVWNROutcome(QStringLiteral("要找的话"), list, 1, QString());
             told.lines << found.note();
             told.incomplete = !found.complete();
             // Either the one hit, or a search that says it did not finish: never "nothing found".
             EXPECT_TRUE(found.hits == 1 || told.incomplete) << found.hits;
             EXPECT_EQ(qsizetype(found.hits), list.ids().size());
             return told;
         }},
    };
}

// Every read of the first ones (opening, the catalogue, the first rows), then a spread over the rest.
QList<int> readErrorPoints(int reads)
{
    QList<int> points;
    for (int n = 1; n <= reads; n += n < 12 ? 1 : std::max(1, reads / 10))
        points << n;
    return points;
}
} // namespace

// A read the disk fails, once or from then on, at each point of opening, exporting, copying and searching a whole
// library: the user is told "磁盘读写错误" and never that the library or an item is damaged; what is done is true.
TEST_F(ReadErrorWords, AFailedReadIsNamedADiskErrorAndNeverDamage)
{
    for (const readErrorAction &a : readErrorActions()) {
        SCOPED_TRACE(a.name);
        int reads = 0;
        {
            platform::IoFaultScope counting({IoFault::Read, 0, EIO, false, path});
            const readErrorTold clean = a.run(path, dir.path());
            ASSERT_FALSE(clean.incomplete) << clean.lines.join('\n').toStdString();
            reads = IoFault::seen();
        }
        ASSERT_GT(reads, 8);
        int failedRuns = 0;
        for (const bool sticky : {false, true}) {
            for (const int nth : readErrorPoints(reads)) {
                SCOPED_TRACE(QStringLiteral("%1 read %2").arg(sticky ? "sticky" : "once").arg(nth).toStdString());
                readErrorTold told;
                {
                    platform::IoFaultScope failing({IoFault::Read, nth, EIO, sticky, path});
                    told = a.run(path, dir.path());
                }
                const QString all = told.lines.join('\n');
                EXPECT_FALSE(all.contains(QStringLiteral("损坏"))) << all.toStdString();
                EXPECT_FALSE(all.contains(QStringLiteral("malformed"))) << all.toStdString();
                if (told.incomplete) {
                    ++failedRuns;
                    EXPECT_TRUE(all.contains(QStringLiteral("磁盘读写错误"))) << all.toStdString();
                }
            }
        }
        EXPECT_GT(failedRuns, 0);
    }
}

// A read the disk failed inside a read transaction leaves none open: the library's connection reads the file
// again afterwards and sees what another program wrote meanwhile, instead of staying on its old snapshot.
TEST(ReadErrorWordsSnapshot, AfterAFailedReadTheLibraryIsReadAfresh)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib.mdb"));
    ctreebook maker;
    ASSERT_TRUE(maker.createBookMDB(path));
    ctreebook b;
    ASSERT_TRUE(b.openDB(path));
    const qint32 shelf = b.insertPathBT(QStringLiteral("书架"), 1, 0);
    ASSERT_GT(b.insertText(shelf, QStringLiteral("一本书"), QStringLiteral("书的内容"), 0), 0);
    const auto listed = [&] {
        testsinks::RecordingList list;
        const readResult<qint32> r = b.FilesToListView(shelf, list, false);
        return std::make_pair(int(r.outcome()), list.ids().size());
    };
    for (int more = 1; more <= 3; ++more) {
        SCOPED_TRACE(more);
        {
            ctreebook other;
            ASSERT_TRUE(other.openDB(path));
            ASSERT_GT(other.insertText(shelf, QStringLiteral("别处写入%1").arg(more), QStringLiteral("x"), 0), 0);
        }
        {
            platform::IoFaultScope failing({IoFault::Read, 1, EIO, true, dir.path()});
            EXPECT_EQ(listed().first, int(readResult<qint32>::unreadable));
        }
        EXPECT_EQ(listed(), std::make_pair(int(readResult<qint32>::found), qsizetype(1 + more)));
    }
}
