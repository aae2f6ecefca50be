#pragma once
// The audio and video player: a video surface with its own player and sound output. One kind of player serves
// both media classes; the display object makes one for each, so switching between them stops the other.
#include <QUrl>
#include <QVideoWidget>

class QAudioOutput;
class QMediaPlayer;

class MediaViewer : public QVideoWidget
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

signals:
    // The player could not play what it was given.
    void playError(const QString &description);

private:
    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
};
