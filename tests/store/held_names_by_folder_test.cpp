// The run door of the batch commands (held names fetched once per folder, then compared in memory) answers every
// name exactly as the door of one path does, however the run moves between folders: a run that leaves a folder
// and comes back, or asks about more folders than its table first had room for, still answers from the right
// folder's names.
#include "testsupport.h"

#include "platform/db/HeldFiles.h"
#include "platform/db/HeldNamesByFolder.h"
#include "store/ctreebook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

enum class RunDoorAsk { Write, Move };

// Which door of one path words the answer: none (""), the held files', the form's, or the holding folder's.
enum class RunDoorSays { Nothing, Held, Form, Holding };

struct RunDoorRow
{
    const char *folder; // under the test's folder
    const char *name;
    RunDoorAsk ask;
    RunDoorSays says;
};

// 书库夹 holds the open library; 旁边 a closed one (a file that starts as a library does) whose companions' names
// are refused by their form; 上层 holds 书库夹 itself; the 其他N folders nothing at all.
const RunDoorRow kRunDoorRows[] = {
    {"上层/书库夹", "我的书库.mdb", RunDoorAsk::Write, RunDoorSays::Held},
    {"上层/书库夹", "我的书库.mdb-wal", RunDoorAsk::Write, RunDoorSays::Held},
    {"上层/书库夹", "我的书库.mdb-shm", RunDoorAsk::Move, RunDoorSays::Held},
    {"上层/书库夹", "别的.txt", RunDoorAsk::Write, RunDoorSays::Nothing},
    {"旁边", "关着的.mdb-journal", RunDoorAsk::Write, RunDoorSays::Form},
    {"旁边", "关着的.mdb-wal", RunDoorAsk::Move, RunDoorSays::Form},
    {"旁边", "关着的.mdb", RunDoorAsk::Move, RunDoorSays::Nothing},
    {"旁边", "没有的.mdb-wal", RunDoorAsk::Write, RunDoorSays::Nothing},
    {"上层", "书库夹", RunDoorAsk::Move, RunDoorSays::Holding},
    {"上层", "书库夹", RunDoorAsk::Write, RunDoorSays::Nothing},
    {"上层", "其他0", RunDoorAsk::Move, RunDoorSays::Nothing},
    {"其他0", "我的书库.mdb", RunDoorAsk::Write, RunDoorSays::Nothing},
    {"其他1", "a-wal", RunDoorAsk::Write, RunDoorSays::Nothing},
};

class HeldNamesByFolderRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = QDir(dir.path()).canonicalPath();
        for (const char *f : {"上层/书库夹", "旁边", "其他0", "其他1"})
            ASSERT_TRUE(QDir().mkpath(root + u'/' + QString::fromUtf8(f)));
        const QString library = root + QStringLiteral("/上层/书库夹/我的书库.mdb");
        {
            ctreebook maker;
            ASSERT_TRUE(maker.createBookMDB(library));
        }
        ASSERT_TRUE(book.openDB(library));
        QFile closed(root + QStringLiteral("/旁边/关着的.mdb"));
        ASSERT_TRUE(closed.open(QIODevice::WriteOnly));
        ASSERT_EQ(closed.write(QByteArray("SQLite format 3", 16) + QByteArray(496, '\0')), 512);
    }

    QString pathOf(const RunDoorRow &row) const
    {
        return root + u'/' + QString::fromUtf8(row.folder) + u'/' + QString::fromUtf8(row.name);
    }

    // What the door of one path says of the row: the words a run must give too.
    QString oneDoor(const RunDoorRow &row) const
    {
        switch (row.says) {
        case RunDoorSays::Held:
            return dao::HeldFiles::writeRefusal(pathOf(row));
        case RunDoorSays::Form:
            return dao::HeldFiles::formRefusal(pathOf(row));
        case RunDoorSays::Holding:
            return dao::HeldFiles::folderRefusal(pathOf(row));
        case RunDoorSays::Nothing:
            break;
        }
        return QString();
    }

    QString runDoor(dao::HeldNamesByFolder &door, const RunDoorRow &row) const
    {
        const QString path = pathOf(row);
        return row.ask == RunDoorAsk::Write ? door.writeRefusal(path) : door.moveRefusal(path);
    }

    QTemporaryDir dir;
    QString root;
    ctreebook book;
};

TEST_F(HeldNamesByFolderRun, AnswersAsTheOnePathDoorInAnyOrderOfFolders)
{
    const qsizetype n = std::size(kRunDoorRows);
    // Forward, backward, and strided so that consecutive asks change folders as often as they can; each order
    // through one door (its folders remembered) and the rows asked twice, so that every folder is come back to.
    std::vector<std::vector<qsizetype>> orders(3);
    for (qsizetype i = 0; i < n; ++i) {
        orders[0].push_back(i);
        orders[1].push_back(n - 1 - i);
        orders[2].push_back((i * 5) % n);
    }
    for (size_t o = 0; o < orders.size(); ++o) {
        dao::HeldNamesByFolder door;
        for (int round = 0; round < 2; ++round) {
            for (const qsizetype i : orders[o]) {
                const RunDoorRow &row = kRunDoorRows[i];
                const QString expected = oneDoor(row);
                const QString got = runDoor(door, row);
                EXPECT_EQ(got.isEmpty(), row.says == RunDoorSays::Nothing)
                    << "order " << o << ": " << row.folder << '/' << row.name << " said " << got.toStdString();
                EXPECT_EQ(got, expected) << "order " << o << ": " << row.folder << '/' << row.name;
            }
        }
    }
}

TEST_F(HeldNamesByFolderRun, ManyFoldersInOneRunKeepEachFoldersNames)
{
    // Enough folders that the run's table grows several times while the held folder is asked about between them.
    dao::HeldNamesByFolder door;
    const QString heldLog = root + QStringLiteral("/上层/书库夹/我的书库.mdb-wal");
    for (int i = 0; i < 200; ++i) {
        const QString folder = root + QStringLiteral("/其他0/f%1").arg(i);
        EXPECT_EQ(door.writeRefusal(folder + QStringLiteral("/我的书库.mdb-wal")), QString()) << i;
        EXPECT_FALSE(door.writeRefusal(heldLog).isEmpty()) << i;
    }
    door.clear();
    EXPECT_FALSE(door.moveRefusal(root + QStringLiteral("/上层/书库夹")).isEmpty());
}

} // namespace
