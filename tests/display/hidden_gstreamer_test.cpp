// The GStreamer back end chosen by the user on a machine without GStreamer's element plugins: its plugin file is
// there, but a player made with it would end the program. No player is made; sound goes to the desktop.
#include "display/CMediaShow.h"
#include "display/MediaViewer.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/mediabackend.h"

#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
// Before anything in this program makes a media object: an empty plugin folder and a registry of our own, so
// that no element plugin of this machine can be found.
struct HiddenGStreamer
{
    HiddenGStreamer()
    {
        char folder[] = "/tmp/zelvane-nogst-XXXXXX";
        if (::mkdtemp(folder)) {
            path = folder;
            ::setenv("GST_PLUGIN_SYSTEM_PATH_1_0", folder, 1);
            ::setenv("GST_PLUGIN_PATH_1_0", folder, 1);
            ::setenv("GST_REGISTRY_1_0", (path + "/registry.bin").c_str(), 1);
        }
        ::setenv("QT_MEDIA_BACKEND", "gstreamer", 1);
    }
    ~HiddenGStreamer()
    {
        if (!path.empty())
            QDir(QString::fromStdString(path)).removeRecursively();
    }
    std::string path;
} g_hidden;
} // namespace

TEST(HiddenGStreamer, TheUsersChoiceStandsAndMakesNoPlayerThatCannotWork)
{
    ASSERT_FALSE(g_hidden.path.empty());
    EXPECT_EQ(platform::mediaBackEnd(), QStringLiteral("gstreamer"));
    EXPECT_FALSE(MediaViewer::backEndInstalled());

    QTemporaryDir dir;
    platform::setAppPath(dir.path());
    QList<QUrl> opened;
    platform::DesktopOpener::setOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });
    const QString song = dir.filePath(QStringLiteral("歌.wav"));
    testsupport::writeFile(song, testsupport::pcmWav(100));
    QWidget window;
    QTextEdit box(&window);
    CMediaShow view;
    QStringList messages;
    QObject::connect(&view, &CMediaShow::showMsg, [&](qintptr, const QString &m, bool &) { messages << m; });
    view.setForms(&window);
    view.setRtextbox(&box);
    view.setCtlNameID(11);
    view.initCls();
    view.setRect(0, 0, 300, 200);
    EXPECT_TRUE(view.showfile(song, QStringLiteral("wav"), QString()));
    EXPECT_EQ(view.wmp1(), nullptr);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("WMP-OCX 没找到!")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), song);
    platform::DesktopOpener::setOpener({});
    platform::setAppPath(QString());
}
