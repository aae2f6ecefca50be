#pragma once
// The full-screen reader: the text of a text item over the whole screen, a title line, automatic scrolling
// whose pace a right click changes, the previous and next items of the main window's tree, its own font and
// colours, word explanations and a changing background picture.
//
// The main window hands it the text and keeps the library; the reader asks the main window to show the
// neighbouring items. One reader lives for the whole run: its stop flag survives closing and reopening.
//
// Long texts: the text is shown by the text view the panes use, holding a larger window of it here (some
// thousands of characters either side of what is shown), so opening a 50 MB text lays out one window and not the
// whole text, and a step lays out only the piece it brings in. The previous and next items come the same way:
// the main window's pane shows the item stepped to, and the reader reads its source. Positions the reader takes
// and hands back count characters of the whole text.
#include "display/TextView.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

class FormZelvaneBrowser;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTextEdit;
class CommandTimer;

class FormBook : public QWidget
{
    Q_OBJECT
public:
    // Characters the text box holds at most, and how near its edge the view may come before it is moved; how far
    // a window edge is moved to fall on a line end.
    static constexpr qsizetype kWindow = 40000;
    static constexpr qsizetype kMargin = 8000;
    static constexpr qsizetype kSnap = 4096;

    explicit FormBook(FormZelvaneBrowser *mainWindow);
    ~FormBook() override;

    // ---- what the opener sets ----
    int32_t selstart() const { return m_selstart; }
    void setSelstart(int32_t pos)
    {
        m_selstart = pos;
        m_handedOver = true;
    }
    QString titleStr() const { return m_titleStr; }
    void setTitleStr(const QString &title)
    {
        m_titleStr = title;
        m_handedOver = true;
    }
    // The text to read: the one the pane shows, read from the same bytes and never joined whole (a text of a
    // gigabyte opens as the pane's does, and one still being read grows here as it does there).
    void setTextOf(TextView *pane)
    {
        m_pane = pane;
        m_handedOver = true;
    }

    // Shows the reader maximised (loading it when it was closed) and fills it as an activation does.
    void open();

    // ---- operations ----
    // Gives the whole text one colour (a COLORREF), keeping the caret; an empty text stays empty.
    void setfc(int32_t colour);
    // Lines of the whole text at the text box's width. Lays every paragraph out: for a long text it is slow.
    int32_t GetLineCount();
    void ScrollUp();
    void ScrollDown();

    // ---- state, for the main window and tests ----
    // The text shown (the whole of it, not only the box's window): for tests, as it joins a long text whole.
    QString text() const { return m_shared ? rt1->wholeText() : m_text; }
    // Caret and selection in the whole text.
    int32_t caretPos() const;
    int32_t selectionLength() const;
    // The reading place: the caret while it is on screen, else the first character at the top.
    int32_t readingPos() const;
    // The first character of the text box, in the whole text.
    qsizetype windowStart() const;
    bool stopFlag() const { return m_stop; }
    bool scrolling() const { return m_scrolling; }
    // Whether the view shows the end of the whole text: the last line is on screen.
    bool atTextEnd() const;
    // Tests drive the scroll by hand: the timers do not run, tick() runs what is due next (false: nothing).
    void setManualTicks(bool manual) { m_manual = manual; }
    bool tick();
    // Whether the scroll waits at the end of a text before the next item.
    bool pausingAtEnd() const { return m_pending == 2; }
    // Places the view with the character pos at the top line (the window follows).
    void showAtTop(qsizetype pos);
    // Shows a text from its start, caret at 0 (an item stepped to that gives no text shows an empty one).
    void showText(const QString &text);

    // Controls, named as the window names them.
    QWidget *Picture1 = nullptr;
    TextView *rt1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Command2 = nullptr; // 字体
    QPushButton *Command3 = nullptr; // 颜色
    QPushButton *Command1 = nullptr; // 滚动
    QPushButton *Command5 = nullptr; // previous item
    QPushButton *Command6 = nullptr; // next item
    QPushButton *cmdOK = nullptr;    // 退出
    QGroupBox *Frame1 = nullptr;     // 解释, hidden
    QTextEdit *Text2 = nullptr;
    CommandTimer *Timer1 = nullptr;
    QScrollBar *VScroll1 = nullptr;

signals:
    // The reader came up or went away: the points where reading full screen begins and ends.
    void readerOpened();
    void readerClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void formLoad();
    void activate();
    void arrange();
    void startScroll();
    void scrollStep();
    void endPause();
    void finishScroll();
    void schedule(int pending, int ms);
    // The previous (0) or next (1) button: the item of the main window's tree stepped to, from its start.
    void stepItem(int direction);
    // Has the main window step its tree and show the item; false when the selection did not move. inPane: the
    // main window's text pane shows the item's text.
    bool askStep(int direction, bool &inPane);
    // The item stepped to from its start: the pane's text, or an empty one.
    void showStepped(bool inPane);
    void fontButton();
    void colourButton();
    void drawBackPicture();
    void timerTick();
    // Says a refused password of the background picture's library, once.
    void tellRefusedBackPic();
    void handBackReadingPos();
    void speedClick(int x);

    // Whether the caret is on screen.
    bool caretShown() const;
    // After a new width or font: a caret that was on screen and is pushed off it comes back on the top line.
    void keepCaretShown(bool wasShown);

    QPointer<FormZelvaneBrowser> m_main;
    int32_t m_selstart = 0;
    QString m_titleStr;
    // The pane whose text the opener handed over, until it is shown.
    QPointer<TextView> m_pane;
    // A text given whole (showText).
    QString m_text;
    // The box shows the pane's text rather than m_text.
    bool m_shared = false;
    // The opener handed a text, title or caret that the reader has not shown yet.
    bool m_handedOver = false;

    bool m_loaded = false;
    bool m_stop = false;
    bool m_scrolling = false;
    bool m_manual = false;
    int m_pending = 0; // 0 nothing, 1 a scroll step, 2 the end-of-text pause
    CommandTimer *m_tickTimer = nullptr;
    int32_t m_savedShowTime = 0;
    qint64 m_backChangedAt = 0; // seconds; 0 until the first tick
    int m_lastVScroll = 0;
};
