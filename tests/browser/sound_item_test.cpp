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
#include <QMediaPlayer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QUrl>
#include <QVideoWidget>

namespace {
using namespace browserfixture;

// TearDown clears the desktop opener, because the one the test installs captures a local list by
// reference and must not outlive the test.
class BrowserSoundItem : public BrowserTest
{
protected:
    void TearDown() override
    {
        platform::DesktopOpener::setOpener({});
        // The opener is cleared before the base teardown closes everything down.
        BrowserTest::TearDown();
    }
};

TEST_F(BrowserSoundItem, ShowsThePlayerWithItsControlsAndSaysWhenNothingCanBeHeard)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    struct Case
    {
        const char *title;
        QByteArray bytes;
        bool playable;
    };
    // One case is a generated PCM wave meant to play; the other has a RIFF/WAVE header followed by
    // text, so the back end should refuse it.
    const Case cases[] = {{"静音", testsupport::pcmWav(1000), true},
                          {"坏声音", QByteArrayLiteral("RIFF\x10\0\0\0WAVEnot a sound at all"), false}};
    qint32 ids[2] = {0, 0};
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        for (int i = 0; i < 2; ++i) {
            QByteArray bytes = cases[i].bytes;
            ids[i] = b.insertOrUpdateBin(lib.literature, QString::fromUtf8(cases[i].title), bytes, bytes.size(),
                                         QStringLiteral("wav"), 32);
            ASSERT_GT(ids[i], 0);
        }
        b.closeDB();
    }
    QStringList opened;
    // Records each URL as a local path and reports success, so the desktop button can be checked
    // without starting another program.
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    auto w = start(lib.path);
    w->Timer1->stop();
    click(*w, node(*w, lib.literature));
    // The real check of this machine: CI machines have no sound device, a desktop has one.
    const bool noDevice = QMediaDevices::audioOutputs().isEmpty();
    for (int i = 0; i < 2; ++i) {
        const Case &c = cases[i];
        click(*w, node(*w, ids[i]));
        QApplication::processEvents();
        ASSERT_TRUE(w->cmedia()->wmpOK()) << "the media back end of the test machine";
        MediaViewer *player = w->cmedia()->wmp1();
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(player->isVisible());
        // Each control is found by object name; a renamed one fails here as missing, not as
        // hidden.
        for (const char *name : {"playButton", "stopButton", "positionSlider", "timeLabel"}) {
            QWidget *control = player->findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_NE(control, nullptr) << name;
            EXPECT_TRUE(control->isVisible()) << name;
        }
        // A sound has no picture: no empty video area above the controls.
        QWidget *video = player->findChild<QVideoWidget *>();
        ASSERT_NE(video, nullptr);
        EXPECT_FALSE(video->isVisible()) << c.title;
        // The back end has had its say once loading is over.
        QMediaPlayer *media = player->player();
        // Waits up to 10 s until the player reports an error or a status that ends loading; the
        // playable file ends at loaded, buffered or end of media, and the broken one at
        // InvalidMedia or an error.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QMediaPlayer::MediaStatus st = media->mediaStatus();
                return media->error() != QMediaPlayer::NoError || st == QMediaPlayer::LoadedMedia ||
                       st == QMediaPlayer::BufferedMedia || st == QMediaPlayer::EndOfMedia ||
                       st == QMediaPlayer::InvalidMedia;
            },
            10000))
            << c.title;
        // Gives the pane a moment to act on the status that ended the wait before its label is
        // read.
        QTest::qWait(50);
        auto *message = player->findChild<QLabel *>(QStringLiteral("mediaMessage"));
        auto *desktop = player->findChild<QPushButton *>(QStringLiteral("desktopButton"));
        ASSERT_NE(message, nullptr);
        ASSERT_NE(desktop, nullptr);
        const QString said = message->text();
        // The pane speaks Chinese: the back end's English stays in the log.
        EXPECT_FALSE(said.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << said.toStdString();
        // With no output device the same message shows for both files; with a device the playable
        // file says nothing and the broken one starts with "不能播放: ".
        if (noDevice) {
            EXPECT_EQ(said, QStringLiteral("没有找到声音输出设备，听不到声音。可以用系统程序打开。")) << c.title;
        } else if (c.playable) {
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        } else {
            EXPECT_TRUE(said.startsWith(QStringLiteral("不能播放: "))) << said.toStdString();
        }
        // The label and the desktop button are shown just when something was said.
        EXPECT_EQ(message->isVisible(), !said.isEmpty()) << c.title;
        EXPECT_EQ(desktop->isVisible(), !said.isEmpty()) << c.title;
        // The back end's error text may be in the log but never on panel 1.
        if (!media->errorString().isEmpty()) {
            EXPECT_FALSE(w->panelText(1).contains(media->errorString())) << w->panelText(1).toStdString();
        }
        // Another window taken up and this one again: the sound stops, the file and what was said of it stay.
        {
            // The other window lives only in this block, so it is destroyed before this window is
            // activated again.
            QWidget other;
            other.setWindowTitle(QStringLiteral("另一个窗口"));
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
            EXPECT_FALSE(w->isActiveWindow());
            EXPECT_NE(media->playbackState(), QMediaPlayer::PlayingState) << c.title;
        }
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        // After coming back, the label, its visibility and the loaded .wav source are all
        // unchanged.
        EXPECT_EQ(message->text(), said) << c.title;
        EXPECT_EQ(message->isVisible(), !said.isEmpty()) << c.title;
        EXPECT_EQ(desktop->isVisible(), !said.isEmpty()) << c.title;
        EXPECT_TRUE(media->source().toLocalFile().endsWith(QStringLiteral(".wav"))) << c.title;
        // Only the first case, the playable one, is photographed and has its desktop button
        // clicked; the button is there only when something was said, as on a machine with no
        // output device, and then exactly one .wav path reaches the opener.
        if (i == 0) {
            testsupport::saveScreenshot(w.get(), QStringLiteral("browser_sound_item"));
            if (desktop->isVisible()) {
                QTest::mouseClick(desktop, Qt::LeftButton);
                ASSERT_EQ(opened.size(), 1);
                EXPECT_TRUE(opened[0].endsWith(QStringLiteral(".wav"))) << opened[0].toStdString();
            }
        }
    }
    closeWindow(w);
}
} // namespace
