// A sound item in the reader: the player shows with its controls, and where the machine has no sound output it
// says so in the pane and offers the desktop's program.
#include "browserfixture.h"

#include "display/CMediaShow.h"
#include "display/MediaViewer.h"
#include "platform/DesktopOpener.h"
#include "support/testsupport.h"

#include <QAudioDevice>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QSlider>
#include <QUrl>

namespace {
using namespace browserfixture;

class BrowserSoundItem : public BrowserTest
{
protected:
    void TearDown() override
    {
        platform::DesktopOpener::setOpener({});
        BrowserTest::TearDown();
    }
};

TEST_F(BrowserSoundItem, ShowsThePlayerWithItsControlsAndSaysWhenNothingCanBeHeard)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    qint32 song = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        QByteArray bytes = testsupport::pcmWav(1000);
        song =
            b.insertOrUpdateBin(lib.literature, QStringLiteral("静音"), bytes, bytes.size(), QStringLiteral("wav"), 32);
        ASSERT_GT(song, 0);
        b.closeDB();
    }
    QStringList opened;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    auto w = start(lib.path);
    w->Timer1->stop();
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, song));
    QApplication::processEvents();
    ASSERT_TRUE(w->cmedia()->wmpOK()) << "the media back end of the test machine";
    MediaViewer *player = w->cmedia()->wmp1();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isVisible());
    for (const char *name : {"playButton", "stopButton", "positionSlider", "timeLabel"}) {
        QWidget *control = player->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(control->isVisible()) << name;
    }
    EXPECT_TRUE(opened.isEmpty());
    auto *message = player->findChild<QLabel *>(QStringLiteral("mediaMessage"));
    auto *desktop = player->findChild<QPushButton *>(QStringLiteral("desktopButton"));
    ASSERT_NE(message, nullptr);
    ASSERT_NE(desktop, nullptr);
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_sound_item"));
    if (QMediaDevices::audioOutputs().isEmpty()) {
        EXPECT_TRUE(message->isVisible());
        EXPECT_TRUE(message->text().contains(QStringLiteral("没有找到声音输出设备"))) << message->text().toStdString();
        ASSERT_TRUE(desktop->isVisible());
        QTest::mouseClick(desktop, Qt::LeftButton);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].endsWith(QStringLiteral(".wav"))) << opened[0].toStdString();
    } else {
        EXPECT_FALSE(message->isVisible());
    }
    closeWindow(w);
}
} // namespace
