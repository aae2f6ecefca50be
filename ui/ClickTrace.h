#pragma once
// A timing trace of a click in the library tree, for measuring a whole program from outside (bench/click-outside.sh):
// with ZELVANE_CLICK_TRACE set, each step from the window system's button event to the text pane's paint and the
// frame's hand-over is written to stderr with a CLOCK_MONOTONIC stamp, and the tree's rows and the pane's place on
// the screen are written whenever the pointer moves over the window, so that the measuring tool knows where to click
// and which pixels to watch. Without the variable nothing is installed.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

class QTextEdit;
class QTreeWidget;
class QWidget;

class ClickTrace : public QObject, public QAbstractNativeEventFilter
{
public:
    // Installs the trace on `window` when ZELVANE_CLICK_TRACE is set; the trace lives as long as the window.
    static void installIfAsked(QWidget *window, QTreeWidget *tree, QTextEdit *pane);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClickTrace(QWidget *window, QTreeWidget *tree, QTextEdit *pane);
    void line(const char *what, const QString &detail = QString()) const;
    void writePlaces();

    QWidget *m_window;
    QTreeWidget *m_tree;
    QTextEdit *m_pane;
    QString m_lastPlaces;
    // Between a press on the tree and the first paint of the pane after its text changed.
    bool m_armed = false;
    bool m_textChanged = false;
};
