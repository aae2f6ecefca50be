#include "ui/Form更改口令.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/NameList.h"
#include "common/gui/WindowFit.h"
#include "common/gui/WrappedLabel.h"
#include "common/gui/WrappedTextArea.h"
#include "common/vbstring.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/PasswordDialogLook.h"

namespace {
constexpr int kTwipsPerPixel = 15;
constexpr int kChangeWidth = 6435 / kTwipsPerPixel;
constexpr int kChangeHeight = 3180 / kTwipsPerPixel;

QLineEdit *maskedBox(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("QLineEdit { background-color: #C0FFC0; lineedit-password-character: 42; }"));
    return e;
}
} // namespace

Form更改口令::Form更改口令(QWidget *parent) : QDialog(parent)
{
    PasswordDialogLook::setUp(this, QStringLiteral("Form更改口令"), QStringLiteral("更改口令"));

    // The title names a category or a library file, of any length, and the line below the buttons a reason: all
    // of their lines are shown, the window growing for them (and the title scrolling past what the screen holds).
    m_titleArea = new WrappedTextArea(this);
    Label5 = m_titleArea->label();
    Label5->setObjectName(QStringLiteral("Label5"));
    m_titleArea->setLimits(kChangeWidth - 16, QWIDGETSIZE_MAX);
    Label1 = new QLabel(QStringLiteral("请输入原口令："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label3 = new QLabel(QStringLiteral("请输入新口令："), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label2 = new QLabel(QStringLiteral("请重复输入新口令："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Text1 = maskedBox(this, "Text1");
    Text2 = maskedBox(this, "Text2");
    Text3 = maskedBox(this, "Text3");
    PasswordDialogLook::makeButtons(this, Command1, Command2);
    auto *reason = new WrappedLabel(this);
    reason->setWidestLine(kChangeWidth - 16);
    Label4 = reason;
    Label4->setObjectName(QStringLiteral("Label4"));

    auto *rows = new QGridLayout;
    rows->setColumnMinimumWidth(0, 1890 / kTwipsPerPixel);
    rows->addWidget(Label1, 0, 0);
    rows->addWidget(Text1, 0, 1);
    rows->addWidget(Label3, 1, 0);
    rows->addWidget(Text2, 1, 1);
    rows->addWidget(Label2, 2, 0);
    rows->addWidget(Text3, 2, 1);
    rows->setColumnStretch(1, 1);
    auto *rowsIndent = new QHBoxLayout;
    rowsIndent->addSpacing(240 / kTwipsPerPixel - 4);
    rowsIndent->addLayout(rows, 1);
    rowsIndent->addSpacing(900 / kTwipsPerPixel);
    auto *buttons = new QHBoxLayout;
    buttons->addSpacing(2070 / kTwipsPerPixel - 4);
    buttons->addWidget(Command1);
    buttons->addSpacing(400 / kTwipsPerPixel);
    buttons->addWidget(Command2);
    buttons->addStretch(1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(8, 0, 8, 4);
    main->addWidget(m_titleArea);
    main->addLayout(rowsIndent);
    main->addLayout(buttons);
    main->addWidget(Label4);
    setFixedSize(kChangeWidth, kChangeHeight);

    connect(Text1, &QLineEdit::returnPressed, this, &Form更改口令::oldPassEntered);
    connect(Text2, &QLineEdit::returnPressed, this, [this] { Text3->setFocus(); });
    connect(Text3, &QLineEdit::returnPressed, this, &Form更改口令::confirm);
    connect(Command1, &QPushButton::clicked, this, &Form更改口令::confirm);
    connect(Command2, &QPushButton::clicked, this, &Form更改口令::reject);
}

void Form更改口令::setTitle(const QString &title)
{
    // The category or library it names is kept apart from the words: none reorders them.
    m_title = NameList::isolateNames(title);
    Label5->setText(m_title);
}

void Form更改口令::fitText()
{
    WindowFit::holdText(this, m_titleArea, kChangeWidth, true, kChangeHeight);
}

void Form更改口令::tell(const QString &text)
{
    Label4->setText(NameList::isolateNames(text));
    fitText();
}

void Form更改口令::clearBoxes()
{
    Text1->clear();
    Text2->clear();
    Text3->clear();
}

void Form更改口令::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    clearBoxes();
    m_cancelled = true;
    m_newpass.clear();
    Label4->clear();
    setWindowTitle(QStringLiteral("更改口令"));
    Label5->setText(m_title);
    fitText();
    ModPublic::setFormWallpaper(this, 0);
    Text1->setFocus();
}

bool Form更改口令::oldPassOK(bool trimBlanks)
{
    const QString typed = trimBlanks ? vb::Trim(Text1->text()) : Text1->text();
    const readResult<bool> right = m_oldPassCheck ? m_oldPassCheck(typed) : readResult<bool>::of(typed.isEmpty());
    if (right.isFailed()) {
        // A password that could not be read was not typed wrong: the user is told the cause.
        tell(QStringLiteral("不能确认原口令: ") + right.reason());
        return false;
    }
    if (!right.value()) {
        tell(trimBlanks ? QStringLiteral("原口令不正确！, 请重新输入。") : QStringLiteral("原口令不正确！"));
        return false;
    }
    return true;
}

void Form更改口令::oldPassEntered()
{
    // Enter only moves on: blanks around the old password are forgiven here, while 确定 takes it as typed.
    if (!oldPassOK(true)) {
        Text1->clear();
        Text1->setFocus();
        return;
    }
    Text2->setFocus();
}

void Form更改口令::confirm()
{
    if (!oldPassOK(false))
        return;
    if (Text3->text() != Text2->text()) {
        tell(QStringLiteral("新口令不正确！"));
        return;
    }
    // Trimmed of blanks as the prompt trims what is typed, so the new password can be given there.
    const QString fresh = vb::Trim(Text2->text());
    if (fresh == QLatin1String("ok")) {
        // "ok" stands for "no password" in the library and can never be a password.
        tell(QStringLiteral("新口令不能为 ok，请换一个口令。"));
        Text2->clear();
        Text3->clear();
        Text2->setFocus();
        return;
    }
    m_newpass = fresh;
    m_cancelled = false;
    clearBoxes();
    accept();
}

void Form更改口令::reject()
{
    m_cancelled = true;
    m_newpass.clear();
    clearBoxes();
    QDialog::reject();
}
