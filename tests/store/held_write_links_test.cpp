// A user's file whose name is a link, symbolic or hard, to a file a library needs (the library, its -journal
// whether there or not, -wal, -shm, .waiters): each writer that takes a user's file by its name either refuses it,
// saying what the file is, or (a writer that puts a whole new file in place) replaces the user's name alone. The
// library's folder stays exactly as it was (no journal made, no byte of the waiters' file written, no truncation),
// and so do the engine's locks. A link to an ordinary file of the user's is still written through.
#include "heldlocks.h"
#include "testsupport.h"

#include "common/ModUI.h"
#include "common/clsFilePath.h"
#include "platform/IniFile.h"
#include "platform/atomicfile.h"
#include "platform/db/HeldFiles.h"
#include "platform/durablebatch.h"
#include "platform/writeopen.h"
#include "store/ctreebook.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a name of a folder is on disk: its inode and a digest of its bytes and size (or its link's target). Not
// its count of names: a writer that replaces the user's hard link takes one away, rightly.
struct LinkedEntry
{
    ino_t ino = 0;
    QByteArray digest;
    bool operator==(const LinkedEntry &o) const { return ino == o.ino && digest == o.digest; }
};

std::map<QString, LinkedEntry> linkedFolderState(const QString &folder)
{
    std::map<QString, LinkedEntry> out;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        LinkedEntry e;
        e.ino = st.st_ino;
        if (S_ISLNK(st.st_mode)) {
            e.digest = "link:" + QFile::encodeName(QFile::symLinkTarget(path));
        } else if (S_ISREG(st.st_mode) && !name.endsWith(QLatin1String("-shm"))) {
            // The index's bytes change with every read (its read marks): it is compared by its inode alone.
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                e.digest =
                    QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) + QByteArray::number(f.size());
        }
        out[name] = e;
    }
    return out;
}

QString linkedDifference(const std::map<QString, LinkedEntry> &before, const std::map<QString, LinkedEntry> &after)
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

QStringList linkedLocks(const QString &library)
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

// How the user's name reaches the library's file.
enum class LinkedRoad { symbolic, relativeChain, hard };

// One link target: the library's file `suffix` names ("" the library), made empty first or left absent, reached by
// `road`; `words` is what a refusal must call it.
struct LinkedTarget
{
    const char *what;
    QString suffix;
    bool makeEmpty;
    LinkedRoad road;
    QString words;
};

// One writer onto the user's name; "" when it wrote, else what it said.
struct LinkedWriter
{
    const char *what;
    std::function<QString(const QString &name)> write;
    bool inPlace;         // writes into the file the name opens (never a new file renamed over the name)
    bool ownWords = true; // says why in its own words
};

const QString kLinkedNoWords = QStringLiteral("(refused)");

class HeldWriteLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString parent = QDir(dir.path()).canonicalPath();
        folder = parent + QStringLiteral("/书库夹");
        user = parent + QStringLiteral("/用户");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(user));
        library = folder + QStringLiteral("/我的书库.mdb");
        {
            ctreebook maker;
            ASSERT_TRUE(maker.createBookMDB(library));
        }
        ASSERT_TRUE(book.openDB(library));
        QObject::connect(&book, &ctreebook::showmsg, [this](qintptr &, const QString &text, bool &) { lines << text; });
        qint32 holder = 0;
        ASSERT_TRUE(book.insertPathBTOutcome(QStringLiteral("导出项"), 1, 16, holder).complete());
        ASSERT_TRUE(book.insertNRBTOutcome(QStringLiteral("笔记"), holder, QStringLiteral("txt"), 32, item,
                                           QStringLiteral("不该写到书库的文件上").toUtf8())
                        .complete());
        testsupport::writeFile(library + QStringLiteral(".waiters"), QByteArray());
        ASSERT_TRUE(QFileInfo::exists(library + QStringLiteral("-shm"))) << "the library is not in log mode";
        ASSERT_FALSE(QFileInfo::exists(library + QStringLiteral("-journal")));
        name = user + QStringLiteral("/笔记.txt");
    }

    QList<LinkedTarget> targets() const
    {
        return {
            {"a symbolic link to the library", QString(), false, LinkedRoad::symbolic, QStringLiteral("书库")},
            {"a symbolic link to its -journal (not there)", QStringLiteral("-journal"), false, LinkedRoad::symbolic,
             QStringLiteral("回滚日志文件")},
            {"a symbolic link to its -journal (empty)", QStringLiteral("-journal"), true, LinkedRoad::symbolic,
             QStringLiteral("回滚日志文件")},
            {"a symbolic link to its -wal", QStringLiteral("-wal"), false, LinkedRoad::symbolic,
             QStringLiteral("的日志文件")},
            {"a symbolic link to its -shm", QStringLiteral("-shm"), false, LinkedRoad::symbolic,
             QStringLiteral("日志索引文件")},
            {"a symbolic link to its .waiters", QStringLiteral(".waiters"), false, LinkedRoad::symbolic,
             QStringLiteral("等待标记文件")},
            {"relative links, one to the next, to its -journal (not there)", QStringLiteral("-journal"), false,
             LinkedRoad::relativeChain, QStringLiteral("回滚日志文件")},
            {"a hard link to its -journal (empty)", QStringLiteral("-journal"), true, LinkedRoad::hard,
             QStringLiteral("回滚日志文件")},
            {"a hard link to its .waiters", QStringLiteral(".waiters"), false, LinkedRoad::hard,
             QStringLiteral("等待标记文件")},
        };
    }

    // The user's name made afresh as the target's link (a writer before may have replaced it).
    void makeLink(const LinkedTarget &t)
    {
        QFile::remove(name);
        QFile::remove(user + QStringLiteral("/中转"));
        const QString journal = library + QStringLiteral("-journal");
        QFile::remove(journal);
        if (t.makeEmpty)
            testsupport::writeFile(journal, QByteArray());
        const QString target = library + t.suffix;
        switch (t.road) {
        case LinkedRoad::symbolic:
            ASSERT_TRUE(QFile::link(target, name));
            break;
        case LinkedRoad::relativeChain:
            ASSERT_EQ(::symlink(QFile::encodeName(QStringLiteral("../书库夹/我的书库.mdb") + t.suffix).constData(),
                                QFile::encodeName(user + QStringLiteral("/中转")).constData()),
                      0);
            ASSERT_EQ(::symlink("中转", QFile::encodeName(name).constData()), 0);
            break;
        case LinkedRoad::hard:
            ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
            break;
        }
    }

    QList<LinkedWriter> writers()
    {
        return {
            {"a line appended to a text",
             [](const QString &n) {
                 return clsFilePath().appendToTxtFile(n, QStringLiteral("一行")) ? QString()
                                                                                 : clsFilePath::heldRefusal(n);
             },
             true},
            {"the file pane's 新建文件 (a new empty file)",
             [](const QString &n) { return clsFilePath().createNullFile(n) ? QString() : clsFilePath::heldRefusal(n); },
             true},
            {"a text read, made empty when missing",
             [](const QString &n) {
                 clsFilePath().getFromTxtFile(n);
                 return clsFilePath::heldRefusal(n);
             },
             true},
            {"the program's log",
             [](const QString &n) {
                 const bool opened = ModUI::openLog(n);
                 ModUI::writeLog(QStringLiteral("一行日志"));
                 ModUI::closeLog();
                 return opened ? QString() : kLinkedNoWords;
             },
             true, false},
            {"an open for writing that truncates",
             [](const QString &n) {
                 QString why;
                 const int fd = platform::openForWrite(n, O_WRONLY | O_CREAT | O_TRUNC, 0666, &why);
                 if (fd < 0)
                     return why;
                 ::close(fd);
                 return QString();
             },
             true},
            {"a text saved whole (the atomic writer)",
             [](const QString &n) {
                 return clsFilePath().saveTxtFile(n, QStringLiteral("文字")) == 1 ? QString()
                                                                                  : clsFilePath::heldRefusal(n);
             },
             false},
            {"the atomic writer (另存为, history, settings)",
             [](const QString &n) {
                 QString why;
                 return platform::writeFileAtomic(n, "新内容", &why) ? QString() : why;
             },
             false},
            {"a settings write",
             [](const QString &n) {
                 return platform::IniFile::writeString(n, QStringLiteral("节"), QStringLiteral("键"),
                                                       QStringLiteral("值"))
                            ? QString()
                            : kLinkedNoWords;
             },
             false, false},
            {"a durable batch (exports, extractions, the splitter)",
             [](const QString &n) {
                 platform::DurableBatch batch;
                 if (!batch.add(n, "新内容", QStringLiteral("一项")))
                     return kLinkedNoWords;
                 const QStringList failed = batch.commit();
                 return failed.isEmpty() && batch.firstError() == 0 ? QString() : kLinkedNoWords;
             },
             false, false},
            {"an item exported onto the name",
             [this](const QString &) {
                 lines.clear();
                 QString into = user;
                 return book.saveToFile(item, into) ? QString() : lines.join(QStringLiteral(" | "));
             },
             false, false},
        };
    }

    QTemporaryDir dir;
    QString folder;
    QString user;
    QString library;
    QString name;
    ctreebook book;
    qint32 item = 0;
    QStringList lines;
};

} // namespace

TEST_F(HeldWriteLinks, NoWriterReachesALibrarysFileThroughALinkUnderAUsersName)
{
    for (const LinkedTarget &target : targets()) {
        for (const LinkedWriter &writer : writers()) {
            SCOPED_TRACE(std::string(writer.what) + " onto " + target.what);
            makeLink(target);
            const std::map<QString, LinkedEntry> libraryBefore = linkedFolderState(folder);
            const std::map<QString, LinkedEntry> userBefore = linkedFolderState(user);
            const QStringList locksBefore = linkedLocks(library);
            const QString said = writer.write(name);
            EXPECT_EQ(linkedDifference(libraryBefore, linkedFolderState(folder)), QString());
            EXPECT_EQ(linkedLocks(library), locksBefore);
            EXPECT_EQ(testsupport::libraryLocksMissing(library), QString());
            struct stat st = {};
            const bool replaced =
                ::lstat(QFile::encodeName(name).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
            if (writer.inPlace || target.road != LinkedRoad::hard) {
                // Nothing but a refusal: the user's link stays the link it was.
                EXPECT_FALSE(said.isEmpty()) << "it wrote";
                EXPECT_EQ(linkedDifference(userBefore, linkedFolderState(user)), QString());
            } else if (said.isEmpty()) {
                // A whole new file took the user's name; the library's file it was another name of is untouched.
                EXPECT_TRUE(replaced) << "the name is not a file of its own";
            }
            if (writer.ownWords && !said.isEmpty() && said != kLinkedNoWords) {
                EXPECT_TRUE(said.startsWith(QStringLiteral("<") + name + QStringLiteral(">"))) << said.toStdString();
                EXPECT_TRUE(said.contains(QStringLiteral("本程序打开着的书库"))) << said.toStdString();
                EXPECT_TRUE(said.contains(target.words)) << said.toStdString();
            }
        }
    }
    // The library still writes and reads as itself once every road was tried.
    qint32 after = 0;
    ASSERT_TRUE(book.insertPathBTOutcome(QStringLiteral("之后"), 1, 16, after).complete());
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("-journal")) &&
                 QFileInfo(library + QStringLiteral("-journal")).size() > 0);
}

// A link to an ordinary file of the user's is written through as on any Linux system, and a dangling one makes
// the file it names.
TEST_F(HeldWriteLinks, ALinkToAnOrdinaryFileIsWrittenThrough)
{
    const QString real = user + QStringLiteral("/真的.txt");
    testsupport::writeFile(real, "old\r\n");
    ASSERT_TRUE(QFile::link(real, name));
    EXPECT_TRUE(clsFilePath().appendToTxtFile(name, QStringLiteral("new")));
    EXPECT_EQ(testsupport::readFile(real), QByteArray("old\r\nnew\r\n"));
    ASSERT_TRUE(ModUI::openLog(name));
    ModUI::closeLog();
    EXPECT_EQ(QFileInfo(real).size(), 0) << "the log through the link is the file it names, started afresh";
    EXPECT_TRUE(QFileInfo(name).isSymLink());

    const QString later = user + QStringLiteral("/以后.txt");
    const QString dangling = user + QStringLiteral("/悬空链接");
    ASSERT_TRUE(QFile::link(later, dangling));
    EXPECT_TRUE(clsFilePath().createNullFile(dangling));
    EXPECT_TRUE(QFileInfo(later).isFile());
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
}

// The words name the user's link, where it leads and what that file is to the open library.
TEST_F(HeldWriteLinks, TheRefusalNamesTheLinkAndWhatItLeadsTo)
{
    const QString journal = library + QStringLiteral("-journal");
    ASSERT_TRUE(QFile::link(journal, name));
    QString why;
    EXPECT_EQ(platform::openForWrite(name, O_WRONLY | O_CREAT | O_APPEND, 0666, &why), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_TRUE(
        why.startsWith(QStringLiteral("<%1> 是指向 <%2> 的符号链接；<%2> 是本程序打开着的书库 <%3> 的回滚日志文件")
                           .arg(name, journal, library)))
        << why.toStdString();
    EXPECT_EQ(clsFilePath::heldRefusal(name), why);
    EXPECT_FALSE(QFileInfo::exists(journal));

    const QString second = user + QStringLiteral("/第二个名字");
    ASSERT_EQ(::link(QFile::encodeName(library + QStringLiteral(".waiters")).constData(),
                     QFile::encodeName(second).constData()),
              0);
    EXPECT_EQ(platform::openForWrite(second, O_WRONLY | O_TRUNC, 0666, &why), -1);
    EXPECT_TRUE(why.startsWith(
        QStringLiteral("<%1> 与本程序打开着的书库 <%2> 的等待标记文件 <%2.waiters> 是同一个文件").arg(second, library)))
        << why.toStdString();
}
