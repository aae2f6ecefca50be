/*
 * Attaches to the main window as a child QObject named BatchLaunchers and wires three menu actions
 * to the commands that open the batch windows. of() finds the existing instance or makes one, so
 * repeated installs share one set of connections. The library editor and the file processor are
 * created on first use and held in QPointers, so a window that has been destroyed is made again on
 * the next command. When the library editor reports an edit, refreshOpenCategory rebuilds the
 * selected category in tvw1 and selects the node again.
 */
#include "manager/BatchLaunchers.h"
#include "common/SettingKeys.h"

#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "manager/FilePane.h"
#include "manager/FormZelvaneManager.h"
#include "manager/batch/FormReplace.h"
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/Form批量处理文件.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "store/libraryViews.h"
#include "store/writeOutcome.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"

#include <QAction>
#include <QTreeWidget>

BatchLaunchers::BatchLaunchers(FormZelvaneManager *w) : QObject(w), m_w(w)
{
    setObjectName(QStringLiteral("BatchLaunchers"));
    // An action missing from the window is skipped silently; a found one is enabled and connected.
    const auto hook = [this](const QString &name, void (BatchLaunchers::*command)()) {
        if (QAction *action = m_w->findChild<QAction *>(name)) {
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, command);
        }
    };
    hook(QStringLiteral("menu_批量修改书库内容"), &BatchLaunchers::openLibraryEditor);
    hook(QStringLiteral("menu_批量处理文件2"), &BatchLaunchers::openFileProcessor);
    hook(QStringLiteral("menu_编辑替换串组"), &BatchLaunchers::editReplaceList);
}

BatchLaunchers *BatchLaunchers::of(FormZelvaneManager *w)
{
    if (!w)
        return nullptr;
    // Only a direct child with this object name counts, which is why the constructor sets the
    // name.
    if (auto *existing = w->findChild<BatchLaunchers *>(QStringLiteral("BatchLaunchers"), Qt::FindDirectChildrenOnly))
        return existing;
    return new BatchLaunchers(w);
}

Form批量修改书库 *BatchLaunchers::libraryEditor() const
{
    return m_editor;
}

Form批量处理文件 *BatchLaunchers::fileProcessor() const
{
    return m_processor;
}

void BatchLaunchers::openLibraryEditor()
{
    ctreebook *book = m_w->cbooks();
    QTreeWidgetItem *node = m_w->tvw1->currentItem();
    if (!book || !book->openOK() || !node)
        return;
    // The node's key string is read through vb::Val to get the record id handed to the editor.
    const auto id = static_cast<int32_t>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
    if (!m_editor) {
        m_editor = new Form批量修改书库(m_w);
        // The edited handler is installed only when the editor is made, so it is connected once
        // however often the command runs.
        m_editor->setLibraryEditedHandler([this] { refreshOpenCategory(); });
    }
    m_editor->setCbook(book);
    m_editor->setBooklxid(id);
    m_editor->show();
    m_editor->raise();
}

void BatchLaunchers::refreshOpenCategory()
{
    ctreebook *book = m_w->cbooks();
    QTreeWidgetItem *node = m_w->tvw1->currentItem();
    // If the window's book is no longer the one the editor was given, the tree does not show the
    // edited library and nothing is refreshed.
    if (!m_editor || !book || !book->openOK() || m_editor->cbook() != book || !node)
        return;
    const bool item = node->data(0, LibraryTreeSink::TagRole).toString() == QStringLiteral("nr");
    // An item (tag nr) refreshes its parent category, while a category node refreshes itself.
    QTreeWidgetItem *category = item ? node->parent() : node;
    if (!category)
        return;
    // The keys, the expansion state and the title are read before removeChildNodes, which destroys
    // node itself when node is an item.
    const QString current = node->data(0, LibraryTreeSink::KeyRole).toString();
    const QString key = category->data(0, LibraryTreeSink::KeyRole).toString();
    const bool expanded = category->isExpanded();
    LibraryTreeSink *sink = LibraryTreeSink::of(m_w->tvw1);
    const QString title = category->text(0);
    ModPublic::removeChildNodes(m_w->tvw1, category);
    const readResult<qint32> filled =
        libraryViews(*book).book2TVWsub(*sink, key, true, ModPublic::colourRef(settings::keys::libraryBack));
    if (filled.isFailed()) {
        // A category that could not be read again must not look empty.
        m_w->showmsg(ModPublic::unreadableText(title, filled.reason()), 0);
        return;
    }
    // After refilling, the category is looked up again by key rather than through the earlier
    // pointer.
    category = sink->itemByKey(key);
    if (!category)
        return;
    category->setExpanded(expanded);
    // The selection stays where it was when its record is still there; the list follows it.
    QTreeWidgetItem *again = sink->itemByKey(current);
    m_w->tvw1->setCurrentItem(again ? again : category);
    // tvw1_Click brings the window's list in line with the new selection.
    m_w->tvw1_Click();
}

void BatchLaunchers::openFileProcessor()
{
    // With no file pane, or no folder selected in it, the command does nothing.
    const QString folder = m_w->filePane() ? m_w->filePane()->selectedFolder() : QString();
    if (folder.isEmpty())
        return;
    if (!m_processor)
        m_processor = new Form批量处理文件(m_w);
    m_processor->setPath(folder);
    m_processor->show();
    m_processor->raise();
}

void BatchLaunchers::editReplaceList()
{
    // The dialog is modal and lives only for this call. The list goes in and comes back through
    // replaceStr.
    FormReplace dialog(m_w);
    dialog.replaceStr = m_w->replaceListText();
    dialog.exec();
    // An empty answer (cancelled, or the change declined) keeps the list and its file as they are.
    if (dialog.replaceStr.isEmpty())
        return;
    m_w->setReplaceListText(dialog.replaceStr);
    const QString file = platform::appPath() + QStringLiteral("txtrep.txt");
    QString why;
    bool inDoubt = false;
    // saveTxtFile returning 1 counts as saved. Anything else is reported, with inDoubt choosing
    // between an unknown-outcome message and a plain failure that gives the reason.
    if (clsFilePath().saveTxtFile(file, dialog.replaceStr, &why, &inDoubt) == 1)
        return;
    // The list in use is the one typed; its file is what the next start reads.
    m_w->showmsg(inDoubt ? writeOutcome::unknown(1, why).told(QString(), QString(),
                                                              QStringLiteral("替换列表<") + file + QStringLiteral(">"),
                                                              QStringLiteral("保存"), QString(), QStringLiteral("目录"))
                         : QStringLiteral("替换列表未能保存到 <") + file + QStringLiteral(">: ") + why,
                 1);
}
