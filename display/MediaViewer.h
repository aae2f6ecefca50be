#pragma once
// The audio and video player: a video surface above its own controls (play and pause, stop, position, time) with
// its own player and sound output; the surface shows only for what has pictures. One kind of player serves both media
// classes; the display object makes one for each, so switching between them stops the other. What keeps a file from
// being heard or seen (no sound output, a file the back end cannot play) is said in the player, which then offers the
// desktop's program.
#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QVideoWidget;

class MediaViewer : public QWidget
{
    Q_OBJECT
public:
    explicit MediaViewer(QWidget *parent = nullptr);
    ~MediaViewer() override;

    // True when a player can be made with the process's media back end. Must be asked before a player is made:
    // making one where the back end cannot build it ends the program.
    static bool backEndInstalled();
    // True when the player can play.
    bool isAvailable() const;
    // Stops and forgets the current file.
    void close();
    // Loads the file and starts playing it.
    void play(const QString &file);
    void stop();
    QUrl source() const;
    QMediaPlayer *player() const { return m_player; }
    // What the player says about the file shown ("" when it plays).
    QString message() const;

signals:
    // The player could not play what it was given.
    void playError(const QString &description);

private:
    void say(const QString &text);
    void showTimes();

    QVideoWidget *m_video;
    QPushButton *m_playButton;
    QPushButton *m_stopButton;
    QSlider *m_position;
    QLabel *m_time;
    QLabel *m_message;
    QPushButton *m_desktopButton;
    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    bool m_noSoundDevice = false;
};
