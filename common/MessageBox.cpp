#include "common/MessageBox.h"

#include "common/ModUI.h"

#include <QQueue>
#include <QtDebug>

namespace {
QQueue<int> g_boxAnswers;
QString g_lastText;
QString g_lastCaption;
int g_lastStyle = 0;
int g_boxCount = 0;
MessageBox::Presenter g_presenter = nullptr;
MessageBox::CancelledNow g_cancelledNow = nullptr;
} // namespace

int MessageBox::show(QWidget *parent, const QString &text, int style, const QString &caption)
{
    g_lastText = text;
    g_lastCaption = caption;
    g_lastStyle = style;
    ++g_boxCount;
    // A queued answer stands for the user's click in the box: a box the command's stop answers gets none.
    if (!g_boxAnswers.isEmpty() && !(g_cancelledNow && g_cancelledNow()))
        return g_boxAnswers.dequeue();
    if (g_presenter)
        return g_presenter(parent, text, style, caption);
    // A run without windows (the store's driver): nobody can answer, but the message must not vanish.
    const QString line = caption + QStringLiteral(": ") + text;
    ModUI::writeLog(line);
    qWarning().noquote() << line;
    return closedAnswer(style);
}

int MessageBox::closedAnswer(int style)
{
    switch (style & 7) {
    case vbOKCancel:
    case vbAbortRetryIgnore:
    case vbYesNoCancel:
    case vbYesNo:
    case vbRetryCancel:
        return vbCancel;
    default:
        return vbOK;
    }
}

MessageBox::Presenter MessageBox::setPresenter(Presenter presenter)
{
    const Presenter old = g_presenter;
    g_presenter = presenter;
    return old;
}

void MessageBox::setCancelledNow(CancelledNow cancelled)
{
    g_cancelledNow = cancelled;
}

void MessageBox::setNextAnswer(int answer)
{
    g_boxAnswers.enqueue(answer);
}

int MessageBox::dropNextAnswers()
{
    const int left = int(g_boxAnswers.size());
    g_boxAnswers.clear();
    return left;
}

QString MessageBox::lastText()
{
    return g_lastText;
}

QString MessageBox::lastCaption()
{
    return g_lastCaption;
}

int MessageBox::lastStyle()
{
    return g_lastStyle;
}

int MessageBox::shownCount()
{
    return g_boxCount;
}
