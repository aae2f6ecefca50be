#include "display/MediaViewer.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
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
    // The back ends are plugins in the "multimedia" folder of a plugin path; QT_MEDIA_BACKEND picks one by name.
    const QString wanted = qEnvironmentVariable("QT_MEDIA_BACKEND");
    const QStringList patterns = {wanted.isEmpty() ? QStringLiteral("*mediaplugin.so")
                                                   : QStringLiteral("lib") + wanted + QStringLiteral("mediaplugin.so")};
    const QStringList paths = QCoreApplication::libraryPaths();
    for (const QString &path : paths) {
        if (!QDir(path + QStringLiteral("/multimedia")).entryList(patterns, QDir::Files).isEmpty())
            return true;
    }
    return false;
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
