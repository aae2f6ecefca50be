// The door refuses more than the files this process holds: a name of the form <f>-wal, <f>-shm or <f>-journal
// beside a file <f> is that library's whoever holds it (nobody, or another program), and a library another program
// has open (a sqlite3 shell, a real other process) is not replaced. Every writer and every folder maker is tried on
// each such name; nothing in the folder changes, the other program still reads its library, and the words say why.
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
#include "platform/filesync.h"
#include "platform/folderdoor.h"
#include "platform/foldersync.h"
#include "platform/renamenoreplace.h"
#include "store/libraryProperties.h"
#include "store/storehooks.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The names of a folder with their inodes and the digests of their bytes (a link: its target).
std::map<QString, QByteArray> beyondFolderState(const QString &folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QByteArray e = QByteArray::number(qulonglong(st.st_ino)) + ' ' + QByteArray::number(st.st_mode, 8) + ' ';
        if (S_ISLNK(st.st_mode)) {
            e += QFile::encodeName(QFileInfo(path).symLinkTarget());
        } else if (S_ISREG(st.st_mode) && !path.endsWith(QLatin1String("-shm"))) {
            // An index's bytes change with every read: it is known by its inode.
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                e += QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
        out[QDir(folder).relativeFilePath(path)] = e;
    }
    return out;
}

QString beyondDifference(const std::map<QString, QByteArray> &before, const std::map<QString, QByteArray> &after)
{
    QStringList diff;
    for (const auto &[name, e] : before) {
        const auto it = after.find(name);
        if (it == after.end())
            diff << name + QStringLiteral(" gone");
        else if (it->second != e)
            diff << name + QStringLiteral(" changed");
    }
    for (const auto &[name, e] : after)
        if (!before.count(name))
            diff << name + QStringLiteral(" appeared");
    return diff.join(QStringLiteral(", "));
}

// Another program with a library open: the sqlite3 shell, which has read it and waits for its next line, holding
// the engine's locks a reader in log mode holds (the library's shared byte and its index's in-use byte).
class BeyondShell
{
public:
    explicit BeyondShell(const QString &library)
    {
        m_shell.start(QStringLiteral("sqlite3"),
                      {QStringLiteral("-cmd"), QStringLiteral("SELECT count(*) FROM sqlite_master;"), library});
        m_shell.waitForStarted(30000);
    }
    ~BeyondShell()
    {
        m_shell.closeWriteChannel();
        if (!m_shell.waitForFinished(30000))
            m_shell.kill();
        m_shell.waitForFinished(30000);
    }
    // What the shell answers to `sql`, one line, within a deadline ("" when it did not answer).
    QString ask(const QString &sql)
    {
        m_shell.write((sql + u'\n').toUtf8());
        return line();
    }
    // Its first answer: the count of the library's tables it read when it opened the library.
    QString line()
    {
        const QDeadlineTimer deadline(30000);
        while (!m_shell.canReadLine() && !deadline.hasExpired() && m_shell.state() == QProcess::Running)
            m_shell.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        return QString::fromUtf8(m_shell.readLine()).trimmed();
    }

    QString errors() { return QString::fromUtf8(m_shell.readAllStandardError()); }

private:
    QProcess m_shell;
};

struct BeyondName
{
    const char *what;
    QString path;
    QString words; // what the refusal must say
};

struct BeyondWriter
{
    const char *what;
    std::function<QString(const QString &)> write; // "" when it wrote, else what it said
    bool ownWords = true;
    // Makes a folder at the name or below it: where a file stands at the name, the system refuses a folder
    // below it before the door is asked, in its own words.
    bool makesFolder = false;
};

const QString kBeyondNoWords = QStringLiteral("(refused)");

class HeldWriteDoorBeyond : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            GTEST_SKIP() << "the sqlite3 shell is not installed";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(spare.isValid());
        folder = QDir(dir.path()).canonicalPath() + QStringLiteral("/书库夹");
        ASSERT_TRUE(QDir().mkpath(folder));
        held = folder + QStringLiteral("/打开的.mdb");
        closed = folder + QStringLiteral("/关着的.mdb");
        other = folder + QStringLiteral("/别人的.mdb");
        second = folder + QStringLiteral("/对拷的.mdb");
        for (const QString &path : {held, closed, other, second}) {
            ctreebook maker;
            ASSERT_TRUE(maker.createBookMDB(path));
        }
        ASSERT_TRUE(book.openDB(held));
        // A second library open here at once, as the copy window holds its other library.
        ASSERT_TRUE(secondBook.openDB(second));
        QObject::connect(&book, &ctreebook::showmsg, [this](qintptr &, const QString &text, bool &) { lines << text; });
        ASSERT_TRUE(book.insertPathBTOutcome(QStringLiteral("分类"), 1, 16, category).complete());
        ASSERT_TRUE(book.insertNRBTOutcome(QStringLiteral("一项"), category, QStringLiteral("txt"), 32, item,
                                           QByteArrayLiteral("内容"))
                        .complete());
        ASSERT_EQ(::link(QFile::encodeName(other).constData(),
                         QFile::encodeName(folder + QStringLiteral("/别人的硬链接.mdb")).constData()),
                  0);
        ASSERT_TRUE(QFile::link(other, folder + QStringLiteral("/别人的符号链接.mdb")));
        testsupport::writeFile(folder + QStringLiteral("/笔记.txt"), "用户的文件");
        ASSERT_FALSE(QFileInfo::exists(closed + QStringLiteral("-wal")));
        shell = std::make_unique<BeyondShell>(other);
        tables = shell->line();
        ASSERT_GT(tables.toInt(), 0) << "the other program did not open its library: " << shell->errors().toStdString();
        ASSERT_TRUE(QFileInfo::exists(other + QStringLiteral("-shm"))) << "the other library is not in log mode";
        source = spare.filePath(QStringLiteral("源.txt"));
        testsupport::writeFile(source, "别的内容");
        sourceFolder = spare.filePath(QStringLiteral("源目录"));
        ASSERT_TRUE(QDir().mkpath(sourceFolder));
        testsupport::writeFile(sourceFolder + QStringLiteral("/里面.txt"), "x");
    }

    void TearDown() override { storehooks::setMessageBox(nullptr); }

    QList<BeyondName> names() const
    {
        const QString inUse = QStringLiteral("正在使用, 不能覆盖.");
        return {
            {"the -journal of the library open here (not there)", held + QStringLiteral("-journal"),
             QStringLiteral("的回滚日志文件")},
            {"the -journal of a second library open here (not there)", second + QStringLiteral("-journal"),
             QStringLiteral("<") + second + QStringLiteral("> 的回滚日志文件")},
            {"the -wal of a library nobody holds (not there)", closed + QStringLiteral("-wal"),
             QStringLiteral("<") + closed + QStringLiteral("> 的日志文件的名字")},
            {"the -shm of a library nobody holds (not there)", closed + QStringLiteral("-shm"),
             QStringLiteral("<") + closed + QStringLiteral("> 的索引文件的名字")},
            {"the -journal of a library nobody holds (not there)", closed + QStringLiteral("-journal"),
             QStringLiteral("<") + closed + QStringLiteral("> 的回滚日志文件的名字")},
            {"another program's library", other, inUse},
            {"another program's library by a hard link", folder + QStringLiteral("/别人的硬链接.mdb"), inUse},
            {"another program's library by a symbolic link", folder + QStringLiteral("/别人的符号链接.mdb"), inUse},
            {"another program's -wal", other + QStringLiteral("-wal"),
             QStringLiteral("<") + other + QStringLiteral("> 的日志文件的名字")},
            {"another program's -shm", other + QStringLiteral("-shm"),
             QStringLiteral("<") + other + QStringLiteral("> 的索引文件的名字")},
            {"another program's -journal (not there)", other + QStringLiteral("-journal"),
             QStringLiteral("<") + other + QStringLiteral("> 的回滚日志文件的名字")},
        };
    }

    QString spareLibrary()
    {
        const QString path = spare.filePath(QStringLiteral("备用%1.mdb").arg(++spares));
        ctreebook maker;
        EXPECT_TRUE(maker.createBookMDB(path));
        return path;
    }

    QList<BeyondWriter> writers()
    {
        const auto caught = [](const std::function<void()> &run) {
            try {
                run();
            } catch (const dao::Error &e) {
                return e.description();
            }
            return QString();
        };
        // A folder maker's words: the door's for its path, as the maker's callers say them.
        const auto folderWords = [](int made, const QString &refused) {
            if (made == 0)
                return QString();
            EXPECT_EQ(made == EBUSY, !refused.isEmpty()) << made;
            return refused.isEmpty() ? kBeyondNoWords : refused;
        };
        return {
            {"建立新书库",
             [](const QString &path) {
                 QStringList shown;
                 storehooks::setMessageBox([&shown](const QString &prompt, int, const QString &) {
                     shown << prompt;
                     return int(storehooks::vbYes);
                 });
                 ctreebook creator;
                 const writeOutcome made =
                     creator.createBookMDBOutcome(path, QStringLiteral("tree"), QStringLiteral("nr"));
                 storehooks::setMessageBox(nullptr);
                 // The refusal is the only box: the question whether to replace is never asked.
                 EXPECT_EQ(shown.size(), 1) << shown.join(QStringLiteral(" | ")).toStdString();
                 return made.complete() ? QString() : shown.value(0);
             }},
            {"the rename of a database file into place",
             [this, caught](const QString &path) {
                 const QString replacement = spareLibrary();
                 const QString said = caught([&] { dao::Database::replaceDatabaseFile(path, replacement); });
                 EXPECT_TRUE(QFileInfo::exists(replacement)) << "the replacement was taken";
                 return said;
             }},
            {"the removal of a database file",
             [caught](const QString &path) { return caught([&] { dao::Database::removeDatabaseFile(path); }); }},
            {"the creation of a database file",
             [caught](const QString &path) {
                 return caught([&] { dao::Database::CreateDatabase(path, QString()).Close(); });
             }},
            {"复制当前书库",
             [this](const QString &path) {
                 const writeOutcome done = book.dupicateDBOutcome(path, QStringLiteral("tree"), QStringLiteral("nr"));
                 return done.complete() ? QString() : done.reason();
             }},
            {"the atomic writer (另存为, settings, history)",
             [](const QString &path) {
                 QString why;
                 return platform::writeFileAtomic(path, "新内容", &why) ? QString() : why;
             }},
            {"a settings write",
             [](const QString &path) {
                 return platform::IniFile::writeString(path, QStringLiteral("节"), QStringLiteral("键"),
                                                       QStringLiteral("值"))
                            ? QString()
                            : kBeyondNoWords;
             },
             false},
            {"a durable batch (exports, extractions, the splitter)",
             [](const QString &path) {
                 platform::DurableBatch batch;
                 if (!batch.add(path, "新内容", QStringLiteral("一项")))
                     return kBeyondNoWords;
                 const QStringList failed = batch.commit();
                 return failed.contains(QStringLiteral("一项")) && batch.firstError() == EBUSY ? kBeyondNoWords
                                                                                               : QString();
             },
             false},
            {"a rename that never replaces",
             [this](const QString &path) {
                 const QString from = spare.filePath(QStringLiteral("改名.txt"));
                 testsupport::writeFile(from, "x");
                 return platform::renameNoReplace(from, path) == 0 ? QString() : kBeyondNoWords;
             },
             false},
            {"a file copy over it",
             [this](const QString &path) {
                 return clsFilePath().copyFile(source, path, true) ? QString() : clsFilePath::heldRefusal(path);
             }},
            {"a file move onto it",
             [this](const QString &path) {
                 const QString from = spare.filePath(QStringLiteral("移动.txt"));
                 testsupport::writeFile(from, "x");
                 return clsFilePath().moveFileToPath(from, path) ? QString() : clsFilePath::heldRefusal(path);
             }},
            {"a file delete",
             [](const QString &path) {
                 return clsFilePath().delFile(path, true) ? QString() : clsFilePath::heldRefusal(path);
             }},
            {"a new empty file",
             [](const QString &path) {
                 return clsFilePath().createNullFile(path) ? QString() : clsFilePath::heldRefusal(path);
             }},
            {"a text file saved",
             [](const QString &path) {
                 return clsFilePath().saveTxtFile(path, QStringLiteral("文字")) == 1 ? QString()
                                                                                     : clsFilePath::heldRefusal(path);
             }},
            {"a line appended",
             [](const QString &path) {
                 return clsFilePath().appendToTxtFile(path, QStringLiteral("一行")) ? QString()
                                                                                    : clsFilePath::heldRefusal(path);
             }},
            {"the program's log",
             [](const QString &path) {
                 const bool opened = ModUI::openLog(path);
                 ModUI::closeLog();
                 return opened ? QString() : kBeyondNoWords;
             },
             false},
            {"one folder made",
             [folderWords](const QString &path) {
                 QString refused;
                 return folderWords(platform::makeFolder(path, 0777, &refused), refused);
             },
             true, true},
            {"a folder and the one below it made, synced",
             [folderWords](const QString &path) {
                 QString refused;
                 return folderWords(platform::makeFoldersSynced(path + QStringLiteral("/子目录"), &refused), refused);
             },
             true, true},
            {"a durable batch's folders",
             [](const QString &path) {
                 platform::DurableBatch batch;
                 QString refused;
                 if (batch.makePath(path + QStringLiteral("/子目录"), &refused))
                     return QString();
                 return refused.isEmpty() ? kBeyondNoWords : refused;
             },
             true, true},
            {"a run's folders flushed at its end (the batch tab)",
             [folderWords](const QString &path) {
                 platform::FolderSync folders;
                 QString refused;
                 return folderWords(folders.makePath(path + QStringLiteral("/子目录"), &refused), refused);
             },
             true, true},
            {"the file helper's path maker",
             [](const QString &path) {
                 if (clsFilePath().createPath(path + QStringLiteral("/子目录")))
                     return QString();
                 const QString refused = platform::folderMakeRefusal(path + QStringLiteral("/子目录"));
                 return refused.isEmpty() ? kBeyondNoWords : refused;
             },
             true, true},
            {"a folder copied to it",
             [this](const QString &path) {
                 // The copy lands under the source folder's own name inside the target: the target is the name.
                 const QString named = spare.filePath(QFileInfo(path).fileName());
                 QDir(named).removeRecursively();
                 EXPECT_TRUE(QDir().rename(sourceFolder, named));
                 const bool copied = clsFilePath().copyPath(named, folder, false);
                 EXPECT_TRUE(QDir().rename(named, sourceFolder));
                 return copied ? QString() : kBeyondNoWords;
             },
             false, true},
            {"an item exported into a folder made for it",
             [this](const QString &path) {
                 lines.clear();
                 QString into = path + QStringLiteral("/子目录");
                 return book.saveToFile(item, into) ? QString() : lines.join(QStringLiteral(" | "));
             },
             true, true},
            {"a category exported into a folder made for it",
             [this](const QString &path) {
                 lines.clear();
                 QString into = path + QStringLiteral("/子目录");
                 const writeOutcome done = book.saveToFileLXOutcome(category, into);
                 return done.complete() ? QString() : done.reason() + lines.join(QStringLiteral(" | "));
             },
             true, true},
        };
    }

    QTemporaryDir dir;
    QTemporaryDir spare;
    QString folder;
    QString held;
    QString closed;
    QString other;
    QString second;
    QString source;
    QString sourceFolder;
    ctreebook book;
    ctreebook secondBook;
    qint32 category = 0;
    qint32 item = 0;
    QStringList lines;
    int spares = 0;
    QString tables; // what the other program read first
    std::unique_ptr<BeyondShell> shell;
};

} // namespace

TEST_F(HeldWriteDoorBeyond, EveryWriterAndFolderMakerRefusesCompanionNamesAndAnotherProgramsLibrary)
{
    for (const BeyondWriter &writer : writers()) {
        for (const BeyondName &name : names()) {
            SCOPED_TRACE(std::string(writer.what) + " onto " + name.what);
            const std::map<QString, QByteArray> before = beyondFolderState(folder);
            const QString said = writer.write(name.path);
            EXPECT_FALSE(said.isEmpty()) << "it wrote";
            const bool fileThere = QFileInfo::exists(name.path) || QFileInfo(name.path).isSymLink();
            if (writer.makesFolder && writer.ownWords && !fileThere) {
                EXPECT_NE(said, kBeyondNoWords) << "a folder maker refused without the door's words";
            }
            if (writer.ownWords && said != kBeyondNoWords && !(writer.makesFolder && fileThere)) {
                EXPECT_TRUE(said.contains(name.words)) << said.toStdString();
            }
            EXPECT_EQ(beyondDifference(before, beyondFolderState(folder)), QString());
            EXPECT_EQ(testsupport::libraryLocksMissing(held), QString());
            EXPECT_EQ(testsupport::libraryLocksMissing(second), QString());
        }
    }
    // The other program still reads its library, and holds what it held.
    EXPECT_EQ(shell->ask(QStringLiteral("SELECT count(*) FROM sqlite_master;")), tables);
    EXPECT_EQ(shell->ask(QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    EXPECT_FALSE(dao::HeldFiles::inUseRefusal(other).isEmpty()) << "the other program's locks are gone";
}

// The door decides by form and by the other program's lock, not by what this process holds; once the other
// program has let go its library is an ordinary file to replace, and a name beside a file that is not there is free.
TEST_F(HeldWriteDoorBeyond, TheDoorFollowsTheFormAndTheOtherProgramsLock)
{
    EXPECT_FALSE(dao::HeldFiles::holds(other));
    EXPECT_FALSE(dao::HeldFiles::writeRefusal(other).isEmpty());
    EXPECT_EQ(dao::HeldFiles::writeRefusal(folder + QStringLiteral("/没有的.mdb-journal")), QString());
    EXPECT_EQ(dao::HeldFiles::writeRefusal(folder + QStringLiteral("/笔记.txt-journal.txt")), QString());
    EXPECT_EQ(dao::HeldFiles::writeRefusal(folder + QStringLiteral("/-journal")), QString());
    // A folder named like a library is no library: a name beside it is free.
    ASSERT_TRUE(QDir().mkdir(folder + QStringLiteral("/目录.mdb")));
    EXPECT_EQ(dao::HeldFiles::writeRefusal(folder + QStringLiteral("/目录.mdb-wal")), QString());
    shell.reset();
    EXPECT_EQ(dao::HeldFiles::writeRefusal(other), QString());
    EXPECT_FALSE(dao::HeldFiles::writeRefusal(other + QStringLiteral("-journal")).isEmpty());
    // Replaced now, as asked.
    QStringList shown;
    storehooks::setMessageBox([&shown](const QString &prompt, int, const QString &) {
        shown << prompt;
        return int(storehooks::vbYes);
    });
    ctreebook creator;
    EXPECT_TRUE(creator.createBookMDBOutcome(other, QStringLiteral("tree"), QStringLiteral("nr")).complete());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.at(0).contains(QStringLiteral("要覆盖吗"))) << shown.at(0).toStdString();
}

// A library whose log, index or journal name holds a folder or a link can be opened by no program: the open says
// that thing is the cause and names it to be moved, and the library opens again once it is gone.
TEST_F(HeldWriteDoorBeyond, AnOpenNamesTheFolderOrLinkInTheCompanionsPlace)
{
    const QString elsewhere = spare.filePath(QStringLiteral("无人打开的文件"));
    testsupport::writeFile(elsewhere, QByteArray(32768, '\0'));
    struct Row
    {
        const char *what;
        QString suffix;
        std::function<void(const QString &)> make;
        QString words;
    };
    const QList<Row> rows = {
        {"a folder at -journal", QStringLiteral("-journal"), [](const QString &p) { QDir().mkdir(p); },
         QStringLiteral("是一个文件夹")},
        {"a folder at -wal", QStringLiteral("-wal"), [](const QString &p) { QDir().mkdir(p); },
         QStringLiteral("是一个文件夹")},
        {"-shm a link to a file nobody holds", QStringLiteral("-shm"),
         [elsewhere](const QString &p) { QFile::link(elsewhere, p); }, QStringLiteral("是一个符号链接")},
        {"-wal a link to nothing", QStringLiteral("-wal"),
         [this](const QString &p) { QFile::link(spare.filePath(QStringLiteral("不存在")), p); },
         QStringLiteral("是一个符号链接")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QString blocker = closed + row.suffix;
        row.make(blocker);
        struct stat st = {};
        ASSERT_EQ(::lstat(QFile::encodeName(blocker).constData(), &st), 0);
        for (const QString &said :
             {libraryProperties::accessRefusalOf(closed), libraryProperties::lockRefusalOf(closed)}) {
            EXPECT_TRUE(said.contains(row.words)) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("请把 <") + blocker + QStringLiteral("> 移到别处")))
                << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("不是一个书库")) || said.contains(QStringLiteral("不是书库文件")))
                << said.toStdString();
        }
        ctreebook reader;
        EXPECT_FALSE(reader.openDB(closed));
        EXPECT_TRUE(reader.lastError().contains(blocker)) << reader.lastError().toStdString();
        // Nothing was made, changed or removed on the way: the thing in the way is still there as it was.
        struct stat after = {};
        ASSERT_EQ(::lstat(QFile::encodeName(blocker).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, st.st_ino);
        EXPECT_EQ(after.st_mode, st.st_mode);
        if (S_ISDIR(st.st_mode))
            ASSERT_TRUE(QDir().rmdir(blocker));
        else
            ASSERT_TRUE(QFile::remove(blocker));
        ctreebook again;
        EXPECT_TRUE(again.openDB(closed)) << again.lastError().toStdString();
    }
    EXPECT_EQ(QFile(elsewhere).size(), 32768);
}
