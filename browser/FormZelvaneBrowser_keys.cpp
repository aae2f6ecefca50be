// The key map of the main window, the keys of its lists, the read marks and the tree's colours, and the
// wiring of the reading aids' menu entries.
#include "browser/FormZelvaneBrowser.h"

#include "common/vbnum.h"
#include "store/libraryTreeEditor.h"
#include "store/libraryViews.h"
#include "store/writeOutcome.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicLists.h"
#include "ui/WaitCursor.h"
#include "ui/modGDIPlusResize.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

namespace {
// A Windows virtual-key code of the viewers' key event as the Qt key the map is written in (0: not mapped).
int qtKeyOfVirtual(int vk)
{
    // Letters need no conversion: for example, VK 70 is already the value of Qt::Key_F.
    if (vk >= 65 && vk <= 90)
        return vk; // Qt::Key_A .. Qt::Key_Z
    // Function keys are offset from F1: VK 114 gives Qt::Key_F1 + 2, which is Qt::Key_F3.
    if (vk >= 112 && vk <= 123)
        return Qt::Key_F1 + (vk - 112);
    switch (vk) {
    case 38:
        return Qt::Key_Up;
    case 40:
        return Qt::Key_Down;
    case 45:
        return Qt::Key_Insert;
    default:
        // Unmapped keys give 0, which makes viewerKeyDown return false without consulting the key
        // table.
        return 0;
    }
}

// The library tags every category "lx" and gives the top-level colour to those right under the root, so the
// kind is told the same way here.
bool isTopCategory(const QTreeWidgetItem *node)
{
    // A node with no parent counts as top-level; otherwise the parent's key must evaluate to 1.
    const QTreeWidgetItem *parent = node->parent();
    return !parent || vb::Val(parent->data(0, LibraryTreeSink::KeyRole).toString()) == 1;
}

// Bits 1, 2 and 4 become Shift, Control and Alt; for example, 3 gives Shift|Control, and any other
// bits are ignored.
Qt::KeyboardModifiers modifiersOfShift(int shift)
{
    Qt::KeyboardModifiers m;
    if (shift & 1)
        m |= Qt::ShiftModifier;
    if (shift & 2)
        m |= Qt::ControlModifier;
    if (shift & 4)
        m |= Qt::AltModifier;
    return m;
}
} // namespace

// Searches every child action, so when two entries share a caption, the first in findChildren
// order wins. Entries that open submenus are skipped so a submenu title never matches.
QAction *FormZelvaneBrowser::menuAction(const QString &caption) const
{
    const QList<QAction *> all = findChildren<QAction *>();
    for (QAction *a : all)
        if (a->text() == caption && !a->menu())
            return a;
    return nullptr;
}

void FormZelvaneBrowser::setupReadingAids()
{
    // Besides connecting, the wrapper sets the object name that other lookups use and returns the
    // action, or nullptr, so the bookmark loop can also attach it to the list.
    auto wire = [this](const QString &caption, const char *name, auto slot) {
        QAction *a = menuAction(caption);
        if (!a)
            return static_cast<QAction *>(nullptr);
        a->setObjectName(QString::fromUtf8(name));
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    wire(QStringLiteral("回滚"), "menu_undo1", [this] { navBack(true); });
    wire(QStringLiteral("加入书签"), "menu_加入书签", [this] { addBookmark(); });
    wire(QStringLiteral("书签定位"), "menu_书签定位", [this] { showBookmarkList(); });
    wire(QStringLiteral("标为已读"), "menu_标为已读", [this] { markRead(true); });
    wire(QStringLiteral("标为未读"), "menu_标为未读", [this] { markRead(false); });
    // The bookmark list's menu: on the menu bar, and its keys where the list has the focus.
    const struct
    {
        const char *caption;
        const char *name;
        // A null run marks the entry that selects all of ListView3's items instead of calling a
        // member.
        void (FormZelvaneBrowser::*run)();
    } marks[] = {
        {"去到选定书签", "menu_去到选定书签", &FormZelvaneBrowser::gotoSelectedBookmark},
        {"标签改名", "menu_标签改名", &FormZelvaneBrowser::renameBookmark},
        {"返回", "menu_返回", &FormZelvaneBrowser::returnToReading},
        {"全选", "menu_全选", nullptr},
        {"删除选定", "menu_删除选定", &FormZelvaneBrowser::deleteSelectedBookmarks},
        {"删除所有", "menu_删除所有", &FormZelvaneBrowser::deleteAllBookmarks},
    };
    for (const auto &m : marks) {
        const auto run = m.run;
        // run is captured by value because m is a loop reference that would not outlive the loop.
        QAction *a = wire(QString::fromUtf8(m.caption), m.name, [this, run] {
            if (run)
                (this->*run)();
            else
                ModPublic::selectAllListItems(ListView3, true);
        });
        if (a) {
            // With WidgetShortcut, the entry's key only fires while ListView3 has focus, so
            // bookmark keys do not act elsewhere.
            a->setShortcutContext(Qt::WidgetShortcut);
            ListView3->addAction(a);
        }
    }
    // Extended selection lets several bookmarks be chosen for 删除选定.
    ListView3->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView3->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView3, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { menu_bmMenu->popup(ListView3->viewport()->mapToGlobal(p)); });
    connect(ListView3, &QTreeWidget::itemDoubleClicked, this, [this] { gotoSelectedBookmark(); });

    connect(Combo4, qOverload<int>(&QComboBox::activated), this, [this] { searchByMode(); });
    connect(ListView2, &QTreeWidget::itemDoubleClicked, this, [this] { locateSearchHit(); });
    connect(ComLetter.first(), &QPushButton::clicked, this, [this] { letterClick(0); });
    // Four widgets and the window itself report keys to eventFilter, which tells them apart by the
    // watched object.
    tvw1->installEventFilter(this);
    ListView1->installEventFilter(this);
    ListView2->installEventFilter(this);
    ListView3->installEventFilter(this);
    installEventFilter(this);
}

bool FormZelvaneBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    const int key = ke->key();
    try {
        if (watched == tvw1 && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            // sendEvent passes this same key back through the filter on tvw1. The flag makes that
            // inner pass return false so the tree moves normally; without it the call would
            // recurse.
            if (m_inTreeArrow)
                return false;
            // The tree moves the selection first; the node it moved to is the one displayed and recorded.
            m_inTreeArrow = true;
            QCoreApplication::sendEvent(tvw1, event);
            m_inTreeArrow = false;
            tvw1_click(true);
            // Returning true stops the original delivery, which would otherwise move the tree a
            // second time.
            return true;
        }
        if (watched == ListView1 || watched == ListView2) {
            // Escape in a result list shows the tree's current item again; all other keys keep the
            // list's own handling.
            if (key == Qt::Key_Escape) {
                tvw1_click(false);
                return true;
            }
            return false;
        }
        if (watched == ListView3) {
            switch (key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                gotoSelectedBookmark();
                return true;
            case Qt::Key_Escape:
                returnToReading();
                return true;
            case Qt::Key_Delete:
                deleteSelectedBookmarks();
                return true;
            default:
                return false;
            }
        }
        if (watched == this) {
            // Keys of the viewers come through the display object's key event, once.
            QWidget *focus = QApplication::focusWidget();
            // Keys whose focus lies in a viewer are left alone here; viewers report them through
            // viewerKeyDown, so a key is not handled twice.
            for (QWidget *viewer : {static_cast<QWidget *>(rt1), Picture1, Picture3})
                if (viewer && focus && (focus == viewer || viewer->isAncestorOf(focus)))
                    return false;
            if (tvw1_KeyDown(key, ke->modifiers()))
                return true;
        }
    } catch (const std::exception &e) {
        reportFailure(QStringLiteral("KeyDown"), e);
    }
    // Unhandled keys, and keys that threw, go on to the base filter.
    return QMainWindow::eventFilter(watched, event);
}

bool FormZelvaneBrowser::tvw1_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Only these three modifiers are compared, so a keypad or other flag does not stop a Ctrl
    // combination from matching.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Reports the key as handled even when no entry has that caption, so mapped keys are always
    // consumed.
    auto run = [this](const QString &caption) {
        if (QAction *a = menuAction(caption))
            a->trigger(); // a disabled entry does nothing
        return true;
    };
    // F3 and F4 match regardless of modifiers.
    if (key == Qt::Key_F3)
        return run(QStringLiteral("加入书签"));
    if (key == Qt::Key_F4)
        return run(QStringLiteral("书签定位"));
    // Up and Down act in the tree only (its key handling); elsewhere they keep the viewer's own meaning.
    if (key == Qt::Key_Up || key == Qt::Key_Down)
        return false;
    // Exactly Control: Ctrl+Shift+Z does not match 回滚 and falls through to false.
    if (mods == Qt::ControlModifier) {
        const struct
        {
            int key;
            const char *caption;
        } table[] = {
            {Qt::Key_Z, "回滚"},          {Qt::Key_S, "去上级目录"},     {Qt::Key_X, "去下一目录"},
            {Qt::Key_R, "标为已读"},      {Qt::Key_T, "标为未读"},       {Qt::Key_U, "刷新"},
            {Qt::Key_F, "全屏/全窗浏览"}, {Qt::Key_L, "更改书库口令"},   {Qt::Key_P, "更改当前书类口令"},
            {Qt::Key_O, "打开书库文件"},  {Qt::Key_W, "用操作系统打开"}, {Qt::Key_Insert, "显示文档列表窗口"},
        };
        for (const auto &t : table)
            if (t.key == key)
                return run(QString::fromUtf8(t.caption));
        return false;
    }
    if (mods == Qt::ShiftModifier && key == Qt::Key_Insert)
        return run(QStringLiteral("显示查找列表窗口"));
    return false;
}

bool FormZelvaneBrowser::markRead(bool readed)
{
    WaitCursor wait;
    try {
        QTreeWidgetItem *node = tvw1->currentItem();
        // Nothing is written without a selection, an open library, or a writable library;
        // refusedAsReadOnly shows its own message.
        if (!node || !m_libOpen || refusedAsReadOnly())
            return false;
        const auto id = static_cast<int32_t>(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString()));
        const writeOutcome done = libraryTreeEditor(*m_cbook).changeReaded(id, readed);
        // Only a complete write recolours the subtree; any other outcome leaves the colours and
        // reports through the status panel.
        const bool ok = done.complete();
        if (ok)
            colorNodes(node, readed);
        else
            statusMsg(done.told(QString(),
                                withStoreReason(
                                    readed ? QStringLiteral("标为已读失败") : QStringLiteral("标为未读失败"), done),
                                readed ? QStringLiteral("已读标记") : QStringLiteral("未读标记")),
                      1);
        return ok;
    } catch (const std::exception &e) {
        reportFailure(readed ? QStringLiteral("标为已读") : QStringLiteral("标为未读"), e);
        return false;
    }
}

void FormZelvaneBrowser::colorNodes(QTreeWidgetItem *node, bool readed)
{
    if (!node)
        return;
    // clnrCOLOR is the default. Read overrides every tag. Otherwise a zlx node, or an lx node at
    // the top, takes clzlxCOLOR, and any other lx node takes cllxCOLOR.
    qint32 colour = libraryViews(*m_cbook).clnrCOLOR();
    const QString tag = node->data(0, LibraryTreeSink::TagRole).toString();
    if (readed)
        colour = libraryViews(*m_cbook).readedCOLOR();
    else if (tag == QStringLiteral("zlx") || (tag == QStringLiteral("lx") && isTopCategory(node)))
        colour = libraryViews(*m_cbook).clzlxCOLOR();
    else if (tag == QStringLiteral("lx"))
        colour = libraryViews(*m_cbook).cllxCOLOR();
    node->setForeground(0, modGDIPlusResize::fromColorRef(static_cast<uint32_t>(colour)));
    // Every descendant gets the same read state, recoloured by its own tag.
    for (int i = 0; i < node->childCount(); ++i)
        colorNodes(node->child(i), readed);
}

bool FormZelvaneBrowser::viewerKeyDown(int virtualKey, int shift)
{
    const int key = qtKeyOfVirtual(virtualKey);
    // Viewers pass raw virtual keys and shift bits; both are converted so the key table in
    // tvw1_KeyDown serves viewers and the window alike.
    return key != 0 && tvw1_KeyDown(key, modifiersOfShift(shift));
}
