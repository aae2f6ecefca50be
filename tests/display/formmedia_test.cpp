// The full-window view: it shows the file it is given over the window and closes on its closing keys.
#include "display/FormMedia.h"

#include "testsupport.h"

#include "display/CMediaShow.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "ui/ModPublicInit.h"

#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
// Each test gets its own temporary application folder with the globals set up against it, and a
// desktop opener that records each address it is given instead of launching anything.
class FormMediaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Everything below writes into dir, so a folder that could not be made stops the test
        // before the application path points at it.
        ASSERT_TRUE(dir.isValid());
        platform::setAppPath(dir.path());
        ModPublic::initGlobals();
        // Each address is appended to opened, and the reply is openerAnswer, which a test sets
        // before showing to make the desktop appear to fail.
        platform::DesktopOpener::setOpener([this](const QUrl &u) {
            opened << u;
            return openerAnswer;
        });
        // The file is stored through toAnsi, so the view must decode it back, and its CRLF must
        // come back as a single newline.
        file = dir.filePath(QStringLiteral("全文.txt"));
        testsupport::writeFile(file, platform::toAnsi(QStringLiteral("全窗口里的文本\r\n第二行")));
    }
    void TearDown() override
    {
        // Both global settings are undone so that later tests neither reach this lambda, whose
        // captured fixture is gone, nor a deleted folder.
        platform::DesktopOpener::setOpener({});
        platform::setAppPath(QString());
    }

    // Shows the view as its opener does (without the modal loop) and waits for it to be active.
    void open(FormMedia &form, const QString &path, const QString &format)
    {
        // Name and format are set before show(), because the view loads its content when the
        // window appears.
        form.setShowFileName(path);
        form.setShowFileGS(format);
        form.show();
        form.activateWindow();
        // The key clicks and reactivation checks need the form to be the active window, so the
        // test stops here if it never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    QTemporaryDir dir;
    QString file;
    QList<QUrl> opened;
    bool openerAnswer = true;
};
} // namespace

TEST_F(FormMediaTest, ShowsItsFileOverTheWindowAboveTheStatusBar)
{
    FormMedia form;
    open(form, file, QStringLiteral("TXT"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("全窗口浏览"));
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form.cmedia()->currentControl(), form.rt1());
    EXPECT_EQ(form.rt1()->toPlainText(), QStringLiteral("全窗口里的文本\n第二行"));
    const QWidget *area = form.cmedia()->Picture3();
    // The view area runs from the form's top edge to the status bar with no gap: bottom() + 1 is
    // the first row below the area.
    EXPECT_EQ(area->geometry().top(), 0);
    EXPECT_EQ(area->geometry().bottom() + 1, form.StatusBar1()->geometry().top());
    EXPECT_EQ(form.rt1()->width(), form.width());
    testsupport::saveScreenshot(&form, QStringLiteral("formmedia_text"));

    // Shown again from the start each time the window comes back.
    form.rt1()->setPlainText(QStringLiteral("changed"));
    // Another window is activated and then the form again, and that reactivation must replace the
    // edited text with the file's content.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.rt1()->toPlainText(), QStringLiteral("全窗口里的文本\n第二行"));
}

TEST_F(FormMediaTest, ClosesOnEscAndOnQWithAModifierButNotOnQAlone)
{
    // Each case is one key, its modifiers, and whether the form must be hidden afterwards; Ctrl+W
    // checks that a modifier alone does not close the form.
    struct Case
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool closes;
    };
    const Case cases[] = {
        {"Esc", Qt::Key_Escape, Qt::NoModifier, true},   {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, true},
        {"Shift+Q", Qt::Key_Q, Qt::ShiftModifier, true}, {"Alt+Q", Qt::Key_Q, Qt::AltModifier, true},
        {"Q", Qt::Key_Q, Qt::NoModifier, false},         {"W", Qt::Key_W, Qt::ControlModifier, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FormMedia form;
        open(form, file, QStringLiteral("txt"));
        // The key goes into rt1, so the form must react to keys typed into its content.
        form.rt1()->setFocus();
        QTest::keyClick(form.rt1(), c.key, c.mods);
        // The short wait lets a close that goes through the event loop happen before visibility is
        // read.
        QTest::qWait(20);
        EXPECT_EQ(form.isVisible(), !c.closes);
    }
}

TEST_F(FormMediaTest, AFileNoViewerShowsGoesToTheDesktopAndAFailureIsReportedInTheStatusBar)
{
    const QString other = dir.filePath(QStringLiteral("表.xyz"));
    testsupport::writeFile(other, QByteArray("data"));
    openerAnswer = false;
    FormMedia form;
    QStringList messages;
    // The slot is connected before open(), so the message sent while showing is caught.
    QObject::connect(form.cmedia(), &CMediaShow::showMsg, [&](qintptr, const QString &m, bool &) { messages << m; });
    open(form, other, QStringLiteral("xyz"));
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened[0].toLocalFile(), other);
    EXPECT_FALSE(form.cmedia()->Picture3()->isVisible());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages[0], QStringLiteral("文件<") + other + QStringLiteral(">不能打开: 桌面的启动程序没有启动"));
    // The failure also puts a picture into the status bar label named panel1.
    auto *panel = form.StatusBar1()->findChild<QLabel *>(QStringLiteral("panel1"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->pixmap().isNull());
    testsupport::saveScreenshot(&form, QStringLiteral("formmedia_desktop"));
}
