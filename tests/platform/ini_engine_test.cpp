// The settings-file engine: exact bytes after writes and deletes, reading hand-written files, refused injection.
#include "platform/IniFile.h"
#include "platform/codepage.h"
#include "support/powercut.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::IniFile;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
QByteArray ansi(const QString &s)
{
    return platform::toAnsi(s);
}

class IniEngine : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString file = dir.filePath("Settings.INI");
};

// Sets the file's modification time to the nanosecond, so that two states of a file within one second differ.
void setMtime(const QString &path, time_t sec, long nsec)
{
    const timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Runs `work`; when it has not ended after a while, opens the FIFO for writing once and closes it, which ends a
// read blocked on it, and answers false. The test binary can therefore never hang on the FIFO.
bool endsWithoutAWriter(const QString &fifo, const std::function<void()> &work)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; }))
            return;
        rescued = true;
        lock.unlock();
        while (true) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::unique_lock again(m);
            if (cv.wait_for(again, std::chrono::milliseconds(50), [&] { return done; }))
                return;
        }
    });
    work();
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    return !rescued;
}

class Reports
{
public:
    Reports()
    {
        IniFile::setReporter([this](const QString &text) { m_texts << text; });
    }
    ~Reports() { IniFile::setReporter({}); }
    const QStringList &texts() const { return m_texts; }

private:
    QStringList m_texts;
};
} // namespace

TEST_F(IniEngine, WritesAndDeletesGiveTheProfileLayout)
{
    ASSERT_TRUE(IniFile::writeString(file, "系统设置", "字体", "宋体"));
    EXPECT_EQ(readFile(file), ansi("[系统设置]\r\n字体=宋体\r\n"));

    ASSERT_TRUE(IniFile::writeString(file, "Window", "Left", "100"));
    // A key of an existing section goes after that section's last key, not to the end of the file.
    ASSERT_TRUE(IniFile::writeString(file, "系统设置", "size", "9"));
    EXPECT_EQ(readFile(file), ansi("[系统设置]\r\n字体=宋体\r\nsize=9\r\n[Window]\r\nLeft=100\r\n"));

    // Names match without regard to case; the file keeps the spelling it has.
    ASSERT_TRUE(IniFile::writeString(file, "WINDOW", "left", "200"));
    EXPECT_EQ(readFile(file), ansi("[系统设置]\r\n字体=宋体\r\nsize=9\r\n[Window]\r\nLeft=200\r\n"));

    // Deleting the last key keeps the header.
    ASSERT_TRUE(IniFile::deleteKey(file, "window", "LEFT"));
    EXPECT_EQ(readFile(file), ansi("[系统设置]\r\n字体=宋体\r\nsize=9\r\n[Window]\r\n"));
    EXPECT_EQ(IniFile::keyNames(file, "Window"), QStringList());
    EXPECT_EQ(IniFile::sectionNames(file), QStringList({"系统设置", "Window"}));

    // A key written into the now empty section goes right under its header.
    ASSERT_TRUE(IniFile::writeString(file, "Window", "Top", "5"));
    ASSERT_TRUE(IniFile::deleteSection(file, "系统设置"));
    EXPECT_EQ(readFile(file), ansi("[Window]\r\nTop=5\r\n"));

    // Deleting what is not there succeeds and changes nothing.
    EXPECT_TRUE(IniFile::deleteKey(file, "Window", "nothing"));
    EXPECT_TRUE(IniFile::deleteSection(file, "nothing"));
    EXPECT_EQ(readFile(file), ansi("[Window]\r\nTop=5\r\n"));
}

TEST_F(IniEngine, AWriteKeepsEveryOtherLineAsItWas)
{
    const QByteArray original = ansi("; 设置\r\n"
                                     "[A]\r\n"
                                     "  x = 1 \r\n"
                                     "; note=not a key\r\n"
                                     "\r\n"
                                     "[B]\n"
                                     "y=\"old\"\n"
                                     "plain line\n"
                                     "[d]\r"
                                     "z=1\r"
                                     "[c]\r\n"
                                     "k=v");
    writeFile(file, original);

    ASSERT_TRUE(IniFile::writeString(file, "a", "new", "2"));
    ASSERT_TRUE(IniFile::writeString(file, "B", "Y", "now"));
    ASSERT_TRUE(IniFile::writeString(file, "c", "k2", "3"));
    // Lines that end in a lone CR are lines of their own and keep that end.
    ASSERT_TRUE(IniFile::writeString(file, "d", "z", "2"));
    ASSERT_TRUE(IniFile::writeString(file, "d", "y", "3"));
    EXPECT_EQ(readFile(file), ansi("; 设置\r\n"
                                   "[A]\r\n"
                                   "  x = 1 \r\n"
                                   "new=2\r\n"
                                   "; note=not a key\r\n"
                                   "\r\n"
                                   "[B]\n"
                                   "y=now\n"
                                   "plain line\n"
                                   "[d]\r"
                                   "z=2\r"
                                   "y=3\r\n"
                                   "[c]\r\n"
                                   "k=v\r\n"
                                   "k2=3\r\n"));
}

TEST_F(IniEngine, HandWrittenFileReadsAsTheProfileFunctionsRead)
{
    writeFile(file, ansi("top=before any section\r\n"
                         "  [ Books ]  \r\n"
                         "  Title   =   红楼梦   \r\n"
                         "quoted=\"  padded  \"\r\n"
                         "single='x'\r\n"
                         "half=\"open\r\n"
                         "empty=\r\n"
                         "inner=a=b\r\n"
                         "no equals sign\r\n"
                         ";comment=1\r\n"
                         "Title=second\r\n"
                         "[books]\r\n"
                         "Title=later section\r\n"
                         "[Other]\n"
                         "k=v\n"
                         "[Mac]\r"
                         "a=1\r"
                         "b = 2 \r"
                         "\r"
                         "c=3"));
    struct Case
    {
        const char *section;
        const char *key;
        QString expected;
        QString fallback = QStringLiteral("∅");
    };
    const Case cases[] = {
        {"Books", "Title", "红楼梦"},
        {"BOOKS", "title", "红楼梦"},
        {"Books", "quoted", "  padded  "},
        {"Books", "single", "x"},
        {"Books", "half", "\"open"},
        {"Books", "empty", ""},
        {"Books", "inner", "a=b"},
        {"Books", "no equals sign", "∅"},
        {"Books", ";comment", "∅"},
        {"Other", "k", "v"},
        {"Missing", "k", "∅"},
        {"Books", "top", "∅"},
        // Lines that end in a lone CR.
        {"Mac", "a", "1"},
        {"Mac", "b", "2"},
        {"Mac", "c", "3"},
        {"mac", "A", "1"},
        // A default loses its trailing blanks, and only those; a stored value wins over it.
        {"Missing", "k", "dflt", "dflt   "},
        {"Books", "absent", "  x", "  x "},
        {"Books", "absent", "x\t", "x\t"},
        {"Books", "absent", "", "   "},
        {"Books", "Title", "红楼梦", "dflt "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IniFile::readString(file, c.section, c.key, c.fallback), c.expected) << c.section << "/" << c.key;

    EXPECT_EQ(IniFile::keyNames(file, "books"),
              QStringList({"Title", "quoted", "single", "half", "empty", "inner", "Title"}));
    EXPECT_EQ(IniFile::sectionNames(file), QStringList({"Books", "books", "Other", "Mac"}));
    EXPECT_EQ(IniFile::keyNames(file, "Mac"), QStringList({"a", "b", "c"}));
    EXPECT_EQ(IniFile::readString(dir.filePath("none.ini"), "Books", "Title", "dflt"), "dflt");
}

TEST_F(IniEngine, ChineseAndBeyondCodePageRoundTripInTheAnsiFile)
{
    const QString key = QStringLiteral("书名");
    const QString value = QStringLiteral("《红楼梦》€ 𠀀 ü");
    ASSERT_TRUE(IniFile::writeString(file, "历史", key, value));
    const QByteArray bytes = readFile(file);
    EXPECT_EQ(bytes, ansi("[历史]\r\n") + ansi(key) + "=" + ansi(value) + "\r\n");
    EXPECT_TRUE(bytes.contains("\x80")) << "the euro sign is cp936's single byte";
    EXPECT_EQ(IniFile::readString(file, "历史", key, ""), value);

    const QString longValue = QString(400, QChar(0x4E2D)) + "/end";
    ASSERT_TRUE(IniFile::writeString(file, "历史", "long", longValue));
    EXPECT_EQ(IniFile::readString(file, "历史", "long", ""), longValue);
}

TEST_F(IniEngine, LineBreaksInValuesAreRefusedAndNamesCannotAddStructure)
{
    ASSERT_TRUE(IniFile::writeString(file, "A", "k", "v"));
    const QByteArray before = readFile(file);
    for (const QString &bad : {QStringLiteral("x\r\n[evil]\r\nk=1"), QStringLiteral("x\nk=1"), QStringLiteral("x\r")})
        EXPECT_FALSE(IniFile::writeString(file, "A", "k", bad));
    EXPECT_EQ(readFile(file), before);

    ASSERT_TRUE(IniFile::writeString(file, "s]x\r\n[t", "a=b\nc", "1"));
    ASSERT_TRUE(IniFile::writeString(file, "A", "[evil]", "2"));
    EXPECT_EQ(readFile(file), QByteArray("[A]\r\nk=v\r\n_evil]=2\r\n[s_x__[t]\r\na_b_c=1\r\n"));
    EXPECT_EQ(IniFile::sectionNames(file), QStringList({"A", "s_x__[t"}));
    // The same names read back what was written under them.
    EXPECT_EQ(IniFile::readString(file, "s]x\r\n[t", "a=b\nc", ""), "1");
    EXPECT_EQ(IniFile::readString(file, "A", "[evil]", ""), "2");
}

TEST_F(IniEngine, ValueIsCutAtNulAndEmptyNamesAreRefused)
{
    ASSERT_TRUE(IniFile::writeString(file, "A", "k", QString("ab") + QChar(0) + "cd"));
    EXPECT_EQ(IniFile::readString(file, "A", "k", ""), "ab");
    EXPECT_FALSE(IniFile::writeString(file, " ", "k", "v"));
    EXPECT_FALSE(IniFile::writeString(file, "A", "  ", "v"));
}

TEST_F(IniEngine, WriteIntoAMissingFolderFailsAndCreatesNothing)
{
    const QString inMissing = dir.filePath("no/such/folder/x.ini");
    EXPECT_FALSE(IniFile::writeString(inMissing, "A", "k", "v"));
    EXPECT_FALSE(QFile::exists(inMissing));
    // A folder in the file's place cannot be read as a settings file, so nothing is written over it.
    const QString folderPath = dir.filePath("folder.ini");
    QDir().mkpath(folderPath);
    EXPECT_FALSE(IniFile::writeString(folderPath, "A", "k", "v"));
}

TEST_F(IniEngine, WhatIsNoSettingsFileIsReportedReadsAsEmptyAndIsNeverWrittenOver)
{
    const QByteArray settings = "[A]\r\nk=v\r\n";
    // Settings followed by enough comment lines to pass the bound.
    const auto padded = [&](qint64 size) {
        QByteArray bytes = settings;
        while (bytes.size() < size)
            bytes += QByteArray(std::min<qint64>(99, size - bytes.size()), ';') + "\n";
        bytes.truncate(size - 1);
        return bytes + '\n';
    };
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> make;
        const char *reason;
    };
    const Case cases[] = {
        {"5 MB file", [&](const QString &p) { writeFile(p, padded(5 * 1024 * 1024)); }, "大于"},
        {"one byte over the bound", [&](const QString &p) { writeFile(p, padded(IniFile::kMaxBytes + 1)); }, "大于"},
        {"link to /dev/zero",
         [](const QString &p) { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(p).constData()), 0); },
         "不是普通文件"},
        {"folder", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p)); }, "不是普通文件"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name).replace('/', '_') + QStringLiteral(".INI"));
        c.make(path);
        const QFileInfo before(path);
        const QByteArray bytes = before.isFile() && !before.isSymLink() ? readFile(path) : QByteArray();
        Reports reports;

        EXPECT_EQ(IniFile::readString(path, "A", "k", "dflt"), "dflt");
        EXPECT_EQ(IniFile::keyNames(path, "A"), QStringList());
        EXPECT_EQ(IniFile::sectionNames(path), QStringList());
        // Reported once, however often it is read.
        ASSERT_EQ(reports.texts().size(), 1);
        EXPECT_TRUE(reports.texts()[0].contains(path));
        EXPECT_TRUE(reports.texts()[0].contains(QString::fromUtf8(c.reason))) << reports.texts()[0].toStdString();

        EXPECT_FALSE(IniFile::writeString(path, "A", "k", "new"));
        EXPECT_FALSE(IniFile::writeString(path, "B", "k", "new"));
        EXPECT_FALSE(IniFile::deleteKey(path, "A", "k"));
        EXPECT_FALSE(IniFile::deleteSection(path, "A"));
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        if (before.isSymLink()) {
            EXPECT_EQ(after.symLinkTarget(), QStringLiteral("/dev/zero"));
        } else if (before.isFile()) {
            EXPECT_TRUE(readFile(path) == bytes) << "the user's file was changed";
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QFileInfo(path).fileName()).size(),
                  before.isDir() ? 0 : 1)
            << "nothing is left beside the file";
        EXPECT_EQ(reports.texts().size(), 1);
    }

    // A file of exactly the bound is a settings file.
    const QString atBound = dir.filePath("bound.INI");
    writeFile(atBound, padded(IniFile::kMaxBytes - 10) + "[B]\r\nz=1\r\n");
    ASSERT_EQ(QFileInfo(atBound).size(), IniFile::kMaxBytes);
    EXPECT_EQ(IniFile::readString(atBound, "a", "K", ""), "v");
    EXPECT_EQ(IniFile::readString(atBound, "B", "z", ""), "1");
}

TEST_F(IniEngine, AFifoInThePlaceOfTheFileNeverBlocks)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    Reports reports;
    QString value;
    bool written = true;
    bool deleted = true;
    EXPECT_TRUE(endsWithoutAWriter(file, [&] {
        value = IniFile::readString(file, "A", "k", "dflt");
        written = IniFile::writeString(file, "A", "k", "v");
        deleted = IniFile::deleteSection(file, "A");
    })) << "blocked on the FIFO";
    EXPECT_EQ(value, "dflt");
    EXPECT_FALSE(written);
    EXPECT_FALSE(deleted);
    ASSERT_EQ(reports.texts().size(), 1);
    EXPECT_TRUE(reports.texts()[0].contains(QStringLiteral("不是普通文件")));
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

TEST_F(IniEngine, AnEditByAnotherWriterIsSeenAtTheNextRead)
{
    // Every state below has the same size and lies within one second: only the nanoseconds or the inode tell
    // them apart.
    const time_t second = 1700000000;
    writeFile(file, "[A]\r\nk=1\r\n");
    setMtime(file, second, 100);
    EXPECT_EQ(IniFile::readString(file, "A", "k", ""), "1");
    EXPECT_EQ(IniFile::readString(file, "A", "k", ""), "1");

    // Rewritten in place by another program.
    writeFile(file, "[A]\r\nk=2\r\n");
    setMtime(file, second, 200);
    EXPECT_EQ(IniFile::readString(file, "A", "k", ""), "2");

    // Replaced by another program's rename, with the very same size and time.
    const QString beside = dir.filePath("beside.tmp");
    writeFile(beside, "[A]\r\nk=3\r\n");
    setMtime(beside, second, 200);
    ASSERT_EQ(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_EQ(IniFile::readString(file, "A", "k", ""), "3");

    // Our own write is seen at once, and so is another edit after it.
    ASSERT_TRUE(IniFile::writeString(file, "A", "k", "4"));
    EXPECT_EQ(IniFile::readString(file, "A", "k", ""), "4");
    EXPECT_EQ(readFile(file), "[A]\r\nk=4\r\n");
    const QFileInfo ours(file);
    writeFile(file, "[A]\r\nk=5\r\n");
    setMtime(file, second, 300);
    EXPECT_EQ(IniFile::readString(file, "A", "k", ""), "5");
    ASSERT_TRUE(IniFile::writeString(file, "A", "j", "6"));
    EXPECT_EQ(readFile(file), "[A]\r\nk=5\r\nj=6\r\n") << "a write starts from the file as it is now";

    // A file that disappears reads as missing; one that comes back is read again.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(IniFile::readString(file, "A", "k", "gone"), "gone");
    writeFile(file, "[A]\r\nk=7\r\n");
    setMtime(file, second, 300);
    EXPECT_EQ(IniFile::readString(file, "A", "k", ""), "7");
}

// A setting written survives a power cut right after the write answered; before that the file holds the old value
// or the new one, never neither.
TEST_F(IniEngine, AWrittenSettingSurvivesAPowerCut)
{
    ASSERT_TRUE(IniFile::writeString(file, "Window", "Left", "10"));
    testsupport::PowerCutRecorder recorder(dir.path());
    ASSERT_TRUE(IniFile::writeString(file, "Window", "Left", "250"));
    recorder.mark(QStringLiteral("written"));
    recorder.stop();
    for (const testsupport::CutState &s : recorder.cutStates()) {
        const auto it = s.files.find("Settings.INI");
        ASSERT_NE(it, s.files.end()) << s.describe().toStdString();
        const bool now = it->second.contains("Left=250"), old = it->second.contains("Left=10");
        EXPECT_TRUE(s.passed(QStringLiteral("written")) ? now : now != old) << s.describe().toStdString();
    }
}
