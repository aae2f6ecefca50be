#include "manager/LibraryImport.h"

#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "manager/FormZelvaneManager.h"
#include "ui/LibraryNodeMime.h"
#include "platform/db/Error.h"
#include "platform/db/Transaction.h"
#include "platform/pump.h"
#include "store/ctreebook.h"
#include "ui/LibraryTreeSink.h"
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
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace {
// A file import commits its rows together, this many files or this long at a time, so a kill loses at most
// the last batch and a long import does not pay one commit per file.
constexpr int kBatchFiles = 200;
constexpr qint64 kBatchMs = 250;

qint32 idOfKey(const QString &key)
{
    return static_cast<qint32>(vb::Val(key));
}

QString keyOf(const QTreeWidgetItem *node)
{
    return node ? node->data(0, LibraryTreeSink::KeyRole).toString() : QString();
}

bool isItemNode(const QTreeWidgetItem *node)
{
    return node && node->data(0, LibraryTreeSink::TagRole).toString() == QStringLiteral("nr");
}

qint32 treeColour()
{
    return static_cast<qint32>(ModPublic::colourSetting(QStringLiteral("书库框背景颜色")));
}

// Restores the pointer on every way out.
struct BusyPointer
{
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

// Local paths of a file-list drop, in order; empty when the data holds none.
QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}
} // namespace

LibraryImport::LibraryImport(FormZelvaneManager *w) : QObject(w), m_w(w)
{
    setObjectName(QStringLiteral("LibraryImport"));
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
    m_w->tvw1->setAcceptDrops(true);
    m_w->tvw1->viewport()->setAcceptDrops(true);
    m_w->tvw1->viewport()->installEventFilter(this);
    // Progress lines the library raises during an import let the window's messages run as well.
    connect(m_w->cbooks(), &ctreebook::showmsg, this, [this](qintptr &, const QString &, bool &) { ++m_pumps; });
}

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

void LibraryImport::status(const QString &text)
{
    ++m_pumps;
    emit statusLine(text);
    m_w->showmsg(text, 1);
}

void LibraryImport::resetStatusPanel()
{
    status(QString());
}

int32_t LibraryImport::targetOf(const QString &key) const
{
    qint32 id = idOfKey(key);
    if (id <= 0)
        return 0;
    QTreeWidgetItem *node = LibraryTreeSink::of(m_w->tvw1)->itemByKey(key);
    // An import aimed at an item goes into the item's category.
    if (isItemNode(node) || (!node && !m_w->cbooks()->isPath(id)))
        id = m_w->cbooks()->pidByID(id);
    return id;
}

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

void LibraryImport::reloadCategoryNode(int32_t id)
{
    LibraryTreeSink *sink = LibraryTreeSink::of(m_w->tvw1);
    const QString key = ctreebook::recordKey(id);
    QTreeWidgetItem *node = sink->itemByKey(key);
    if (!node)
        return;
    ModPublic::removeChildNodes(m_w->tvw1, node);
    m_w->cbooks()->book2TVWsub(*sink, key, true, treeColour());
    if ((node = sink->itemByKey(key)))
        node->setExpanded(true);
}

bool LibraryImport::importFolderTree(const QString &key, const QString &folder, bool asTop, bool asLink)
{
    m_pumps = 0;
    std::optional<BusyPointer> busy(std::in_place);
    try {
        resetStatusPanel();
        ctreebook *book = m_w->cbooks();
        book->setZed(m_w->Check1 && m_w->Check1->isChecked());
        qint32 target = 1;
        if (!asTop) {
            target = idOfKey(key);
            if (target == 0)
                target = 1;
            else
                target = targetOf(key);
        }
        QString path = folder;
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (path.isEmpty()) {
            status(QStringLiteral("请选择目录."));
            return true;
        }
        if (!libraryOpen() || target <= 0) {
            status(QStringLiteral("导入失败: ") + QStringLiteral("没有打开的书库"));
            return false;
        }
        // Importing into a protected category that was not opened in this run asks for its password first.
        busy.reset();
        if (!unlockTarget(target))
            return false;
        busy.emplace();
        status(QStringLiteral("正在装入目录<") + path + QStringLiteral(">......"));
        QString importPath = path;
        const qint32 count = book->insertOrUpdateDirs(importPath, QStringLiteral("*"), target, asLink);
        // The category keeps the folder name cut to the title width: it is found again under that title.
        const QString title = clsFilePath().GetFileName(path).left(book->btSize());
        const qint32 category = book->findPidBT(target, title, QString());
        if (category <= 0) {
            status(QStringLiteral("导入失败: ") + QStringLiteral("找不到导入的书类<") + title + QStringLiteral(">"));
            return false;
        }
        LibraryTreeSink *sink = LibraryTreeSink::of(m_w->tvw1);
        book->addNode(*sink, category, true, ctreebook::recordKey(target), title, false, -999);
        status(QStringLiteral("共装入 ") + QString::number(count) + QStringLiteral(" 个文件."));
        book->gotoSelectedID(*sink, category);
        if (QTreeWidgetItem *node = sink->itemByKey(ctreebook::recordKey(category))) {
            m_w->tvw1->setCurrentItem(node);
            m_w->tvw1->scrollToItem(node);
        }
        return true;
    } catch (const std::exception &e) {
        status(QStringLiteral("导入失败: ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool LibraryImport::unlockTarget(int32_t target)
{
    if (ModPublic::unlockPathTo(*m_w->cbooks(), target))
        return true;
    status(QStringLiteral("口令不正确或操作取消!"));
    return false;
}

bool LibraryImport::importFileList(const QString &key, const QStringList &names, int count, bool asLink)
{
    m_pumps = 0;
    try {
        resetStatusPanel();
        ctreebook *book = m_w->cbooks();
        book->setZed(m_w->Check1 && m_w->Check1->isChecked());
        if (key.isEmpty()) {
            status(QStringLiteral("请选择书库及要导入的类型."));
            return false;
        }
        std::optional<BusyPointer> busy(std::in_place);
        const qint32 target = libraryOpen() ? targetOf(key) : 0;
        if (target <= 0) {
            status(QStringLiteral("导入失败: "));
            return false;
        }
        busy.reset();
        if (!unlockTarget(target))
            return false;
        busy.emplace();
        const QString library = book->myDBName();
        const QString targetKey = ctreebook::recordKey(target);
        LibraryTreeSink *sink = LibraryTreeSink::of(m_w->tvw1);
        const QString folder = selectedFolder();
        clsFilePath files;
        qint32 imported = 0;
        qint32 committed = 0;
        qint32 lastId = 0;
        bool interrupted = false;
        // The item nodes join the tree batch by batch: a node added per file under an open category makes
        // the tree lay out all its rows again at every pump, which grows with the square of the count.
        std::vector<std::pair<qint32, QString>> pending;
        const auto addPending = [&] {
            for (const auto &[id, title] : pending)
                book->addNode(*sink, id, false, targetKey, title, false, -999);
            pending.clear();
        };
        {
            std::optional<dao::Transaction> batch(std::in_place, book->myDB());
            int inBatch = 0;
            QElapsedTimer clock;
            clock.start();
            const int n = std::min<int>(count, static_cast<int>(names.size()));
            for (int i = 0; i < n; ++i) {
                const QString &name = names.at(i);
                const QString path = name.startsWith(QLatin1Char('/')) ? name : folder + QLatin1Char('/') + name;
                status(QStringLiteral("正在装入文件<") + path + QStringLiteral(">......"));
                // The messages that just ran may have closed or replaced the library: stop there.
                if (!book->openOK() || book->myDBName() != library) {
                    interrupted = true;
                    batch.reset();
                    break;
                }
                const qint32 id = book->insertFile(target, path, QString(), asLink);
                if (id != 0) {
                    lastId = id;
                    ++imported;
                    pending.emplace_back(id, files.getFileTitleName(path, false));
                }
                if (++inBatch >= kBatchFiles || clock.elapsed() >= kBatchMs) {
                    batch->commit();
                    committed = imported;
                    addPending();
                    batch.emplace(book->myDB());
                    inBatch = 0;
                    clock.restart();
                }
            }
            if (batch) {
                batch->commit();
                committed = imported;
                addPending();
            }
        }
        if (interrupted) {
            status(QStringLiteral("导入失败: ") + QStringLiteral("书库已关闭, 已装入 ") + QString::number(committed) +
                   QStringLiteral(" 个文件."));
            return false;
        }
        status(QStringLiteral("共 ") + QString::number(imported) + QStringLiteral(" 个文件装入成功."));
        // With no item made there is nothing to go to: the count line stays.
        if (lastId > 0) {
            book->gotoSelectedID(*sink, lastId);
            if (QTreeWidgetItem *node = sink->itemByKey(ctreebook::recordKey(lastId))) {
                m_w->tvw1->setCurrentItem(node);
                m_w->tvw1->scrollToItem(node);
            }
        }
        return true;
    } catch (const dao::Error &e) {
        status(QStringLiteral("导入失败: ") + e.description());
    } catch (const std::exception &e) {
        status(QStringLiteral("导入失败: ") + QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void LibraryImport::importSelectedFolder()
{
    if (QTreeWidgetItem *node = m_w->tvw1->currentItem())
        importFolderTree(keyOf(node), selectedFolder(), false, false);
}

void LibraryImport::importFolderAsLinks()
{
    if (QTreeWidgetItem *node = m_w->tvw1->currentItem())
        importFolderTree(keyOf(node), selectedFolder(), false, true);
}

void LibraryImport::importFolderAsTopCategory()
{
    if (QTreeWidgetItem *node = m_w->tvw1->currentItem())
        importFolderTree(keyOf(node), selectedFolder(), true, false);
}

namespace {
QStringList selectedFileTexts(FormZelvaneManager *w)
{
    QStringList names;
    if (!w->ListView1)
        return names;
    // In the list's order, as the user sees the files.
    for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = w->ListView1->topLevelItem(i);
        if (item->isSelected())
            names << item->text(0);
    }
    return names;
}
} // namespace

void LibraryImport::importSelectedFiles()
{
    if (QTreeWidgetItem *node = m_w->tvw1->currentItem()) {
        const QStringList names = selectedFileTexts(m_w);
        importFileList(keyOf(node), names, static_cast<int>(names.size()), false);
    }
}

void LibraryImport::importFilesAsLinks()
{
    if (QTreeWidgetItem *node = m_w->tvw1->currentItem()) {
        const QStringList names = selectedFileTexts(m_w);
        importFileList(keyOf(node), names, static_cast<int>(names.size()), true);
    }
}

bool LibraryImport::moveRecord(int32_t dragged, QTreeWidgetItem *targetNode)
{
    ctreebook *book = m_w->cbooks();
    const qint32 oldParent = book->pidByID(dragged);
    qint32 target = idOfKey(keyOf(targetNode));
    if (target <= 0 || dragged <= 0 || target == dragged || book->isMyBrother(dragged, target) ||
        book->isMyChild(dragged, target)) {
        status(QStringLiteral("不能移动到自己同类或自己的子类！"));
        m_w->tvw1->setFocus();
        return false;
    }
    if (!book->isPath(target))
        target = book->pidByID(target);
    // The target's children are listed again after the move: a protected category asks first.
    if (!unlockTarget(target)) {
        m_w->tvw1->setFocus();
        return false;
    }
    if (!book->changePid(dragged, target)) {
        status(QStringLiteral("移动项目失败！"));
        m_w->tvw1->setFocus();
        return false;
    }
    reloadCategoryNode(oldParent);
    LibraryTreeSink *sink = LibraryTreeSink::of(m_w->tvw1);
    if (QTreeWidgetItem *old = sink->itemByKey(ctreebook::recordKey(oldParent)))
        old->setExpanded(false);
    reloadCategoryNode(target);
    if (QTreeWidgetItem *node = sink->itemByKey(ctreebook::recordKey(dragged))) {
        m_w->tvw1->setCurrentItem(node);
        m_w->tvw1->scrollToItem(node);
    }
    status(book->BTByID(dragged) + QStringLiteral(" 移动到 ") + book->BTByID(target));
    m_w->tvw1->setFocus();
    return true;
}

Qt::DropAction LibraryImport::dropOn(QTreeWidgetItem *target, const QMimeData *data, bool fromOurTree)
{
    if (!target) {
        m_w->showmsg(QStringLiteral("没有选定拖动目标书项。"), 99);
        return Qt::IgnoreAction;
    }
    if (!data || !libraryOpen())
        return Qt::IgnoreAction;
    const QString key = keyOf(target);
    QString libraryFile;
    int32_t dragged = 0;
    // A move needs both: the drag began in our own tree, and it carries a node of the library open here.
    if (fromOurTree && LibraryNodeMime::read(data, libraryFile, dragged)) {
        if (libraryFile != m_w->cbooks()->myDBName())
            return Qt::IgnoreAction;
        return moveRecord(dragged, target) ? Qt::CopyAction : Qt::IgnoreAction;
    }
    // A library node from anywhere else (another window, another run) is no file or folder: nothing to do.
    if (data->hasFormat(QString::fromLatin1(LibraryNodeMime::mimeType)))
        return Qt::IgnoreAction;
    const QStringList paths = localPaths(data);
    if (!paths.isEmpty()) {
        QStringList kept;
        for (const QString &path : paths) {
            if (QFileInfo(path).isDir())
                importFolderTree(key, path, false, false);
            else
                kept << path;
            // A folder import moves the selection; the later entries still go where the drop was.
        }
        if (!kept.isEmpty())
            importFileList(key, kept, static_cast<int>(kept.size()), false);
        return Qt::CopyAction;
    }
    if (data->hasText()) {
        QString path = data->text().trimmed();
        if (path.startsWith(QStringLiteral("file://")))
            path = QUrl(path).toLocalFile();
        const QFileInfo fi(path);
        if (!path.startsWith(QLatin1Char('/')) || !fi.exists())
            return Qt::CopyAction;
        if (fi.isDir())
            importFolderTree(key, path, false, false);
        else if (fi.isFile())
            importFileList(key, {path}, 1, false);
        return Qt::CopyAction;
    }
    return Qt::IgnoreAction;
}

void LibraryImport::startDrag()
{
    QTreeWidgetItem *node = LibraryTreeSink::of(m_w->tvw1)->itemByKey(m_pressKey);
    if (!node || !libraryOpen())
        return;
    const qint32 id = idOfKey(m_pressKey);
    if (id <= 0)
        return;
    auto *drag = new QDrag(m_w->tvw1);
    drag->setMimeData(LibraryNodeMime::make(m_w->cbooks()->myDBName(), id));
    m_dragging = true;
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
        m_pressed = mouse->button() == Qt::LeftButton;
        m_pressAt = mouse->position().toPoint();
        m_pressKey = keyOf(tree->itemAt(m_pressAt));
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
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
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        QTreeWidgetItem *node = tree->itemAt(drop->position().toPoint());
        const bool ours = drop->source() == tree || drop->source() == tree->viewport();
        try {
            const Qt::DropAction done = dropOn(node, drop->mimeData(), ours);
            drop->setDropAction(done);
            if (done == Qt::IgnoreAction)
                drop->ignore();
            else
                drop->accept();
        } catch (const std::exception &e) {
            drop->ignore();
            m_w->showmsg(QString::fromLocal8Bit(e.what()), 99);
        }
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
