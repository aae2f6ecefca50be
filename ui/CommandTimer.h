#pragma once
// A timer whose work may open a window or a library (a rest reminder, a background picture, a slideshow's next
// picture, a refill that reads the library): a tick that comes while a long command or a wait for another
// program runs (platform::commandScopeOpen) is kept, and its work is done once, from the event loop, after the
// last scope has ended (LongCommand::afterCommand). Ticks outside any scope do the work at once. A timer whose
// tick only paints needs none of this and stays a plain QTimer.
#include <QObject>

#include <functional>

class QTimer;

class CommandTimer : public QObject
{
    Q_OBJECT
public:
    CommandTimer(QObject *parent, std::function<void()> work);

    void setInterval(int ms);
    int interval() const;
    void setSingleShot(bool singleShot);
    // A start or a stop drops a tick kept for the end of a command: the timer counts again from now, or not at all.
    void start();
    void start(int ms);
    void stop();
    // Running, or holding a tick for the end of the command.
    bool isActive() const;
    // A tick came during a command and its work waits for the command's end.
    bool held() const { return m_held; }

private:
    void ticked();
    void drop();

    QTimer *m_timer;
    std::function<void()> m_work;
    bool m_held = false;
    // Which hold a job queued for the end of the command belongs to; a start or stop makes it stale.
    quint64 m_hold = 0;
};
