// The commands of the menu 操作 and the drops of the copy window.
#include "common/SettingKeys.h"
#include "manager/tools/Form书库对拷.h"

#include "common/MessageBox.h"
#include "common/gui/InputBox.h"
#include "common/vbnum.h"
#include "manager/batch/Form批量修改书库.h"
#include "manager/tools/Form处理相同内容.h"
#include "manager/tools/LibrarySteps.h"
#include "store/ctreebook.h"
#include "store/libraryCopier.h"
#include "store/libraryRecords.h"
#include "store/writeOutcome.h"
#include "ui/DragExec.h"
#include "ui/LibraryCreateWait.h"
#include "ui/LibraryImportSteps.h"
#include "ui/LibraryNodeMime.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidget>

namespace {
int positionOf(QTreeWidget *tree, QTreeWidgetItem *node)
{
    int i = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i)
        if (*it == node)
            return i;
    return -1;
}

QTreeWidgetItem *nodeAtPosition(QTreeWidget *tree, int position)
{
    int i = 0;
    QTreeWidgetItem *last = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i) {
        last = *it;
        if (i == position)
            return *it;
    }
    return last;
}

// The number of records a copy of id must write: the record and everything below it.
readResult<int32_t> subtreeSize(ctreebook &book, int32_t id)
{
    const readResult<bool> path = libraryRecords(book).isPathResult(id);
    if (path.isFailed())
        return readResult<int32_t>::failed(path.reason());
    if (!path.value())
        return readResult<int32_t>::of(1);
    const readResult<qint32> below = book.countPid(id, true, false);
    if (below.isFailed())
        return readResult<int32_t>::failed(below.reason());
    return readResult<int32_t>::of(below.value() + 1);
}

// The head of the line of a copy or merge that did not finish, with its reason: "失败" only when nothing of it
// may stand beyond what the line counts. A batch whose commit failed at its sync may be in the file after all.
QString notDoneHead(const QString &verb, const writeOutcome &done)
{
    return verb + (done.mayHaveStood() ? QStringLiteral("没有完成: ") : QStringLiteral("失败: ")) + done.reason() +
           QStringLiteral("。");
}

// What follows the count of such a line: "" when nothing is in doubt.
QString inDoubtTail(const writeOutcome &done)
{
    return done.mayHaveStood() ? QStringLiteral("。") + done.inDoubtNote(QStringLiteral("条记录")) : QString();
}

// The way to what is taken, then the way to where it goes: the first refusal is the answer, and nothing more is
// asked after it.
ModPublic::PasswordStep bothWaysOpen(ctreebook &from, int32_t taken, ctreebook &into, int32_t parent)
{
    ModPublic::PasswordStep step = ModPublic::unlockPathTo(from, taken);
    if (step)
        step = ModPublic::unlockPathTo(into, parent);
    return step;
}
} // namespace

// While one command or drop runs no other starts and the window does not close; a close asked meanwhile is
// done at the end. The command is a long command: the user is held off until it has ended.
class Form书库对拷::BusyScope
{
public:
    explicit BusyScope(Form书库对拷 *w) : m_command(w), m_w(w), m_was(w->m_busy)
    {
        m_w->m_busy = true;
        if (QWidget *main = m_w->parentWidget()) {
            for (QWidget *part : main->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                if (!part->isWindow() && part->isEnabled()) {
                    part->setEnabled(false);
                    m_disabled << part;
                }
        }
    }
    ~BusyScope()
    {
        for (QWidget *part : m_disabled)
            if (part)
                part->setEnabled(true);
        m_w->m_busy = m_was;
        if (!m_was) {
            if (m_w->m_pane1Stale)
                LongCommand::atNextMessage(m_w, [w = m_w] {
                    if (!w->m_busy && w->m_pane1Stale)
                        w->refillPane1FromMain();
                });
            if (m_w->m_closeAsked) {
                m_w->m_closeAsked = false;
                QTimer::singleShot(0, m_w, [w = m_w] { w->close(); });
            }
        }
    }

private:
    LongCommand m_command;
    Form书库对拷 *m_w;
    bool m_was;
    QList<QPointer<QWidget>> m_disabled;
};

void Form书库对拷::buildMenu()
{
    pmenu = new QMenu(QStringLiteral("操作"), this);
    pmenu->setObjectName(QStringLiteral("pmenu"));
    const auto item = [this](const QString &caption, const QString &name, void (Form书库对拷::*slot)()) {
        QAction *a = pmenu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, slot] {
            if (acceptsCommands())
                (this->*slot)();
        });
        return a;
    };
    item(QStringLiteral("去上级目录"), QStringLiteral("menu_去上级目录"), &Form书库对拷::menu_去上级目录_Click);
    item(QStringLiteral("去下级目录"), QStringLiteral("menu_去下级目录"), &Form书库对拷::menu_去下级目录_Click);
    pmenu->addSeparator()->setObjectName(QStringLiteral("menu_dffd9898"));
    item(QStringLiteral("打开书库"), QStringLiteral("menu_打开书库"), &Form书库对拷::menu_打开书库_Click);
    item(QStringLiteral("建立新书库"), QStringLiteral("menu_建立新书库"), &Form书库对拷::menu_建立新书库_Click);
    item(QStringLiteral("创建书类"), QStringLiteral("menu_创建书类"), &Form书库对拷::menu_创建书类_Click);
    item(QStringLiteral("书类改名"), QStringLiteral("menu_书类改名"), &Form书库对拷::menu_书类改名_Click);
    item(QStringLiteral("复制选定对象"), QStringLiteral("menu复制选定对象"), &Form书库对拷::menu复制选定对象_Click);
    item(QStringLiteral("移动选定对象"), QStringLiteral("menu_移动选定对象"), &Form书库对拷::menu_移动选定对象_Click);
    item(QStringLiteral("删除选定对象"), QStringLiteral("menu_删除选定对象"), &Form书库对拷::menu_删除选定对象_Click);
    item(QStringLiteral("合并到对方书库"), QStringLiteral("menu_合并到对方书库"),
         &Form书库对拷::menu_合并到对方书库_Click);
    item(QStringLiteral("两库合并到新书库"), QStringLiteral("menu_两库合并到新书库"),
         &Form书库对拷::menu_两库合并到新书库_Click);
    menu_批量修改书库内容 = item(QStringLiteral("批量修改书库内容"), QStringLiteral("menu_批量修改书库内容"),
                                 &Form书库对拷::menu_批量修改书库内容_Click);
    menu_处理多余内容 = item(QStringLiteral("处理多余内容"), QStringLiteral("menu_处理多余内容"),
                             &Form书库对拷::menu_处理多余内容_Click);
    pmenu->addSeparator()->setObjectName(QStringLiteral("menu_dfd343"));
    item(QStringLiteral("退出"), QStringLiteral("menu_退出"), &Form书库对拷::menu_退出_Click);
}

readResult<qint32> Form书库对拷::targetCategory(ctreebook &book, int32_t id)
{
    if (id <= 0)
        return readResult<qint32>::of(id);
    const readResult<bool> category = book.isPathResult(id);
    if (category.isFailed())
        return readResult<qint32>::failed(category.reason(), 0);
    if (category.value())
        return readResult<qint32>::of(id);
    return book.pidByIDResult(id);
}

void Form书库对拷::refreshSubtree(QTreeWidget *tree, int32_t id)
{
    ctreebook *book = bookOf(tree);
    QTreeWidgetItem *node = nodeOfId(tree, id);
    if (!book || !node)
        return;
    const QString title = node->text(0);
    ModPublic::removeChildNodes(tree, node);
    const readResult<qint32> filled = book->book2TVWsub(*LibraryTreeSink::of(tree), ctreebook::recordKey(id), true,
                                                        int32_t(ModPublic::colourRef(settings::keys::libraryBack)));
    // A category that could not be read again must not look empty.
    if (filled.isFailed())
        showStatus(ModPublic::unreadableText(title, filled.reason()), paneOf(tree));
    node->setExpanded(true);
}

void Form书库对拷::menu_去上级目录_Click()
{
    if (!m_currTvw)
        return;
    if (ModPublic::gotoParentNode(m_currTvw)) {
        tvwClick(m_currTvw, paneOf(m_currTvw));
        if (QTreeWidgetItem *node = m_currTvw->currentItem())
            node->setExpanded(false);
    }
}

void Form书库对拷::menu_去下级目录_Click()
{
    if (!m_currTvw)
        return;
    if (ModPublic::gotoNextParentNode(m_currTvw)) {
        tvwClick(m_currTvw, paneOf(m_currTvw));
        if (QTreeWidgetItem *node = m_currTvw->currentItem())
            node->setExpanded(true);
    }
}

void Form书库对拷::menu_打开书库_Click()
{
    if (m_currTvw)
        chooseLibraryForPane(paneOf(m_currTvw));
}

void Form书库对拷::menu_建立新书库_Click()
{
    if (m_currTvw)
        createLibraryForPane(m_currTvw);
}

QString Form书库对拷::createLibraryForPane(QTreeWidget *tree)
{
    const int pane = paneOf(tree);
    if (pane == 0)
        return QString();
    const QString file = m_cFilePath.getAfile(this, QStringLiteral("请输入书库数据库文件名"), false,
                                              ModPublic::workPath(), QStringLiteral("书库文件(mdb)|*.mdb"), true);
    if (file.isEmpty())
        return QString();
    // Made on a worker with a connection of its own, in the pane's wait (中止 at the tree's bottom right): the main
    // window's object is never re-opened from here, and a disk that does not answer holds the wait, not the window.
    const LibraryCreateWait::Answer answer =
        LibraryCreateWait(this, tree, [this, pane](const QString &text) {
            showStatus(text, pane);
        }).create(file, QStringLiteral("建立新书库"), libraryCreation::kTitleWidth);
    const writeOutcome &made = answer.made;
    // A creation refused without a reason (the user kept the file there) names none.
    const QString &why = answer.why;
    showStatus(made.told(QStringLiteral("书库<") + file + QStringLiteral(">建立成功!"),
                         QStringLiteral("书库<") + file +
                             (why.isEmpty() ? QStringLiteral(">建立失败!") : QStringLiteral(">建立失败: ") + why),
                         QStringLiteral("书库<") + file + u'>', QStringLiteral("建立")),
               pane);
    // One that may stand is not taken into the pane: its name may not survive a crash.
    if (!made.complete())
        return QString();
    m_cFilePath.comboAddItem(comboOf(tree), file, 20, 0);
    loadLibraryIntoPane(file, pane);
    return file;
}

void Form书库对拷::menu_创建书类_Click()
{
    QTreeWidget *tree = m_currTvw;
    ctreebook *book = bookOf(tree);
    if (!book || !book->openOK())
        return;
    QTreeWidgetItem *node = tree->currentItem();
    if (m_lastLxName.isEmpty() && node)
        m_lastLxName = node->text(0);
    const QString name = InputBox::ask(this, QStringLiteral("请输入子类名称: "), QStringLiteral("提示"), m_lastLxName);
    m_lastLxName = name;
    if (name.isEmpty() || !node)
        return;
    // An item stands for its own category: a category under an item would be hidden in every tree.
    const readResult<qint32> under = targetCategory(*book, LibraryTreeSink::idOf(node));
    if (under.isFailed()) {
        showStatus(QStringLiteral("创建书类<") + name + QStringLiteral(">失败: ") + under.reason() +
                       QStringLiteral("。"),
                   paneOf(tree));
        return;
    }
    const int32_t parent = under.value();
    if (parent <= 0)
        return;
    if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*book, parent); !step) {
        showStatus(step.statusText(), paneOf(tree));
        return;
    }
    QTreeWidgetItem *parentNode = nodeOfId(tree, parent);
    int32_t id = 0;
    const writeOutcome made = book->insertPathBTOutcome(name, parent, 16, id);
    if (!made.complete()) {
        showStatus(QStringLiteral("创建书类<") + name + QStringLiteral(">失败: ") + made.reason() +
                       QStringLiteral("。"),
                   paneOf(tree));
        return;
    }
    if (id > 0 && parentNode &&
        book->addNode(*LibraryTreeSink::of(tree), id, true, ctreebook::recordKey(parent), name, false, -999))
        tree->setCurrentItem(nodeOfId(tree, id));
}

void Form书库对拷::menu_书类改名_Click()
{
    QTreeWidget *tree = m_currTvw;
    ctreebook *book = bookOf(tree);
    QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
    if (!book || !book->openOK() || !node)
        return;
    const int pane = paneOf(tree);
    showStatus(QString(), 1);
    try {
        const QString old = node->text(0);
        const QString name = InputBox::ask(this, QStringLiteral("请输入总类名称: "), QStringLiteral("提示"), old);
        if (name.isEmpty())
            return;
        const int32_t id = LibraryTreeSink::idOf(node);
        if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*book, id); !step) {
            showStatus(step.statusText(), pane);
            return;
        }
        const writeOutcome renamed = book->renamePathBTOutcome(id, name);
        if (renamed.complete()) {
            // The node shows the title as stored (cut to its width); the typed name when that cannot be read.
            const readResult<QString> stored = book->BTByIDResult(id);
            const QString now = stored.ok() ? stored.value() : name;
            node->setText(0, now);
            showStatus(QStringLiteral("当前标题<") + old + QStringLiteral(">改为<") + now + QStringLiteral(">."), pane);
        } else {
            showStatus(QStringLiteral("当前标题<") + old + QStringLiteral(">改名失败: ") + renamed.reason() +
                           QStringLiteral("."),
                       pane);
        }
    } catch (const std::exception &e) {
        showStatus(QStringLiteral("改名出错：") + QString::fromUtf8(e.what()), pane);
    }
}

std::optional<writeOutcome> Form书库对拷::copyFromOtherPane(QString *moved, int32_t *topId)
{
    const bool moving = moved != nullptr;
    QTreeWidget *tree = m_currTvw;
    QTreeWidget *other = otherTree(tree);
    if (!paneUsable(tree) || !paneUsable(other))
        return std::nullopt;
    ctreebook &target = *bookOf(tree);
    ctreebook &source = *bookOf(other);
    const int32_t srcId = selectedIdOf(other);
    const readResult<qint32> under = targetCategory(target, selectedIdOf(tree));
    // A target that cannot be read copies nothing, and the caller says why.
    if (srcId > 0 && under.isFailed()) {
        if (!moving)
            showStatus(QStringLiteral("复制失败: ") + under.reason() + QStringLiteral("。"), paneOf(tree));
        return writeOutcome::of(0, true, under.reason());
    }
    const int32_t parent = under.value();
    if (srcId <= 0 || parent <= 0)
        return std::nullopt;
    // The passwords are asked inside the command: a close or a signal while one is asked answers it as its
    // cancel would, and is done after the command.
    BusyScope busy(this);
    if (const ModPublic::PasswordStep step = bothWaysOpen(source, srcId, target, parent); !step) {
        showStatus(step.statusText(), paneOf(tree));
        return std::nullopt;
    }
    const writeOutcome done = libraryCopier(source).pasteLXToOutcome(srcId, parent, target, topId);
    const QString n = QString::number(done.count());
    refreshSubtree(tree, parent);
    const QString doneText = QStringLiteral("共 ") + n + QStringLiteral(" 条记录从 ") +
                             ModPublic::shownTitle(source, srcId) + QStringLiteral(" 移动到 ") +
                             ModPublic::shownTitle(target, parent);
    // A move is only done once its source is deleted: the caller says so then.
    if (done.complete() && moving)
        *moved = doneText;
    else if (done.complete())
        showStatus(doneText, paneOf(tree));
    else if (!moving)
        showStatus(notDoneHead(QStringLiteral("复制"), done) + QStringLiteral("共 ") + n +
                       QStringLiteral(" 条记录从 ") + ModPublic::shownTitle(source, srcId) +
                       QStringLiteral(" 复制到 ") + ModPublic::shownTitle(target, parent) + inDoubtTail(done),
                   paneOf(tree));
    return done;
}

void Form书库对拷::menu复制选定对象_Click()
{
    copyFromOtherPane();
}

void Form书库对拷::menu_移动选定对象_Click()
{
    QTreeWidget *other = otherTree(m_currTvw);
    if (!paneUsable(other))
        return;
    const int32_t srcId = selectedIdOf(other);
    if (srcId <= 0)
        return;
    // The source goes only when the copy holds all of it, committed and read back from the target's file: a
    // refused, partial or failed copy keeps the source, and the window says why. The copy and the question
    // whether to delete the source are one command: a close asked during either is done after both.
    LongCommand command(this);
    ctreebook &source = *bookOf(other);
    const QString title = ModPublic::shownTitle(source, srcId);
    const readResult<int32_t> expected = subtreeSize(source, srcId);
    QString moved;
    int32_t topId = 0;
    const std::optional<writeOutcome> copied = copyFromOtherPane(&moved, &topId);
    if (!copied)
        return;
    const qint64 n = copied->count();
    QString failure;
    bool unreadBack = false;
    if (!copied->complete())
        failure = copied->reason();
    else if (expected.isFailed())
        failure = QStringLiteral("无法确认复制完整: ") + expected.reason();
    else if (expected.value() <= 0 || n != expected.value())
        failure = QStringLiteral("只复制了 %1 条记录, 应有 %2 条").arg(n).arg(expected.value());
    else if (const readResult<bool> same = libraryCopier(source).copyReadsBackResult(srcId, *bookOf(m_currTvw), topId);
             same.isFailed()) {
        // Neither a match nor a difference: the copy stands, whole or not, and the source stays.
        failure = QStringLiteral("无法读回复制的记录: ") + same.reason();
        unreadBack = true;
    } else if (!same.value())
        failure = QStringLiteral("复制的记录读回不符");
    if (failure.isEmpty()) {
        QString why;
        bool deleteInDoubt = false;
        if (deleteSelectedInTree(other, &why, &deleteInDoubt)) {
            showStatus(moved, paneOf(m_currTvw));
            return;
        }
        if (deleteInDoubt) {
            // The delete's commit failed at its sync: the source may be gone, and the copy may be the only one.
            showStatus(QStringLiteral("移动没有完成: <") + title + QStringLiteral(">共 ") + QString::number(n) +
                           QStringLiteral(" 条记录已复制，") +
                           writeOutcome::unknown(1, why).told(QString(), QString(), QStringLiteral("原处"),
                                                              QStringLiteral("删除"), QString(),
                                                              QStringLiteral("两个书库")) +
                           QStringLiteral("在此之前不要删除任何一处。"),
                       paneOf(m_currTvw));
            return;
        }
        // The copy is whole and the source stays (its delete failed or was declined): the items now stand in
        // both libraries, and the window says so instead of calling it moved.
        showStatus(QStringLiteral("移动没有完成, <") + title + QStringLiteral(">现在两个书库中都有: 共 ") +
                       QString::number(n) + QStringLiteral(" 条记录已复制, 原处没有删除") +
                       (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) +
                       QStringLiteral("。"),
                   paneOf(m_currTvw));
        return;
    }
    // A copy whose last batch is in doubt keeps its source all the same: the copy is not known whole.
    showStatus(
        (copied->mayHaveStood() || unreadBack ? QStringLiteral("移动没有完成: ") : QStringLiteral("移动失败: ")) +
            failure + QStringLiteral("。<") + title + QStringLiteral(">没有删除, 共 ") + QString::number(n) +
            QStringLiteral(" 条记录已复制。") + copied->inDoubtNote(QStringLiteral("条记录")),
        paneOf(m_currTvw));
}

void Form书库对拷::menu_删除选定对象_Click()
{
    if (m_currTvw)
        deleteSelectedInTree(m_currTvw);
}

bool Form书库对拷::deleteSelectedInTree(QTreeWidget *tree, QString *why, bool *inDoubt)
{
    ctreebook *book = bookOf(tree);
    QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
    if (!book || !book->openOK() || !node)
        return false;
    const int pane = paneOf(tree);
    const int32_t id = LibraryTreeSink::idOf(node);
    const QString text = node->text(0);
    const int position = positionOf(tree, node);
    if (id <= 0)
        return false;
    showStatus(QStringLiteral("正在删除<") + text + QStringLiteral("> ......"), pane);
    // What lies in or below a protected category is not touched without its password.
    if (const ModPublic::PasswordStep step = ModPublic::unlockPathAndBelow(*book, id, true); !step) {
        // A password that could not be read had its box: the line names that cause, not a protection.
        showStatus(step.kind == ModPublic::PasswordStep::unreadable
                       ? QStringLiteral("<") + text + QStringLiteral(">没有删除: ") + step.statusText()
                       : LibrarySteps::lockedNotDeleted(text),
                   pane);
        return false;
    }
    if (MessageBox::show(this, QStringLiteral("确实要删除<") + text + QStringLiteral(">吗？"), MessageBox::vbYesNo,
                         QStringLiteral("警告！")) != MessageBox::vbYes) {
        showStatus(LibrarySteps::notDeleted(text), pane);
        return false;
    }
    BusyScope busy(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The root is the library itself: everything below it goes, the root stays.
    const writeOutcome gone = id == 1 ? LibrarySteps::deleteBelowRoot(*book) : book->deletePathOutcome(id);
    QApplication::restoreOverrideCursor();
    if (!gone.complete()) {
        // A delete whose commit failed at its sync may stand: the tree still shows what this connection reads.
        showStatus(
            gone.told(QString(),
                      QStringLiteral("<") + text + QStringLiteral(">删除失败: ") + gone.reason() + QStringLiteral("。"),
                      QStringLiteral("<") + text + u'>', QStringLiteral("删除")),
            pane);
        if (why)
            *why = gone.reason();
        if (inDoubt)
            *inDoubt = gone.mayHaveStood();
        return false;
    }
    showStatus(QStringLiteral("<") + text + QStringLiteral(">删除成功！"), pane);
    if (id == 1) {
        ModPublic::removeChildNodes(tree, node);
        tree->setCurrentItem(node);
    } else {
        delete node;
        if (QTreeWidgetItem *next = nodeAtPosition(tree, position))
            tree->setCurrentItem(next);
    }
    return true;
}

void Form书库对拷::menu_合并到对方书库_Click()
{
    QTreeWidget *tree = m_currTvw;
    QTreeWidget *other = otherTree(tree);
    if (!other) {
        showStatus(QStringLiteral("请先选定合并的目标书库。"), 1);
        return;
    }
    ctreebook *source = bookOf(tree);
    ctreebook *target = bookOf(other);
    if (!source || !target || !target->openOK())
        return;
    if (source->openOK() && ctreebook::isSameFile(source->myDBName(), target->myDBName())) {
        showStatus(QStringLiteral("不能复制到书库自身: ") + target->myDBName(), paneOf(tree));
        return;
    }
    BusyScope busy(this);
    // A source pane without a library merges nothing, and fails nothing.
    const writeOutcome done = source->openOK() ? libraryCopier(*source).mergeBookToOutcome(*target) : writeOutcome();
    const qint64 n = done.count();
    refreshSubtree(other, 1);
    if (!done.complete())
        showStatus(notDoneHead(QStringLiteral("合并"), done) + QStringLiteral("共 ") + QString::number(n) +
                       QStringLiteral(" 条记录从 ") + source->myDBName() + QStringLiteral(" 复制到 ") +
                       target->myDBName() + inDoubtTail(done),
                   paneOf(tree));
    else
        showStatus(QStringLiteral("共 ") + QString::number(n) + QStringLiteral(" 条记录从 ") + source->myDBName() +
                       QStringLiteral(" 移动到 ") + target->myDBName(),
                   paneOf(tree));
}

void Form书库对拷::menu_两库合并到新书库_Click()
{
    if (!m_cbook1 || !m_cbook2) {
        showStatus(QStringLiteral("请先选定合并源书库。"), 2);
        return;
    }
    const QString file = m_cFilePath.getAfile(this, QStringLiteral("请输入新书库数据库文件名"), false,
                                              ModPublic::workPath(), QStringLiteral("书库文件(mdb)|*.mdb"), true);
    if (file.isEmpty())
        return;
    // Made on a worker in pane 1's wait: the panes' own files are open here, and the look refuses them in a box
    // before any question.
    const LibraryCreateWait::Answer answer =
        LibraryCreateWait(this, tvw1, [this](const QString &text) {
            showStatus(text, 1);
        }).create(file, QStringLiteral("两库合并到新书库"), libraryCreation::kTitleWidth);
    const writeOutcome &made = answer.made;
    // A creation refused without a reason (the user kept the file there) names none.
    const QString &why = answer.why;
    showStatus(made.told(QStringLiteral("书库<") + file + QStringLiteral(">建立成功!"),
                         QStringLiteral("书库<") + file +
                             (why.isEmpty() ? QStringLiteral(">建立失败!") : QStringLiteral(">建立失败: ") + why),
                         QStringLiteral("书库<") + file + u'>', QStringLiteral("建立")),
               1);
    // Nothing is merged into one that may stand: its name may not survive a crash.
    if (!made.complete())
        return;
    m_cFilePath.comboAddItem(Combo2, file, 20, 0);
    BusyScope busy(this);
    ctreebook merged;
    merged.setIhwnd(static_cast<qintptr>(winId()));
    if (!merged.openDB(file)) {
        showStatus(QStringLiteral("合并失败: 新书库<") + file + QStringLiteral(">打不开: ") + merged.lastError(), 1);
        return;
    }
    // The second library is merged only when the first went in whole: after a failure (a full disk) the new
    // library holds what was stored, and the window says so.
    std::optional<writeOutcome> failed;
    const auto mergeFrom = [&](const std::shared_ptr<ctreebook> &book) -> qint64 {
        if (failed || !book->openOK())
            return 0;
        const writeOutcome done = libraryCopier(*book).mergeBookToOutcome(merged);
        if (!done.complete())
            failed = done;
        return done.count();
    };
    const qint64 c = mergeFrom(m_cbook1);
    const qint64 d = mergeFrom(m_cbook2);
    if (!failed)
        showStatus(QStringLiteral("共 ") + QString::number(c + d) + QStringLiteral(" 条记录合并到新书库 ") + file, 1);
    else
        showStatus(notDoneHead(QStringLiteral("合并"), *failed) + QStringLiteral("共 ") + QString::number(c + d) +
                       QStringLiteral(" 条记录合并到新书库 ") + file + inDoubtTail(*failed),
                   1);
    merged.closeDB();
}

void Form书库对拷::menu_批量修改书库内容_Click()
{
    std::shared_ptr<ctreebook> book = paneOf(m_currTvw) == 1 ? m_cbook1 : paneOf(m_currTvw) == 2 ? m_cbook2 : nullptr;
    if (!book || !book->openOK()) {
        showStatus(QStringLiteral("请点击当前书库所在列表。"), 1);
        return;
    }
    if (!m_editor)
        m_editor = new Form批量修改书库(parentWidget());
    m_editor->setCbook(book.get());
    m_editor->setBooklxid(selectedIdOf(m_currTvw));
    // The editor keeps the library object for as long as it lives, closed when this window closes.
    connect(m_editor.data(), &QObject::destroyed, [book] { (void)book; });
    m_editor->show();
    m_editor->raise();
}

void Form书库对拷::menu_处理多余内容_Click()
{
    std::shared_ptr<ctreebook> book = paneOf(m_currTvw) == 1 ? m_cbook1 : paneOf(m_currTvw) == 2 ? m_cbook2 : nullptr;
    if (!book || !book->openOK()) {
        showStatus(QStringLiteral("请点击当前书库所在列表。"), 1);
        return;
    }
    Form处理相同内容::showFor(parentWidget(), book);
}

void Form书库对拷::menu_退出_Click()
{
    close();
}

// ---- drag and drop ----

void Form书库对拷::startDrag(QTreeWidget *tree)
{
    m_dragTvw = nullptr;
    ctreebook *book = bookOf(tree);
    const int32_t id = selectedIdOf(tree);
    if (!book || !book->openOK() || id <= 0 || m_busy)
        return;
    auto *drag = new QDrag(tree);
    drag->setMimeData(LibraryNodeMime::make(book->myDBName(), id));
    m_dragTvw = tree;
    DragExec::exec(drag, Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    m_dragTvw = nullptr;
}

Qt::DropAction Form书库对拷::dropOnTree(QTreeWidget *tree, const QMimeData *data, QTreeWidgetItem *target)
{
    return dropOnTree(tree, data, target, m_dragTvw);
}

Qt::DropAction Form书库对拷::dropActionOn(QTreeWidget *tree, const QMimeData *data, QTreeWidgetItem *target,
                                          QTreeWidget *dragTree) const
{
    if (paneOf(tree) == 0 || !data || m_busy || !target || !paneUsable(tree))
        return Qt::IgnoreAction;
    QString file;
    int32_t dragged = 0;
    if (dragTree && paneOf(dragTree) != 0 && LibraryNodeMime::read(data, file, dragged)) {
        const ctreebook *source = bookOf(dragTree);
        return source && source->openOK() && ctreebook::isSameFile(source->myDBName(), file) ? Qt::CopyAction
                                                                                             : Qt::IgnoreAction;
    }
    return LibraryImportSteps::importDropAction(data);
}

Qt::DropAction Form书库对拷::dropOnTree(QTreeWidget *tree, const QMimeData *data, QTreeWidgetItem *target,
                                        QTreeWidget *dragTree)
{
    if (paneOf(tree) == 0 || !data || !acceptsCommands())
        return Qt::IgnoreAction;
    tree->setProperty("dropKey", QString());
    if (!target || !paneUsable(tree)) {
        QApplication::restoreOverrideCursor();
        MessageBox::show(this, QStringLiteral("没有放下的目标"), MessageBox::vbOKOnly, QStringLiteral("提示"));
        return Qt::IgnoreAction;
    }
    QString file;
    int32_t dragged = 0;
    // A move or a copy only for a node dragged from one of this window's trees; anything else comes from
    // outside, whatever its text says.
    if (dragTree && paneOf(dragTree) != 0 && LibraryNodeMime::read(data, file, dragged)) {
        ctreebook *source = bookOf(dragTree);
        if (!source || !source->openOK() || !ctreebook::isSameFile(source->myDBName(), file))
            return Qt::IgnoreAction;
        if (dragTree == tree)
            return moveInside(tree, dragged, LibraryTreeSink::idOf(target));
        return copyBetween(tree, dragged, LibraryTreeSink::idOf(target));
    }
    return dropFromOutside(tree, data, target->data(0, LibraryTreeSink::KeyRole).toString());
}

Qt::DropAction Form书库对拷::moveInside(QTreeWidget *tree, int32_t dragged, int32_t target)
{
    ctreebook &book = *bookOf(tree);
    const int pane = paneOf(tree);
    // The checks decide only on what was read: a failed read moves nothing and says why.
    const auto unreadable = [&](const QString &reason) {
        showStatus(QStringLiteral("移动项目失败: ") + reason + QStringLiteral("。"), pane);
        return Qt::IgnoreAction;
    };
    bool refused = dragged <= 0 || target <= 0 || dragged == target;
    if (!refused) {
        const readResult<bool> brother = book.isMyBrotherResult(dragged, target);
        if (brother.isFailed())
            return unreadable(brother.reason());
        const readResult<bool> inside = book.isMyChildResult(dragged, target);
        if (inside.isFailed())
            return unreadable(inside.reason());
        refused = brother.value() || inside.value();
    }
    if (refused) {
        showStatus(QStringLiteral("不能移动到自己或自己的子类！"), pane);
        return Qt::IgnoreAction;
    }
    // Only which branch is redrawn after the move: one that cannot be read is left as it is.
    const int32_t oldParent = book.pidByIDResult(dragged).partialValue();
    const readResult<qint32> into = targetCategory(book, target);
    if (into.isFailed())
        return unreadable(into.reason());
    const int32_t newParent = into.value();
    BusyScope busy(this);
    if (const ModPublic::PasswordStep step = bothWaysOpen(book, dragged, book, newParent); !step) {
        showStatus(step.statusText(), pane);
        return Qt::IgnoreAction;
    }
    const writeOutcome moved = book.changePidOutcome(dragged, newParent);
    if (!moved.complete()) {
        showStatus(moved.told(QString(), QStringLiteral("移动项目失败: ") + moved.reason() + QStringLiteral("。"),
                              QStringLiteral("<") + ModPublic::shownTitle(book, dragged) + u'>',
                              QStringLiteral("移动")),
                   pane);
        return Qt::IgnoreAction;
    }
    refreshSubtree(tree, oldParent);
    if (QTreeWidgetItem *node = nodeOfId(tree, oldParent))
        node->setExpanded(false);
    refreshSubtree(tree, newParent);
    if (QTreeWidgetItem *node = nodeOfId(tree, oldParent)) {
        tree->setCurrentItem(node);
        tree->scrollToItem(node);
    }
    tree->setFocus();
    showStatus(ModPublic::shownTitle(book, dragged) + QStringLiteral(" 移动到 ") +
                   ModPublic::shownTitle(book, newParent),
               pane);
    return Qt::CopyAction;
}

Qt::DropAction Form书库对拷::copyBetween(QTreeWidget *tree, int32_t dragged, int32_t target)
{
    ctreebook &into = *bookOf(tree);
    ctreebook *source = bookOf(otherTree(tree));
    const int pane = paneOf(tree);
    const readResult<qint32> under = targetCategory(into, target);
    if (under.isFailed()) {
        showStatus(QStringLiteral("复制失败: ") + under.reason() + QStringLiteral("。"), pane);
        return Qt::IgnoreAction;
    }
    const int32_t parent = under.value();
    if (!source || dragged <= 0 || parent <= 0)
        return Qt::IgnoreAction;
    BusyScope busy(this);
    if (const ModPublic::PasswordStep step = bothWaysOpen(*source, dragged, into, parent); !step) {
        showStatus(step.statusText(), pane);
        return Qt::IgnoreAction;
    }
    const writeOutcome done = libraryCopier(*source).pasteLXToOutcome(dragged, parent, into);
    const qint64 n = done.count();
    if (!done.complete()) {
        refreshSubtree(tree, parent);
        showStatus(notDoneHead(QStringLiteral("复制"), done) + QStringLiteral("共 ") + QString::number(n) +
                       QStringLiteral(" 条记录从 ") + ModPublic::shownTitle(*source, dragged) +
                       QStringLiteral(" 复制到 ") + ModPublic::shownTitle(into, parent) + inDoubtTail(done),
                   pane);
        return Qt::IgnoreAction;
    }
    if (n <= 0) {
        showStatus(QStringLiteral("没有记录移动或者移动失败！"), pane);
        return Qt::IgnoreAction;
    }
    refreshSubtree(tree, parent);
    if (QTreeWidgetItem *node = nodeOfId(tree, parent)) {
        node->setExpanded(true);
        tree->setCurrentItem(node);
        tree->scrollToItem(node);
    }
    tree->setFocus();
    showStatus(QStringLiteral("共 ") + QString::number(n) + QStringLiteral(" 条记录从 ") +
                   ModPublic::shownTitle(*source, dragged) + QStringLiteral(" 移动到 ") +
                   ModPublic::shownTitle(into, parent),
               pane);
    return Qt::CopyAction;
}

LibraryImportSteps Form书库对拷::importSteps(QTreeWidget *tree)
{
    const int pane = paneOf(tree);
    const auto say = [this, pane](const QString &text) { showStatus(text, pane); };
    // What the window imports is always compressed where the file type allows it. Its sources are looked at on
    // a worker, with 中止 at the tree's bottom right: a mount that does not answer holds the import, not the window.
    return LibraryImportSteps(*bookOf(tree), *tree, say, true)
        .withLook(LibraryImportSteps::lookOnWorker(this, tree, say))
        .withSourceWait(this, tree, say);
}

Qt::DropAction Form书库对拷::dropFromOutside(QTreeWidget *tree, const QMimeData *data, const QString &key)
{
    BusyScope busy(this);
    showStatus(QString(), 1);
    showStatus(QString(), 2);
    return importSteps(tree).importDrop(key, data);
}

bool Form书库对拷::importDroppedFolder(QTreeWidget *tree, const QString &key, const QString &folder)
{
    if (!paneUsable(tree))
        return false;
    BusyScope busy(this);
    showStatus(QString(), 1);
    showStatus(QString(), 2);
    return importSteps(tree).importFolderTree(key, folder, false, false);
}

bool Form书库对拷::importDroppedFiles(QTreeWidget *tree, const QString &key, const QStringList &files, int count)
{
    if (!paneUsable(tree))
        return false;
    BusyScope busy(this);
    showStatus(QString(), 1);
    showStatus(QString(), 2);
    return importSteps(tree).importFileList(key, files, count, false);
}
