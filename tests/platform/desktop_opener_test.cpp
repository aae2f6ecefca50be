// Handing files, folders and addresses to the desktop: the desktop is asked for a program first (xdg-mime, here
// a stand-in script on PATH), the launcher is a recording opener, and every failure is said with its reason.
#include "platform/DesktopOpener.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using platform::DesktopOpener;

class DesktopOpenerHandover : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every path in these tests lives under this temporary folder, including the bin folder
        // that fakeDesktop puts on PATH, so nothing can run without it.
        ASSERT_TRUE(m_dir.isValid());
        // PATH is saved here because fakeDesktop, and one test directly, replace it whole;
        // TearDown puts it back.
        m_path = qgetenv("PATH");
        // Recording launcher: each URL handed over is kept in m_opened, and its answer is
        // m_launcherStarts, so a test can make the launcher report that it did not start.
        DesktopOpener::setOpener([this](const QUrl &url) {
            m_opened << url;
            return m_launcherStarts;
        });
        // The real question to the desktop, through whatever xdg-mime PATH holds.
        DesktopOpener::setProgramQuery(&DesktopOpener::registeredProgram);
        // Each failure that is said lands in m_said, so tests can check that a failure is said
        // exactly once.
        DesktopOpener::setReporter([this](const QString &why) { m_said << why; });
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        // The hooks capture this fixture, so they are cleared before it is destroyed; otherwise
        // they would be left pointing at a dead object.
        DesktopOpener::setOpener({});
        DesktopOpener::setProgramQuery({});
        DesktopOpener::setReporter({});
    }
    // An xdg-mime that knows a program for plain text, folders and web addresses only.
    void fakeDesktop()
    {
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        const QString tool = bin + QStringLiteral("/xdg-mime");
        // The script answers only "query default <type>". For the three known types it prints a
        // desktop entry, and for any other type it prints nothing and still exits 0. An unknown
        // type therefore shows up as empty output, not as an exit code.
        testsupport::writeFile(tool, "#!/bin/sh\n"
                                     "[ \"$1 $2\" = \"query default\" ] || exit 1\n"
                                     "case \"$3\" in\n"
                                     "text/plain) echo viewer.desktop ;;\n"
                                     "inode/directory) echo files.desktop ;;\n"
                                     "x-scheme-handler/https) echo web.desktop ;;\n"
                                     "esac\n"
                                     "exit 0\n");
        // Owner read and execute only; a test that rewrites the script must first add write
        // permission.
        ASSERT_TRUE(QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // PATH holds only this bin folder, so no xdg-mime installed on the machine can answer
        // instead.
        qputenv("PATH", QFile::encodeName(bin));
    }
    // Writes the text "content" under the given name in the temporary folder and returns its path;
    // calling it again with the same name rewrites the file.
    QString file(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        testsupport::writeFile(path, "content");
        return path;
    }

    QTemporaryDir m_dir;
    QByteArray m_path;
    QList<QUrl> m_opened;
    QStringList m_said;
    bool m_launcherStarts = true;
};

TEST_F(DesktopOpenerHandover, ATypeWithoutAProgramIsNotHandedOverAndSaysWhichType)
{
    fakeDesktop();
    const struct
    {
        const char *name;
        bool opens;
        QString failure;
    } cases[] = {
        {"题库.docx", false, QStringLiteral("没有能打开<docx>文件的程序")},
        {"声音.WAV", false, QStringLiteral("没有能打开<wav>文件的程序")},
        {"小说.txt", true, QString()},
        // A kind of text: the program for plain text takes it, as the desktop's launcher would.
        {"main.cpp", true, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the counts below refer to this case alone.
        m_opened.clear();
        m_said.clear();
        const QString path = file(QString::fromUtf8(c.name));
        EXPECT_EQ(DesktopOpener::openFile(path), c.opens);
        // A success leaves lastFailure empty, so a failure from an earlier case must not linger.
        EXPECT_EQ(DesktopOpener::lastFailure(), c.failure);
        EXPECT_EQ(m_opened.size(), c.opens ? 1 : 0);
        EXPECT_EQ(m_said, c.opens ? QStringList() : QStringList{c.failure});
    }
    // A folder is asked as inode/directory, which the script knows.
    EXPECT_TRUE(DesktopOpener::openFile(m_dir.path()));
    EXPECT_TRUE(DesktopOpener::openUrl(QUrl(QStringLiteral("https://example.org/"))));
    // The https scheme has a program and ftp has none, and the message names the scheme.
    EXPECT_FALSE(DesktopOpener::openUrl(QUrl(QStringLiteral("ftp://example.org/"))));
    EXPECT_EQ(DesktopOpener::lastFailure(), QStringLiteral("没有能打开<ftp>网址的程序"));
}

// The desktop is asked once a type in a run: xdg-mime is a shell script, seconds on a busy machine.
TEST_F(DesktopOpenerHandover, EachTypeIsAskedOnceAndItsAnswerKept)
{
    fakeDesktop();
    // At this point PATH is just the bin folder, so appending the tool name finds the script.
    const QString tool = QFile::decodeName(qgetenv("PATH")) + QStringLiteral("/xdg-mime");
    const QString asked = m_dir.filePath(QStringLiteral("asked.txt"));
    QByteArray script = testsupport::readFile(tool);
    // Adds a first command that appends each queried type to asked.txt, one per line, so the
    // questions can be counted.
    script.replace("#!/bin/sh\n", "#!/bin/sh\necho \"$3\" >> '" + QFile::encodeName(asked) + "'\n");
    // fakeDesktop left the script without write permission, so it is granted before the rewrite.
    ASSERT_TRUE(QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    testsupport::writeFile(tool, script);
    const QString text = file(QStringLiteral("小说.txt"));
    const QString word = file(QStringLiteral("题库.doc"));
    // Over three rounds the text type is asked through both hasProgramFor and openFile, and the
    // doc type through openFile. With answers kept, each type appears in the log exactly once.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(DesktopOpener::hasProgramFor(text));
        EXPECT_TRUE(DesktopOpener::openFile(text));
        EXPECT_FALSE(DesktopOpener::openFile(word));
        EXPECT_EQ(DesktopOpener::lastFailure(), QStringLiteral("没有能打开<doc>文件的程序"));
    }
    const QStringList once = QString::fromUtf8(testsupport::readFile(asked)).split('\n', Qt::SkipEmptyParts);
    // No type is logged twice when the list has as many entries as the set made from it.
    EXPECT_EQ(once.size(), QSet<QString>(once.begin(), once.end()).size()) << once.join(' ').toStdString();
    EXPECT_TRUE(once.contains(QStringLiteral("text/plain")));
    EXPECT_TRUE(once.contains(QStringLiteral("application/msword")));
    // Only the text file opens: once per round, three in all.
    EXPECT_EQ(m_opened.size(), 3);
    // Forgotten, the next question goes to the desktop again.
    DesktopOpener::forgetPrograms();
    EXPECT_TRUE(DesktopOpener::hasProgramFor(text));
    // Exactly one new question, for text/plain, after the kept answers are forgotten.
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(asked)).split('\n', Qt::SkipEmptyParts).size(), once.size() + 1);
}

TEST_F(DesktopOpenerHandover, ALauncherThatDoesNotStartIsSaid)
{
    fakeDesktop();
    // The program is found, but the launcher then answers false, and the failure names the file's
    // path.
    m_launcherStarts = false;
    const QString path = file(QStringLiteral("小说.txt"));
    EXPECT_FALSE(DesktopOpener::openFile(path));
    EXPECT_EQ(DesktopOpener::lastFailure(),
              QStringLiteral("文件<") + path + QStringLiteral(">不能打开: 桌面的启动程序没有启动"));
    EXPECT_EQ(m_said.size(), 1);
}

TEST_F(DesktopOpenerHandover, WithoutXdgUtilsNothingIsClaimed)
{
    // The temporary folder holds no xdg-mime, so the desktop cannot be asked at all: nothing is
    // handed over and one failure mentioning xdg-utils is said.
    qputenv("PATH", QFile::encodeName(m_dir.path()));
    EXPECT_FALSE(DesktopOpener::openFile(file(QStringLiteral("小说.txt"))));
    EXPECT_TRUE(DesktopOpener::lastFailure().contains(QStringLiteral("xdg-utils")))
        << DesktopOpener::lastFailure().toStdString();
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(m_said.size(), 1);
}
} // namespace
