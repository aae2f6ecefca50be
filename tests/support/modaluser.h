#pragma once
// Drives modal dialogs as a user would: a timer answers each one that opens with the next scripted step, once the
// user can act on it.
#include "ui/InputHold.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <deque>
#include <functional>
#include <utility>

namespace testsupport {
using Step = std::function<void(QDialog *)>;

// Answers each modal dialog that opens with the next step; a dialog with no step left is cancelled and
// counted, so an unexpected prompt fails the test instead of blocking it. A dialog that a long command holds off
// (one that fills itself as it opens) is answered once the command has let the user back in, as a user could only
// then; a question the command asks is answered at once.
class User
{
public:
    explicit User(std::deque<Step> steps = {}) : m_steps(std::move(steps))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    void add(Step s) { m_steps.push_back(std::move(s)); }
    int unexpected() const { return m_unexpected; }
    int played() const { return m_played; }
    bool done() const { return m_steps.empty(); }

private:
    void poll()
    {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || d->property("driven").toBool() || InputHold::holdsOff(d))
            return;
        d->setProperty("driven", true);
        if (m_steps.empty()) {
            ++m_unexpected;
            d->reject();
            return;
        }
        Step s = std::move(m_steps.front());
        m_steps.pop_front();
        ++m_played;
        s(d);
    }
    std::deque<Step> m_steps;
    QTimer m_timer;
    int m_unexpected = 0;
    int m_played = 0;
};

// Runs look from the dialog's own loop once ready() holds, or after about ten seconds so that the test fails on
// what it sees instead of hanging. A window that lets events through while it fills itself can be handed to a
// step before it is filled; a step that looks at once would see it half done.
inline void lookWhen(QDialog *d, std::function<bool()> ready, std::function<void()> look)
{
    auto *timer = new QTimer(d);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, d,
                     [timer, ready = std::move(ready), look = std::move(look), tries = 0]() mutable {
                         if (!ready() && ++tries < 1000)
                             return;
                         timer->stop();
                         look();
                     });
    timer->start();
}
} // namespace testsupport
