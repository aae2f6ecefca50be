// While the browser has a library open, its file dialog over the library's folder and a drop of the library's
// index on the picture pane leave the engine's locks on the library as they were (read in /proc/locks after
// each): another program then never takes the index for unused.
#include "browserfixture.h"
#include "support/filedialoglook.h"
#include "support/heldlocks.h"

#include "common/MessageBox.h"
#include "display/CMediaShow.h"
#include "display/PictureBox.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <cstdio>
#include <functional>

using namespace browserfixture;

namespace {
class BrowserLibraryFilesHeld : public BrowserTest
{
};

QString browserLocksLine(const QString &library)
{
    return QStringLiteral("library: ") + testsupport::procLocksOn(library).join(QStringLiteral(" | ")) +
           QStringLiteral("; -shm: ") + testsupport::procLocksOn(library + QStringLiteral("-shm")).join(" | ");
}
} // namespace

TEST_F(BrowserLibraryFilesHeld, TheDialogAndADropBesideTheOpenLibraryKeepItsLocks)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    const QString folder = QFileInfo(lib.path).absolutePath();
    const QString shm = lib.path + QStringLiteral("-shm");
    auto w = start(lib.path);
    ASSERT_EQ(w->myDBName(), lib.path);
    ASSERT_TRUE(QFileInfo::exists(shm)) << "the library is not in log mode";

    const struct
    {
        const char *action;
        std::function<void()> run;
    } actions[] = {
        {"Ctrl+O, the file dialog shown in the library's folder, closed with Esc",
         [&] {
             bool listed = false;
             testsupport::User user(
                 {testsupport::lookInFolderThenEscape(folder, QFileInfo(lib.path).fileName(), listed)});
             QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
             EXPECT_TRUE(listed) << "the dialog never listed the library's folder";
             EXPECT_EQ(user.unexpected(), 0);
             EXPECT_EQ(w->myDBName(), lib.path);
         }},
        {"the library's -shm dropped on the picture pane",
         [&] {
             PictureBox *pane = w->cmedia()->Picture1();
             ASSERT_NE(pane, nullptr);
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(shm)});
             const int boxes = MessageBox::shownCount();
             MessageBox::setNextAnswer(MessageBox::vbOK);
             QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(pane, &enter);
             QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(pane, &drop);
             testsupport::runDropJobs();
             if (MessageBox::shownCount() > boxes) {
                 EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("本程序打开着的书库")))
                     << MessageBox::lastText().toStdString();
             }
         }},
    };
    for (const auto &a : actions) {
        SCOPED_TRACE(a.action);
        ASSERT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
        const QString before = browserLocksLine(lib.path);
        a.run();
        QApplication::processEvents();
        std::printf("[locks] %s\n  before: %s\n  after:  %s\n", a.action, qPrintable(before),
                    qPrintable(browserLocksLine(lib.path)));
        EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
    }
}
