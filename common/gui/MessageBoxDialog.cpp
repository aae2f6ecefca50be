#include "common/gui/MessageBoxDialog.h"

#include "common/MessageBox.h"
#include "common/NameList.h"
#include "common/gui/WindowFit.h"
#include "common/gui/WrappedLabel.h"
#include "common/gui/WrappedTextArea.h"
#include "platform/fixeddialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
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
// The widest the text's lines may be: as wide as the box may grow on its screen (Qt's own limit for a message box)
// less its icon, margins and spacing. 0 when the screen is not known.
int messageBoxTextRoom(const QWidget &box)
{
    const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    const int screenWidth = screen->availableGeometry().width();
    const int boxLimit = screenWidth <= 1024 ? screenWidth : qMin(screenWidth - 480, 1000);
    return qMax(0, boxLimit - kMessageBoxBesideText);
}

// A message box that shows its whole text: the text is shown by a WrappedTextArea in the place of Qt's own label,
// which Qt sizes again at events of its own choosing (on an X server after the box was balanced, back to one line
// while the box kept that line's height). The area's size hints answer its even lines, so whenever Qt sizes the box
// from its layout it holds them; a text taller than the screen allows scrolls inside the box.
class WholeTextMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

    // Shows the text in the area; called once the box has its text, icon and buttons (setting an icon lays the box
    // out anew, which would drop the area).
    void showTextWhole(const QString &caption)
    {
        auto *grid = qobject_cast<QGridLayout *>(layout());
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!grid || !label)
            return;
        const int at = grid->indexOf(label);
        if (at < 0)
            return;
        int row = 0, column = 0, rows = 1, columns = 1;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        m_text = new WrappedTextArea(this);
        m_text->setObjectName(QStringLiteral("MessageBoxText"));
        m_text->label()->setObjectName(QStringLiteral("MessageBoxTextLabel"));
        m_text->label()->setFont(label->font());
        // Every name the text quotes is kept apart from the sentence: none reorders the program's words.
        m_text->label()->setText(NameList::isolateNames(text()));
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        m_text->setLimits(messageBoxTextRoom(*this), screen ? screen->availableGeometry().height() : QWIDGETSIZE_MAX);
        // Qt's label keeps the text (the box's text() reads it) but is no longer shown or laid out.
        grid->removeWidget(label);
        label->hide();
        grid->addWidget(m_text, row, column, rows, columns);
        // As wide as its caption with the title bar's button and margins, so the caption is read whole.
        const int room = QFontMetrics(font()).horizontalAdvance(caption) + kTitleBarExtra;
        grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }

protected:
    // Ctrl+C copies the text's selection, or the whole text when none (the keys are with a button then).
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_text && event->matches(QKeySequence::Copy)) {
            m_text->label()->copyText();
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        if (!event->spontaneous() && m_text)
            WindowFit::holdText(this, m_text, width(), true);
    }

private:
    WrappedTextArea *m_text = nullptr;
};

// A box stands over a window the user sees: the one given, else the active one, else a shown main window. A box
// owned by a window not shown is placed and stacked by nothing the user sees, and may never be mapped.
QWidget *messageBoxOwner(QWidget *given)
{
    if (given && given->window()->isVisible())
        return given;
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (QWidget *active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QMainWindow *>(top))
            return top;
    return nullptr;
}
} // namespace

void MessageBoxDialog::install()
{
    MessageBox::setPresenter(&MessageBoxDialog::exec);
}

int MessageBoxDialog::exec(QWidget *parent, const QString &text, int style, const QString &caption)
{
    WholeTextMessageBox box(messageBoxOwner(parent));
    box.setObjectName(QStringLiteral("MessageBox"));
    // A box is answered, never minimised or maximised, whatever the window manager offers other windows.
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    platform::keepFromMinimising(box.winId());
    box.setWindowTitle(NameList::isolateNames(caption));
    box.setTextFormat(Qt::PlainText); // titles and paths in the text are shown as typed
    box.setText(text);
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
    const ButtonSet set = buttonsOf(style);
    box.setStandardButtons(set.buttons);
    const int defaultIndex = (style & MessageBox::vbDefaultButton3)   ? 2
                             : (style & MessageBox::vbDefaultButton2) ? 1
                                                                      : 0;
    if (set.byNumber[defaultIndex] != QMessageBox::NoButton)
        box.setDefaultButton(set.byNumber[defaultIndex]);
    box.showTextWhole(caption);
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    if (pressed == QMessageBox::NoButton)
        return MessageBox::closedAnswer(style);
    return answerOf(pressed);
}
