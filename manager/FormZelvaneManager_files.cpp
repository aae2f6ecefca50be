// The local file pane in the main window, and the menu entries of the folder menu, the file menu and the
// library menu whose commands act on files and folders or create, export and rewrite library items.
#include "manager/FormZelvaneManager.h"

#include "common/ModUI.h"
#include "common/NameList.h"
#include "manager/FileCommands.h"
#include "manager/FilePane.h"
#include "manager/ItemCommands.h"
#include "manager/batch/Form批量分解文件.h"
#include "manager/batch/SplitKeepRecord.h"
#include "store/libraryIcons.h"
#include "store/libraryProperties.h"
#include "ui/ImageList.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicWallpaper.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

#include <system_error>
#include <thread>

namespace {
// The entry of this object name directly in menu (names repeat across menus).
QAction *entry(QMenu *menu, const QString &name)
{
    // Looks only at the menu's direct entries and returns the first whose object name matches. A
    // null menu gives null, so lookups on a missing submenu fall through to null, and wire() then
    // skips them.
    if (!menu)
        return nullptr;
    for (QAction *a : menu->actions()) {
        if (a->objectName() == name)
            return a;
    }
    return nullptr;
}

// Gives null when the menu, the named entry or the entry's own submenu is missing, so the nested
// lookups below need no checks of their own.
QMenu *submenu(QMenu *menu, const QString &name)
{
    QAction *a = entry(menu, name);
    return a ? a->menu() : nullptr;
}
} // namespace

void FormZelvaneManager::connectFilePane()
{
    // Dereferences m_cbook for the item commands, so the library object must exist before this
    // runs. The file and item commands both work on this one pane, which owns the three controls'
    // behaviour from here on.
    m_filePane = new FilePane(Drive1, tvw2, ListView1, this);
    m_fileCommands = std::make_shared<FileCommands>(*m_filePane, this);
    m_itemCommands = std::make_shared<ItemCommands>(*m_cbook, tvw1, *m_filePane, this);
    FilePane *pane = m_filePane;
    FileCommands *files = m_fileCommands.get();
    ItemCommands *items = m_itemCommands.get();

    // The pane and both command objects report through commandProgress, so their messages go to
    // the status line, or wait their turn inside a long command, like the window's own.
    const auto show = [this](const QString &text, int mode) { commandProgress(text, mode); };
    pane->showmsg = show;
    files->showmsg = show;
    items->showmsg = show;
    pane->showTitle = [this](const QString &text) { Text1->setText(text); };
    pane->statusShown = [this] { return panelText(1); };
    // After opening, the history menu is rebuilt so that the library just opened appears among the
    // remembered ones.
    pane->openLibrary = [this](const QString &file) {
        openLibrary(file);
        rebuildHistoryMenu();
    };
    pane->exportToFolder = [items](const QString &key, QTreeWidgetItem *node) { items->exportToFolder(key, node); };
    pane->deleteFolder = [files] { files->deleteLocalFolder(); };
    pane->deleteFiles = [files] { files->deleteSelectedFiles(); };
    pane->openFile = [files] { files->openSelectedFile(); };
    // A size of 16 or less picks the small icon size and ImageList16. For example, 16 gives
    // ImageList16 and 32 gives ImageList32. An extension without an icon key, or a list not yet
    // made, gives an empty icon.
    pane->fileIcon = [this](const QString &ext, int size) {
        const bool small = size <= 16;
        const QString key = libraryIcons(*m_cbook).iconIndex(
            ext, small ? libraryIcons(*m_cbook).imgSmallSize() : libraryIcons(*m_cbook).imgNormalSize(), QString());
        ImageList *list = small ? ImageList16.get() : ImageList32.get();
        return key.isEmpty() || !list ? QIcon() : list->icon(key);
    };
    // The pane gets the open library's name only while m_libOpen is true (a library is open and
    // its password was given); otherwise it gets an empty string.
    pane->setLibraryTree(tvw1, [this] { return m_libOpen ? libraryProperties(*m_cbook).myDBName() : QString(); });
    pane->setMenus(pmenu2, pmenu3);
    // After every refresh of the file list, ListView1 takes the wallpaper of slot 3, but only when
    // that slot is set to use one.
    pane->fileListRefreshed = [this] {
        const ModPublic::WallpaperSlot *files = ModPublic::wallpaperSlots(3);
        if (files && files->useWallpaper != 0)
            ModPublic::setListViewWallpaper(ListView1, 1, files->wallpaperId);
    };
    // These callbacks read Check1, the replacement list and the tree when a command runs, not when
    // it is connected, so later changes are seen.
    items->compress = [this] { return Check1->isChecked(); };
    items->replaceList = [this] { return m_replaceListText; };
    items->treeClicked = [this] { tvw1_Click(); };

    // Wiring enables the entry and connects it in the same step. An entry that was not found is
    // skipped without notice, and whatever was already set on it stays.
    const auto wire = [this](QAction *action, std::function<void()> command) {
        if (!action)
            return;
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
    };

    // 目录操作
    wire(entry(pmenu2, QStringLiteral("menu_去上级目录")), [pane] { pane->gotoParentFolder(); });
    wire(entry(pmenu2, QStringLiteral("menu_去下级目录")), [pane] { pane->gotoNextFolder(); });
    wire(entry(pmenu2, QStringLiteral("menu_刷新当前目录")), [this, pane] {
        // The status line is cleared first, so a message left by an earlier command does not stay
        // up beside this one's outcome.
        showmsg(QString(), 0);
        pane->refreshFolderNode(pane->selectedFolderNode());
    });
    wire(entry(pmenu2, QStringLiteral("menu_本地插入目录")), [this, pane] {
        showmsg(QString(), 0);
        // A name that was there already, a refusal and a failure say so themselves, with the cause.
        switch (pane->insertLocalFolder(pane->selectedFolderNode())) {
        // Only these two outcomes are reported here. A made folder shows 操作成功, and nothing made
        // shows 操作失败.
        case FilePane::FolderMade::made:
            showmsg(QStringLiteral("操作成功."), 0);
            break;
        case FilePane::FolderMade::nothing:
            showmsg(QStringLiteral("操作失败."), 0);
            break;
        case FilePane::FolderMade::existed:
        case FilePane::FolderMade::refused:
            break;
        }
    });
    wire(entry(pmenu2, QStringLiteral("menu_本地目录改名")), [files] { files->renameLocalFolder(); });
    wire(entry(pmenu2, QStringLiteral("menu_更改所有后缀")), [files] { files->changeAllExtensions(); });
    wire(entry(pmenu2, QStringLiteral("menu_列表当前子目录")), [files] { files->showSubfolderList(); });
    wire(entry(pmenu2, QStringLiteral("menu_删除选定目录")), [files] { files->deleteLocalFolder(); });
    wire(entry(pmenu2, QStringLiteral("menu_查看选定目录总计")), [files] { files->showFolderTotals(); });
    files->openSplitter = [this](const QString &path) {
        // Each request opens a new modeless splitter window on the given path; it deletes itself
        // when closed.
        auto *splitter = new Form批量分解文件(this);
        splitter->setAttribute(Qt::WA_DeleteOnClose);
        splitter->setPath(path);
        splitter->show();
    };
    wire(entry(pmenu2, QStringLiteral("menu_批量分解文件")), [files] { files->splitFolderFiles(); });
    wire(entry(pmenu3, QStringLiteral("menu_分解文件")), [files] { files->splitSelectedFile(); });

    // 文件操作
    wire(entry(pmenu3, QStringLiteral("menu_替换书库当前书本内容")), [this, items] {
        // Does nothing while no library is open.
        if (m_libOpen)
            items->replaceItemContentFromFile();
    });
    QMenu *fileMenu = submenu(pmenu3, QStringLiteral("menu_文件处理"));
    wire(entry(fileMenu, QStringLiteral("menu_新建文件")), [files] { files->newLocalFile(); });
    wire(entry(fileMenu, QStringLiteral("menu_文件改名")), [files] { files->renameLocalFile(); });
    wire(entry(fileMenu, QStringLiteral("menu_打开文件")), [files] { files->openSelectedFile(); });
    wire(entry(fileMenu, QStringLiteral("menu_删除选中的文件")), [files] { files->deleteSelectedFiles(); });
    wire(entry(fileMenu, QStringLiteral("menu_转换Unicode到ANSI")), [files] { files->convertFileUnicodeToAnsi(); });
    wire(entry(fileMenu, QStringLiteral("menu_转换utf8到ANSI")), [files] { files->convertFileUtf8ToAnsi(); });
    wire(entry(fileMenu, QStringLiteral("menu_文件列表")), [files] { files->showFileNameList(); });
    wire(entry(pmenu3, QStringLiteral("menu_刷新File1")), [this, pane] {
        showmsg(QString(), 0);
        pane->refreshFileList();
    });
    QMenu *view = submenu(pmenu3, QStringLiteral("mnuView"));
    QMenu *arrange = submenu(view, QStringLiteral("mnuViewArrange"));
    const QStringList views{QStringLiteral("menu_大图标"), QStringLiteral("menu_小图标"), QStringLiteral("menu_列表"),
                            QStringLiteral("menu_详细列表")};
    // Marks exactly one of the four views as checked, making each one checkable on the way. For
    // example, v = 1 checks 小图标 and unchecks the other three. Entries that are missing are passed
    // over.
    const auto markView = [view, views](int v) {
        for (int i = 0; i < views.size(); ++i) {
            if (QAction *a = entry(view, views.at(i))) {
                a->setCheckable(true);
                a->setChecked(i == v);
            }
        }
    };
    for (int v = 0; v < views.size(); ++v) {
        wire(entry(view, views.at(v)), [pane, markView, v] {
            pane->setFileListView(v);
            markView(v);
        });
    }
    // The menu starts with 详细列表 (index 3) marked. The pane's current view is not asked for here.
    markView(3);
    QAction *autoArrange = entry(arrange, QStringLiteral("menu_自动排列"));
    if (autoArrange)
        autoArrange->setCheckable(true);
    wire(autoArrange, [pane, autoArrange] {
        pane->toggleAutoArrange();
        autoArrange->setChecked(pane->autoArrange());
    });
    // Each time the view menu opens, 自动排列 is enabled only for the two icon views (0 large, 1
    // small).
    if (view && autoArrange) {
        connect(view, &QMenu::aboutToShow, this,
                [pane, autoArrange] { autoArrange->setEnabled(pane->fileListView() <= 1); });
    }
    QAction *ascending = entry(arrange, QStringLiteral("menu_升序"));
    QAction *descending = entry(arrange, QStringLiteral("menu_降序"));
    // 升序 and 降序 behave as a pair: choosing one checks it and unchecks the other. 升序 starts out
    // checked.
    for (QAction *a : {ascending, descending}) {
        if (a)
            a->setCheckable(true);
    }
    if (ascending)
        ascending->setChecked(true);
    wire(ascending, [pane, ascending, descending] {
        pane->sortAscending();
        ascending->setChecked(true);
        if (descending)
            descending->setChecked(false);
    });
    wire(descending, [pane, ascending, descending] {
        pane->sortDescending();
        descending->setChecked(true);
        if (ascending)
            ascending->setChecked(false);
    });
    wire(entry(view, QStringLiteral("mnuViewSelAll")), [pane] { pane->selectAll(); });
    wire(entry(view, QStringLiteral("mnuViewRefresh")), [pane] { pane->refreshFileList(); });

    // 书库操作: the item commands act on the open library only.
    const auto onLibrary = [this](std::function<void()> command) {
        return [this, command = std::move(command)] {
            if (m_libOpen)
                command();
        };
    };
    wire(menu_导出, onLibrary([this, items, pane] {
             QTreeWidgetItem *node = tvw1->currentItem();
             // The export uses the current tree node's key from KeyRole, or an empty key when no
             // node is current, and the folder node selected in the file pane.
             items->exportToFolder(node ? node->data(0, LibraryTreeSink::KeyRole).toString() : QString(),
                                   pane->selectedFolderNode());
         }));
    wire(entry(pmenu, QStringLiteral("menu_列表选定类型tvw1")), onLibrary([items] { items->showCategoryOutline(); }));
    QMenu *create = submenu(pmenu, QStringLiteral("menu_创建文档x"));
    const QStringList formats{QStringLiteral("txt"), QStringLiteral("doc"), QStringLiteral("xls"),
                              QStringLiteral("ppt")};
    const QStringList captions{QStringLiteral("menu_文本文档"), QStringLiteral("menu_WORD文档"),
                               QStringLiteral("menu_Excel文档"), QStringLiteral("menu_Powerpoint文档")};
    // formats and captions are paired by index: 文本文档→txt, WORD文档→doc, Excel文档→xls,
    // Powerpoint文档→ppt. Both lists must keep the same length and order.
    for (int i = 0; i < formats.size(); ++i) {
        const QString format = formats.at(i);
        wire(entry(create, captions.at(i)), onLibrary([items, format] { items->createDocumentItem(format); }));
    }
    QMenu *texts = submenu(pmenu, QStringLiteral("menu_文本文件处理"));
    // false replaces within the selected category only; true replaces in that category together
    // with its subcategories.
    wire(entry(texts, QStringLiteral("menu_选定类替换(不替换子类)")),
         onLibrary([items] { items->replaceInCategory(false); }));
    wire(entry(texts, QStringLiteral("menu_选定类及子类全体换")),
         onLibrary([items] { items->replaceInCategory(true); }));
    // false converts Unicode text, true converts UTF-8 text, both to ANSI.
    wire(entry(texts, QStringLiteral("menu_转换Unicode到ANSI")), onLibrary([items] { items->convertItemText(false); }));
    wire(entry(texts, QStringLiteral("menu_转换utf8到ANSI")), onLibrary([items] { items->convertItemText(true); }));
}

void FormZelvaneManager::recoverEndedSplits()
{
    // say runs on the application's thread. The log is always written, but the status bar is only
    // written while the window still exists, which the QPointer checks.
    const auto say = [window = QPointer<FormZelvaneManager>(this)](const batch::SplitKeepRecord::Recovery &r) {
        // Notes go in this order: what was restored, what was displaced, and the unfinished
        // cleanups. For example, two restored files a and b give "…文件 2 个：<a>、<b>。". When all
        // three lists are empty, nothing is logged or shown.
        QStringList notes;
        if (!r.restored.isEmpty())
            notes << QStringLiteral("已放回上次分解中断时留下的原有文件 %1 个：<").arg(r.restored.size()) +
                         r.restored.join(QStringLiteral(">、<")) + QStringLiteral(">。");
        if (!r.displaced.isEmpty())
            notes << r.displaced.join(QStringLiteral("；")) + QStringLiteral("。");
        if (!r.leftovers.isEmpty())
            notes << QStringLiteral("上次分解中断后的清理未完成 %1 项：").arg(r.leftovers.size()) +
                         r.leftovers.join(QStringLiteral("；")) + QStringLiteral("。");
        if (notes.isEmpty())
            return;
        // The notes are joined with no separator, since each one already ends with 。.
        const QString text = notes.join(QString());
        ModUI::writeLog(text);
        if (window)
            window->showmsg(NameList::isolateNames(text), 1);
    };
    try {
        // The detached worker gets its own copy of say. The answer is posted to the application
        // object with a queued call, so say never runs on the worker.
        std::thread([say] {
            const batch::SplitKeepRecord::Recovery r = batch::SplitKeepRecord::recoverEnded();
            // The application outlives no detached thread's answer: without one (at exit) nobody is told.
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [say, r] { say(r); }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error &e) {
        // When no thread can be started, the failure is sent through the same say path as a single
        // leftover note, and it runs at once on the calling thread.
        say({.leftovers = {QStringLiteral("没有线程可以查看：") + QString::fromLocal8Bit(e.what())}});
    }
}
