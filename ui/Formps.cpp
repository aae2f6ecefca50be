#include "ui/Formps.h"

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
constexpr int twipsPerPixel = 15;
constexpr int kPromptWidth = 5895 / twipsPerPixel;
constexpr int kPromptHeight = 2190 / twipsPerPixel;
} // namespace

Formps::Formps(QWidget *parent) : QDialog(parent)
{
    const QFont f = PasswordDialogLook::setUp(this, QStringLiteral("Formps"), QStringLiteral("请输入口令"));

    // The prompt names a category or a library file, of any length: its lines are all shown, the window growing
    // for them (and the prompt scrolling past what the screen holds).
    m_prompt = new WrappedTextArea(this);
    Label2 = m_prompt->label();
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    m_prompt->setLimits(kPromptWidth - 8, QWIDGETSIZE_MAX);
    Label1 = new QLabel(QStringLiteral("口令："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setEchoMode(QLineEdit::Password);
    QFont big = f;
    big.setPointSize(12);
    Text1->setFont(big);
    Text1->setStyleSheet(QStringLiteral("QLineEdit { background-color: #80FFFF; lineedit-password-character: 42; }"));
    PasswordDialogLook::makeButtons(this, Command1, Command2);

    auto *entry = new QHBoxLayout;
    entry->addSpacing(465 / twipsPerPixel);
    entry->addWidget(Label1);
    entry->addWidget(Text1, 1);
    entry->addSpacing(1400 / twipsPerPixel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addSpacing(640 / twipsPerPixel);
    buttons->addWidget(Command2);
    buttons->addStretch(1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(4, 8, 4, 8);
    main->addWidget(m_prompt);
    main->addStretch(1);
    main->addLayout(entry);
    main->addStretch(1);
    main->addLayout(buttons);
    setFixedSize(kPromptWidth, kPromptHeight);

    connect(Command1, &QPushButton::clicked, this, &Formps::confirm);
    connect(Text1, &QLineEdit::returnPressed, this, &Formps::confirm);
    connect(Command2, &QPushButton::clicked, this, &Formps::reject);
}

void Formps::setTitle(const QString &title)
{
    // The category or library it names is kept apart from the words: none reorders them.
    m_title = NameList::isolateNames(title);
    Label2->setText(m_title);
}

void Formps::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Text1->clear();
    m_passwd.clear();
    setWindowTitle(QStringLiteral("请输入口令"));
    Label2->setText(m_title);
    WindowFit::holdText(this, m_prompt, kPromptWidth, true, kPromptHeight);
    ModPublic::setFormWallpaper(this, 0);
    Text1->setFocus();
}

void Formps::confirm()
{
    // Only blanks are trimmed: a tab or an ideographic space is part of what was typed.
    m_passwd = vb::Trim(Text1->text());
    Text1->clear(); // the typed text does not outlive the answer in the window
    accept();
}

void Formps::reject()
{
    m_passwd.clear();
    Text1->clear();
    QDialog::reject();
}
