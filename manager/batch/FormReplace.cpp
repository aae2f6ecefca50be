/*
 * Shows the replacement list in a plain text box and hands the result back through replaceStr. The
 * first show after each close loads replaceStr into the box; after that load, key presses in the
 * box and text changes set m_edited. 返回 stores the box text and closes. 取消本次更改 empties replaceStr
 * and clears m_edited before closing. Any close with m_edited still set asks whether to keep the
 * edit, and a No empties replaceStr. closeEvent resets both flags, so the next show loads afresh.
 */
#include "manager/batch/FormReplace.h"

#include "common/MessageBox.h"
#include "common/gui/WindowPlace.h"
#include "ui/ModPublicWallpaper.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

FormReplace::FormReplace(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormReplace"));
    setWindowTitle(QStringLiteral("编辑替换串(以\\#/分开)"));
    setModal(true);
    resize(520, 400);
    WindowPlace::keepOnScreenWhenShown(this);
    auto *layout = new QVBoxLayout(this);
    // A margin of 50 pixels on the right and at the bottom.
    layout->setContentsMargins(0, 0, 50, 50);
    auto *bar = new QMenuBar(this);
    QMenu *quit = bar->addMenu(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("menu_退出"));
    menu_返回 = quit->addAction(QStringLiteral("返回"));
    menu_返回->setObjectName(QStringLiteral("menu_返回"));
    menu_取消本次更改 = quit->addAction(QStringLiteral("取消本次更改"));
    menu_取消本次更改->setObjectName(QStringLiteral("menu_取消本次更改"));
    layout->setMenuBar(bar);
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSizeF(10.5);
    Text1->setFont(font);
    layout->addWidget(Text1);

    // Any key in the box counts, a bare arrow key included, and so does any change of the text, a paste
    // with the mouse included.
    Text1->installEventFilter(this);
    connect(Text1, &QPlainTextEdit::textChanged, this, [this] {
        // Changes made by formLoad's own setPlainText do not count, because m_loaded is false
        // while it runs.
        if (m_loaded)
            m_edited = true;
    });
    connect(menu_返回, &QAction::triggered, this, [this] {
        replaceStr = boxText();
        close();
    });
    connect(menu_取消本次更改, &QAction::triggered, this, [this] {
        replaceStr.clear();
        m_edited = false;
        close();
    });
}

void FormReplace::formLoad()
{
    m_loaded = false;
    m_edited = false;
    if (!replaceStr.isEmpty()) {
        QString text = replaceStr;
        // The box holds LF-ended lines; boxText turns them back into CR LF.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        Text1->setPlainText(text);
    }
    m_loaded = true;
}

QString FormReplace::boxText() const
{
    QString text = Text1->toPlainText();
    // Paragraph separators and CR LF pairs are folded into LF first, so each line ends in exactly
    // one CR LF: "a\r\nb" becomes "a\nb" and then "a\r\nb", not "a\r\r\nb".
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void FormReplace::showEvent(QShowEvent *event)
{
    if (!m_loaded)
        formLoad();
    QDialog::showEvent(event);
}

void FormReplace::closeEvent(QCloseEvent *event)
{
    if (m_edited) {
        const int answer =
            MessageBox::show(this, QStringLiteral("要执行本次修改吗? "), MessageBox::vbYesNo, QStringLiteral("提示"));
        replaceStr = answer == MessageBox::vbYes ? boxText() : QString();
    }
    m_edited = false;
    m_loaded = false;
    QDialog::closeEvent(event);
}

bool FormReplace::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress && m_loaded)
        m_edited = true;
    // Returning the base result lets the key still reach the box; only the flag is set here.
    return QDialog::eventFilter(watched, event);
}

void FormReplace::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The wallpaper is set again at each change of size, but not while the window is minimized.
    if (!isMinimized())
        ModPublic::setFormWallpaper(this, 0);
}
