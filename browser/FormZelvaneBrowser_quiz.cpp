// The question-bank commands of the main window: practice and test papers on the library open here.
#include "browser/FormZelvaneBrowser.h"

#include "browser/quiz/Form出卷.h"
#include "browser/quiz/Form试题库答题.h"
#include "common/MessageBox.h"
#include "store/libraryProperties.h"
#include "store/readResult.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublic_passwords.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

namespace {
// What a question-bank command says when no chapter or question is selected to start from.
const QString kChooseChapter = QStringLiteral("请先在书库目录中选定一个章节或试题。");

// Asks before a library of another type is used as a question bank; true to go on.
bool questionBankAgreed(QWidget *owner, ctreebook *book)
{
    const readResult<bool> bank = libraryProperties(*book).isTestPaperLibraryResult();
    if (bank.isFailed()) {
        // The library's type could not be read: nothing to ask the user to confirm.
        MessageBox::show(owner, ModPublic::readFailureText(bank.reason()), MessageBox::vbOKOnly,
                         QStringLiteral("提示"));
        return false;
    }
    if (bank.value())
        return true;
    return MessageBox::show(owner, QStringLiteral("必须是Zelvane题库类型才能使用本功能，请确定当前书库是题库吗？"),
                            MessageBox::vbYesNo | MessageBox::vbQuestion, QStringLiteral("提示")) == MessageBox::vbYes;
}

// The record id of the tree's selected node (its key's leading digits), 0 when none is selected.
qint32 selectedNodeId(QTreeWidget *tree)
{
    QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
    if (!node)
        return 0;
    const QString key = node->data(0, LibraryTreeSink::KeyRole).toString();
    qsizetype digits = 0;
    while (digits < key.size() && key[digits].isDigit())
        ++digits;
    return key.left(digits).toInt();
}
} // namespace

void FormZelvaneBrowser::buildQuizMenu(QMenu *quiz)
{
    QAction *practice = quiz->addAction(QStringLiteral("题库答题"));
    practice->setObjectName(QStringLiteral("menu_题库答题"));
    connect(practice, &QAction::triggered, this, [this] { menu_题库答题_Click(); });
    QAction *paper = quiz->addAction(QStringLiteral("试卷生成"));
    paper->setObjectName(QStringLiteral("menu_试卷生成"));
    connect(paper, &QAction::triggered, this, [this] { menu_试卷生成_Click(); });
}

void FormZelvaneBrowser::menu_题库答题_Click()
{
    ctreebook *book = cbook();
    if (!book || !libraryOpen() || !questionBankAgreed(this, book))
        return;
    const qint32 id = selectedNodeId(tvw1);
    if (id == 0) {
        statusMsg(kChooseChapter, 1);
        return;
    }
    Form试题库答题 form(this);
    form.cbook = book;
    form.bookID = id;
    form.exec();
}

void FormZelvaneBrowser::menu_试卷生成_Click()
{
    ctreebook *book = cbook();
    if (!book || !libraryOpen() || !questionBankAgreed(this, book))
        return;
    const qint32 id = selectedNodeId(tvw1);
    if (id == 0) {
        statusMsg(kChooseChapter, 1);
        return;
    }
    Form出卷 form(this);
    form.cbook = book;
    form.bookID = id;
    form.exec();
}
