#include "common/MessageBox.h"

#include <QMessageBox>
#include <QQueue>

namespace {
QQueue<int> g_boxAnswers;
QString g_lastText;
QString g_lastCaption;
int g_lastStyle = 0;
int g_boxCount = 0;

struct ButtonSet
{
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton byNumber[3];
};

ButtonSet buttonsOf(int style)
{
    using B = QMessageBox;
    switch (style & 7) {
    case MessageBox::vbOKCancel:
        return {B::Ok | B::Cancel, {B::Ok, B::Cancel, B::NoButton}};
    case MessageBox::vbAbortRetryIgnore:
        return {B::Abort | B::Retry | B::Ignore, {B::Abort, B::Retry, B::Ignore}};
    case MessageBox::vbYesNoCancel:
        return {B::Yes | B::No | B::Cancel, {B::Yes, B::No, B::Cancel}};
    case MessageBox::vbYesNo:
        return {B::Yes | B::No, {B::Yes, B::No, B::NoButton}};
    case MessageBox::vbRetryCancel:
        return {B::Retry | B::Cancel, {B::Retry, B::Cancel, B::NoButton}};
    default:
        return {B::Ok, {B::Ok, B::NoButton, B::NoButton}};
    }
}

int answerOf(QMessageBox::StandardButton b)
{
    switch (b) {
    case QMessageBox::Ok:
        return MessageBox::vbOK;
    case QMessageBox::Abort:
        return MessageBox::vbAbort;
    case QMessageBox::Retry:
        return MessageBox::vbRetry;
    case QMessageBox::Ignore:
        return MessageBox::vbIgnore;
    case QMessageBox::Yes:
        return MessageBox::vbYes;
    case QMessageBox::No:
        return MessageBox::vbNo;
    default:
        return MessageBox::vbCancel;
    }
}
} // namespace

int MessageBox::show(QWidget *parent, const QString &text, int style, const QString &caption)
{
    g_lastText = text;
    g_lastCaption = caption;
    g_lastStyle = style;
    ++g_boxCount;
    if (!g_boxAnswers.isEmpty())
        return g_boxAnswers.dequeue();

    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText); // titles and paths in the text are shown as typed
    box.setText(text);
    switch (style & 0x70) {
    case vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    const ButtonSet set = buttonsOf(style);
    box.setStandardButtons(set.buttons);
    const int defaultIndex = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    if (set.byNumber[defaultIndex] != QMessageBox::NoButton)
        box.setDefaultButton(set.byNumber[defaultIndex]);
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    if (pressed == QMessageBox::NoButton)
        return set.buttons == QMessageBox::Ok ? vbOK : vbCancel;
    return answerOf(pressed);
}

void MessageBox::setNextAnswer(int answer)
{
    g_boxAnswers.enqueue(answer);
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
