// A file whose name was written in the ANSI code page (not UTF-8) in the main window's file pane: it is listed
// by that name, and importing, opening, renaming and deleting it reach the file by its bytes.
#include "common/gui/InputBox.h"
#include "filelistrows.h"
#include "filelistwait.h"
#include "manager/FilePane.h"
#include "managerfixture.h"
#include "platform/DesktopOpener.h"
#include "platform/codepage.h"
#include "support/testsupport.h"

#include <QGroupBox>

#include <QDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace managerfixture;

namespace {
// Makes a file under the name's ANSI bytes, as a disk written on another system holds it.
QByteArray makeAnsiNamed(const QString &folder, const QString &name, const QByteArray &content)
{
    // The path joins the folder's encoded name with the name's ANSI bytes, so the name on disk is
    // not UTF-8 and the file can only be reached by these bytes.
    const QByteArray path = QFile::encodeName(folder) + '/' + platform::toAnsi(name);
    // The byte path is passed to the raw open as it stands; O_TRUNC gives the file exactly the
    // given content even if it was already there.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
        EXPECT_EQ(::write(fd, content.constData(), static_cast<size_t>(content.size())), content.size());
        ::close(fd);
    }
    // The byte path is returned so that later checks look at the disk by bytes, not through a
    // QString.
    return path;
}

// lstat looks at the name itself without following a link, so this is true whenever the name
// exists.
bool presentOnDisk(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

class FilePaneAnsiNames : public ManagerTest
{
protected:
    // The opener is reset because the test's opener captures a list local to the test by
    // reference.
    void TearDown() override
    {
        platform::DesktopOpener::setOpener({});
        ManagerTest::TearDown();
    }
    // The wait comes first so that a row still being loaded is not reported missing.
    QModelIndex row(FormZelvaneManager &w, const QString &name)
    {
        filelistwait::untilListed(*w.filePane());
        return filelistrows::rowOf(w.ListView1, name);
    }
    // Clearing the selection before setting the current row makes the command act on this one row
    // alone.
    void selectOnly(FormZelvaneManager &w, const QModelIndex &item)
    {
        ASSERT_TRUE(item.isValid());
        w.ListView1->clearSelection();
        w.ListView1->setCurrentIndex(item);
    }
};

TEST_F(FilePaneAnsiNames, AreListedByTheirNameAndEveryFileCommandReachesThem)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString root = dataPath(QStringLiteral("文件"));
    ASSERT_TRUE(QDir().mkpath(root));
    const QString novel = QStringLiteral("红楼梦第一回.txt");
    const QByteArray novelBytes = makeAnsiNamed(root, novel, platform::toAnsi(QStringLiteral("甄士隐梦幻识通灵")));
    // If the ANSI name were valid UTF-8, the test could not tell the two encodings apart.
    ASSERT_FALSE(QByteArrayView(platform::toAnsi(novel)).isValidUtf8());
    QList<QUrl> urls;
    // URLs are recorded instead of opened; returning true reports success to the command.
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        urls << url;
        return true;
    });

    auto w = start(lib.path);
    FilePane *pane = w->filePane();
    pane->fillFolderTree(root);
    w->tvw2->setCurrentItem(w->tvw2->topLevelItem(0));
    pane->showSelectedFolder();
    filelistwait::untilListed(*pane);
    w->showPane(w->frame1);
    QApplication::processEvents();
    const QModelIndex listed = row(*w, novel);
    // On failure, the first row's text shows how the name was listed.
    ASSERT_TRUE(listed.isValid()) << filelistrows::name(w->ListView1, 0).toStdString();
    EXPECT_EQ(listed.siblingAtColumn(1).data().toString(), QStringLiteral("1"));
    EXPECT_FALSE(listed.siblingAtColumn(3).data().toString().isEmpty());
    testsupport::saveScreenshot(w.get(), QStringLiteral("file_pane_ansi_name"));

    // 导入选定文件到当前书类.
    w->tvw1->setCurrentItem(node(*w, lib.literature));
    selectOnly(*w, listed);
    trigger(*w, QStringLiteral("menu_导入选定文件到当前书类"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("共 1 个文件装入成功."));
    const qint32 id =
        w->cbooks()->findPidBT(lib.literature, QStringLiteral("红楼梦第一回"), QStringLiteral("txt")).value();
    ASSERT_GT(id, 0);
    QByteArray stored;
    // Decoding the stored bytes as ANSI checks that the content came through unchanged.
    w->cbooks()->getNR(id, stored);
    EXPECT_EQ(platform::fromAnsi(stored), QStringLiteral("甄士隐梦幻识通灵"));

    // 打开文件: the desktop gets the file's own bytes.
    selectOnly(*w, row(*w, novel));
    trigger(*w, QStringLiteral("menu_打开文件"));
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(QByteArray::fromPercentEncoding(urls[0].toEncoded(QUrl::FullyEncoded).mid(7)), novelBytes);

    // 文件改名: the new name is written in UTF-8 and the old bytes are gone.
    selectOnly(*w, row(*w, novel));
    InputBox::setNextAnswer(QStringLiteral("第一回.txt"));
    trigger(*w, QStringLiteral("menu_文件改名"));
    // The old name is checked by its bytes, since a QString path could not name it.
    EXPECT_FALSE(presentOnDisk(novelBytes));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/第一回.txt")));
    EXPECT_TRUE(row(*w, QStringLiteral("第一回.txt")).isValid());

    // 删除选中的文件.
    const QByteArray other = makeAnsiNamed(root, QStringLiteral("旧稿.txt"), "x");
    // The file was made after the last listing, so the list is read again to show it.
    pane->refreshFileList();
    filelistwait::untilListed(*pane);
    selectOnly(*w, row(*w, QStringLiteral("旧稿.txt")));
    // The answer is queued for the delete confirmation the command asks.
    MessageBox::setNextAnswer(MessageBox::vbYes);
    trigger(*w, QStringLiteral("menu_删除选中的文件"));
    EXPECT_FALSE(presentOnDisk(other));
    EXPECT_FALSE(row(*w, QStringLiteral("旧稿.txt")).isValid());
}
} // namespace
