#pragma once
// The line of a disk wait in a window that has no status line: at the bottom left of the area where the wait's 中止
// shows (at its bottom right), wrapped so that it shows whole, with the seconds the wait says. Gone when the wait
// says "" (its end) and with this object.
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QWidget;

class WaitLineBesideStop
{
public:
    explicit WaitLineBesideStop(QWidget *area);
    ~WaitLineBesideStop();
    WaitLineBesideStop(const WaitLineBesideStop &) = delete;
    WaitLineBesideStop &operator=(const WaitLineBesideStop &) = delete;

    // What the wait writes its line with (FilePaneDiskJob's say).
    std::function<void(const QString &)> say() const;

private:
    struct Shown
    {
        QPointer<QWidget> area;
        QPointer<QLabel> line;
    };
    std::shared_ptr<Shown> m_shown;
};
