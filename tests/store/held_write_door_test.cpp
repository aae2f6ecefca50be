// Every write of the process onto a chosen name passes one door: a file the engine holds (the open library by a
// second name, its log, index, journal, the waiters' file) is refused with what it is, and nothing lands on it.
// Each writer of the table below is tried on each such name beside a library the store has open; the folder
// stays as it was (the same inodes and bytes, no new name), the engine's locks stay exactly as they were, and at
// the end another program's committed row and the library's own are still there after the library closes.
#include "heldlocks.h"
#include "libfixture.h"
#include "testsupport.h"

#include "common/ModUI.h"
#include "common/clsFilePath.h"
#include "platform/IniFile.h"
#include "platform/atomicfile.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/HeldFiles.h"
#include "platform/durablebatch.h"
#include "platform/renamenoreplace.h"
#include "store/storehooks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a name of the folder is on disk: its inode and a digest of its bytes (or of its link's target).
struct DoorEntry
{
    ino_t ino = 0;
    QByteArray digest;
    bool operator==(const DoorEntry &o) const { return ino == o.ino && digest == o.digest; }
};

std::map<QString, DoorEntry> doorFolderState(const QString &folder)
{
    std::map<QString, DoorEntry> out;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        DoorEntry e;
        e.ino = st.st_ino;
        if (S_ISLNK(st.st_mode)) {
            e.digest = QFile::encodeName(QFileInfo(path).symLinkTarget());
        } else if (S_ISREG(st.st_mode) && !name.endsWith(QLatin1String("-shm"))) {
            // The index's bytes change with every read (its read marks): it is compared by its inode alone.
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                e.digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        }
        out[name] = e;
    }
    return out;
}

QString doorDifference(const std::map<QString, DoorEntry> &before, const std::map<QString, DoorEntry> &after)
{
    QStringList diff;
    for (const auto &[name, e] : before) {
        const auto it = after.find(name);
        if (it == after.end())
            diff << name + QStringLiteral(" gone");
        else if (it->second.ino != e.ino)
            diff << name + QStringLiteral(" has another inode");
        else if (it->second.digest != e.digest)
            diff << name + QStringLiteral(" has other bytes");
    }
    for (const auto &[name, e] : after)
        if (!before.count(name))
            diff << name + QStringLiteral(" appeared");
    return diff.join(QStringLiteral(", "));
}

QStringList doorLocks(const QString &library)
{
    QStringList out;
    for (const QString &file : {library, library + QStringLiteral("-shm"), library + QStringLiteral("-wal")})
        for (const testsupport::FileLock &l : testsupport::ownLocksOn(file))
            out << QStringLiteral("%1 %2 %3 %4-%5")
                       .arg(QFileInfo(file).fileName(), l.kind, l.write ? QStringLiteral("W") : QStringLiteral("R"))
                       .arg(l.start)
                       .arg(l.end);
    return out;
}

// One held name: where it is, what the refusal must call it, and the item title and format an export lands on it
// with (the export writes <title>.<format> into the library's folder).
struct DoorName
{
    const char *what;
    QString path;
    QString words;
    QString title;
    QString format;
};

// One writer of the process onto a name; "" when it wrote, else what it said (a refusal without words of its own,
// the second line below the windows' door, answers its mark).
struct DoorWriter
{
    const char *what;
    std::function<QString(const DoorName &)> write;
    bool ownWords = true; // says the door's words itself
};

const QString kDoorNoWords = QStringLiteral("(refused)");
// A writer that no name of the user's choosing can bring onto this held name.
const QString kDoorUnreachable = QStringLiteral("(unreachable)");

class HeldWriteDoor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(spare.isValid());
        // The library lies in a folder of its own, which holds nothing else the writers below could change.
        parent = QDir(dir.path()).canonicalPath();
        folder = parent + QStringLiteral("/书库夹");
        ASSERT_TRUE(QDir().mkpath(folder));
        library = folder + QStringLiteral("/我的书库.mdb");
        {
            ctreebook maker;
            ASSERT_TRUE(maker.createBookMDB(library));
        }
        ASSERT_TRUE(book.openDB(library));
        QObject::connect(&book, &ctreebook::showmsg, [this](qintptr &, const QString &text, bool &) { lines << text; });
        // An item per held name whose own file lands on it in the library's folder, and a category per held name
        // whose folder does (with an item in it).
        qint32 holder = 0;
        ASSERT_TRUE(book.insertPathBTOutcome(QStringLiteral("导出项"), 1, 16, holder).complete());
        for (const DoorName &n : names()) {
            qint32 id = 0;
            if (!n.title.isEmpty()) {
                ASSERT_TRUE(book.insertNRBTOutcome(n.title, holder, n.format, 32, id,
                                                   QStringLiteral("不该写到书库的文件上").toUtf8())
                                .complete());
                items[n.what] = id;
            }
            ASSERT_TRUE(book.insertPathBTOutcome(QFileInfo(n.path).fileName(), 1, 16, id).complete());
            categories[n.what] = id;
            qint32 inside = 0;
            ASSERT_TRUE(book.insertNRBTOutcome(QStringLiteral("内容"), id, QStringLiteral("txt"), 32, inside,
                                               QStringLiteral("不该写到书库的文件上").toUtf8())
                            .complete());
        }
        ASSERT_EQ(::link(QFile::encodeName(library).constData(),
                         QFile::encodeName(folder + QStringLiteral("/硬链接.mdb")).constData()),
                  0);
        ASSERT_TRUE(QFile::link(library, folder + QStringLiteral("/符号链接.mdb")));
        testsupport::writeFile(library + QStringLiteral(".waiters"), QByteArray());
        ASSERT_TRUE(QFileInfo::exists(library + QStringLiteral("-shm"))) << "the library is not in log mode";
        ASSERT_FALSE(QFileInfo::exists(library + QStringLiteral("-journal")));
        ASSERT_EQ(testsupport::libraryLocksMissing(library), QString());
        source = spare.filePath(QStringLiteral("源.txt"));
        testsupport::writeFile(source, "别的内容");
    }

    void TearDown() override { storehooks::setMessageBox(nullptr); }

    QList<DoorName> names() const
    {
        const QString base = QStringLiteral("我的书库");
        return {
            {"the library by a hard link", folder + QStringLiteral("/硬链接.mdb"), QStringLiteral("硬链接"),
             QStringLiteral("硬链接"), QStringLiteral("mdb")},
            {"the library by a symbolic link", folder + QStringLiteral("/符号链接.mdb"), QStringLiteral("符号链接"),
             QStringLiteral("符号链接"), QStringLiteral("mdb")},
            {"the library spelt with ./", folder + QStringLiteral("/./我的书库.mdb"),
             QStringLiteral("本程序打开着的书库"), base, QStringLiteral("mdb")},
            // An item's format is at most six letters: no item's file is named like these, a category's folder is.
            {"its -wal", library + QStringLiteral("-wal"), QStringLiteral("的日志文件"), QString(), QString()},
            {"its -shm", library + QStringLiteral("-shm"), QStringLiteral("日志索引文件"), QString(), QString()},
            {"its -journal (not there)", library + QStringLiteral("-journal"), QStringLiteral("回滚日志文件"),
             QString(), QString()},
            {"its .waiters", library + QStringLiteral(".waiters"), QStringLiteral("等待标记文件"), QString(),
             QString()},
        };
    }

    // A library file of its own outside the folder, which a replacement would consume.
    QString spareLibrary()
    {
        const QString path = spare.filePath(QStringLiteral("备用%1.mdb").arg(++spares));
        ctreebook maker;
        EXPECT_TRUE(maker.createBookMDB(path));
        return path;
    }

    QList<DoorWriter> writers()
    {
        const auto caught = [](const std::function<void()> &run) {
            try {
                run();
            } catch (const dao::Error &e) {
                return e.description();
            }
            return QString();
        };
        const auto boxes = [](QStringList &shown) {
            storehooks::setMessageBox([&shown](const QString &prompt, int, const QString &) {
                shown << prompt;
                return int(storehooks::vbYes);
            });
        };
        return {
            {"建立新书库 (the store's creation)",
             [boxes](const DoorName &n) {
                 QStringList shown;
                 boxes(shown);
                 ctreebook creator;
                 const writeOutcome made =
                     creator.createBookMDBOutcome(n.path, QStringLiteral("tree"), QStringLiteral("nr"));
                 storehooks::setMessageBox(nullptr);
                 // The refusal is the only box: no question was asked before it.
                 EXPECT_EQ(shown.size(), 1) << shown.join(QStringLiteral(" | ")).toStdString();
                 EXPECT_FALSE(shown.join(QString()).contains(QStringLiteral("要覆盖吗")));
                 EXPECT_EQ(made.reason(), shown.value(0));
                 return made.complete() ? QString() : shown.value(0);
             }},
            {"the rename of a database file into place",
             [this, caught](const DoorName &n) {
                 const QString replacement = spareLibrary();
                 const QString said = caught([&] { dao::Database::replaceDatabaseFile(n.path, replacement); });
                 EXPECT_TRUE(QFileInfo::exists(replacement)) << "the replacement was taken";
                 return said;
             }},
            {"the removal of a database file",
             [caught](const DoorName &n) { return caught([&] { dao::Database::removeDatabaseFile(n.path); }); }},
            {"the creation of a database file",
             [caught](const DoorName &n) {
                 return caught([&] { dao::Database::CreateDatabase(n.path, QString()).Close(); });
             }},
            {"复制当前书库 (the copy of the open library)",
             [this](const DoorName &n) {
                 const writeOutcome done = book.dupicateDBOutcome(n.path, QStringLiteral("tree"), QStringLiteral("nr"));
                 return done.complete() ? QString() : done.reason();
             }},
            {"the atomic writer (另存为, settings, the document save-back)",
             [](const DoorName &n) {
                 QString why;
                 return platform::writeFileAtomic(n.path, "新内容", &why) ? QString() : why;
             }},
            {"a settings write",
             [](const DoorName &n) {
                 return platform::IniFile::writeString(n.path, QStringLiteral("节"), QStringLiteral("键"),
                                                       QStringLiteral("值"))
                            ? QString()
                            : kDoorNoWords;
             },
             false},
            {"a durable batch (exports, extractions, the splitter)",
             [](const DoorName &n) {
                 platform::DurableBatch batch;
                 if (!batch.add(n.path, "新内容", QStringLiteral("一项")))
                     return kDoorNoWords;
                 const QStringList failed = batch.commit();
                 return failed.contains(QStringLiteral("一项")) && batch.firstError() == EBUSY ? kDoorNoWords
                                                                                               : QString();
             },
             false},
            {"a rename that never replaces",
             [this](const DoorName &n) {
                 const QString from = spare.filePath(QStringLiteral("改名.txt"));
                 testsupport::writeFile(from, "x");
                 const int e = platform::renameNoReplace(from, n.path);
                 EXPECT_TRUE(QFileInfo::exists(from) || e == 0);
                 return e == 0 ? QString() : kDoorNoWords;
             },
             false},
            {"a file copy over it",
             [this](const DoorName &n) {
                 return clsFilePath().copyFile(source, n.path, true) ? QString() : clsFilePath::heldRefusal(n.path);
             }},
            {"a file move onto it",
             [this](const DoorName &n) {
                 const QString from = spare.filePath(QStringLiteral("移动.txt"));
                 testsupport::writeFile(from, "x");
                 return clsFilePath().moveFileToPath(from, n.path) ? QString() : clsFilePath::heldRefusal(n.path);
             }},
            {"a file delete",
             [](const DoorName &n) {
                 return clsFilePath().delFile(n.path, true) ? QString() : clsFilePath::heldRefusal(n.path);
             }},
            {"a new empty file",
             [](const DoorName &n) {
                 return clsFilePath().createNullFile(n.path) ? QString() : clsFilePath::heldRefusal(n.path);
             }},
            {"a text file saved",
             [](const DoorName &n) {
                 return clsFilePath().saveTxtFile(n.path, QStringLiteral("文字")) == 1
                            ? QString()
                            : clsFilePath::heldRefusal(n.path);
             }},
            {"a line appended",
             [](const DoorName &n) {
                 return clsFilePath().appendToTxtFile(n.path, QStringLiteral("一行"))
                            ? QString()
                            : clsFilePath::heldRefusal(n.path);
             }},
            {"a text file read, made when missing",
             [](const DoorName &n) {
                 clsFilePath().getFromTxtFile(n.path);
                 return clsFilePath::heldRefusal(n.path);
             }},
            {"the program's log",
             [](const DoorName &n) {
                 const bool opened = ModUI::openLog(n.path);
                 ModUI::closeLog();
                 return opened ? QString() : kDoorNoWords;
             },
             false},
            {"an item exported into the library's folder",
             [this](const DoorName &n) {
                 if (!items.count(n.what))
                     return kDoorUnreachable;
                 lines.clear();
                 QString into = folder;
                 const bool written = book.saveToFile(items.at(n.what), into);
                 return written ? QString() : lines.join(QStringLiteral(" | "));
             }},
            {"a category exported into the library's folder",
             [this](const DoorName &n) {
                 lines.clear();
                 QString into = folder;
                 const writeOutcome done = book.saveToFileLXOutcome(categories.at(n.what), into);
                 EXPECT_EQ(done.count(), 0);
                 EXPECT_FALSE(done.complete());
                 return lines.filter(QStringLiteral("本程序打开着的书库")).join(QStringLiteral(" | "));
             }},
        };
    }

    QTemporaryDir dir;
    QTemporaryDir spare;
    QString parent;
    QString folder;
    QString library;
    QString source;
    ctreebook book;
    std::map<std::string, qint32> items;
    std::map<std::string, qint32> categories;
    QStringList lines;
    int spares = 0;
};

} // namespace

TEST_F(HeldWriteDoor, EveryWriterRefusesEveryHeldNameAndLeavesTheFilesAndLocksAsTheyWere)
{
    for (const DoorWriter &writer : writers()) {
        for (const DoorName &name : names()) {
            SCOPED_TRACE(std::string(writer.what) + " onto " + name.what);
            const std::map<QString, DoorEntry> before = doorFolderState(folder);
            const QStringList locksBefore = doorLocks(library);
            const QString said = writer.write(name);
            if (said == kDoorUnreachable)
                continue;
            EXPECT_FALSE(said.isEmpty()) << "it wrote";
            if (writer.ownWords && said != kDoorNoWords) {
                EXPECT_TRUE(said.contains(QStringLiteral("本程序打开着的书库")) ||
                            said.contains(QStringLiteral("书库自身")))
                    << said.toStdString();
                // The copy of the library onto itself by another name says that, which is as true.
                if (!said.contains(QStringLiteral("书库自身"))) {
                    EXPECT_TRUE(said.contains(name.words)) << said.toStdString();
                }
            }
            EXPECT_EQ(doorDifference(before, doorFolderState(folder)), QString());
            EXPECT_EQ(doorLocks(library), locksBefore);
            EXPECT_EQ(testsupport::libraryLocksMissing(library), QString());
        }
    }
    // The library still writes and reads as itself, and another program's committed row stays after it closes.
    qint32 after = 0;
    ASSERT_TRUE(book.insertPathBTOutcome(QStringLiteral("之后"), 1, 16, after).complete());
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        book.closeDB();
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    }
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
                {library, QStringLiteral("CREATE TABLE probe(x); INSERT INTO probe VALUES (7);")});
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    book.closeDB();
    dao::Database again = dao::Database::OpenDatabase(library);
    EXPECT_EQ(again.OpenRecordset(QStringLiteral("SELECT count(*) FROM probe")).value(0).toLongLong(), 1);
    EXPECT_EQ(again.OpenRecordset(QStringLiteral("SELECT count(*) FROM tree WHERE bt = '之后'")).value(0).toLongLong(),
              1);
    EXPECT_EQ(again.OpenRecordset(QStringLiteral("PRAGMA integrity_check")).value(0).toString(), QStringLiteral("ok"));
}

// The words name what the file is to the open library, whichever road reached it.
TEST_F(HeldWriteDoor, TheRefusalSaysWhatTheFileIs)
{
    const QString libraryName = QStringLiteral("<") + library + QStringLiteral(">");
    for (const DoorName &name : names()) {
        SCOPED_TRACE(name.what);
        const QString said = dao::HeldFiles::writeRefusal(name.path);
        EXPECT_TRUE(said.startsWith(QStringLiteral("<") + name.path + QStringLiteral(">"))) << said.toStdString();
        EXPECT_TRUE(said.contains(name.words)) << said.toStdString();
    }
    EXPECT_TRUE(dao::HeldFiles::writeRefusal(folder + QStringLiteral("/硬链接.mdb")).contains(libraryName));
    EXPECT_TRUE(dao::HeldFiles::writeRefusal(library + QStringLiteral("-shm")).contains(libraryName));
    // A link to the index by a name of its own is the index's link.
    const QString toIndex = folder + QStringLiteral("/索引链接");
    ASSERT_TRUE(QFile::link(library + QStringLiteral("-shm"), toIndex));
    EXPECT_TRUE(dao::HeldFiles::writeRefusal(toIndex).contains(QStringLiteral("日志索引文件")));
    EXPECT_TRUE(dao::HeldFiles::writeRefusal(toIndex).contains(QStringLiteral("符号链接")));
    // Names beside it that the engine does not hold are free, and so is everything once it is closed.
    EXPECT_EQ(dao::HeldFiles::writeRefusal(folder + QStringLiteral("/别的.mdb")), QString());
    EXPECT_EQ(dao::HeldFiles::writeRefusal(library + QStringLiteral("-shm.txt")), QString());
    book.closeDB();
    EXPECT_EQ(dao::HeldFiles::writeRefusal(folder + QStringLiteral("/硬链接.mdb")), QString());
    // A companion's name stays the library's by its form, whoever holds it.
    EXPECT_TRUE(
        dao::HeldFiles::writeRefusal(library + QStringLiteral("-shm")).contains(QStringLiteral("的索引文件的名字")));
}
