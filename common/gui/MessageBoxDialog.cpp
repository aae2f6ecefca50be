#include "common/gui/MessageBoxDialog.h"

#include "common/MessageBox.h"
#include "platform/fixeddialog.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>

namespace {
// What a title bar takes beside its caption: the close button, the window menu's icon and the margins.
constexpr int kTitleBarExtra = 120;
// What a box takes beside its text: the icon, the margins and the spacing between them.
constexpr int kMessageBoxBesideText = 120;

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
// The box wraps any text wider than half the screen (500 pixels at most) at that width, so a text a little wider
// than that is cut into a long line and a short one. The text keeps one line where the screen has room for it;
// otherwise the label is given all the room there is, so that it takes as few lines as the screen allows, and
// BalancedMessageBox then narrows it to the least width that keeps that many lines: lines of even length.
// The label's width for the text: the text's own where the screen has room for it, else all the room there is.
// 0 when the screen is not known.
int messageBoxLabelWidth(const QMessageBox &box, const QLabel &label, const QString &text)
{
    const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    // As wide as the box may grow (its own limit) less its icon, margins and spacing.
    const int screenWidth = screen->availableGeometry().width();
    const int boxLimit = screenWidth <= 1024 ? screenWidth : qMin(screenWidth - 480, 1000);
    const int room = boxLimit - kMessageBoxBesideText;
    if (room <= 0)
        return 0;
    const QFontMetrics fm(label.font());
    int longest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        longest = qMax(longest, fm.horizontalAdvance(line));
    return qMin(longest + 2, room);
}

void messageBoxBalanceLines(QMessageBox &box, const QString &text)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    if (const int width = messageBoxLabelWidth(box, *label, text); width > 0)
        label->setMinimumWidth(width);
}

// A message box whose wrapped text has lines of even length: once the box has laid its text out at the width it
// chose, the label is narrowed to the least width that keeps as many lines, and the box follows, still centred.
class BalancedMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        if (!event->spontaneous())
            balance();
    }

private:
    void balance()
    {
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!label || !layout())
            return;
        // The width messageBoxBalanceLines gave the label: the fewest lines the screen allows. A text wider than
        // that wraps, whether or not the box has said so yet.
        const int current = messageBoxLabelWidth(*this, *label, text());
        if (current <= 0)
            return;
        label->setWordWrap(true);
        // Measured free of the minimum width, which the label's own measure would not go below.
        const int minimum = label->minimumWidth();
        label->setMinimumWidth(0);
        const int height = label->heightForWidth(current);
        // One line needs no balancing.
        if (current <= 0 || height <= 0 || height <= label->heightForWidth(100000)) {
            label->setMinimumWidth(minimum);
            return;
        }
        // The least width at which the text still takes no more lines: wrapping is monotonic in the width.
        int low = current / 8;
        int high = current;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (label->heightForWidth(mid) <= height)
                high = mid;
            else
                low = mid + 1;
        }
        if (high >= current - 1 || high < current / 3) {
            label->setMinimumWidth(minimum);
            return;
        }
        label->setFixedWidth(high + 1);
        layout()->activate();
        const QSize before = size();
        const int width = layout()->totalMinimumSize().width();
        const int boxHeight = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                            : layout()->totalMinimumSize().height();
        setFixedSize(width, boxHeight);
        move(pos() + QPoint((before.width() - width) / 2, (before.height() - boxHeight) / 2));
    }
};
} // namespace

void MessageBoxDialog::install()
{
    MessageBox::setPresenter(&MessageBoxDialog::exec);
}

int MessageBoxDialog::exec(QWidget *parent, const QString &text, int style, const QString &caption)
{
    BalancedMessageBox box(parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    // A box is answered, never minimised or maximised, whatever the window manager offers other windows.
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    platform::keepFromMinimising(box.winId());
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText); // titles and paths in the text are shown as typed
    box.setText(text);
    // As wide as its caption with the title bar's button and margins, so the caption is read whole.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const int room = QFontMetrics(box.font()).horizontalAdvance(caption) + kTitleBarExtra;
        grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    switch (style & 0x70) {
    case MessageBox::vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageBox::vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case MessageBox::vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageBox::vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    messageBoxBalanceLines(box, text);
    const ButtonSet set = buttonsOf(style);
    box.setStandardButtons(set.buttons);
    const int defaultIndex = (style & MessageBox::vbDefaultButton3)   ? 2
                             : (style & MessageBox::vbDefaultButton2) ? 1
                                                                      : 0;
    if (set.byNumber[defaultIndex] != QMessageBox::NoButton)
        box.setDefaultButton(set.byNumber[defaultIndex]);
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    if (pressed == QMessageBox::NoButton)
        return MessageBox::closedAnswer(style);
    return answerOf(pressed);
}
