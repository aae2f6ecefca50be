// A program without a media back end: the display says once what to install and sends sound and video to the
// desktop's program.
#include "common/MessageBox.h"
#include "display/CMediaShow.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"

#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Must run before anything in this program makes a media player: the back end is chosen once per process.
struct NoMediaBackEnd
{
    NoMediaBackEnd() { ::setenv("QT_MEDIA_BACKEND", "none-installed", 1); }
} g_noMedia;
} // namespace

TEST(MissingViewer, IsAnnouncedInABoxForTheMainWindowAndInTheStatusBarForOthers)
{
    QTemporaryDir dir;
    platform::setAppPath(dir.path());
    QList<QUrl> opened;
    platform::DesktopOpener::setOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });

    QWidget window;
    QTextEdit box(&window);
    MessageBox::setNextAnswer(MessageBox::vbOK);
    const int before = MessageBox::shownCount();
    CMediaShow main;
    main.setForms(&window);
    main.setRtextbox(&box);
    main.setCtlNameID(1);
    main.initCls();
    EXPECT_FALSE(main.wmpOK());
    EXPECT_FALSE(main.rmOK());
    EXPECT_TRUE(main.pdfOK());
    // One module, one announcement, naming the package to install.
    EXPECT_EQ(MessageBox::shownCount(), before + 1);
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("媒体播放模块 没找到!\r\n需要安装 libqt6multimedia6 (含 FFmpeg "
                                                     "播放插件), 浏览器才能浏览wmp与rm类型书籍!"));

    QWidget other;
    QTextEdit box2(&other);
    CMediaShow view;
    QStringList messages;
    QObject::connect(&view, &CMediaShow::showMsg, [&](qintptr, const QString &m, bool &) { messages << m; });
    view.setForms(&other);
    view.setRtextbox(&box2);
    view.setCtlNameID(11);
    view.initCls();
    EXPECT_EQ(MessageBox::shownCount(), before + 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("媒体播放模块 没找到! 需要安装 libqt6multimedia6 (含 FFmpeg "
                                                   "播放插件), 浏览器才能浏览wmp与rm类型书籍!")});

    // Sound goes to the desktop's program instead.
    view.setRect(0, 0, 300, 200);
    EXPECT_FALSE(view.showOK(QStringLiteral("mp3")));
    EXPECT_TRUE(view.showData(QByteArray(100, 'x'), 100, QStringLiteral("mp3"), QStringLiteral("歌"), 5));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("/5/歌.mp3")));
    platform::DesktopOpener::setOpener({});
    platform::setAppPath(QString());
}
