#include "display/MediaViewer.h"

#include "platform/mediabackend.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>

MediaViewer::MediaViewer(QWidget *parent)
    : QVideoWidget(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(this);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error != QMediaPlayer::NoError)
            emit playError(text);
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

void MediaViewer::close()
{
    m_player->stop();
    m_player->setSource(QUrl());
}

void MediaViewer::play(const QString &file)
{
    m_player->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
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
