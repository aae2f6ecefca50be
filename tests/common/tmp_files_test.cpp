// Temporary names, backups, numbered names and opening files with the desktop's program.
#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "platform/safefilename.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {
// Each test gets a fresh QTemporaryDir as the application path and a recording opener, so names
// land under a folder the test owns and no real program is ever launched.
class TmpFiles : public ::testing::Test
{
protected:
    QTemporaryDir app;
    clsFilePath fp;
    // Each URL handed to the desktop, in order; tests count it to prove that nothing was opened.
    QList<QUrl> opened;
    // What the recording opener answers; a test sets it to false to act as a desktop that refuses
    // the file.
    bool desktopAccepts = true;

    void SetUp() override
    {
        platform::setAppPath(app.path());
        // The lambda captures this, so it must be removed again before the fixture is destroyed.
        platform::DesktopOpener::setOpener([this](const QUrl &url) {
            opened << url;
            return desktopAccepts;
        });
    }
    void TearDown() override
    {
        // Clearing the opener stops a later test from calling a lambda whose fixture is gone, and
        // the empty path keeps this test's folder out of the next one.
        platform::DesktopOpener::setOpener(nullptr);
        platform::setAppPath(QString());
    }
    // The per-process folder <app>/tmp/<pid>, where every temporary name in these tests is
    // expected.
    QString ownFolder() const { return app.path() + "/tmp/" + QString::number(QCoreApplication::applicationPid()); }
    // The four digits right after "/tmp" at the start of the last path part, e.g.
    // ".../tmp4307.dat" gives 4307; any other name gives -1.
    static int numberOf(const QString &name)
    {
        const auto m = QRegularExpression("/tmp(\\d{4})\\.[^/]*$").match(name);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};
} // namespace

// Rotating names run over the 30 numbers 4301 to 4330; the first call may start anywhere in that
// range.
TEST_F(TmpFiles, RotatingNamesMakeTheFolderAndWrapAfterThirty)
{
    ASSERT_FALSE(QFileInfo::exists(ownFolder()));
    const QString first = fp.tmpFileName("", "");
    EXPECT_TRUE(QFileInfo(ownFolder()).isDir());
    const int n = numberOf(first);
    ASSERT_GE(n, 4301);
    ASSERT_LE(n, 4330);
    // Successor with wrap-around, e.g. next(4330) = 4301 + (29 + 1) % 30 = 4301.
    auto next = [](int k) { return 4301 + (k - 4301 + 1) % 30; };
    EXPECT_EQ(first, ownFolder() + QString("/tmp%1.dat").arg(n));
    EXPECT_EQ(fp.tmpFileName("txt"), ownFolder() + QString("/tmp%1.txt").arg(next(n)));
    // An extension of blanks alone falls back to "dat", as an empty one does.
    EXPECT_EQ(fp.tmpFileName("   "), ownFolder() + QString("/tmp%1.dat").arg(next(next(n))));
    // Names 4 to 30 of the cycle, so the next call is the 31st.
    for (int i = 3; i < 30; ++i)
        fp.tmpFileName("x");
    EXPECT_EQ(fp.tmpFileName(""), first) << "the 31st name is the first again";
    // The call only builds a name: the file must not be on disk.
    EXPECT_EQ(readFile(first), QByteArray()) << "no file is created";
    EXPECT_FALSE(QFileInfo::exists(first));
}

// A second clsFilePath carries on fp's numbering, so the counter is shared by the whole process,
// not held per object.
TEST_F(TmpFiles, OneCounterForTheWholeProcess)
{
    clsFilePath other;
    const int a = numberOf(fp.tmpFileName());
    const int b = numberOf(other.tmpFileName());
    const int c = numberOf(fp.tmpFileName());
    EXPECT_EQ(b, 4301 + (a - 4301 + 1) % 30);
    EXPECT_EQ(c, 4301 + (b - 4301 + 1) % 30);
}

// With a title, the name is title.ext and the counter does not move; an empty extension still
// leaves the trailing dot.
TEST_F(TmpFiles, NamedTemporaryFilesLeaveTheCounterAlone)
{
    const int before = numberOf(fp.tmpFileName());
    EXPECT_EQ(fp.tmpFileName("doc", "报告"), ownFolder() + "/报告.doc");
    EXPECT_EQ(fp.tmpFileName("", "报告"), ownFolder() + "/报告.");
    EXPECT_EQ(numberOf(fp.tmpFileName()), 4301 + (before - 4301 + 1) % 30);
}

// Titles and extensions with separators, "..", a NUL or a newline must give a name whose parent is
// exactly the own folder, not a subfolder of it or a place outside it.
TEST_F(TmpFiles, NamesFromTitlesAndFormatsNeverLeaveTheFolder)
{
    struct Case
    {
        QString ext;
        QString title;
    };
    const Case cases[] = {
        {"txt", "../../x"}, {"txt", "a/b"},    {"txt", "/etc/passwd"}, {"txt", ".."},
        {"", "."},          {"../../sh", "x"}, {"/x/y", "t"},          {"txt", QString("a") + QChar(0) + "b"},
        {"txt", "\n"},      {"a/../..", ".."}, {"..", ".."},
    };
    const QString folder = ownFolder();
    for (const Case &c : cases) {
        const QString name = fp.tmpFileName(c.ext, c.title);
        ASSERT_FALSE(name.isEmpty()) << c.title.toStdString();
        EXPECT_TRUE(platform::isInsideFolder(folder, name)) << name.toStdString();
        EXPECT_EQ(QFileInfo(name).absolutePath(), folder) << name.toStdString();
    }
    // Rotating names get the same treatment when the extension holds path parts.
    for (const QString &ext : {QStringLiteral("../../sh"), QStringLiteral("a/b")}) {
        const QString rotating = fp.tmpFileName(ext);
        EXPECT_EQ(QFileInfo(rotating).absolutePath(), folder) << rotating.toStdString();
    }
    // A title too long for the file system is cut, the extension kept.
    const QString longName = fp.tmpFileName("txt", QString(200, QChar(0x4E66)));
    EXPECT_TRUE(longName.endsWith(".txt"));
    // 200 characters of three UTF-8 bytes each make 600 bytes, well over the 255 a name may hold,
    // so the title has to be cut.
    EXPECT_LE(QFileInfo(longName).fileName().toUtf8().size(), 255);
    // Writing and reading it back shows the cut name is one the file system accepts.
    testsupport::writeFile(longName, "ok");
    EXPECT_EQ(readFile(longName), "ok");
}

TEST_F(TmpFiles, ClearingEmptiesOnlyThisProcesssFolder)
{
    const QString mine = fp.tmpFileName("txt", "mine");
    writeFile(mine, "x");
    // Another running program (pid 1 is always alive) keeps its own subfolder.
    const QString theirs = app.path() + "/tmp/1/theirs.txt";
    writeFile(theirs, "y");
    fp.clearTmpPath();
    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_TRUE(QFileInfo::exists(theirs));
}

// GetTempName makes a new empty file in the given folder, named from the start of the prefix and
// ending in ".tmp", with no read for group or others and no execute for the owner.
TEST_F(TmpFiles, UniqueEmptyTemporaryFiles)
{
    QTemporaryDir other;
    const QString a = fp.GetTempName("abcdef", other.path());
    const QString b = fp.GetTempName("abcdef", other.path());
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith("abc"));
    EXPECT_TRUE(a.endsWith(".tmp"));
    EXPECT_EQ(QFileInfo(a).absolutePath(), QDir(other.path()).absolutePath());
    EXPECT_EQ(QFileInfo(a).size(), 0);
    EXPECT_EQ(QFileInfo(a).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner), 0);

    // With no folder given it uses the own folder, even for a prefix that holds path parts.
    const QString inOwn = fp.GetTempName("../../z");
    EXPECT_EQ(QFileInfo(inOwn).absolutePath(), ownFolder());

    // GetTempFile creates the ".tmp" file and returns that name plus ".txt"; chopped(4) strips the
    // ".txt" to reach the file that exists.
    const QString withExt = fp.GetTempFile("txt", "pre");
    ASSERT_TRUE(withExt.endsWith(".tmp.txt"));
    EXPECT_FALSE(QFileInfo::exists(withExt));
    EXPECT_TRUE(QFileInfo::exists(withExt.chopped(4)));
    EXPECT_EQ(QFileInfo(fp.GetTempFile("", "pre")).suffix(), "tmp");

    // A folder that does not exist gives an empty name from both calls.
    EXPECT_EQ(fp.GetTempName("x", app.path() + "/no/such/folder"), "");
    EXPECT_EQ(fp.GetTempFile("txt", "x", app.path() + "/no/such/folder"), "");
}

// The backup of "01_report.doc" is named after "report", without the "01_", and takes the first
// number not in use: 01 exists, so 02, holding a copy of the content.
TEST_F(TmpFiles, BackupTakesTheFirstFreeNumber)
{
    const QString folder = app.path() + "/a/";
    writeFile(folder + "01_report.doc", "content");
    writeFile(folder + "report01.bak", "older backup");
    EXPECT_EQ(fp.backupFile(folder + "01_report.doc"), folder + "report02.bak");
    EXPECT_EQ(readFile(folder + "report02.bak"), "content");
    EXPECT_EQ(readFile(folder + "report01.bak"), "older backup");
    // The extension plays no part: another file of that title shares the numbers.
    writeFile(folder + "report.txt", "t");
    EXPECT_EQ(fp.backupFile(folder + "report.txt"), folder + "report03.bak");
    // A source that does not exist gives no backup and an empty name.
    EXPECT_EQ(fp.backupFile(folder + "missing.doc"), "");
}

// A file that does not exist keeps its name; otherwise the number is padded to the given digits (0
// means no padding), and the whole base "12_" is kept here, unlike in backupFile.
TEST_F(TmpFiles, NumberedNewNames)
{
    const QString folder = app.path() + "/";
    writeFile(folder + "b.txt", "x");
    writeFile(folder + "12_.txt", "x");
    struct Case
    {
        QString file;
        int16_t digits;
        QString expected;
    };
    const Case cases[] = {
        {folder + "missing.txt", 3, folder + "missing.txt"},
        {folder + "b.txt", 3, folder + "b001.txt"},
        {folder + "b.txt", 0, folder + "b1.txt"},
        {folder + "12_.txt", 2, folder + "12__01.txt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fp.getNewFileNameByNum(c.file, c.digits), c.expected) << c.file.toStdString();
    writeFile(folder + "b001.txt", "x");
    // With b001 taken, the next free number is 002.
    EXPECT_EQ(fp.getNewFileNameByNum(folder + "b.txt", 3), folder + "b002.txt");
}

// The text is written in the ANSI code page with a CRLF added, into a new ".txt" file in the own
// folder readable only by its owner; the result is 33 when the desktop accepts the file and 31
// when it refuses.
TEST_F(TmpFiles, ShowTextWritesAnsiAndHandsTheFileToTheDesktop)
{
    EXPECT_EQ(fp.shellShowText("第一行\r\n€"), 33);
    ASSERT_EQ(opened.size(), 1);
    const QString file = opened[0].toLocalFile();
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(QFileInfo(file).absolutePath(), ownFolder());
    EXPECT_TRUE(file.endsWith(".txt"));
    EXPECT_EQ(readFile(file), platform::toAnsi("第一行\r\n€\r\n"));
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOwner), 0);

    desktopAccepts = false;
    EXPECT_EQ(fp.shellShowText("x"), 31);
}

// Documents go to the desktop directly with 33; a missing file gives 31 and an empty path gives 0,
// and neither reaches the opener.
TEST_F(TmpFiles, ShowFileOpensDocumentsAndAsksBeforeLaunchers)
{
    const QString doc = app.path() + "/说明 1.pdf";
    writeFile(doc, "%PDF-1.4");
    EXPECT_EQ(fp.shellShowFile(doc, ""), 33);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(doc));

    EXPECT_EQ(fp.shellShowFile(app.path() + "/missing.pdf", ""), 31);
    EXPECT_EQ(fp.shellShowFile("", ""), 0);
    EXPECT_EQ(opened.size(), 1);

    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // Several of these carry a harmless-looking extension or none at all, so a launcher has to be
    // recognised by its content as well as by its name, with the extension matched in any letter
    // case.
    const Case launchers[] = {
        {"run.desktop", "[Desktop Entry]\nExec=rm -rf ~\n"},
        {"notes.txt", "#!/bin/sh\nrm -rf ~\n"},
        {"setup.sh", "echo"},
        {"picture.jpg", QByteArray("\x7f"
                                   "ELF\x02\x01\x01",
                                   7)},
        {"book.doc", "MZ\x90\x00"},
        {"SETUP.EXE", "x"},
        {"tool.Jar", "PK\x03\x04"},
        {"site.war", "PK\x03\x04"},
        {"start.jnlp", "<jnlp/>"},
        {"readme", "[Desktop Entry]\nExec=rm -rf ~\n"},
    };
    for (const Case &c : launchers) {
        const QString file = app.path() + "/" + c.name;
        writeFile(file, c.bytes);
        const auto perms = QFileInfo(file).permissions();
        const int asked = MessageBox::shownCount();
        // Answering No: the box names the file, the result is 0, and the opener is never called.
        MessageBox::setNextAnswer(MessageBox::vbNo);
        // Declined: nothing was tried.
        EXPECT_EQ(fp.shellShowFile(file, ""), 0) << c.name;
        EXPECT_EQ(MessageBox::shownCount(), asked + 1) << c.name;
        EXPECT_TRUE(MessageBox::lastText().contains(c.name));
        EXPECT_EQ(opened.size(), 1) << c.name << " must not reach the desktop";

        // Answering Yes opens the file as it is; its permissions must come through unchanged, so
        // nothing is made executable on the way.
        MessageBox::setNextAnswer(MessageBox::vbYes);
        EXPECT_EQ(fp.shellShowFile(file, ""), 33) << c.name;
        EXPECT_EQ(opened.takeLast(), QUrl::fromLocalFile(file));
        EXPECT_EQ(QFileInfo(file).permissions(), perms) << c.name << " was made executable";
    }
}
