#pragma once
// Holds the user off every window while one long piece of work lets window messages run: clicks, keys,
// the wheel, drags and drops are dropped, so no command starts, and a window asked to close stays open until
// the work has ended and is closed then. Painting, timers and the work's own progress go on. Holds nest:
// only the outermost one lets the user back in. Nothing under a hold may ask the user (a message box could
// not be answered).
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

class InputHold : public QObject
{
public:
    InputHold();
    ~InputHold() override;
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

    // Whether any hold is in place now.
    static bool active();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QWidget>> m_closeAsked;
};
