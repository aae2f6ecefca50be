// A library on read-only media: the reader opens it and lets it be read; what would write into it says so.
#include "browserfixture.h"

#include "common/gui/CommonDialog.h"
#include "display/FormNote.h"
#include "support/smalltmpfs.h"
#include "support/testsupport.h"

#include <QFile>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
using namespace browserfixture;

// Sets or clears the immutable flag; false where the file system or the user may not (then only the mode marks
// the file read-only, which the store honours for every user).
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

class BrowserReadOnlyLibrary : public BrowserTest
{
protected:
    // The library as a CD or a locked stick holds it: no write bit, and immutable where that can be set, so
    // that even root cannot write it.
    void makeReadOnly(const QString &path)
    {
        ASSERT_TRUE(
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        if (setImmutable(path, true))
            m_immutable << path;
    }
    void TearDown() override
    {
        for (const QString &p : std::as_const(m_immutable))
            setImmutable(p, false);
        BrowserTest::TearDown();
    }
    QStringList m_immutable;
};

TEST_F(BrowserReadOnlyLibrary, IsOpenedToBeReadAndRefusesEveryWriteWithAMessage)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("光盘.mdb")));
    makeReadOnly(lib.path);
    const QByteArray before = testsupport::readFile(lib.path);

    auto w = start(lib.path);
    w->Timer1->stop();
    ASSERT_TRUE(w->libraryOpen()) << MessageBox::lastText().toStdString();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + lib.path);
    ASSERT_NE(node(*w, lib.literature), nullptr);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    EXPECT_TRUE(w->rt1->toPlainText().startsWith(kNovelText.left(10))) << w->rt1->toPlainText().toStdString();
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_read_only_library"));

    const QString refusal = QStringLiteral("书库是只读的，不能保存");
    for (const char *action : {"menu_标为已读", "menu_标为未读", "menu_加入书签"}) {
        SCOPED_TRACE(action);
        w->statusMsg(QString(), 1);
        const int boxes = MessageBox::shownCount();
        trigger(*w, QString::fromUtf8(action));
        EXPECT_EQ(w->panelText(1), refusal);
        EXPECT_EQ(MessageBox::shownCount(), boxes) << "no name is asked for a bookmark that cannot be kept";
    }

    // The notes can be read; keeping them is refused in the editor's own status bar.
    trigger(*w, QStringLiteral("menu_注解编辑"));
    FormNote &editor = FormNote::instance();
    ASSERT_TRUE(editor.isVisible());
    editor.rt1->setPlainText(QStringLiteral("读后感"));
    QTest::mouseClick(editor.Command5, Qt::LeftButton);
    EXPECT_EQ(editor.StatusBar1->currentMessage(), refusal);
    MessageBox::setNextAnswer(MessageBox::vbNo);
    editor.close();
    closeWindow(w);
    EXPECT_EQ(testsupport::readFile(lib.path), before);

    // Started again on it as the last library: read-only again, and open.
    auto again = start();
    EXPECT_TRUE(again->libraryOpen());
    EXPECT_GT(again->tvw1->topLevelItemCount(), 0);
    closeWindow(again);
}

// Where no file can be made beside it, the library is still opened and its items read by a click.
TEST_F(BrowserReadOnlyLibrary, OnAReadOnlyMountItIsOpenedAndAClickShowsAnItem)
{
    testsupport::SmallTmpfs fs(4096);
    if (fs.path().isEmpty())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const Library lib = makeLibrary(fs.path() + QStringLiteral("/光盘.mdb"));
    ASSERT_TRUE(fs.remountReadOnly());

    auto w = start(lib.path);
    w->Timer1->stop();
    ASSERT_TRUE(w->libraryOpen()) << MessageBox::lastText().toStdString();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + lib.path);
    click(*w, node(*w, lib.readme));
    EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("这是一个测试书库。"));
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_read_only_mount"));
    w->statusMsg(QString(), 1);
    trigger(*w, QStringLiteral("menu_标为已读"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("书库是只读的，不能保存"));
    closeWindow(w);
}

// A log of changes left beside a library on a read-only mount keeps it closed, and the box says why, whether it
// is chosen with Ctrl+O or named at start; the library open before stays open.
TEST_F(BrowserReadOnlyLibrary, ALeftoverLogOnAReadOnlyMountIsNamedInABox)
{
    testsupport::SmallTmpfs fs(4096);
    if (fs.path().isEmpty())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const Library cd = makeLibrary(fs.path() + QStringLiteral("/光盘.mdb"));
    testsupport::writeFile(cd.path + QStringLiteral("-journal"), QByteArray(512, 'j'));
    ASSERT_TRUE(fs.remountReadOnly());
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));

    auto w = start(lib.path);
    const int boxes = MessageBox::shownCount();
    MessageBox::setNextAnswer(MessageBox::vbOK);
    CommonDialog::setNextFileName(cd.path);
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
    EXPECT_TRUE(MessageBox::lastText().contains(cd.path + QStringLiteral("-journal")))
        << MessageBox::lastText().toStdString();
    EXPECT_TRUE(w->libraryOpen());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + lib.path);
    closeWindow(w);

    MessageBox::setNextAnswer(MessageBox::vbOK);
    auto started = start(cd.path);
    EXPECT_EQ(MessageBox::shownCount(), boxes + 2);
    EXPECT_TRUE(MessageBox::lastText().contains(cd.path + QStringLiteral("-journal")));
    EXPECT_FALSE(started->libraryOpen());
    EXPECT_EQ(started->tvw1->topLevelItemCount(), 0);
}

TEST_F(BrowserReadOnlyLibrary, AReadOnlyFileThatIsNoLibraryIsStillCalledSo)
{
    const QString junk = dataPath(QStringLiteral("只读文本.mdb"));
    testsupport::writeFile(junk, "not a library at all");
    makeReadOnly(junk);
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(w->execDB(junk));
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("文件 ") + junk + QStringLiteral("不是一个书库！不能载入 "));
    EXPECT_TRUE(w->libraryOpen());
    closeWindow(w);
}
} // namespace
