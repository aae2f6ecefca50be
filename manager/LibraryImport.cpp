/*
 * Ties the library tree to import commands and to drag and drop, as one child object per main
 * window. Menu actions connect to commands that take the file pane's selected folder or files into
 * the library tree's current node. An event filter on the tree's viewport starts drags of library
 * nodes and takes drops. A drop carrying a node of the open library from this tree moves that
 * record under another category; any other usable drop is imported. Every import runs under a
 * LongCommand whose stop raises the library's import stop flag, and the flag is cleared again when
 * the command ends.
 */
#include "manager/LibraryImport.h"
#include "common/SettingKeys.h"

#include "common/vbnum.h"
#include "manager/FilePane.h"
#include "manager/FormZelvaneManager.h"
#include "store/ctreebook.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/DropJob.h"
#include "ui/LibraryImportSteps.h"
#include "ui/LibraryNodeMime.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"
#include "ui/mListviewDefs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace {
// The key's number is the record id; a key that yields 0 or less is refused by moveRecord and
// startDrag.
qint32 recordIdOfKey(const QString &key)
{
    return static_cast<qint32>(vb::Val(key));
}

// A missing node gives an empty key, which the drag and drop code reads as "no node".
QString importKeyOf(const QTreeWidgetItem *node)
{
    return node ? node->data(0, LibraryTreeSink::KeyRole).toString() : QString();
}

// The stop of an import command: a close of the main window or a termination signal ends the import after
// its next commit, with what it stored. Cleared when the command ends, so that no later writer sees it.
class ImportStop
{
public:
    // Clearing at the start means a stop raised during an earlier command cannot end this one.
    explicit ImportStop(ctreebook *book) : m_book(book) { m_book->setImportStop(false); }
    ~ImportStop()
    {
        if (m_book)
            m_book->setImportStop(false);
    }
    ImportStop(const ImportStop &) = delete;
    ImportStop &operator=(const ImportStop &) = delete;
    // The closure holds its own guarded pointer, so a stop asked for after the library object is
    // gone does nothing; it is handed to LongCommand.
    std::function<void()> stop() const
    {
        return [book = m_book] {
            if (book)
                book->setImportStop(true);
        };
    }

private:
    // Guarded, because the library object may be destroyed before this stop is.
    QPointer<ctreebook> m_book;
};

} // namespace

LibraryImport::LibraryImport(FormZelvaneManager *w) : QObject(w), m_w(w)
{
    setObjectName(QStringLiteral("LibraryImport"));
    // An action the window does not have is skipped; each one found is enabled and connected.
    const auto hook = [this](const QString &name, void (LibraryImport::*command)()) {
        if (QAction *action = m_w->findChild<QAction *>(name)) {
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, command);
        }
    };
    hook(QStringLiteral("menu_导入选定目录到当前书类"), &LibraryImport::importSelectedFolder);
    hook(QStringLiteral("menu_作为快捷方式导入到选定书类"), &LibraryImport::importFolderAsLinks);
    hook(QStringLiteral("menu_作为总目录导入书库"), &LibraryImport::importFolderAsTopCategory);
    hook(QStringLiteral("menu_导入选定文件到当前书类"), &LibraryImport::importSelectedFiles);
    hook(QStringLiteral("menu_作为快捷方式导入"), &LibraryImport::importFilesAsLinks);
    // The events come to the viewport, so the filter is installed there and not on the tree.
    m_w->tvw1->setAcceptDrops(true);
    m_w->tvw1->viewport()->setAcceptDrops(true);
    m_w->tvw1->viewport()->installEventFilter(this);
    // Progress lines the library raises during an import let the window's messages run as well.
    connect(m_w->cbooks(), &ctreebook::showmsg, this, [this](qintptr &, const QString &, bool &) { ++m_pumps; });
}

// One instance per window, found by its object name among the window's direct children and created
// on first use with the window as its owner.
LibraryImport *LibraryImport::of(FormZelvaneManager *w)
{
    if (!w)
        return nullptr;
    if (auto *existing = w->findChild<LibraryImport *>(QStringLiteral("LibraryImport"), Qt::FindDirectChildrenOnly))
        return existing;
    return new LibraryImport(w);
}

bool LibraryImport::libraryOpen() const
{
    return m_w->cbooks() && m_w->cbooks()->openOK();
}

// Each status line also counts toward m_pumps, like the library's own progress messages.
void LibraryImport::status(const QString &text)
{
    ++m_pumps;
    emit statusLine(text);
    m_w->commandProgress(text, 1);
}

void LibraryImport::resetStatusPanel()
{
    status(QString());
}

// Trailing slashes are cut, but a lone "/" stays: "/home/u//" becomes "/home/u". It is empty when
// the file pane has no current node.
QString LibraryImport::selectedFolder() const
{
    QTreeWidgetItem *node = m_w->tvw2 ? m_w->tvw2->currentItem() : nullptr;
    if (!node)
        return QString();
    QString folder = node->data(0, mListviewDefs::TagRole).toString();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// The category's children are dropped and read again from the library. A category not shown in the
// tree is left alone.
void LibraryImport::reloadCategoryNode(int32_t id)
{
    LibraryTreeSink *sink = LibraryTreeSink::of(m_w->tvw1);
    const QString key = ctreebook::recordKey(id);
    QTreeWidgetItem *node = sink->itemByKey(key);
    if (!node)
        return;
    const QString title = node->text(0);
    ModPublic::removeChildNodes(m_w->tvw1, node);
    const readResult<qint32> filled = m_w->cbooks()->book2TVWsub(
        *sink, key, true, static_cast<qint32>(ModPublic::colourRef(settings::keys::libraryBack)));
    if (filled.isFailed()) {
        // A category that could not be read again must not look empty.
        status(ModPublic::unreadableText(title, filled.reason()));
        return;
    }
    // The node is found again by key before it is expanded.
    if ((node = sink->itemByKey(key)))
        node->setExpanded(true);
}

// Built anew for each command, so it takes the state of Check1 at that moment.
LibraryImportSteps LibraryImport::steps()
{
    // 中止 shows at the library tree's bottom right: the tree's parent lays its children out as the window's panes.
    QWidget *area = m_w->tvw1;
    return LibraryImportSteps(
               *m_w->cbooks(), *m_w->tvw1, [this](const QString &text) { status(text); },
               m_w->Check1 && m_w->Check1->isChecked())
        .withLook(LibraryImportSteps::lookOnWorker(m_w, area, [this](const QString &text) { status(text); }))
        .withSourceWait(m_w, area, [this](const QString &text) { status(text); });
}

bool LibraryImport::importFolderTree(const QString &key, const QString &folder, bool asTop, bool asLink)
{
    m_pumps = 0;
    // The stop guard is made before the LongCommand, so it is destroyed after it and clears the
    // flag only once the command has ended.
    const ImportStop importStop(m_w->cbooks());
    LongCommand command(m_w, importStop.stop());
    return steps().importFolderTree(key, folder, asTop, asLink);
}

// Only a protected category on the way that was not opened yet asks. A refusal is shown in panel 1
// and returns false.
bool LibraryImport::unlockTarget(int32_t target)
{
    const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_w->cbooks(), target);
    if (step)
        return true;
    status(step.statusText());
    return false;
}

bool LibraryImport::importFileList(const QString &key, const QStringList &names, int count, bool asLink)
{
    m_pumps = 0;
    const ImportStop importStop(m_w->cbooks());
    LongCommand command(m_w, importStop.stop());
    // A name that is not a full path is taken from the folder selected in the file pane.
    const QString folder = selectedFolder();
    QStringList paths;
    // count caps the names taken; a count above the list's size uses the whole list.
    for (int i = 0; i < std::min<int>(count, static_cast<int>(names.size())); ++i) {
        const QString &name = names.at(i);
        // A name beginning with "/" is used as it is. Any other name is joined to the folder:
        // "a.txt" with folder "/home/u" becomes "/home/u/a.txt".
        paths << (name.startsWith(QLatin1Char('/')) ? name : folder + QLatin1Char('/') + name);
    }
    return steps().importFileList(key, paths, static_cast<int>(paths.size()), asLink);
}

void LibraryImport::importSelectedFolder()
{
    // The three folder commands differ only in the asTop and asLink flags passed on.
    if (QTreeWidgetItem *node = m_w->tvw1->currentItem())
        importFolderTree(importKeyOf(node), selectedFolder(), false, false);
}

void LibraryImport::importFolderAsLinks()
{
    if (QTreeWidgetItem *node = m_w->tvw1->currentItem())
        importFolderTree(importKeyOf(node), selectedFolder(), false, true);
}

void LibraryImport::importFolderAsTopCategory()
{
    if (QTreeWidgetItem *node = m_w->tvw1->currentItem())
        importFolderTree(importKeyOf(node), selectedFolder(), true, false);
}

namespace {
QStringList selectedFileTexts(FormZelvaneManager *w)
{
    if (!w->filePane())
        return {};
    // In the list's order, as the user sees the files.
    return w->filePane()->selectedFileNames();
}
} // namespace

void LibraryImport::importSelectedFiles()
{
    if (QTreeWidgetItem *node = m_w->tvw1->currentItem()) {
        const QStringList names = selectedFileTexts(m_w);
        importFileList(importKeyOf(node), names, static_cast<int>(names.size()), false);
    }
}

void LibraryImport::importFilesAsLinks()
{
    if (QTreeWidgetItem *node = m_w->tvw1->currentItem()) {
        const QStringList names = selectedFileTexts(m_w);
        importFileList(importKeyOf(node), names, static_cast<int>(names.size()), true);
    }
}

bool LibraryImport::moveRecord(int32_t dragged, QTreeWidgetItem *targetNode)
{
    ctreebook *book = m_w->cbooks();
    // Only which branch is redrawn after the move: one that cannot be read is left as it is.
    const qint32 oldParent = book->pidByIDResult(dragged).partialValue();
    qint32 target = recordIdOfKey(importKeyOf(targetNode));
    // The checks decide only on what was read: a failed read moves nothing and says why.
    const auto unreadable = [&](const QString &reason) {
        status(QStringLiteral("移动项目失败: ") + reason + QStringLiteral("。"));
        m_w->tvw1->setFocus();
        return false;
    };
    // Ids of 0 or less and a drop onto itself are refused before any read. Then the library's
    // brother and child checks of dragged against target are asked.
    bool refused = target <= 0 || dragged <= 0 || target == dragged;
    if (!refused) {
        const readResult<bool> brother = book->isMyBrotherResult(dragged, target);
        if (brother.isFailed())
            return unreadable(brother.reason());
        const readResult<bool> inside = book->isMyChildResult(dragged, target);
        if (inside.isFailed())
            return unreadable(inside.reason());
        refused = brother.value() || inside.value();
    }
    if (refused) {
        status(QStringLiteral("不能移动到自己同类或自己的子类！"));
        m_w->tvw1->setFocus();
        return false;
    }
    const readResult<bool> category = book->isPathResult(target);
    if (category.isFailed())
        return unreadable(category.reason());
    // A target that is not a category is replaced by its parent. Dropping on an item moves the
    // record into that item's category.
    if (!category.value()) {
        const readResult<qint32> up = book->pidByIDResult(target);
        if (up.isFailed())
            return unreadable(up.reason());
        target = up.value();
    }
    // The target's children are listed again after the move: a protected category asks first.
    if (!unlockTarget(target)) {
        m_w->tvw1->setFocus();
        return false;
    }
    // The change of parent is the single write. Nothing in the tree is redrawn unless it is
    // complete.
    const writeOutcome moved = book->changePidOutcome(dragged, target);
    if (!moved.complete()) {
        status(moved.told(QString(), QStringLiteral("移动项目失败: ") + moved.reason() + QStringLiteral("。"),
                          QStringLiteral("<") + ModPublic::shownTitle(*book, dragged) + u'>', QStringLiteral("移动")));
        m_w->tvw1->setFocus();
        return false;
    }
    // The old parent is reloaded and then collapsed. The new parent is reloaded and left expanded,
    // and the moved node is selected and scrolled into view.
    reloadCategoryNode(oldParent);
    LibraryTreeSink *sink = LibraryTreeSink::of(m_w->tvw1);
    if (QTreeWidgetItem *old = sink->itemByKey(ctreebook::recordKey(oldParent)))
        old->setExpanded(false);
    reloadCategoryNode(target);
    if (QTreeWidgetItem *node = sink->itemByKey(ctreebook::recordKey(dragged))) {
        m_w->tvw1->setCurrentItem(node);
        m_w->tvw1->scrollToItem(node);
    }
    status(ModPublic::shownTitle(*book, dragged) + QStringLiteral(" 移动到 ") + ModPublic::shownTitle(*book, target));
    m_w->tvw1->setFocus();
    return true;
}

Qt::DropAction LibraryImport::dropOn(QTreeWidgetItem *target, const QMimeData *data, bool fromOurTree)
{
    // Only this case shows a message box. A drop without data, or with no library open, is ignored
    // silently.
    if (!target) {
        m_w->showmsg(QStringLiteral("没有选定拖动目标书项。"), 99);
        return Qt::IgnoreAction;
    }
    if (!data || !libraryOpen())
        return Qt::IgnoreAction;
    const QString key = importKeyOf(target);
    QString libraryFile;
    int32_t dragged = 0;
    // A move needs both: the drag began in our own tree, and it carries a node of the library open here.
    if (fromOurTree && LibraryNodeMime::read(data, libraryFile, dragged)) {
        // A node from another library file is not moved, and it is not imported either.
        if (libraryFile != m_w->cbooks()->myDBName())
            return Qt::IgnoreAction;
        // A completed move reports CopyAction, the action offered as the default by startDrag.
        return moveRecord(dragged, target) ? Qt::CopyAction : Qt::IgnoreAction;
    }
    // Every drop that is not a move is an import, run under its own stop guard like the menu
    // commands.
    m_pumps = 0;
    const ImportStop importStop(m_w->cbooks());
    LongCommand command(m_w, importStop.stop());
    return steps().importDrop(key, data);
}

// Makes the same choice as dropOn without acting, so the drop event can be answered at once.
Qt::DropAction LibraryImport::dropActionOn(QTreeWidgetItem *target, const QMimeData *data, bool fromOurTree) const
{
    if (!target || !data || !libraryOpen())
        return Qt::IgnoreAction;
    QString libraryFile;
    int32_t dragged = 0;
    if (fromOurTree && LibraryNodeMime::read(data, libraryFile, dragged))
        return libraryFile == m_w->cbooks()->myDBName() ? Qt::CopyAction : Qt::IgnoreAction;
    return LibraryImportSteps::importDropAction(data);
}

// The press key is looked up again, so a node removed since the press starts no drag.
void LibraryImport::startDrag()
{
    QTreeWidgetItem *node = LibraryTreeSink::of(m_w->tvw1)->itemByKey(m_pressKey);
    if (!node || !libraryOpen())
        return;
    const qint32 id = recordIdOfKey(m_pressKey);
    if (id <= 0)
        return;
    auto *drag = new QDrag(m_w->tvw1);
    drag->setMimeData(LibraryNodeMime::make(m_w->cbooks()->myDBName(), id));
    m_dragging = true;
    // exec blocks until the drag ends. m_dragging keeps mouse moves during it from starting
    // another drag. m_pressed is cleared afterwards because the release may never reach the
    // filter.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    m_dragging = false;
    m_pressed = false;
}

bool LibraryImport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_w->tvw1->viewport())
        return QObject::eventFilter(watched, event);
    QTreeWidget *tree = m_w->tvw1;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left press arms a drag. The node under the press is remembered by key.
        m_pressed = mouse->button() == Qt::LeftButton;
        m_pressAt = mouse->position().toPoint();
        m_pressKey = importKeyOf(tree->itemAt(m_pressAt));
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The Manhattan distance is used: with a start distance of 10, a move of 6 right and 4
        // down starts the drag.
        if (m_pressed && !m_dragging && (mouse->buttons() & Qt::LeftButton) && !m_pressKey.isEmpty() &&
            (mouse->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            startDrag();
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const QMimeData *data = drag->mimeData();
        QTreeWidgetItem *node = tree->itemAt(drag->position().toPoint());
        // Links, text or a library node make the drag acceptable. The node under the cursor
        // becomes current to show where the drop will land.
        const bool usable = data && (data->hasUrls() || data->hasText() ||
                                     data->hasFormat(QString::fromLatin1(LibraryNodeMime::mimeType)));
        if (node)
            tree->setCurrentItem(node);
        if (usable) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Handled here, so the tree's own drag handling never runs.
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        QTreeWidgetItem *node = tree->itemAt(drop->position().toPoint());
        // A drag from the tree or from its viewport counts as starting in this tree.
        const bool ours = drop->source() == tree || drop->source() == tree->viewport();
        const Qt::DropAction action = dropActionOn(node, drop->mimeData(), ours);
        drop->setDropAction(action);
        if (action == Qt::IgnoreAction)
            drop->ignore();
        else
            drop->accept();
        // The move or the import runs once the drop has answered its source, on the node dropped on if it is
        // still there.
        const QString key = node ? importKeyOf(node) : QString();
        // The key is captured rather than the node, because the node may be gone when the job
        // runs. A failed lookup reaches dropOn as a null target.
        DropJob::post(this, drop->mimeData(), [this, key, ours](const QMimeData &dropped) {
            QTreeWidgetItem *target = key.isEmpty() ? nullptr : LibraryTreeSink::of(m_w->tvw1)->itemByKey(key);
            // Exceptions from the move or the import are shown in a message box and do not leave
            // the posted job.
            try {
                dropOn(target, &dropped, ours);
            } catch (const std::exception &e) {
                m_w->showmsg(QString::fromLocal8Bit(e.what()), 99);
            }
        });
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
