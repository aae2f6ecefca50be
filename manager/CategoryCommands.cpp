/*
 * Implements the library tree's category commands for the main window: insert a top category or a
 * sub-category, rename, delete and refresh. Each is wired by object name to a menu action, and a
 * plain Delete released on tvw1 also runs delete through an event filter. of() keeps one instance
 * per window, found by its object name. Each command starts from the selected tvw1 node, whose
 * KeyRole key and TagRole tag give its record and whether it is an item, writes through the open
 * ctreebook, updates only the affected nodes and reports through the window's showmsg.
 */
#include "manager/CategoryCommands.h"
#include "common/SettingKeys.h"

#include "common/MessageBox.h"
#include "common/gui/InputBox.h"
#include "common/vbnum.h"
#include "manager/FormZelvaneManager.h"
#include "manager/tools/LibrarySteps.h"
#include "platform/db/Transaction.h"
#include "store/ctreebook.h"
#include "store/libraryViews.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <vector>

namespace {
qint32 idOf(const QTreeWidgetItem *node)
{
    // The record id is the key string read through vb::Val, the same way BatchLaunchers parses it.
    return static_cast<qint32>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
}

QString keyOf(const QTreeWidgetItem *node)
{
    return node->data(0, LibraryTreeSink::KeyRole).toString();
}

qint32 treeColour()
{
    return static_cast<qint32>(ModPublic::colourRef(settings::keys::libraryBack));
}

// Position of the node in the tree read top-down, expanded or not; -1 when it is not in the tree.
int positionOf(QTreeWidget *tree, const QTreeWidgetItem *node)
{
    int i = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i) {
        if (*it == node)
            return i;
    }
    return -1;
}

// This is the inverse of positionOf. With A, B (child B1) and C, B sits at position 1; deleting B
// with B1 puts C at position 1, and a position past the end gives nullptr.
QTreeWidgetItem *nodeAtPosition(QTreeWidget *tree, int position)
{
    int i = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i) {
        if (i == position)
            return *it;
    }
    return nullptr;
}

// Holds the wait cursor for a scope, and the destructor restores it on every return and on an
// exception. Any manual restore inside the scope must therefore be matched by a set before
// leaving.
struct BusyPointer
{
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};
} // namespace

CategoryCommands::CategoryCommands(FormZelvaneManager *w) : QObject(w), m_w(w)
{
    setObjectName(QStringLiteral("CategoryCommands"));
    const auto hook = [this](const QString &name, void (CategoryCommands::*command)()) {
        if (QAction *action = m_w->findChild<QAction *>(name)) {
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, command);
        }
    };
    hook(QStringLiteral("menu_插入总类"), &CategoryCommands::insertTopCategory);
    hook(QStringLiteral("menu_插入子类"), &CategoryCommands::insertSubCategory);
    hook(QStringLiteral("menu_改名"), &CategoryCommands::renameNode);
    hook(QStringLiteral("menu_删除"), &CategoryCommands::deleteNode);
    hook(QStringLiteral("menu_刷新当前书类"), &CategoryCommands::refreshCategory);
    // The filter leaves the tree's own key handling in place and only adds the delete command.
    m_w->tvw1->installEventFilter(this);
}

CategoryCommands *CategoryCommands::of(FormZelvaneManager *w)
{
    if (!w)
        return nullptr;
    if (auto *existing =
            w->findChild<CategoryCommands *>(QStringLiteral("CategoryCommands"), Qt::FindDirectChildrenOnly))
        return existing;
    return new CategoryCommands(w);
}

bool CategoryCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_w->tvw1 && event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only a plain Delete release acts. The releases of a held key do not repeat the deletion,
        // and Shift, Ctrl or Alt combinations are left alone.
        if (key->key() == Qt::Key_Delete && !key->isAutoRepeat() &&
            (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0)
            deleteNode();
    }
    // The event is not consumed, so the tree still receives it.
    return QObject::eventFilter(watched, event);
}

bool CategoryCommands::libraryOpen() const
{
    return m_w->cbooks() && m_w->cbooks()->openOK();
}

void CategoryCommands::insertCategory(bool top)
{
    try {
        QTreeWidgetItem *current = m_w->tvw1->currentItem();
        // Top categories and sub-categories remember their last names separately, and the first
        // prompt of each offers the selected node's title.
        QString &last = top ? m_lastTopName : m_lastSubName;
        if (last.isEmpty() && current)
            last = current->text(0);
        const QString answer =
            InputBox::ask(m_w, top ? QStringLiteral("请输入总类名称: ") : QStringLiteral("请输入子类名称: "),
                          QStringLiteral("提示"), last);
        if (answer.isEmpty())
            return;
        // The answer becomes the next default before the library is checked, so it is kept even
        // when the insert cannot go ahead.
        last = answer;
        if (!libraryOpen())
            return;
        // A top category goes under the root record, which has id 1 and key 1id.
        qint32 parent = 1;
        QString parentKey = QStringLiteral("1id");
        if (!top) {
            if (!current)
                return;
            parentKey = keyOf(current);
            parent = idOf(current);
            // Items are leaves: a sub-category asked for on an item goes into the item's own category.
            if (current->data(0, LibraryTreeSink::TagRole).toString() == QStringLiteral("nr")) {
                const readResult<qint32> up = m_w->cbooks()->pidByIDResult(parent);
                if (up.isFailed()) {
                    m_w->showmsg(QStringLiteral("新建书类<") + answer + QStringLiteral(">失败: ") + up.reason() +
                                     QStringLiteral("。"),
                                 1);
                    return;
                }
                parent = up.value();
                parentKey = ctreebook::recordKey(parent);
            }
            // A parent that does not resolve to a positive id stops the insert without a message.
            if (parent <= 0)
                return;
        }
        qint32 id = 0;
        // The new record's id comes back through id. A complete write that leaves id at 0 or less
        // adds nothing to the tree.
        const writeOutcome made = m_w->cbooks()->insertPathBTOutcome(answer, parent, 16, id);
        if (!made.complete()) {
            m_w->showmsg(made.told(QString(),
                                   QStringLiteral("新建书类<") + answer + QStringLiteral(">失败: ") + made.reason() +
                                       QStringLiteral("。"),
                                   QStringLiteral("新建书类<") + answer + u'>'),
                         1);
            return;
        }
        if (id <= 0)
            return;
        LibraryTreeSink *sink = LibraryTreeSink::of(m_w->tvw1);
        // The new node is added under parentKey, and it is selected by its key only when addNode
        // succeeds.
        if (libraryViews(*m_w->cbooks()).addNode(*sink, id, true, parentKey, answer, false, -999)) {
            if (QTreeWidgetItem *added = sink->itemByKey(ctreebook::recordKey(id)))
                m_w->tvw1->setCurrentItem(added);
        }
    } catch (const std::exception &e) {
        m_w->showmsg(QStringLiteral("新建书类出错：") + QString::fromUtf8(e.what()), 1);
    }
}

void CategoryCommands::insertTopCategory()
{
    insertCategory(true);
}

void CategoryCommands::insertSubCategory()
{
    insertCategory(false);
}

void CategoryCommands::renameNode()
{
    // The previous status is cleared first, so a cancelled rename leaves an empty status line.
    m_w->showmsg(QString(), 1);
    QTreeWidgetItem *node = m_w->tvw1->currentItem();
    if (!node || !libraryOpen()) {
        m_w->showmsg(QStringLiteral("改名出错：") + QStringLiteral("没有选定书项"), 1);
        return;
    }
    const qint32 id = idOf(node);
    const QString old = node->text(0);
    const QString answer = InputBox::ask(m_w, QStringLiteral("请输入总类名称: "), QStringLiteral("提示"), old);
    if (answer.isEmpty())
        return;
    const writeOutcome renamed = m_w->cbooks()->renamePathBTOutcome(id, answer);
    // The node's title changes only on a complete write, while renamed.told chooses among the
    // texts passed to it for the message.
    if (renamed.complete())
        node->setText(0, answer);
    m_w->showmsg(
        renamed.told(QStringLiteral("当前标题<") + old + QStringLiteral(">改为<") + answer + QStringLiteral(">."),
                     QStringLiteral("当前标题<") + old + QStringLiteral(">改名失败: ") + renamed.reason() +
                         QStringLiteral("."),
                     QStringLiteral("当前标题<") + old + QStringLiteral(">的新名"), QStringLiteral("改成")),
        1);
}

void CategoryCommands::deleteNode()
{
    QTreeWidgetItem *node = m_w->tvw1->currentItem();
    if (!node || !libraryOpen())
        return;
    try {
        BusyPointer busy;
        const qint32 id = idOf(node);
        const QString text = node->text(0);
        // The position is taken before anything is deleted, so the selection can move to whatever
        // takes the node's place.
        const int position = positionOf(m_w->tvw1, node);
        if (id <= 0)
            return;
        m_w->showmsg(QStringLiteral("正在删除<") + text + QStringLiteral("> ......"), 1);
        // What lies in or below a protected category is not touched without its password.
        QApplication::restoreOverrideCursor();
        const bool allowed =
            ModPublic::unlockPathTo(*m_w->cbooks(), id) && ModPublic::unlockBelow(*m_w->cbooks(), id, true);
        // The question is asked only when both unlocks succeed. Declining it reports notDeleted,
        // and a failed unlock reports lockedNotDeleted.
        if (allowed && MessageBox::show(m_w, QStringLiteral("确实要删除<") + text + QStringLiteral(">吗？"),
                                        MessageBox::vbYesNo, QStringLiteral("警告！")) != MessageBox::vbYes) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_w->showmsg(LibrarySteps::notDeleted(text), 1);
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (!allowed) {
            m_w->showmsg(LibrarySteps::lockedNotDeleted(text), 1);
            return;
        }
        ctreebook *book = m_w->cbooks();
        if (id == 1) {
            // The root record is the library itself (id 1, parent 0): it stays, everything below it goes,
            // all or nothing.
            const writeOutcome gone = LibrarySteps::deleteBelowRoot(*book);
            if (!gone.complete()) {
                m_w->showmsg(gone.told(QString(),
                                       QStringLiteral("<") + text + QStringLiteral(">删除失败: ") + gone.reason() +
                                           QStringLiteral("。"),
                                       QStringLiteral("<") + text + u'>', QStringLiteral("删除")),
                             1);
                return;
            }
            // Only the root's children leave the tree; the root node itself stays and is selected
            // again.
            ModPublic::removeChildNodes(m_w->tvw1, node);
            m_w->tvw1->setCurrentItem(node);
            m_w->showmsg(QStringLiteral("<") + text + QStringLiteral(">删除成功！"), 1);
            return;
        }
        // Any other record goes through deletePathOutcome, and only a complete outcome changes the
        // tree.
        const writeOutcome gone = book->deletePathOutcome(id);
        // The node stays until a reopen shows whether the records are gone.
        if (!gone.complete()) {
            m_w->showmsg(gone.told(QString(),
                                   QStringLiteral("<") + text + QStringLiteral(">删除失败: ") + gone.reason() +
                                       QStringLiteral("。"),
                                   QStringLiteral("<") + text + u'>', QStringLiteral("删除")),
                         1);
            return;
        }
        m_w->showmsg(QStringLiteral("<") + text + QStringLiteral(">删除成功！"), 1);
        // The node may have gone while the question was up (a refresh); it is looked up again by key.
        if (QTreeWidgetItem *gone = LibraryTreeSink::of(m_w->tvw1)->itemByKey(ctreebook::recordKey(id)))
            delete gone;
        // If no node now fills the old position, the selection is left to Qt.
        if (QTreeWidgetItem *next = nodeAtPosition(m_w->tvw1, position))
            m_w->tvw1->setCurrentItem(next);
    } catch (const std::exception &e) {
        m_w->showmsg(QStringLiteral("删除出错：") + QString::fromUtf8(e.what()), 1);
    }
}

void CategoryCommands::refreshCategory()
{
    try {
        QTreeWidgetItem *node = m_w->tvw1->currentItem();
        if (!node || !libraryOpen())
            return;
        const QString tag = node->data(0, LibraryTreeSink::TagRole).toString();
        // Items have no children to list, so a refresh acts only on categories.
        if (tag == QStringLiteral("nr"))
            return;
        const QString key = keyOf(node);
        // Listing the children shows what the password protects: a category not opened yet asks first.
        if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_w->cbooks(), idOf(node)); !step) {
            m_w->showmsg(step.statusText(), 1);
            return;
        }
        // The node is looked up again by key because the tree may have changed while a password
        // was being asked for.
        node = LibraryTreeSink::of(m_w->tvw1)->itemByKey(key);
        if (!node)
            return;
        // The title is kept before the children are removed, so a failure message can name the
        // category.
        const QString title = node->text(0);
        ModPublic::removeChildNodes(m_w->tvw1, node);
        const readResult<qint32> filled =
            libraryViews(*m_w->cbooks()).book2TVWsub(*LibraryTreeSink::of(m_w->tvw1), key, true, treeColour());
        // A category that could not be read must not look empty.
        if (filled.isFailed())
            m_w->showmsg(ModPublic::unreadableText(title, filled.reason()), 1);
        // Focus returns to the tree whether or not the refill succeeded.
        m_w->tvw1->setFocus();
    } catch (const std::exception &e) {
        m_w->showmsg(QStringLiteral("刷新出错：") + QString::fromUtf8(e.what()), 1);
    }
}
