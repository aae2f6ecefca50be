/*
 * Plays sound and video files in a widget that stacks a video surface, a message line, a button
 * that opens the file with the desktop's program, and a control bar. play() clears earlier
 * messages, shows the surface only when the file's extension names a video type, checks for a
 * sound output and starts the player. From then on, the player's signals drive the play button's
 * text, the slider and the time label. Errors and a missing sound device are written into the
 * message line through say(), which also reveals the desktop button, and are reported with
 * playError. close() stops the player and clears both the source and the message.
 */
#include "display/MediaViewer.h"

#include "common/ModUI.h"
#include "common/clsFilePath.h"
#include "common/gui/WrappedLabel.h"
#include "platform/mediabackend.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSlider>
#include <QVideoWidget>

namespace {
// Pads minutes and seconds to at least two digits each: 75500 ms is 75 s, shown as "01:15"; 100
// minutes or more take three digits.
QString clockText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}
// Why the player could not play, in the user's words; the back end's own text goes to the log.
QString reasonOf(QMediaPlayer::Error error)
{
    switch (error) {
    case QMediaPlayer::FormatError:
        return QStringLiteral("不支持这种格式");
    case QMediaPlayer::NetworkError:
        return QStringLiteral("网络出错");
    case QMediaPlayer::AccessDeniedError:
        return QStringLiteral("没有读取这个文件的权限");
    case QMediaPlayer::ResourceError:
        return QStringLiteral("文件打不开或已损坏");
    default:
        return QStringLiteral("播放出错");
    }
}
} // namespace

MediaViewer::MediaViewer(QWidget *parent)
    : QWidget(parent), m_video(new QVideoWidget(this)), m_playButton(new QPushButton(QStringLiteral("播放"), this)),
      m_stopButton(new QPushButton(QStringLiteral("停止"), this)), m_position(new QSlider(Qt::Horizontal, this)),
      m_time(new QLabel(this)), m_message(new WrappedLabel(this)),
      m_desktopButton(new QPushButton(QStringLiteral("用系统程序打开"), this)), m_player(new QMediaPlayer(this)),
      m_audio(new QAudioOutput(this))
{
    m_playButton->setObjectName(QStringLiteral("playButton"));
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_position->setObjectName(QStringLiteral("positionSlider"));
    m_time->setObjectName(QStringLiteral("timeLabel"));
    m_video->setObjectName(QStringLiteral("videoArea"));
    // Shown for pictures only: a sound has no black rectangle above its controls.
    m_video->hide();
    m_message->setObjectName(QStringLiteral("mediaMessage"));
    m_message->hide();
    m_desktopButton->setObjectName(QStringLiteral("desktopButton"));
    m_desktopButton->hide();
    // The label reads "00:00 / 00:00" until the player reports a duration.
    m_time->setText(clockText(0) + QStringLiteral(" / ") + clockText(0));
    // The controls on the desktop's own colours, whatever the container behind them is painted with.
    // Each role is set, or the container's black would still be inherited.
    const QPalette desktop = QApplication::palette();
    QPalette own = palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button,
                                           QPalette::ButtonText, QPalette::Base, QPalette::Text})
        own.setColor(role, desktop.color(role));
    setPalette(own);
    // The widget paints its own Window colour, so the copied desktop palette covers whatever the
    // container paints.
    setAutoFillBackground(true);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_playButton);
    bar->addWidget(m_stopButton);
    bar->addWidget(m_position, 1);
    bar->addWidget(m_time);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the surface all spare height when it is shown.
    column->addWidget(m_video, 1);
    column->addWidget(m_message);
    column->addWidget(m_desktopButton, 0, Qt::AlignLeft);
    column->addLayout(bar);
    // Without a picture the controls stay together at the top.
    column->addStretch(0);

    // Both outputs are attached once here, before play() ever sets a source.
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_video);
    // Every error is logged with the local path and the back end's text; only the user-facing
    // message and the signal are held back when play() found no sound device.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error == QMediaPlayer::NoError)
            return;
        ModUI::writeLog(QStringLiteral("不能播放 ") + m_player->source().toLocalFile() + QStringLiteral(": ") + text);
        // Without a sound device the back end fails to open even a sound it can play; the pane says that already.
        if (m_noSoundDevice)
            return;
        const QString reason = reasonOf(error);
        say(QStringLiteral("不能播放: ") + reason);
        emit playError(reason);
    });
    // The surface is only ever shown here, never hidden: a file whose extension did not name a
    // video but which turns out to have pictures still gets its surface.
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, [this](bool video) {
        if (video)
            m_video->show();
    });
    // Because the text follows the player's state, a stop or the end of the media also puts "播放"
    // back on the button.
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        m_playButton->setText(state == QMediaPlayer::PlayingState ? QStringLiteral("暂停") : QStringLiteral("播放"));
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        m_position->setRange(0, static_cast<int>(ms));
        showTimes();
    });
    // While the user holds the handle, positions from the player do not move it, so the handle
    // does not jump back under the pointer.
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!m_position->isSliderDown())
            m_position->setValue(static_cast<int>(ms));
        showTimes();
    });
    // sliderMoved fires only for the user's drags, so seeking follows the handle and the player's
    // own position updates do not loop back.
    connect(m_position, &QSlider::sliderMoved, this, [this](int ms) { m_player->setPosition(ms); });
    connect(m_playButton, &QPushButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_player->stop(); });
    // A source that is not a local file gives an empty path, and nothing is handed over.
    connect(m_desktopButton, &QPushButton::clicked, this, [this] {
        const QString file = m_player->source().toLocalFile();
        if (!file.isEmpty())
            clsFilePath().shellShowFile(file, QString(), window());
    });
}

MediaViewer::~MediaViewer()
{
    m_player->stop();
}

bool MediaViewer::backEndInstalled()
{
    return platform::mediaBackEndUsable();
}

bool MediaViewer::isAvailable() const
{
    return m_player->isAvailable();
}

// The text is appended to what is shown, one line each: "A" then say("B") shows "A\nB". An empty
// text clears the line and hides both the label and the button.
void MediaViewer::say(const QString &text)
{
    // Each reason stays: a missing sound device and a file that will not open are both worth knowing.
    const QString said =
        text.isEmpty() || m_message->text().isEmpty() ? text : m_message->text() + QLatin1Char('\n') + text;
    m_message->setText(said);
    m_message->setVisible(!said.isEmpty());
    m_desktopButton->setVisible(!said.isEmpty());
}

QString MediaViewer::message() const
{
    return m_message->text();
}

void MediaViewer::showTimes()
{
    m_time->setText(clockText(m_player->position()) + QStringLiteral(" / ") + clockText(m_player->duration()));
}

void MediaViewer::close()
{
    m_player->stop();
    m_player->setSource(QUrl());
    m_message->clear();
    say(QString());
}

void MediaViewer::play(const QString &file)
{
    m_message->clear();
    say(QString());
    const QString path = QFileInfo(file).absoluteFilePath();
    // The type comes from the extension alone, so the file's content is not read: ".mp4" gives
    // "video/mp4" and shows the surface.
    m_video->setVisible(QMimeDatabase()
                            .mimeTypeForFile(path, QMimeDatabase::MatchExtension)
                            .name()
                            .startsWith(QStringLiteral("video/")));
    // Without a sound device the player stays silent: the user hears nothing and is told why.
    m_noSoundDevice = QMediaDevices::audioOutputs().isEmpty();
    // The file still plays without a sound device, so a video's pictures are seen.
    if (m_noSoundDevice) {
        say(QStringLiteral("没有找到声音输出设备，听不到声音。可以用系统程序打开。"));
        emit playError(QStringLiteral("没有找到声音输出设备"));
    } else {
        // The current default device is taken on each play, so one plugged in since the last file
        // is used.
        m_audio->setDevice(QMediaDevices::defaultAudioOutput());
    }
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
}

void MediaViewer::stop()
{
    m_player->stop();
}

QUrl MediaViewer::source() const
{
    return m_player->source();
}
