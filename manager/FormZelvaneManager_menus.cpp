// The menu bar: 书库操作 (also the library tree's right-button menu), 目录操作, 文件操作, the hidden picture
// menu and 其它. Entries whose commands this program does not have yet are shown disabled.
#include "manager/FormZelvaneManager.h"

#include "common/vbnum.h"
#include "display/CMediaShow.h"
#include "manager/tools/Form书库对拷.h"
#include "manager/tools/Form处理相同内容.h"
#include "ui/LibraryTreeSink.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

// Adds the entry disabled, so it shows but cannot be chosen. When no name is given, the object
// name becomes "menu_" plus the caption: "设置参数" becomes "menu_设置参数". connectPanes finds entries by
// these object names with findChild, then enables and connects them, so a caption change also
// changes what connectPanes must look up.
QAction *FormZelvaneManager::laterEntry(QMenu *menu, const QString &caption, const QString &name)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name.isEmpty() ? QStringLiteral("menu_") + caption : name);
    action->setEnabled(false);
    return action;
}

void FormZelvaneManager::buildMenus()
{
    QMenuBar *bar = menuBar();
    // Gives the submenu and its menu action the same object name. findChild<QMenu *> with that
    // name finds the menu, and findChild<QAction *> finds the entry that opens it.
    const auto sub = [](QMenu *parent, const QString &caption, const QString &name) {
        QMenu *menu = parent->addMenu(caption);
        menu->setObjectName(name);
        menu->menuAction()->setObjectName(name);
        return menu;
    };
    // Each "-" in the list becomes a separator. Every other caption becomes a disabled entry under
    // its default "menu_" name, so two lists that share a caption produce two actions with the
    // same object name.
    const auto later = [this](QMenu *menu, const QStringList &captions) {
        for (const QString &caption : captions) {
            if (caption == QStringLiteral("-"))
                menu->addSeparator();
            else
                laterEntry(menu, caption);
        }
    };

    pmenu = bar->addMenu(QStringLiteral("书库操作"));
    pmenu->setObjectName(QStringLiteral("pmenu"));
    QAction *up = pmenu->addAction(QStringLiteral("去上级目录"));
    up->setObjectName(QStringLiteral("menu_去上级目录"));
    // Both commands call stepToParent; only the flag differs, false here and true for 去下一目录.
    connect(up, &QAction::triggered, this, [this] { stepToParent(false); });
    QAction *next = pmenu->addAction(QStringLiteral("去下一目录"));
    next->setObjectName(QStringLiteral("menu_去下一目录"));
    connect(next, &QAction::triggered, this, [this] { stepToParent(true); });
    laterEntry(pmenu, QStringLiteral("全屏/全窗显示"), QStringLiteral("menu_全屏显示1"));
    pmenu->addSeparator();
    laterEntry(pmenu, QStringLiteral("插入总类书类名"), QStringLiteral("menu_插入总类"));
    laterEntry(pmenu, QStringLiteral("插入子类书类名"), QStringLiteral("menu_插入子类"));
    laterEntry(pmenu, QStringLiteral("书类改名"), QStringLiteral("menu_改名"));
    // Kept in a member, unlike most entries, and created hidden as well as disabled.
    menu_导出 = laterEntry(pmenu, QStringLiteral("导出选定到目录"), QStringLiteral("menu_导出"));
    menu_导出->setVisible(false);
    laterEntry(pmenu, QStringLiteral("列表选定书类"), QStringLiteral("menu_列表选定类型tvw1"));
    laterEntry(pmenu, QStringLiteral("刷新当前书类"), QStringLiteral("menu_刷新当前书类"));
    // Takes the default name "menu_移到上一级目录" and is hidden at once.
    laterEntry(pmenu, QStringLiteral("移到上一级目录"))->setVisible(false);
    pmenu->addSeparator();
    later(sub(pmenu, QStringLiteral("创建文档"), QStringLiteral("menu_创建文档x")),
          {QStringLiteral("文本文档"), QStringLiteral("WORD文档"), QStringLiteral("Excel文档"),
           QStringLiteral("Powerpoint文档")});
    later(sub(pmenu, QStringLiteral("文本文件处理"), QStringLiteral("menu_文本文件处理")),
          {QStringLiteral("编辑替换串组"), QStringLiteral("选定类替换(不替换子类)"),
           QStringLiteral("选定类及子类全体换"), QStringLiteral("转换Unicode到ANSI"),
           QStringLiteral("转换utf8到ANSI")});
    pmenu->addSeparator();
    QMenu *content = sub(pmenu, QStringLiteral("书库内容处理"), QStringLiteral("menu_书库内容处理"));
    laterEntry(content, QStringLiteral("删除选定书类或主题"), QStringLiteral("menu_删除"));
    laterEntry(content, QStringLiteral("浏览编辑书籍注解"), QStringLiteral("menu_编辑书籍注解"));
    later(content, {QStringLiteral("批量修改书库内容"), QStringLiteral("将当前库设为预存库"),
                    QStringLiteral("当前选项存到预存库")});
    QMenu *manage = sub(pmenu, QStringLiteral("书库管理"), QStringLiteral("menu_书库管理xx"));
    later(manage, {QStringLiteral("建立新书库"), QStringLiteral("新建个人资料库"), QStringLiteral("复制当前书库"),
                   QStringLiteral("重新计算类大小"), QStringLiteral("新建Zelvane题库"),
                   QStringLiteral("新建Zelvane词库"), QStringLiteral("更改书库口令")});
    laterEntry(manage, QStringLiteral("更改选定书类口令"), QStringLiteral("menu_更改选定类型口令"));
    later(manage, {QStringLiteral("清除所有子类口令")});
    QAction *copyWindow = manage->addAction(QStringLiteral("书库对拷"));
    copyWindow->setObjectName(QStringLiteral("menu_书库对拷"));
    // The window is opened only when a library is open and a tree node is current.
    connect(copyWindow, &QAction::triggered, this, [this] {
        // Without an open library (no node selected) there is nothing to copy from.
        QTreeWidgetItem *node = m_libOpen ? tvw1->currentItem() : nullptr;
        if (!node)
            return;
        // Looks among this window's children for one named Form书库对拷 and reuses it. When none is
        // found, a new one is made with this window as parent.
        auto *w = dynamic_cast<Form书库对拷 *>(findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
        w = w ? w : new Form书库对拷(this);
        w->setCtreebook(m_cbook);
        // Reads the tree again on every call, so the copy window gets the selection current at
        // that moment, not the one at opening. It answers 0 when the library is closed or no node
        // is selected.
        const auto selected = [this] {
            QTreeWidgetItem *node = m_libOpen ? tvw1->currentItem() : nullptr;
            return node ? int32_t(vb::Val(node->data(0, LibraryTreeSink::KeyRole).toString())) : 0;
        };
        w->setSelectionSource(selected);
        // The first value comes from the same reader that the window keeps for later.
        w->setSelectedID(selected());
        w->show();
        w->raise();
    });
    QAction *dups = manage->addAction(QStringLiteral("处理重复内容"));
    dups->setObjectName(QStringLiteral("menu_处理相同内容"));
    connect(dups, &QAction::triggered, this, [this] { menu_处理相同内容_Click(); });
    QAction *open = pmenu->addAction(QStringLiteral("打开书库文件"));
    open->setObjectName(QStringLiteral("menu_打开书库文件"));
    connect(open, &QAction::triggered, this, [this] { openLibraryDialog(); });
    menu_选择书库文件 = sub(pmenu, QStringLiteral("选择书库文件"), QStringLiteral("menu_选择书库文件"));
    // The lambda reads first->data() when triggered, so it opens whatever path the action holds at
    // that moment, not at build time.
    QAction *first = menu_选择书库文件->addAction(QStringLiteral("历史书库文件"));
    first->setObjectName(QStringLiteral("menu_历史书库文件s_0"));
    connect(first, &QAction::triggered, this, [this, first] { openLibrary(first->data().toString()); });
    // The history list starts with this single action.
    menu_历史书库文件s = {first};
    pmenu->addSeparator();
    laterEntry(pmenu, QStringLiteral("书库列表与选择"), QStringLiteral("menu_书库列表"));
    laterEntry(pmenu, QStringLiteral("设置参数"));
    menu_quitAll = pmenu->addAction(QStringLiteral("退出"));
    menu_quitAll->setObjectName(QStringLiteral("menu_quitAll"));
    // Closes the main window through QWidget::close.
    connect(menu_quitAll, &QAction::triggered, this, &QWidget::close);

    pmenu2 = bar->addMenu(QStringLiteral("目录操作"));
    pmenu2->setObjectName(QStringLiteral("pmenu2"));
    // Every entry of 目录操作 is disabled. 去上级目录 here defaults to "menu_去上级目录", the same object name
    // as the enabled entry in 书库操作.
    later(pmenu2,
          {QStringLiteral("去上级目录"), QStringLiteral("去下级目录"), QStringLiteral("导入选定目录到当前书类"),
           QStringLiteral("作为快捷方式导入到选定书类"), QStringLiteral("作为总目录导入书库"), QStringLiteral("-"),
           QStringLiteral("刷新当前目录"), QStringLiteral("本地插入目录"), QStringLiteral("本地目录改名"),
           QStringLiteral("更改所有后缀"), QStringLiteral("列表当前子目录"), QStringLiteral("删除选定目录"),
           QStringLiteral("查看选定目录总计"), QStringLiteral("-"), QStringLiteral("批量分解文件")});
    laterEntry(pmenu2, QStringLiteral("批量处理文件"), QStringLiteral("menu_批量处理文件2"));

    pmenu3 = bar->addMenu(QStringLiteral("文件操作"));
    pmenu3->setObjectName(QStringLiteral("pmenu3"));
    later(pmenu3, {QStringLiteral("导入选定文件到当前书类"), QStringLiteral("作为快捷方式导入"),
                   QStringLiteral("替换书库当前书本内容"), QStringLiteral("-")});
    later(sub(pmenu3, QStringLiteral("文件处理"), QStringLiteral("menu_文件处理")),
          {QStringLiteral("新建文件"), QStringLiteral("文件改名"), QStringLiteral("打开文件"),
           QStringLiteral("删除选中的文件"), QStringLiteral("转换Unicode到ANSI"), QStringLiteral("转换utf8到ANSI"),
           QStringLiteral("文件列表")});
    // Both 刷新 entries get explicit names, so neither falls back to "menu_刷新".
    laterEntry(pmenu3, QStringLiteral("刷新"), QStringLiteral("menu_刷新File1"));
    laterEntry(pmenu3, QStringLiteral("分解文件"));
    pmenu3->addSeparator();
    QMenu *view = sub(pmenu3, QStringLiteral("文件框视图"), QStringLiteral("mnuView"));
    later(view, {QStringLiteral("大图标"), QStringLiteral("小图标"), QStringLiteral("列表"), QStringLiteral("详细列表"),
                 QStringLiteral("-")});
    later(sub(view, QStringLiteral("排列图标"), QStringLiteral("mnuViewArrange")),
          {QStringLiteral("升序"), QStringLiteral("降序"), QStringLiteral("-"), QStringLiteral("自动排列")});
    view->addSeparator();
    laterEntry(view, QStringLiteral("全选"), QStringLiteral("mnuViewSelAll"));
    // F5 takes effect only once the entry is enabled, because Qt does not trigger the shortcut of
    // a disabled action.
    laterEntry(view, QStringLiteral("刷新"), QStringLiteral("mnuViewRefresh"))->setShortcut(Qt::Key_F5);

    tmenu = bar->addMenu(QStringLiteral("图片浏览"));
    tmenu->setObjectName(QStringLiteral("tmenu"));
    // The menu's title is hidden from the bar. attachPanes hands tmenu to PicturePaneInput as the
    // picture pane's popup.
    tmenu->menuAction()->setVisible(false);
    QAction *fit = tmenu->addAction(QStringLiteral("图像扩展"));
    fit->setObjectName(QStringLiteral("menu_图像扩展"));
    // Each trigger flips m_pictureFit: false becomes true and sends stretch mode 1, true becomes
    // false and sends 0. The flag flips even when there is no media object.
    connect(fit, &QAction::triggered, this, [this] {
        // The item is read again: the categories above it open first, and a refusal changes nothing.
        if (!unlockCurrentNode())
            return;
        m_pictureFit = !m_pictureFit;
        if (m_cmedia)
            m_cmedia->setPicStrechMode(m_pictureFit ? 1 : 0);
        tvw1_DblClick();
    });
    // Takes the default name "menu_全屏浏览". connectPanes enables it and wires it to
    // openPictureBrowserOnSelection.
    laterEntry(tmenu, QStringLiteral("全屏浏览"));
    // connectPanes wires "menu_缩略图浏览jpg" to openThumbnails.
    laterEntry(tmenu, QStringLiteral("缩略图浏览"), QStringLiteral("menu_缩略图浏览jpg"));

    menu_其它操作 = bar->addMenu(QStringLiteral("其它"));
    menu_其它操作->setObjectName(QStringLiteral("menu_其它操作"));
    QMenu *panes = sub(menu_其它操作, QStringLiteral("显示表窗口"), QStringLiteral("menu_显示表窗口"));
    QAction *search = panes->addAction(QStringLiteral("显示查找列表窗口"));
    search->setObjectName(QStringLiteral("menu_显示查找列表窗口"));
    // Clears the media object's current control before ListView2 is shown, as showPaneControl does
    // before raising a viewer.
    connect(search, &QAction::triggered, this, [this] {
        if (m_cmedia)
            m_cmedia->setCtlOff(nullptr);
        showPane(ListView2);
    });
    // These entries default to "menu_显示文本文档窗口" and the like. connectPanes enables them and maps
    // them to the controls rt1, dso1 and picture1.
    later(panes,
          {QStringLiteral("显示文本文档窗口"), QStringLiteral("显示DOC文档窗口"), QStringLiteral("显示图片窗口")});
    // The explicit names below are the ones connectPanes maps to web1, wmp1, pdf1, flash1 and rm1.
    laterEntry(panes, QStringLiteral("显示网络浏览器窗口"), QStringLiteral("menu_ShowWEBFrame"));
    laterEntry(panes, QStringLiteral("显示多媒体浏览窗口"), QStringLiteral("menu_ShowWMPFrame"));
    laterEntry(panes, QStringLiteral("显示PDF文件浏览窗口"), QStringLiteral("menu_ShowPDFFrame"));
    laterEntry(panes, QStringLiteral("显示flash浏览窗口"), QStringLiteral("menu_ShowSWFFrame"));
    laterEntry(panes, QStringLiteral("显示realPlayer窗口"), QStringLiteral("menu_ShowRMFrame"));
    laterEntry(menu_其它操作, QStringLiteral("使用手册"), QStringLiteral("menu_showMenual"));
    laterEntry(menu_其它操作, QStringLiteral("关于本程序"));
    // The submenu is hidden and disabled below. Three of its default-named entries, the 转换…到树形书库
    // ones, are still looked up and enabled by connectPanes.
    menu_auther = sub(menu_其它操作, QStringLiteral("auther_function"), QStringLiteral("menu_auther"));
    laterEntry(menu_auther, QStringLiteral("Set Lib Dictonary"), QStringLiteral("menu_setLibDic"));
    laterEntry(menu_auther, QStringLiteral("Set Lib TestPaper"), QStringLiteral("menu_setLibTestPaper"));
    later(menu_auther, {QStringLiteral("转换到新版本"), QStringLiteral("转换影音图库到树形书库"),
                        QStringLiteral("转换图库到树形书库"), QStringLiteral("转换试卷库到树形书库")});
    menu_auther->menuAction()->setVisible(false);
    menu_auther->menuAction()->setEnabled(false);
}

void FormZelvaneManager::menu_处理相同内容_Click()
{
    // Hands this window and the shared library object to Form处理相同内容::showFor.
    Form处理相同内容::showFor(this, m_cbook);
}
