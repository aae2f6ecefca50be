#include "common/gui/MessageBoxDialog.h"

#include "common/MessageBox.h"
#include "platform/fixeddialog.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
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
// leaves its last character or word alone on a second line. The text keeps one line where the screen has room for
// it, and otherwise its lines are of even length.
void messageBoxBalanceLines(QMessageBox &box, const QString &text)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    if (!label || !screen)
        return;
    // As wide as the box may grow (its own limit) less its icon, margins and spacing.
    const int screenWidth = screen->availableGeometry().width();
    const int boxLimit = screenWidth <= 1024 ? screenWidth : qMin(screenWidth - 480, 1000);
    const int room = boxLimit - kMessageBoxBesideText;
    if (room <= 0)
        return;
    const QFontMetrics fm(label->font());
    int longest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        longest = qMax(longest, fm.horizontalAdvance(line));
    int width = longest;
    if (longest > room) {
        const int lines = (longest + room - 1) / room;
        // A line breaks only where the text allows: some room for a word carried to the next. The box wraps its
        // text only when it is wider than its usual width: narrower, the text would stay on one line, cut.
        const int usual = qMin(screenWidth / 2, 500);
        width = qMax(longest / lines + 4 * fm.averageCharWidth(), usual);
    }
    label->setMinimumWidth(qMin(width + 2, room));
}
} // namespace

void MessageBoxDialog::install()
{
    MessageBox::setPresenter(&MessageBoxDialog::exec);
}

int MessageBoxDialog::exec(QWidget *parent, const QString &text, int style, const QString &caption)
{
    QMessageBox box(parent);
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
