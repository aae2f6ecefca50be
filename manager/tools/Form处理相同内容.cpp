/*
 * Runs the window that finds the same content in a list of library files and lets the user sort
 * out and delete the copies. A search or a loaded cache fills m_result and the open libraries in
 * m_libs. set_listview turns m_result into m_pairs and into two tree lists: lvw1 holds the
 * originals and lvw2 the copies, and row i of each list and pair i of m_pairs stay the same pair,
 * linked by a shared key. Each long command runs inside a BusyScope, which disables the controls
 * and lets Command8 or the stop menu item set m_stopFlag; a close asked for meanwhile waits until
 * the command returns. Only one finder exists at a time, kept in theFinder and reused by showFor.
 */
#include "manager/tools/Form处理相同内容.h"

#include "common/MessageBox.h"
#include "common/Settings.h"
#include "common/gui/UserText.h"
#include "display/CMediaShow.h"
#include "manager/tools/DupFiles.h"
#include "manager/tools/DupRules.h"
#include "manager/tools/DupSearch.h"
#include "platform/apppath.h"
#include "platform/db/HeldFiles.h"
#include "platform/pump.h"
#include "store/ctreebook.h"
#include "store/libraryRecords.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/ImageList.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/Moddrawback.h"
#include "ui/SettingsSections.h"
#include "ui/cImageListD.h"
#include "ui/mListviewDefs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace {
// Top of the command row: the previews fill the window above it.
constexpr int kRowTop = 230;
// Stands for the title and the category of an item in a protected category not opened in this run.
const QString kClosedTitle = QStringLiteral("（带口令）");

// A file whole at its name whose folder's sync failed is in doubt, never unsaved; else the window's failure words.
QString savedOr(const writeOutcome &saved, const QString &what, const QString &done, const QString &failed)
{
    // Hands both texts to writeOutcome::told, with the outcome's own reason appended to the
    // failure words; which text is shown is told's choice.
    return saved.told(done, failed + saved.reason(), what, QStringLiteral("保存"), QString(), QStringLiteral("目录"));
}

// Reads a packed colour with red in the low byte, then green, then blue; for example 0x00FF8040
// gives red 0x40, green 0x80 and blue 0xFF.
QColor colourFromRef(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Column 0 holds the item id as text; a null row, or text that is not a number, gives 0.
qint32 rowId(const QTreeWidgetItem *row)
{
    return row ? row->text(0).toInt() : 0;
}

// The library number is stored as text under TagRole by setRowTexts and read back here; a null row
// gives 0.
qint32 rowLib(const QTreeWidgetItem *row)
{
    return row ? row->data(0, mListviewDefs::TagRole).toString().toInt() : 0;
}

// The pair key under KeyRole is the same in both lists for one pair, so it finds a row's partner;
// a null row gives an empty key.
QString rowKey(const QTreeWidgetItem *row)
{
    return row ? row->data(0, mListviewDefs::KeyRole).toString() : QString();
}

// The current item counts only while it is selected; otherwise the first selected item is used,
// and nullptr comes back when nothing is selected.
QTreeWidgetItem *selectedRow(QTreeWidget *list)
{
    QTreeWidgetItem *cur = list->currentItem();
    if (cur && cur->isSelected())
        return cur;
    const auto sel = list->selectedItems();
    return sel.isEmpty() ? nullptr : sel.first();
}

// Scans the top-level rows in order and returns the first whose key matches, or nullptr.
QTreeWidgetItem *rowByKey(QTreeWidget *list, const QString &key)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (rowKey(list->topLevelItem(i)) == key)
            return list->topLevelItem(i);
    return nullptr;
}
} // namespace

// Marks the window busy for one command and undoes it however the command ends.
class Form处理相同内容::BusyScope
{
public:
    // The LongCommand's stop callback only sets m_stopFlag, which the running command polls. The
    // controls are disabled before the wait cursor is set, and the destructor undoes these steps
    // in the opposite order.
    explicit BusyScope(Form处理相同内容 *form) : m_form(form), m_command(form, [form] { form->m_stopFlag = true; })
    {
        // 中止执行 and 处理内容 ▸ 中止正在执行的操作 stop the command; a close presses them.
        m_command.addStopControl(m_form->Command8);
        m_command.addStopAction(m_form->menu_中止正在执行的操作);
        m_form->setBusy(true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyScope()
    {
        // setBusy(false) comes last because it may queue the close that was held back while the
        // command ran.
        QApplication::restoreOverrideCursor();
        m_form->setBusy(false);
    }

private:
    Form处理相同内容 *m_form;
    LongCommand m_command;
};

// WA_DeleteOnClose deletes the window once it closes, which empties the QPointer in theFinder. The
// size is 12000 by 8000 twips at 15 twips a pixel, i.e. 800 by 533 pixels.
Form处理相同内容::Form处理相同内容(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form处理相同内容"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(12000 / 15, 8000 / 15);
    // Controls come before menus, because BusyScope and setBusy refer to both.
    buildControls();
    buildMenus();
}

Form处理相同内容::~Form处理相同内容() = default;

namespace {
// Two finders could each delete from the same libraries with results and busy guards of their own.
QPointer<Form处理相同内容> &theFinder()
{
    static QPointer<Form处理相同内容> finder;
    return finder;
}
} // namespace

// Returns nullptr once the finder has been deleted, since the QPointer clears itself.
Form处理相同内容 *Form处理相同内容::instance()
{
    return theFinder();
}

// Reuses a live finder and gives it the new book each time; a new one is parented to owner. A
// minimized window is restored before being raised.
Form处理相同内容 *Form处理相同内容::showFor(QWidget *owner, std::shared_ptr<ctreebook> book)
{
    QPointer<Form处理相同内容> &finder = theFinder();
    if (!finder)
        finder = new Form处理相同内容(owner);
    finder->setCbook(std::move(book));
    if (finder->isMinimized())
        finder->showNormal();
    finder->show();
    finder->raise();
    finder->activateWindow();
    return finder;
}

void Form处理相同内容::setCbook(std::shared_ptr<ctreebook> book)
{
    m_cbook = std::move(book);
    // Only the name is kept for the library list; formLoad adds it to List1 on the first show
    // only.
    m_cbookName = m_cbook ? m_cbook->myDBName() : QString();
}

// Every control is a child of m_client with no layout; layoutControls gives each its place at
// every show and resize.
void Form处理相同内容::buildControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    const auto label = [this](const char *name, const QString &text) {
        auto *l = UserText::plain(new QLabel(text, m_client));
        l->setObjectName(QString::fromUtf8(name));
        l->adjustSize();
        return l;
    };
    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, m_client);
        b->setObjectName(QString::fromUtf8(name));
        return b;
    };
    Label3 = label("Label3", QStringLiteral("原始的："));
    Label4 = label("Label4", QStringLiteral("重复的："));
    rt1 = new QTextEdit(m_client);
    rt1->setObjectName(QStringLiteral("rt1"));
    rt2 = new QTextEdit(m_client);
    rt2->setObjectName(QStringLiteral("rt2"));
    Label1 = label("Label1", QStringLiteral("搜索结果："));
    Command3 = button("Command3", QStringLiteral("开始搜索"));
    Combo1 = new QComboBox(m_client);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    Command5 = button("Command5", QStringLiteral("交换所选"));
    Command6 = button("Command6", QStringLiteral("移去所选"));
    Command4 = button("Command4", QStringLiteral("调整"));
    Command4->setToolTip(QStringLiteral("将所属书类相同的内容调到相同列表框."));
    Command9 = button("Command9", QStringLiteral("保存缓存"));
    Command10 = button("Command10", QStringLiteral("载入缓存"));
    Command8 = button("Command8", QStringLiteral("中止执行"));
    const QStringList headers{QStringLiteral("ID"),   QStringLiteral("标题"),   QStringLiteral("大小"),
                              QStringLiteral("格式"), QStringLiteral("书库号"), QStringLiteral("压缩"),
                              QStringLiteral("CRC"),  QStringLiteral("pid")};
    const auto list = [this](const char *name, const QStringList &columns) {
        auto *l = new QTreeWidget(m_client);
        l->setObjectName(QString::fromUtf8(name));
        l->setRootIsDecorated(false);
        l->setUniformRowHeights(true);
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setHeaderLabels(columns);
        l->setSortingEnabled(false);
        // The filter on the widget takes key releases and the filter on the viewport takes right
        // clicks; eventFilter handles both.
        l->installEventFilter(this);
        l->viewport()->installEventFilter(this);
        return l;
    };
    lvw1 = list("lvw1", headers);
    // lvw2 has a ninth column, idx, which addRow fills only for lvw2 rows.
    lvw2 = list("lvw2", headers + QStringList{QStringLiteral("idx")});
    Label2 = label("Label2", QStringLiteral("搜索书库："));
    // These four move buttons have no text; setButtonIcons gives them icons.
    Command15 = button("Command15", QString());
    Command13 = button("Command13", QString());
    Command14 = button("Command14", QString());
    Command16 = button("Command16", QString());
    Command1 = button("Command1", QStringLiteral("加入书库"));
    Command2 = button("Command2", QStringLiteral("移去书库"));
    Command11 = button("Command11", QStringLiteral("保存文件表"));
    Command12 = button("Command12", QStringLiteral("载入文件表"));
    List1 = new QListWidget(m_client);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->viewport()->installEventFilter(this);

    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // Panels are numbered 1 to 3 to match the panel numbers passed to showStatus; slot 0 is not
    // used.
    for (int p = 1; p <= 3; ++p) {
        panels[p] = UserText::plain(new QLabel(bar));
        panels[p]->setObjectName(QStringLiteral("panel%1").arg(p));
        bar->addWidget(panels[p]);
    }

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
    connect(Command10, &QPushButton::clicked, this, [this] { Command10_Click(); });
    connect(Command11, &QPushButton::clicked, this, [this] { Command11_Click(); });
    connect(Command12, &QPushButton::clicked, this, [this] { Command12_Click(); });
    connect(Command13, &QPushButton::clicked, this, [this] { Command13_Click(); });
    connect(Command14, &QPushButton::clicked, this, [this] { Command14_Click(); });
    connect(Command15, &QPushButton::clicked, this, [this] { Command15_Click(); });
    connect(Command16, &QPushButton::clicked, this, [this] { Command16_Click(); });
    // The combo is editable, so text that names no rule does nothing; a known rule runs with
    // library number 0, as the delete menu items do.
    connect(Combo1, &QComboBox::activated, this, [this](int index) {
        bool ok = false;
        const DupRule rule = DupRules::ruleOfCaption(Combo1->itemText(index), &ok);
        if (ok)
            runRule(rule, 0);
    });
    connect(lvw1, &QTreeWidget::itemClicked, this, [this] { lvw1_Click(); });
    connect(lvw2, &QTreeWidget::itemClicked, this, [this] { lvw2_Click(); });
    // A double click previews both sides of the pair, the clicked side first.
    connect(lvw1, &QTreeWidget::itemDoubleClicked, this, [this] {
        shownr(1);
        shownr(2);
    });
    connect(lvw2, &QTreeWidget::itemDoubleClicked, this, [this] {
        shownr(2);
        shownr(1);
    });
}

void Form处理相同内容::buildMenus()
{
    QMenuBar *bar = menuBar();
    const auto item = [this](QMenu *menu, const QString &caption, const QString &name, auto slot) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    const auto menu = [](QMenuBar *bar, const QString &caption, const QString &name) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        return m;
    };
    menu_处理内容 = menu(bar, QStringLiteral("处理内容"), QStringLiteral("menu_处理内容"));
    item(menu_处理内容, QStringLiteral("开始搜索"), QStringLiteral("menu_开始搜索"), [this] { Command3_Click(); });
    item(menu_处理内容, QStringLiteral("交换所选"), QStringLiteral("menu_交换所选"), [this] { Command5_Click(); });
    item(menu_处理内容, QStringLiteral("移去所选"), QStringLiteral("menu_移去所选"), [this] { Command6_Click(); });
    item(menu_处理内容, QStringLiteral("调整内容所在表中位置"), QStringLiteral("menu_调整内容所在表中位置"),
         [this] { Command4_Click(); });
    item(menu_处理内容, QStringLiteral("保存缓存数据"), QStringLiteral("menu_保存缓存数据"),
         [this] { Command9_Click(); });
    item(menu_处理内容, QStringLiteral("载入缓存数据"), QStringLiteral("menu_载入缓存数据"),
         [this] { Command10_Click(); });
    menu_处理内容->addSeparator();
    menu_中止正在执行的操作 = item(menu_处理内容, QStringLiteral("中止正在执行的操作"),
                                   QStringLiteral("menu_中止正在执行的操作"), [this] { Command8_Click(); });

    menu_删除topmenu = menu(bar, QStringLiteral("删除操作"), QStringLiteral("menu_删除topmenu"));
    for (const QString &caption : DupRules::menuOrder()) {
        bool ok = false;
        const DupRule rule = DupRules::ruleOfCaption(caption, &ok);
        // Each action keeps its own copy of the rule it was built for.
        item(menu_删除topmenu, caption, QStringLiteral("menu_") + caption, [this, rule] { runRule(rule, 0); });
    }
    QMenu *select = menu_删除topmenu->addMenu(QStringLiteral("选中..."));
    select->setObjectName(QStringLiteral("menu_选中hhh"));
    select->menuAction()->setObjectName(QStringLiteral("menu_选中hhh"));
    // The flags are, in order, same size, same title, same format and select all.
    item(select, QStringLiteral("选中大小相同"), QStringLiteral("menu_选中大小相同"),
         [this] { selectPairs(true, false, false, false, QStringLiteral("选中大小相同")); });
    item(select, QStringLiteral("选中大小与格式相同"), QStringLiteral("menu_选中大小与格式相同"),
         [this] { selectPairs(true, false, true, false, QStringLiteral("选中大小与格式相同")); });
    item(select, QStringLiteral("选中大小与标题相同"), QStringLiteral("menu_选中大小与标题相同"),
         [this] { selectPairs(true, true, false, false, QStringLiteral("选中大小与标题相同")); });
    item(select, QStringLiteral("选中大小标题格式相同"), QStringLiteral("menu_选中大小标题格式相同"),
         [this] { selectPairs(true, true, true, false, QStringLiteral("选中大小标题格式相同")); });
    item(select, QStringLiteral("选中全部"), QStringLiteral("menu_选中全部"),
         [this] { selectPairs(false, false, false, true, QStringLiteral("选中全部")); });
    menu_删除指定库 = menu_删除topmenu->addMenu(QStringLiteral("删除指定库"));
    menu_删除指定库->setObjectName(QStringLiteral("menu_删除指定库"));
    menu_删除指定库->menuAction()->setObjectName(QStringLiteral("menu_删除指定库"));
    // This action is always kept: buildLibraryDeleteMenu reuses it for library 1 and adds the
    // others after it. Its library number is read from data() when it fires, so relabelling it
    // changes what it deletes.
    QAction *first = menu_删除指定库->addAction(QStringLiteral("删除指定库s"));
    first->setObjectName(QStringLiteral("menu_删除指定库s"));
    first->setData(0);
    connect(first, &QAction::triggered, this,
            [this, first] { runRule(DupRule::SameSizeFormat, first->data().toInt()); });
    menu_删除指定库s = {first};

    menu_文件表 = menu(bar, QStringLiteral("文件表"), QStringLiteral("menu_文件表"));
    item(menu_文件表, QStringLiteral("加入书库"), QStringLiteral("menu_加入书库"), [this] { Command1_Click(); });
    item(menu_文件表, QStringLiteral("移去所选书库"), QStringLiteral("menu_移去所选书库"),
         [this] { Command2_Click(); });
    item(menu_文件表, QStringLiteral("保存文件表"), QStringLiteral("menu_保存文件表"), [this] { Command11_Click(); });
    item(menu_文件表, QStringLiteral("载入文件表"), QStringLiteral("menu_载入文件表"), [this] { Command12_Click(); });
}

void Form处理相同内容::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // formLoad runs only on the first show, since it creates the two previews and fills the lists'
    // columns.
    if (!m_loaded) {
        m_loaded = true;
        formLoad();
    }
    // What the window does when it becomes active: the previews take their places again.
    layoutControls();
}

void Form处理相同内容::formLoad()
{
    setWindowTitle(QStringLiteral("Zelvane书库") + QStringLiteral("--处理重复内容"));
    ModPublic::loadWindowPlace(settings::keys::duplicatesWindow, this);

    // Each preview routes its messages to its own status panel, taking only those addressed to its
    // own hwnd and marking them handled. The ids 11 and 12 tell the two previews apart.
    const auto preview = [this](QTextEdit *box, int16_t id, int panel) {
        auto *media = new CMediaShow(this);
        media->setForms(m_client);
        media->setRtextbox(box);
        media->setCtlNameID(id);
        media->initCls();
        media->setCtlOff(nullptr);
        media->setDocEditable(false);
        connect(media, &CMediaShow::showMsg, this,
                [this, media, panel](qintptr hwnd, const QString &text, bool &handled) {
                    if (hwnd == media->hwnd()) {
                        showStatus(text, panel);
                        handled = true;
                    }
                });
        return media;
    };
    cmedia1 = preview(rt1, 11, 1);
    cmedia2 = preview(rt2, 12, 2);
    setButtonIcons();
    if (!m_cbookName.isEmpty())
        List1->addItem(m_cbookName);

    // Column widths in twips at 15 twips a pixel; size and CRC right-aligned.
    const int widths[] = {1000, 2000, 1300, 1000, 1000, 1000, 1300, 1000, 1000};
    // The array has nine entries: lvw1 has eight columns and lvw2 nine, so every column index
    // stays in range. For example 2000 twips gives 133 pixels for the title column.
    for (QTreeWidget *l : {lvw1, lvw2}) {
        for (int c = 0; c < l->columnCount(); ++c)
            l->setColumnWidth(c, widths[c] / 15);
        for (int c : {2, 6})
            l->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        l->setIconSize(QSize(16, 16));
    }
    Combo1->clear();
    Combo1->addItems(DupRules::comboOrder());
    Combo1->setEditText(QStringLiteral("删除所选"));
    applyColours();
}

void Form处理相同内容::applyColours()
{
    const uint32_t listBack = ModPublic::colourRef(settings::keys::fileBack);
    const ModPublic::FontRecord listFont = Settings::program().font(settings::keys::fileFont);
    for (QTreeWidget *l : {lvw1, lvw2}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::Base, colourFromRef(listBack));
        // A font colour of -999 leaves the palette's own text colour as it is.
        if (listFont.Color != -999)
            pal.setColor(QPalette::Text, colourFromRef(uint32_t(listFont.Color)));
        l->setPalette(pal);
    }
    const uint32_t textBack = ModPublic::colourRef(settings::keys::textBack);
    const ModPublic::FontRecord textFont = Settings::program().font(settings::keys::textFont);
    for (QTextEdit *t : {rt1, rt2}) {
        QPalette pal = t->palette();
        pal.setColor(QPalette::Base, colourFromRef(textBack));
        if (textFont.Color != -999)
            pal.setColor(QPalette::HighlightedText, colourFromRef(uint32_t(textFont.Color)));
        t->setPalette(pal);
    }
    // With wallpaper turned on in slot 8 the menu takes its wallpaper id; otherwise it takes the
    // menu back colour, with the last argument telling the two cases apart.
    const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(8);
    if (slot && slot->useWallpaper != 0)
        Moddrawback::setMenuBackground(this, slot->wallpaperId, 0);
    else
        Moddrawback::setMenuBackground(this, int32_t(ModPublic::colourRef(settings::keys::menuBack)), 1);
}

void Form处理相同内容::setButtonIcons()
{
    cImageListD images;
    const QList<QPair<QPushButton *, int>> icons = {
        {Command13, 146}, {Command14, 145}, {Command15, 142}, {Command16, 141}};
    for (const auto &[button, id] : icons)
        button->setIcon(QIcon(images.resIconToPicture(id)));
}

void Form处理相同内容::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A minimized window keeps its places; the wallpapers are set again once the controls have
    // their new sizes.
    if (isMinimized())
        return;
    layoutControls();
    ModPublic::setFormWallpaper(m_client, 0);
    ModPublic::setControlWallpaper(lvw1, 0, 0, 0);
    ModPublic::setControlWallpaper(lvw2, 0, 0, 0);
}

void Form处理相同内容::layoutControls()
{
    // Also reached from showEvent before formLoad has built the previews, so it checks only what
    // the layout needs.
    if (isMinimized() || !m_client)
        return;
    const int cw = m_client->width(), ch = m_client->height();
    // Each side takes half the client width less the margins, at least 40 pixels. For an 804-pixel
    // client, w is (804 - 4) / 2 = 400, and the right side starts at 404.
    const int w = std::max(40, (cw - 4) / 2);
    Label3->move(2, 0);
    Label4->move(w + 5, 0);
    const int y = Label3->height();
    // The command row, left to right, at its fixed place.
    int x = 2;
    const int rowH = std::max(Command3->sizeHint().height(), Label1->height());
    for (QWidget *c : std::initializer_list<QWidget *>{Label1, Command3, Combo1, Command5, Command6, Command4, Command9,
                                                       Command10, Command8}) {
        int cwidth = c->sizeHint().width();
        // The combo has a fixed width of 140, and a button is as wide as its text plus 16; each
        // control is centred vertically within rowH.
        if (c == Combo1)
            cwidth = 140;
        else if (auto *b = qobject_cast<QPushButton *>(c))
            cwidth = b->fontMetrics().horizontalAdvance(b->text()) + 16;
        c->setGeometry(x, kRowTop + (rowH - c->sizeHint().height()) / 2, cwidth, c->sizeHint().height());
        x += cwidth + 4;
    }
    // The previews run from under the two labels down to the command row. h is read after the loop
    // above has moved Label1 to kRowTop, so it depends on that order, and it is at least 10.
    const int h = std::max(10, Label1->y() - y);
    // Once the previews exist, they place their own text boxes; before that the plain boxes are
    // placed directly.
    if (cmedia1 && cmedia2) {
        cmedia1->setRect(2, y, w, h);
        cmedia2->setRect(w + 4, y, w, h);
    } else {
        rt1->setGeometry(2, y, w, h);
        rt2->setGeometry(w + 4, y, w, h);
    }
    // With w = 400 the panels are 114, 342 and 342 pixels wide.
    panels[3]->setFixedWidth(2 * w / 7);
    panels[2]->setFixedWidth(6 * w / 7);
    panels[1]->setFixedWidth(6 * w / 7);

    // The library list takes the bottom sixth of the client, at least 30 pixels. With a 600-pixel
    // client it is 100 high with its top at 498, and its label and buttons sit one button height
    // above it.
    const int listH = std::max(30, ch / 6);
    const int listTop = ch - listH - 2;
    List1->setGeometry(2, listTop, std::max(10, 2 * w - 4), listH);
    const int buttonH = Command1->sizeHint().height();
    Label2->move(2, listTop - buttonH);
    x = 2 + Label2->width() + 4;
    for (QPushButton *b : {Command15, Command13, Command14, Command16}) {
        b->setGeometry(x, Label2->y(), buttonH + 6, buttonH);
        x += buttonH + 8;
    }
    for (QPushButton *b : {Command1, Command2, Command11, Command12}) {
        b->setGeometry(x, Label2->y(), b->sizeHint().width(), buttonH);
        x += b->sizeHint().width() + 4;
    }
    // The result lists fill the space between the command row and the library buttons, at least 20
    // pixels high.
    const int listsTop = kRowTop + rowH + 2;
    const int listsH = std::max(20, Label2->y() - listsTop - 2);
    lvw1->setGeometry(2, listsTop, w, listsH);
    lvw2->setGeometry(2 + w + 2, listsTop, w, listsH);
}

QString Form处理相同内容::panelText(int panel) const
{
    // Returns the kept text, not the label's own, and an empty string for a panel outside 1 to 3.
    return panel >= 1 && panel <= 3 ? m_panelTexts[panel] : QString();
}

void Form处理相同内容::showStatus(const QString &text, int panel)
{
    // Panel numbers outside 1 to 3 are ignored.
    if (panel < 1 || panel > 3)
        return;
    m_panelTexts[panel] = text;
    panels[panel]->setText(text);
    // A status line paints, and runs no message.
    panels[panel]->repaint();
}

// Only direct children of m_client are touched; the stop button, labels and previews stay as they
// are. In the menus every action but the stop item is switched.
void Form处理相同内容::setBusy(bool busy)
{
    m_busy = busy;
    const auto controls = m_client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *c : controls) {
        if (c == Command8 || qobject_cast<QLabel *>(c) || c == rt1 || c == rt2)
            continue;
        if (qobject_cast<QPushButton *>(c) || c == Combo1 || c == List1 || c == lvw1 || c == lvw2)
            c->setEnabled(!busy);
    }
    for (QMenu *m : {menu_处理内容, menu_删除topmenu, menu_文件表}) {
        for (QAction *a : m->actions())
            if (a != menu_中止正在执行的操作)
                a->setEnabled(!busy);
    }
    // The close is queued rather than called, so it runs after the command has returned and
    // BusyScope is gone; by then m_busy is false and closeEvent goes ahead.
    if (!busy && m_closeAsked)
        QTimer::singleShot(0, this, &QWidget::close);
}

// ---- the library list ----

QStringList Form处理相同内容::libraryList() const
{
    // Keeps the order of List1, which decides the library numbers: the first path is library 1.
    QStringList out;
    for (int i = 0; i < List1->count(); ++i)
        out << List1->item(i)->text();
    return out;
}

void Form处理相同内容::setLibraryList(const QStringList &paths)
{
    List1->clear();
    List1->addItems(paths);
}

void Form处理相同内容::Command1_Click()
{
    if (m_busy)
        return;
    // The dialog opens at the last library added.
    const QString path = m_cFilePath.getAfile(this, QStringLiteral("请选择书库文件名"), true, m_lastAddedLibrary,
                                              QStringLiteral("书库 (*.mdb)|*.mdb"));
    if (path.isEmpty())
        return;
    // A file of a library this program has open (its index, its log) is no library to search: said at once.
    if (const QString held = dao::HeldFiles::libraryOpenRefusal(path); !held.isEmpty()) {
        showStatus(held, 2);
        return;
    }
    // m_lastAddedLibrary changes only once a path has been accepted.
    m_cFilePath.listboxAddItem(List1, path);
    m_lastAddedLibrary = path;
}

void Form处理相同内容::Command2_Click()
{
    if (m_busy)
        return;
    int top = -1;
    // Removes from the bottom up so the indices still to visit stay valid; top ends as the lowest
    // index removed.
    for (int i = List1->count() - 1; i >= 0; --i) {
        if (List1->item(i)->isSelected()) {
            delete List1->takeItem(i);
            top = i;
        }
    }
    if (List1->count() == 0)
        return;
    // Selects the item that now holds the place of the lowest removed one, or the last item. For
    // example, with five items and 1 and 3 removed, the old item 2 becomes the selected item at
    // index 1.
    if (top < 0)
        top = 0;
    List1->clearSelection();
    List1->item(std::min(top, List1->count() - 1))->setSelected(true);
}

namespace {
// Only the texts and selection states trade places; the items stay where they are. Both indices
// must be valid.
void exchange(QListWidget *list, int a, int b)
{
    QListWidgetItem *x = list->item(a), *y = list->item(b);
    const QString t = x->text();
    const bool s = x->isSelected();
    x->setText(y->text());
    x->setSelected(y->isSelected());
    y->setText(t);
    y->setSelected(s);
}
} // namespace

void Form处理相同内容::Command13_Click()
{
    // Walking from the bottom moves a block of selected items down by one together. For example A
    // B C D with B and C selected becomes A D B C, and a selected last item stays put.
    for (int i = List1->count() - 1; i >= 0; --i)
        if (List1->item(i)->isSelected() && i < List1->count() - 1)
            exchange(List1, i, i + 1);
}

void Form处理相同内容::Command14_Click()
{
    // The same as Command13, upwards: walking from the top lets a selected block move up together,
    // and a selected first item stays put.
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->isSelected() && i > 0)
            exchange(List1, i, i - 1);
}

void Form处理相同内容::Command15_Click()
{
    // Only the lowest selected item trades places with the last item; the item that was last takes
    // its old place.
    for (int i = List1->count() - 1; i >= 0; --i) {
        if (List1->item(i)->isSelected()) {
            if (i != List1->count() - 1)
                exchange(List1, i, List1->count() - 1);
            return;
        }
    }
}

void Form处理相同内容::Command16_Click()
{
    // Each selected item after the first trades places with item 0 in turn, top to bottom. For
    // example A B C with B and C selected ends as C A B.
    for (int i = 0; i < List1->count(); ++i) {
        if (List1->item(i)->isSelected() && i > 0) {
            exchange(List1, i, 0);
            List1->item(0)->setSelected(true);
        }
    }
}

void Form处理相同内容::Command11_Click()
{
    if (m_busy)
        return;
    // The dialog starts at mdblist.txt in the program folder.
    const QString path =
        m_cFilePath.getAfile(this, QStringLiteral("请选择书库列表文件名"), false,
                             platform::appPath() + QStringLiteral("mdblist.txt"), QStringLiteral("txt|*.txt"), true);
    if (path.isEmpty())
        return;
    // The lambda holds its own copy of the list, so the write does not read List1 while it runs;
    // the outcome goes to panel 1.
    const writeOutcome saved = disk().write(QStringLiteral("正在保存文件<%1>…").arg(path),
                                            [path, list = libraryList()](QString *why, bool *inDoubt) {
                                                return DupFiles::saveLibraryList(path, list, why, inDoubt);
                                            });
    showStatus(savedOr(saved, QStringLiteral("书库列表<") + path + QStringLiteral(">"),
                       QStringLiteral("书库列表被保存到文件<") + path + QStringLiteral(">."),
                       QStringLiteral("书库列表未能保存到文件<") + path + QStringLiteral(">: ")),
               1);
}

FilePaneDiskJob &Form处理相同内容::disk()
{
    // Made on first use and kept for later writes; it reports to panel 1 and is tied to lvw2.
    if (!m_disk)
        m_disk = std::make_unique<FilePaneDiskJob>(this, lvw2, [this](const QString &text) { showStatus(text, 1); });
    return *m_disk;
}

void Form处理相同内容::Command12_Click()
{
    if (m_busy)
        return;
    const QString path =
        m_cFilePath.getAfile(this, QStringLiteral("请选择书库列表文件名"), true,
                             platform::appPath() + QStringLiteral("mdblist.txt"), QStringLiteral("txt|*.txt"));
    if (path.isEmpty())
        return;
    // Replaces the whole list with the paths the file gives.
    setLibraryList(DupFiles::loadLibraryList(path));
}

// ---- search and result ----

void Form处理相同内容::closeLibraries()
{
    // Rows keep their library numbers after this, so previews and clicks on them report the
    // library as not open until libraries are opened again.
    for (auto &book : m_libs) {
        if (book)
            book->closeDB();
    }
    m_libs.clear();
}

void Form处理相同内容::freeResults()
{
    // Only the result is freed; m_pairs and the rows are cleared by their own callers.
    m_result.clear();
}

// Returns true only when the write completed. A cancelled dialog returns false and shows nothing;
// closing chooses a message box over the status line for a failure.
bool Form处理相同内容::writeResultCache(bool closing)
{
    const QString path = m_cFilePath.getAfile(this, QStringLiteral("请选择缓存数据文件名"), false,
                                              platform::appPath() + QStringLiteral("datacompare.bin"),
                                              QStringLiteral("bin|*.bin"), true);
    if (path.isEmpty())
        return false;
    // The file lies on the disk in the clear and outlives the run: titles of items below a password-protected
    // category stay out of it, opened in this run or not (read from the library again when the file is
    // loaded), as do those of a library that is not open to ask.
    DupResult kept = m_result;
    QHash<QPair<qint16, qint32>, bool> closedBelow; // items share categories: each is looked up once
    QString unconfirmed;
    for (DupItem &item : kept.items) {
        if (item.bt.isEmpty())
            continue;
        // An item whose library is missing or not open, or that has no tree record, loses its
        // title unasked.
        ctreebook *book = dupLibrary(m_libs, item.libNo);
        if (!book || !book->openOK() || item.pid <= 0) {
            item.bt.clear();
            continue;
        }
        const QPair<qint16, qint32> key{item.libNo, item.pid};
        auto known = closedBelow.constFind(key);
        if (known == closedBelow.constEnd()) {
            // A way up that cannot be read keeps the title out, and the status line says why.
            const readResult<bool> closed = book->isBelowProtectedCategory(item.pid);
            if (closed.isFailed() && unconfirmed.isEmpty())
                unconfirmed = closed.reason();
            // A failed read counts as closed, so that title is left out as well; only the first
            // failure's reason is kept for the status line.
            known = closedBelow.insert(key, closed.isFailed() || closed.value());
        }
        if (*known)
            item.bt.clear();
    }
    if (!unconfirmed.isEmpty())
        showStatus(QStringLiteral("不能确认口令: ") + unconfirmed + QStringLiteral("，其标题未写入"), 1);
    // The worker writes its own copy of the result: the window's may change once a stopped wait has ended.
    const writeOutcome saved = disk().write(QStringLiteral("正在保存文件<%1>…").arg(path),
                                            [path, files = m_resultFiles, kept](QString *why, bool *inDoubt) {
                                                return DupFiles::writeResult(path, files, kept, why, inDoubt);
                                            });
    if (saved.complete())
        return true;
    const QString said = savedOr(saved, QStringLiteral("缓存数据<") + path + QStringLiteral(">"), QString(),
                                 QStringLiteral("正在保存缓存数据失败: "));
    // A window on its way out shows no status line: the words go to a box.
    if (closing)
        MessageBox::show(this, said, MessageBox::vbExclamation, QStringLiteral("提示"));
    else
        showStatus(said, 1);
    return false;
}

void Form处理相同内容::Command3_Click()
{
    if (m_busy)
        return;
    // Everything below runs with the controls disabled, and Command8 can stop the search through
    // m_stopFlag.
    BusyScope busy(this);
    lvw1->clear();
    lvw2->clear();
    m_pairs.clear();
    m_stopFlag = false;
    showStatus(QString(), 3);
    showStatus(QString(), 2);
    showStatus(QString(), 1);
    // The old libraries are closed before the search opens its own into m_libs.
    closeLibraries();
    if (m_result.groupCount() > 0 && m_resultsDirty &&
        MessageBox::show(this, QStringLiteral("要保存前次搜索结果吗? "), MessageBox::vbYesNo, QStringLiteral("提示")) ==
            MessageBox::vbYes)
        writeResultCache();
    // The old result is freed only after the user has had the chance to save it.
    freeResults();
    m_resultFiles = libraryList();
    m_refusedLibraries.clear(); // a refused library is left out of a search: none of its rows are listed
    DupSearchHooks hooks;
    // Pumping messages after each status line keeps the stop button and the window live while the
    // search runs on this thread.
    hooks.status = [this](const QString &t, int panel) {
        showStatus(t, panel);
        platform::pumpMessages();
    };
    hooks.libraryPassword = [](ctreebook &book) { return ModPublic::checkPassword(book, 1, QString()); };
    DupSearch::search(m_resultFiles, m_libs, m_result, hooks);
    // A fresh search is unsaved until Command9 or a save on close writes it.
    set_listview();
    m_resultsDirty = true;
    // The per-library delete items follow the new list of searched files.
    buildLibraryDeleteMenu();
}

// Says whether an item's title must be hidden. A refused library hides all its rows; a library
// that is not open, or an id of 0 or less, hides nothing. A failed pid read hides the row and
// notes the reason.
bool Form处理相同内容::itemClosed(const DupItem &item)
{
    if (m_refusedLibraries.contains(item.libNo))
        return true;
    ctreebook *book = dupLibrary(m_libs, item.libNo);
    if (!book || item.id <= 0)
        return false;
    const readResult<qint32> pid = book->pidByIDResult(item.id);
    if (pid.isFailed()) {
        noteReadFault(pid.reason());
        return true;
    }
    if (pid.value() <= 0)
        return false; // no tree record: there is no title to keep
    // Answers are cached per library and category in m_closedCategories, which set_listview and
    // refreshClosedRows clear.
    const QPair<qint16, qint32> key{item.libNo, pid.value()};
    const auto known = m_closedCategories.constFind(key);
    if (known != m_closedCategories.constEnd())
        return *known;
    // A way up that cannot be read answers the category where it stopped as locked: closed either way.
    const readResult<QList<qint32>> locked = book->lockedCategoriesAboveResult(pid.value());
    if (locked.isFailed())
        noteReadFault(locked.reason());
    const bool closed = !locked.partialValue().isEmpty();
    m_closedCategories.insert(key, closed);
    return closed;
}

void Form处理相同内容::refreshClosedRows()
{
    m_closedCategories.clear();
    for (int pos = 0; pos < m_pairs.count(); ++pos)
        refreshPair(pos);
}

// A closed item shows kClosedTitle in place of its title and an empty pid column; the library
// number goes under TagRole as text for rowLib.
void Form处理相同内容::setRowTexts(QTreeWidgetItem *row, const DupItem &item)
{
    const bool closed = itemClosed(item);
    row->setText(0, QString::number(item.id));
    row->setText(1, closed ? kClosedTitle : item.bt);
    row->setText(2, QString::number(item.size));
    row->setText(3, item.gs);
    row->setText(4, QString::number(item.libNo));
    row->setText(5, item.zed ? QStringLiteral("True") : QStringLiteral("False"));
    row->setText(6, QString::number(item.crc));
    row->setText(7, closed ? QString() : QString::number(item.pid));
    row->setData(0, mListviewDefs::TagRole, QString::number(item.libNo));
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    row->setTextAlignment(6, Qt::AlignRight | Qt::AlignVCenter);
}

// The key stored in both rows of a pair is what lets pairClick find the partner row.
void Form处理相同内容::addRow(QTreeWidget *list, const DupItem &item, const QString &key, qint32 r, bool withIdx)
{
    auto *row = new QTreeWidgetItem(list);
    row->setData(0, mListviewDefs::KeyRole, key);
    setRowTexts(row, item);
    if (withIdx)
        row->setText(8, QString::number(r));
    // The format icon comes from the book given by showFor; with no book set the rows get no
    // icons.
    if (m_cbook) {
        const qint32 size = m_cbook->imgSmallSize();
        if (ImageList *images = m_cbook->getImgList(size))
            row->setIcon(0, images->icon(m_cbook->iconIndex(item.gs, size, QString())));
    }
}

void Form处理相同内容::noteReadFault(const QString &reason)
{
    // Only the first reason is kept until set_listview clears it.
    if (m_readFault.isEmpty())
        m_readFault = reason;
}

bool Form处理相同内容::set_listview()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lvw1->clear();
    lvw2->clear();
    m_stopFlag = false;
    m_readFault.clear();
    showStatus(QString(), 3);
    showStatus(QString(), 1);
    // Rows are appended in the order of m_pairs, so row i of each list is pair i.
    m_pairs.fill(m_result);
    m_closedCategories.clear();
    int closed = 0;
    for (const DupPair &p : m_pairs.rows()) {
        addRow(lvw1, p.orig, p.key, p.idx, false);
        addRow(lvw2, p.dup, p.key, p.idx, true);
        // Each item is counted on both sides of its pair; these calls are answered from the cache
        // filled by setRowTexts just before.
        closed += (itemClosed(p.orig) ? 1 : 0) + (itemClosed(p.dup) ? 1 : 0);
    }
    // A read that failed is what the user must see: the list is not whole, so it is not called done.
    if (!m_readFault.isEmpty())
        showStatus(ModPublic::readFailureText(m_readFault) + QStringLiteral("。%1条未显示标题。").arg(closed), 1);
    else
        showStatus(closed == 0
                       ? QStringLiteral("数据准备完成。")
                       : QStringLiteral("数据准备完成。其中%1条在未打开的带口令类型中，未显示标题。").arg(closed),
                   1);
    showStatus(QStringLiteral("共") + QString::number(m_pairs.count()) + QStringLiteral("条."), 3);
    QApplication::restoreOverrideCursor();
    // Always returns true.
    return true;
}

void Form处理相同内容::openResultLibraries(const QStringList &paths)
{
    // Slot k - 1 holds library number k. A slot stays null when its path repeats an earlier one,
    // cannot be opened or is refused its password.
    m_libs.assign(size_t(paths.size()), nullptr);
    m_refusedLibraries.clear();
    for (int k = 1; k <= paths.size(); ++k) {
        const QString &path = paths[k - 1];
        bool listed = false;
        // Compares with every earlier path, so for a, b, a the third slot stays null and its path
        // is named on panel 2.
        for (int j = 1; j < k && !listed; ++j)
            listed = ctreebook::isSameFile(paths[j - 1], path);
        if (listed) {
            showStatus(QStringLiteral("findSames: ") + path, 2);
            continue;
        }
        auto book = std::make_shared<ctreebook>();
        book->setMyDBName(path);
        connect(book.get(), &ctreebook::showmsg, this, [this](qintptr &, const QString &text, bool &handled) {
            showStatus(text, 1);
            handled = true;
        });
        // A library that cannot be opened keeps its rows; previews and deletes of them then fail. It is named
        // where the search names one, out of the way of the list's own lines.
        if (!book->Initialize()) {
            showStatus(QStringLiteral("findSames: ") +
                           (book->lastError().isEmpty() ? QStringLiteral("不能打开书库<") + path + QStringLiteral(">")
                                                        : book->lastError()),
                       2);
            continue;
        }
        if (const ModPublic::PasswordStep step = ModPublic::checkPassword(*book, 1, QString()); !step) {
            showStatus(step.statusText(), 2);
            book->closeDB();
            // Recording library number k makes itemClosed hide every row of this library.
            m_refusedLibraries.insert(qint16(k));
            continue;
        }
        m_libs[size_t(k - 1)] = book;
    }
}

void Form处理相同内容::Command10_Click()
{
    if (m_busy)
        return;
    // The wait cursor and disabled controls are set before the file dialog is shown.
    BusyScope busy(this);
    showStatus(QStringLiteral("正在载入缓存数据....."), 1);
    const QString path =
        m_cFilePath.getAfile(this, QStringLiteral("请选择缓存数据文件名"), true,
                             platform::appPath() + QStringLiteral("datacompare.bin"), QStringLiteral("bin|*.bin"));
    QStringList files;
    DupResult loaded;
    // The previous result, its rows, libraries and list stay whole until the file has been read whole.
    if (path.isEmpty() || !DupFiles::readResult(path, files, loaded)) {
        showStatus(QStringLiteral("读入缓存数据出错."), 1);
        return;
    }
    closeLibraries();
    freeResults();
    showStatus(QString(), 2);
    // From here on the window holds only what the file gave: its libraries are listed and opened
    // in the file's order, so the stored library numbers match again.
    m_result = std::move(loaded);
    m_resultFiles = files;
    setLibraryList(files);
    openResultLibraries(files);
    // Titles the file leaves out come from the libraries; the list shows them only for open categories.
    for (DupItem &item : m_result.items)
        if (item.bt.isEmpty() && item.pid > 0)
            if (ctreebook *book = dupLibrary(m_libs, item.libNo))
                item.bt = ModPublic::shownTitle(*book, item.id);
    set_listview();
    if (m_readFault.isEmpty()) // else the read failure stays shown
        showStatus(QStringLiteral(" 载入缓存数据完成."), 1);
    // A freshly loaded result matches its file, so closing does not ask to save it.
    m_resultsDirty = false;
    buildLibraryDeleteMenu();
}

void Form处理相同内容::Command9_Click()
{
    if (m_busy)
        return;
    // Runs without BusyScope, and the result counts as saved only when the write completed.
    showStatus(QStringLiteral("正在保存缓存数据....."), 1);
    if (writeResultCache()) {
        showStatus(QStringLiteral("正在保存缓存数据成功."), 1);
        m_resultsDirty = false;
    }
}

void Form处理相同内容::buildLibraryDeleteMenu()
{
    // Every action but the first is deleted; the first is relabelled for library 1. With no files
    // it keeps the text and number it had.
    while (menu_删除指定库s.size() > 1)
        delete menu_删除指定库s.takeLast();
    for (int i = 0; i < m_resultFiles.size(); ++i) {
        QAction *a = nullptr;
        if (i == 0) {
            a = menu_删除指定库s.first();
        } else {
            a = menu_删除指定库->addAction(QString());
            a->setObjectName(QStringLiteral("menu_删除指定库s"));
            connect(a, &QAction::triggered, this, [this, a] { runRule(DupRule::SameSizeFormat, a->data().toInt()); });
            menu_删除指定库s << a;
        }
        // Action i carries library number i + 1, matching openResultLibraries; for three files the
        // actions carry 1, 2 and 3.
        a->setData(i + 1);
        a->setText(QStringLiteral("删除<") + m_cFilePath.getFileTitleName(m_resultFiles[i], false) +
                   QStringLiteral(">中大小与格式相同"));
    }
}

// ---- rearranging pairs ----

void Form处理相同内容::refreshPair(int pos)
{
    // Both lists must have a row at pos, which holds while they mirror m_pairs.
    if (pos < 0 || pos >= m_pairs.count())
        return;
    setRowTexts(lvw1->topLevelItem(pos), m_pairs.at(pos).orig);
    setRowTexts(lvw2->topLevelItem(pos), m_pairs.at(pos).dup);
}

// DupRules calls this through hooks.removed. The pair's row goes from both lists, and the row now
// at that place, or the last row, is selected.
void Form处理相同内容::removeRowPair(int pos)
{
    for (QTreeWidget *l : {lvw2, lvw1}) {
        delete l->takeTopLevelItem(pos);
        if (l->topLevelItemCount() > 0)
            l->topLevelItem(std::min(pos, l->topLevelItemCount() - 1))->setSelected(true);
    }
}

void Form处理相同内容::Command5_Click()
{
    if (m_busy)
        return;
    // Keys rather than positions are collected, so each pair is found again in m_pairs by its key;
    // m_pairs.swap reports whether it swapped.
    QStringList keys;
    for (int i = 0; i < lvw2->topLevelItemCount(); ++i)
        if (lvw2->topLevelItem(i)->isSelected())
            keys << rowKey(lvw2->topLevelItem(i));
    for (auto it = keys.crbegin(); it != keys.crend(); ++it) {
        const int pos = m_pairs.indexOfKey(*it);
        if (m_pairs.swap(pos))
            refreshPair(pos);
    }
    platform::paintPending();
}

void Form处理相同内容::Command4_Click()
{
    if (m_busy)
        return;
    BusyScope busy(this);
    m_stopFlag = false;
    // gather stops early when m_stopFlag is set and pumps messages between steps; it returns the
    // positions whose pairs changed.
    const std::vector<int> swapped = m_pairs.gather([this] { return m_stopFlag; }, [] { platform::pumpMessages(); });
    for (int pos : swapped)
        refreshPair(pos);
    // Cleared again so a stop pressed here does not carry over to the next command.
    m_stopFlag = false;
}

std::vector<int> Form处理相同内容::selectedDupRows() const
{
    // Positions come in ascending order.
    std::vector<int> out;
    for (int i = 0; i < lvw2->topLevelItemCount(); ++i)
        if (lvw2->topLevelItem(i)->isSelected())
            out.push_back(i);
    return out;
}

int Form处理相同内容::focusedDupRow() const
{
    QTreeWidgetItem *row = selectedRow(lvw2);
    // -1 when lvw2 has no selected row.
    return row ? lvw2->indexOfTopLevelItem(row) : -1;
}

void Form处理相同内容::Command6_Click()
{
    if (m_busy)
        return;
    const std::vector<int> rows = selectedDupRows();
    // Descending order keeps the positions still to remove valid. Pairs leave m_pairs and both
    // lists at the same index, so they stay aligned; the libraries are not touched here.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        m_pairs.remove(*it);
        delete lvw2->takeTopLevelItem(*it);
        delete lvw1->takeTopLevelItem(*it);
    }
    showStatus(QStringLiteral("共") + QString::number(lvw2->topLevelItemCount()) + QStringLiteral("条."), 3);
}

void Form处理相同内容::Command8_Click()
{
    // Only sets the flag; the running command decides when to look at it.
    m_stopFlag = true;
}

// ---- delete rules ----

void Form处理相同内容::runRule(DupRule rule, qint32 libNo)
{
    if (m_busy)
        return;
    // libNo 0 comes from the general delete items, and 1 and above from the per-library items.
    BusyScope busy(this);
    DupRuleHooks hooks;
    hooks.status = [this](const QString &t, int panel) { showStatus(t, panel); };
    hooks.pump = [] { platform::pumpMessages(); };
    hooks.removed = [this](int pos) { removeRowPair(pos); };
    // A category refused once is not asked for again in this run of the rule: its other pairs stay too.
    auto refused = std::make_shared<QSet<QPair<ctreebook *, qint32>>>();
    hooks.unlock = [refused](ctreebook &book, qint32 id) {
        // A way up that cannot be read is left to unlockPathTo, which reads it again and refuses with the reason.
        const readResult<QList<qint32>> closed = book.lockedCategoriesAboveResult(id);
        if (closed.isFailed())
            return ModPublic::unlockPathTo(book, id);
        // A category already refused in this run refuses again with an empty step, without asking.
        for (qint32 cid : closed.value())
            if (refused->contains({&book, cid}))
                return ModPublic::PasswordStep{};
        if (closed.value().isEmpty())
            return ModPublic::PasswordStep::open();
        ModPublic::PasswordStep step = ModPublic::unlockPathTo(book, id);
        if (step)
            return step;
        // Once the user has refused, the first category still locked is remembered for the rest of
        // the run.
        const readResult<QList<qint32>> still = book.lockedCategoriesAboveResult(id);
        if (!still.isFailed() && !still.value().isEmpty())
            refused->insert({&book, still.value().first()});
        return step;
    };
    hooks.confirm = [this](const QString &text, const QString &caption) {
        return MessageBox::show(this, text, MessageBox::vbYesNo | MessageBox::vbExclamation, caption) ==
               MessageBox::vbYes;
    };
    DupRules::run(rule, m_pairs, m_libs, libNo, selectedDupRows(), focusedDupRow(), m_stopFlag, hooks);
    // Unlocks during the run may have opened categories, so every remaining row is checked again.
    refreshClosedRows();
    lvw1->viewport()->update();
    lvw2->viewport()->update();
}

// ---- selection, clicks, keys, previews ----

void Form处理相同内容::selectPairs(bool size, bool title, bool format, bool all, const QString &name)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Stays within the shortest of the three counts, so no row index goes past any of them.
    const int n = std::min({lvw2->topLevelItemCount(), lvw1->topLevelItemCount(), m_pairs.count()});
    for (int r = n - 1; r >= 0; --r) {
        const bool on = all || DupPairs::sameColumns(m_pairs.at(r), size, title, format);
        lvw1->topLevelItem(r)->setSelected(on);
        lvw2->topLevelItem(r)->setSelected(on);
    }
    // Only the matching choices report to the status line.
    if (!all)
        showStatus(name + QStringLiteral("完成。"), 1);
    QApplication::restoreOverrideCursor();
}

QString Form处理相同内容::categoryLine(ctreebook &book, qint32 id)
{
    // A failed check says why the password cannot be confirmed; a locked category shows
    // kClosedTitle instead of its name.
    const readResult<bool> closed = book.isBelowLockedCategory(id);
    if (closed.isFailed())
        return QStringLiteral("不能确认口令: ") + closed.reason();
    if (closed.value())
        return kClosedTitle;
    const readResult<QString> line = libraryRecords(book).lxnameByIDResult(id);
    return line.isFailed() ? ModPublic::readFailureText(line.reason()) : line.partialValue();
}

void Form处理相同内容::pairClick(QTreeWidget *from, QTreeWidget *to, int fromPanel, int toPanel,
                                 const QString &errPrefix)
{
    // The clicked row's category goes to its own panel, and the partner row, found by key, is
    // selected and scrolled into view in the other list. When the library is not open, only an
    // error is shown and the partner is left unselected.
    QTreeWidgetItem *row = selectedRow(from);
    if (!row)
        return;
    ctreebook *book = dupLibrary(m_libs, rowLib(row));
    if (!book) {
        showStatus(errPrefix + QStringLiteral("书库未打开"), 1);
        return;
    }
    showStatus(categoryLine(*book, rowId(row)), fromPanel);
    // The whole selection of the other list is cleared first, so only the partner ends up selected
    // there.
    ModPublic::selectAllListItems(to, false);
    QTreeWidgetItem *partner = rowByKey(to, rowKey(row));
    if (!partner)
        return;
    partner->setSelected(true);
    to->scrollToItem(partner);
    if (ctreebook *other = dupLibrary(m_libs, rowLib(partner)))
        showStatus(categoryLine(*other, rowId(partner)), toPanel);
}

void Form处理相同内容::lvw1_Click()
{
    pairClick(lvw1, lvw2, 1, 2, QStringLiteral("lvw1_ItemClick : "));
}

void Form处理相同内容::lvw2_Click()
{
    pairClick(lvw2, lvw1, 2, 1, QStringLiteral("lvw2_ItemClick : "));
}

void Form处理相同内容::shownr(int side)
{
    // Side 1 uses lvw1 and the first preview; any other value uses lvw2 and the second.
    QTreeWidget *list = side == 1 ? lvw1 : lvw2;
    CMediaShow *media = side == 1 ? cmedia1.data() : cmedia2.data();
    if (!media)
        return;
    // Any sound still playing stops before anything else, including when no row can be shown.
    media->stopVoice();
    QTreeWidgetItem *row = selectedRow(list);
    ctreebook *book = row ? dupLibrary(m_libs, rowLib(row)) : nullptr;
    if (!book) {
        showStatus(QStringLiteral("shownr : ") + (row ? QStringLiteral("书库未打开") : QStringLiteral("没有选中的行")),
                   1);
        return;
    }
    const qint32 id = rowId(row);
    // A way up that cannot be read counts as closed; unlockPathTo reads it again and says why it refuses.
    const readResult<bool> closedBefore = book->isBelowLockedCategory(id);
    const bool wasClosed = closedBefore.isFailed() || closedBefore.value();
    // unlockPathTo may ask for passwords; when the item was closed before and is open now, every
    // row is checked again so the newly opened titles show.
    if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*book, id); !step) {
        showStatus(step.statusText(), 1);
        return;
    }
    if (wasClosed)
        refreshClosedRows();
    // A read that failed says its reason; only content read and found missing or empty is "不存在".
    const readResult<QString> format = book->gsByIDResult(id);
    QByteArray bytes;
    const readResult<qint32> read =
        format.isFailed() ? readResult<qint32>::failed(format.reason()) : book->getNRResult(id, bytes);
    if (read.isFailed()) {
        showStatus(QStringLiteral("shownr : ") + read.reason(), 1);
        return;
    }
    const QString gs = format.value();
    const qint32 n = read.value();
    if (n <= 0) {
        showStatus(QStringLiteral("shownr : ") + QStringLiteral("内容不存在或已损坏"), 1);
        return;
    }
    // Text-like and image-like formats are shown from the bytes; any other format goes through a
    // temporary file.
    if (m_cFilePath.isTxtLiked(gs) || m_cFilePath.isJpgLiked(gs)) {
        media->showData(bytes, n, gs, QString());
        return;
    }
    const QString tmp = m_cFilePath.tmpFileName(gs);
    if (tmp.isEmpty() || m_cFilePath.saveBinFile(tmp, bytes) == 0) {
        showStatus(QStringLiteral("shownr : ") + QStringLiteral("不能写临时文件"), 1);
        return;
    }
    media->showfile(tmp, gs, QString());
}

void Form处理相同内容::listKeyUp(QTreeWidget *list, QKeyEvent *event)
{
    const bool first = list == lvw1;
    // Ctrl+A selects every row of the list the key came from.
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        ModPublic::selectAllListItems(list, true);
    } else if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        // On key release the current row has already moved, so the click handler runs again for
        // the new row.
        first ? lvw1_Click() : lvw2_Click();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter acts like a click followed by a double click: category lines, then both previews.
        first ? lvw1_Click() : lvw2_Click();
        shownr(first ? 1 : 2);
        shownr(first ? 2 : 1);
    }
}

bool Form处理相同内容::eventFilter(QObject *watched, QEvent *event)
{
    // Keys and right clicks are ignored while a command runs, matching the disabled controls.
    if (event->type() == QEvent::KeyRelease && (watched == lvw1 || watched == lvw2) && !m_busy) {
        listKeyUp(static_cast<QTreeWidget *>(watched), static_cast<QKeyEvent *>(event));
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent *>(event)->button() == Qt::RightButton && !m_busy) {
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        // Only lvw2 with at least one row offers the delete menu, and only List1 offers the file
        // list menu; a right click on lvw1 shows nothing.
        if (watched == lvw2->viewport() && lvw2->topLevelItemCount() > 0)
            menu_删除topmenu->popup(at);
        else if (watched == List1->viewport())
            menu_文件表->popup(at);
    }
    // The event is always passed on, so the lists still see every key and click.
    return QMainWindow::eventFilter(watched, event);
}

void Form处理相同内容::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        // The running command stops first; the window closes when it has returned.
        m_stopFlag = true;
        m_closeAsked = true;
        event->ignore();
        return;
    }
    // Libraries are closed before the save is offered.
    closeLibraries();
    if (m_resultsDirty && m_result.groupCount() > 0 &&
        MessageBox::show(this, QStringLiteral("要保存搜索结果(缓存数据)吗? "), MessageBox::vbYesNo,
                         QStringLiteral("提示")) == MessageBox::vbYes)
        writeResultCache(true);
    freeResults();
    m_pairs.clear();
    // The previews are deleted here rather than left to the window's own deletion.
    delete cmedia1.data();
    delete cmedia2.data();
    ModPublic::saveWindowPlace(settings::keys::duplicatesWindow, this);
    // The next command opens a new finder, not this one on its way out.
    if (theFinder() == this)
        theFinder() = nullptr;
    event->accept();
}
