// A program whose media back end is not installed: the window still opens, the first sound or video says what is
// missing, and sound and video go to the desktop's program.
#include "common/MessageBox.h"
#include "display/CMediaShow.h"
#include "display/MediaViewer.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"

#include "testsupport.h"

#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Must run before anything in this program makes a media object: the back end is chosen once per process.
struct NoMediaBackEnd
{
    NoMediaBackEnd() { ::setenv("QT_MEDIA_BACKEND", "none-installed", 1); }
} g_noMedia;

const QString kRmBox = QStringLiteral("rmBrowserx-OCX 没找到!\r\n需要安装 realPlayer 控件, 浏览器才能浏览rm类型书籍!");
const QString kWmpLine =
    QStringLiteral("WMP-OCX 没找到! 需要安装 Microsoft Media Player 控件, 浏览器才能浏览wmp类型书籍!");
const QString kRmLine = QStringLiteral("rmBrowserx-OCX 没找到! 需要安装 realPlayer 控件, 浏览器才能浏览rm类型书籍!");
} // namespace

TEST(MissingViewer, TheBackEndIsKnownMissingWithoutMakingAPlayer)
{
    EXPECT_FALSE(MediaViewer::backEndInstalled());
}

TEST(MissingViewer, IsAnnouncedAtTheFirstSoundInABoxForTheMainWindowAndInTheStatusBarForOthers)
{
    QTemporaryDir dir;
    platform::setAppPath(dir.path());
    QList<QUrl> opened;
    platform::DesktopOpener::setOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });
    const QString song = dir.filePath(QStringLiteral("歌.wav"));
    testsupport::writeFile(song, testsupport::pcmWav(100));

    // The main window's instance: loading it says nothing; its first sound says, in a box per player, what
    // is missing, and goes to the desktop.
    QWidget window;
    QTextEdit box(&window);
    const int before = MessageBox::shownCount();
    CMediaShow main;
    QStringList mainMessages;
    QObject::connect(&main, &CMediaShow::showMsg, [&](qintptr, const QString &m, bool &) { mainMessages << m; });
    main.setForms(&window);
    main.setRtextbox(&box);
    main.setCtlNameID(1);
    main.initCls();
    main.setRect(0, 0, 300, 200);
    EXPECT_EQ(MessageBox::shownCount(), before);
    EXPECT_FALSE(main.wmpOK());
    EXPECT_FALSE(main.rmOK());
    EXPECT_TRUE(main.pdfOK());
    EXPECT_FALSE(main.showOK(QStringLiteral("wav")));

    MessageBox::setNextAnswer(MessageBox::vbOK);
    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_TRUE(main.showfile(song, QStringLiteral("wav"), QString()));
    EXPECT_EQ(MessageBox::shownCount(), before + 2);
    EXPECT_EQ(MessageBox::lastText(), kRmBox);
    EXPECT_TRUE(mainMessages.isEmpty());
    EXPECT_EQ(main.wmp1(), nullptr);
    EXPECT_EQ(main.rmBrowser1(), nullptr);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), song);
    // Said once: the next sound goes straight to the desktop.
    EXPECT_TRUE(main.showfile(song, QStringLiteral("mp3"), QString()));
    EXPECT_EQ(MessageBox::shownCount(), before + 2);
    EXPECT_EQ(opened.size(), 2);

    // Another window's instance says it in its status text.
    QWidget other;
    QTextEdit box2(&other);
    CMediaShow view;
    QStringList messages;
    QObject::connect(&view, &CMediaShow::showMsg, [&](qintptr, const QString &m, bool &) { messages << m; });
    view.setForms(&other);
    view.setRtextbox(&box2);
    view.setCtlNameID(11);
    view.initCls();
    view.setRect(0, 0, 300, 200);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(view.showOK(QStringLiteral("mp3")));
    EXPECT_TRUE(view.showData(QByteArray(100, 'x'), 100, QStringLiteral("mp3"), QStringLiteral("歌"), 5));
    EXPECT_EQ(MessageBox::shownCount(), before + 2);
    EXPECT_EQ(messages, (QStringList{kWmpLine, kRmLine}));
    ASSERT_EQ(opened.size(), 3);
    EXPECT_TRUE(opened[2].toLocalFile().endsWith(QStringLiteral("/5/歌.mp3")));
    platform::DesktopOpener::setOpener({});
    platform::setAppPath(QString());
}
