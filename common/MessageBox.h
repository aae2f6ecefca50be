#pragma once
// Every message box goes through here, with the Windows style and answer numbers the callers test. Tests queue
// the answers of the next boxes, so a command runs to its end without a modal box blocking it.
#include <QString>

class QWidget;

class MessageBox
{
public:
    enum Answer { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };
    enum Style {
        vbOKOnly = 0,
        vbOKCancel = 1,
        vbAbortRetryIgnore = 2,
        vbYesNoCancel = 3,
        vbYesNo = 4,
        vbRetryCancel = 5,
        vbCritical = 16,
        vbQuestion = 32,
        vbExclamation = 48,
        vbInformation = 64,
        vbDefaultButton2 = 256,
        vbDefaultButton3 = 512,
    };

    // Shows the box and answers the button pressed (an Answer); closing the box answers Cancel, or the only button.
    // Without a presenter nothing is shown: the caption and text go to the log and to stderr, and the box answers
    // as if it had been closed.
    static int show(QWidget *parent, const QString &text, int style, const QString &caption);
    // What a box of this style answers when it is closed without a button: Cancel, or OK when OK is its only one.
    static int closedAnswer(int style);

    // Shows a box for real and answers as show() does. The windows' library installs one at start-up
    // (common/gui/MessageBoxDialog), so that this one, and the store above it, link no widgets.
    using Presenter = int (*)(QWidget *parent, const QString &text, int style, const QString &caption);
    // Answers the presenter it replaces; nullptr removes it.
    static Presenter setPresenter(Presenter presenter);

    // Whether the box asked now is answered as its cancel whatever is queued for it (a close has stopped the
    // running command); the user interface sets it. Such a box is shown and answered by its owner, never from
    // the queue.
    using CancelledNow = bool (*)();
    static void setCancelledNow(CancelledNow cancelled);

    // Tests: the next box answers this without being shown. Answers queue up in order.
    static void setNextAnswer(int answer);
    // Tests: forgets the answers queued and not asked for, and answers how many there were.
    static int dropNextAnswers();
    // Tests: the text, caption and style of the last box asked for, and how many boxes were asked for.
    static QString lastText();
    static QString lastCaption();
    static int lastStyle();
    static int shownCount();
};
