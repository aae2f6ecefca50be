// The manager's commands that hand files to the desktop: with no program registered for the type, or a launcher
// that does not start, status panel 1 says what could not be opened and why.
#include "filelistwait.h"
#include "manager/FilePane.h"
#include "managerfixture.h"
#include "platform/DesktopOpener.h"
#include "platform/codepage.h"
#include "support/testsupport.h"

#include <QGroupBox>

#include <QUrl>

using namespace managerfixture;

namespace {
// Replaces the desktop hooks for each test: the opener only records the local path it is given and
// reports success, and the program query answers every file type with an empty program name.
class ManagerDesktopHandover : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        platform::DesktopOpener::setOpener([this](const QUrl &url) {
            m_opened << url.toLocalFile();
            return true;
        });
        platform::DesktopOpener::setProgramQuery([](const QString &) { return std::optional<QString>(QString()); });
    }
    void TearDown() override
    {
        // Empty functions clear the hooks before the base teardown, so no later test inherits this
        // fixture's opener, query or reporter.
        platform::DesktopOpener::setOpener({});
        platform::DesktopOpener::setProgramQuery({});
        platform::DesktopOpener::setReporter({});
        ManagerTest::TearDown();
    }
    QStringList m_opened;
};

TEST_F(ManagerDesktopHandover, EveryListAndOpenCommandSaysWhyNothingOpened)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const QString root = dataPath(QStringLiteral("文件"));
    testsupport::writeFile(root + QStringLiteral("/题库.docx"), "PK\x03\x04");
    testsupport::writeFile(root + QStringLiteral("/子目录/乙.txt"), "b");
    FilePane *pane = w->filePane();
    pane->fillFolderTree(root);
    w->tvw2->setCurrentItem(w->tvw2->topLevelItem(0));
    pane->showSelectedFolder();
    // The cases read row 0 of the file list, so the folder listing must have finished before the
    // loop.
    filelistwait::untilListed(*pane);
    w->showPane(w->frame1);
    QApplication::processEvents();

    const QString text = QStringLiteral("没有能打开<txt>文件的程序");
    const struct
    {
        const char *action;
        QString said;
    } cases[] = {
        {"menu_列表选定类型tvw1", text},
        {"menu_列表当前子目录", text},
        {"menu_文件列表", text},
        {"menu_打开文件", QStringLiteral("没有能打开<docx>文件的程序")},
    };
    // Each case clears panel 1 and re-selects the literature category and the first file row, so
    // every command starts from the same selection and the panel shows only its own message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        w->showmsg(QString(), 1);
        w->tvw1->setCurrentItem(node(*w, lib.literature));
        const QModelIndex row = w->ListView1->model()->index(0, 0);
        ASSERT_TRUE(row.isValid());
        w->ListView1->setCurrentIndex(row);
        trigger(*w, QString::fromUtf8(c.action));
        EXPECT_EQ(w->panelText(1), c.said);
    }
    // The opener was never reached, so every command stopped at the empty program name.
    EXPECT_TRUE(m_opened.isEmpty());
    const QByteArray log = testsupport::readFile(appFile(QStringLiteral("zelvm_log.txt")));
    // The log holds the message in the ANSI code page, so it is searched after the same
    // conversion.
    EXPECT_TRUE(log.contains(platform::toAnsi(QStringLiteral("没有能打开<docx>文件的程序"))));
    testsupport::saveScreenshot(w.get(), QStringLiteral("manager_handover_failed"));
}
} // namespace
