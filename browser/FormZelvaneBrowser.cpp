#include "browser/FormZelvaneBrowser.h"
#include "browser/ModRestTime.h"
#include "common/SettingKeys.h"

#include "common/MessageBox.h"
#include "common/ModUI.h"
#include "common/cInifile.h"
#include "common/clsFilePath.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/db/BusyWait.h"
#include "platform/pump.h"
#include "store/ctreebook.h"
#include "store/readResult.h"
#include "ui/CommandTimer.h"
#include "ui/DesktopHandOverWait.h"
#include "ui/DialogChoiceWait.h"
#include "ui/ImageList.h"
#include "ui/LibraryPlaces.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/Moddrawback.h"
#include "ui/Modtree3_listviews.h"
#include "ui/RecentLibraries.h"
#include "ui/SettingsSections.h"
#include "ui/mListviewDefs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <optional>

namespace {
QTreeWidget *makeReportList(QWidget *parent, const QString &name, const QStringList &columns)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(columns);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setUniformRowHeights(true);
    list->hide();
    return list;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, int x, int width)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(x, 0, width, 24);
    return b;
}

// The letter buttons start this far in and are at most this wide.
constexpr int kLetterLeft = 10;
constexpr int kLetterWidth = 24;

// The width that shows the box's longest entry, or its placeholder, whole; `least` at the smallest.
int wholeTextWidth(const QComboBox *combo, int least)
{
    const QFontMetrics fm(combo->font());
    int text = fm.horizontalAdvance(combo->placeholderText());
    for (int i = 0; i < combo->count(); ++i)
        text = qMax(text, fm.horizontalAdvance(combo->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    // A few pixels over the text: the style insets the label inside its field.
    const QSize box =
        combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text + 6, fm.height()), combo);
    return qMax(least, box.width());
}
} // namespace

FormZelvaneBrowser::FormZelvaneBrowser(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormZelvaneBrowser"));
    setWindowTitle(QStringLiteral("ZelvaneBrowser"));
    m_cbook = std::make_unique<ctreebook>();
    m_cbook->setClzlxCOLOR(255);
    m_cbook->setCllxCOLOR(0xFF0000);
    m_cbook->setClnrCOLOR(0);
    m_cbook->setReadedCOLOR(65280);
    ImageList16 = std::make_unique<ImageList>();
    ImageList32 = std::make_unique<ImageList>();
    buildControls();
    buildMenus();
    setupReadingAids();
    setupNotes();
    connectCommands();
    initLook();
    initFullScreen();
    // The design's inner area, until the library's stored position replaces it.
    resize(801, 532 + menuBar()->sizeHint().height());
}

FormZelvaneBrowser::~FormZelvaneBrowser()
{
    delete m_commandsFilter;
    delete m_notesFilter;
    if (m_loaded && !m_unloaded)
        formUnload();
    // The display object's viewers live on this window's client area: it goes before the widgets do.
    delete m_cmedia;
    if (ModPublic::mainForm() == this)
        ModPublic::setMainForm(nullptr);
}

void FormZelvaneBrowser::buildControls()
{
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setAutoFillBackground(true);
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    client->setPalette(pal);
    setCentralWidget(client);
    setFont(QFont(QStringLiteral("微软雅黑"), 12));

    Command1 = makeButton(client, QStringLiteral("Command1"), QStringLiteral("书库"), 0, 47);
    Command2 = makeButton(client, QStringLiteral("Command2"), QStringLiteral("字体"), 48, 44);
    Command3 = makeButton(client, QStringLiteral("Command3"), QStringLiteral("颜色"), 92, 44);
    Command5 = makeButton(client, QStringLiteral("Command5"), QString(), 136, 40);
    Command5->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    Command6 = makeButton(client, QStringLiteral("Command6"), QString(), 176, 40);
    Command6->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    // Font and colour choice and the previous and next item come with their own commands.
    for (QPushButton *later : {Command2, Command3, Command5, Command6})
        later->setEnabled(false);
    Text1 = new QLineEdit(QStringLiteral("标题"), client);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(212, 0, 300, 24);
    Combo4 = new QComboBox(client);
    Combo4->setObjectName(QStringLiteral("Combo4"));
    Combo4->setGeometry(600, 0, 111, 24);

    Pictvw1 = new QWidget(client);
    Pictvw1->setObjectName(QStringLiteral("Pictvw1"));
    Pictvw1->setGeometry(1, 24, m_treeWidth, 400);
    tvw1 = new QTreeWidget(Pictvw1);
    tvw1->setObjectName(QStringLiteral("tvw1"));
    tvw1->setHeaderHidden(true);
    tvw1->setContextMenuPolicy(Qt::CustomContextMenu);

    CommResize = new QPushButton(QString(40, QLatin1Char('|')), client);
    CommResize->setObjectName(QStringLiteral("CommResize"));
    CommResize->setProperty("tag", QStringLiteral("splitter"));

    PicPYcodeBar = new QWidget(client);
    PicPYcodeBar->setObjectName(QStringLiteral("PicPYcodeBar"));
    PicPYcodeBar->hide();
    auto *letter0 = new QPushButton(QStringLiteral("A"), PicPYcodeBar);
    letter0->setObjectName(QStringLiteral("ComLetter_0"));
    letter0->setGeometry(kLetterLeft, 0, kLetterWidth, 24);
    ComLetter = {letter0};

    ListView1 = makeReportList(
        client, QStringLiteral("ListView1"),
        {QStringLiteral("标题"), QStringLiteral("大小(K)"), QStringLiteral("类型"), QStringLiteral("日期")});
    // How each column sorts, and the arrows that mark the sorted one.
    const char *const sortKinds[] = {"str", "num", "str", "date"};
    for (int c = 0; c < 4; ++c)
        ListView1->headerItem()->setData(c, mListviewDefs::TagRole, QString::fromLatin1(sortKinds[c]));
    ListView1->setColumnWidth(0, 260);
    // The headers take clicks: each one sorts the list (the handler below).
    ListView1->header()->setSectionsClickable(true);
    Modtree3::setColumnHeaderIcons(ListView1, Modtree3::headerArrowIcon(true), Modtree3::headerArrowIcon(false));
    ListView2 = makeReportList(client, QStringLiteral("ListView2"), {QStringLiteral("标题"), QStringLiteral("父类名")});
    ListView3 = makeReportList(client, QStringLiteral("ListView3"),
                               {QStringLiteral("标签名"), QStringLiteral("书籍路径"), QStringLiteral("书内位置")});
    connect(ListView1, &QTreeWidget::itemClicked, this, [this] { contentListClick(); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        try {
            // Every click flips the order, whichever column it is on; the column's tag says how it sorts. The
            // header has already moved its own indicator: the order is this window's.
            m_listSortOrder = m_listSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
            ListView1->header()->setSortIndicator(column, m_listSortOrder);
            Modtree3::sortListByColumn(ListView1);
        } catch (const std::exception &e) {
            statusMsg(QStringLiteral("ListView1_ColumnClick: ") + QString::fromLocal8Bit(e.what()), 1);
        }
    });

    Frame1 = new QGroupBox(QStringLiteral("解释"), client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Text2 = new QTextEdit(Frame1);
    Text2->setObjectName(QStringLiteral("Text2"));
    Frame1->hide();

    rt1 = new TextView(client);
    rt1->setObjectName(QStringLiteral("rt1"));
    rt1->setReadOnly(true);
    rt1->hide();

    StatusBar1 = new QStatusBar(client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const int line = QFontMetrics(StatusBar1->font()).height() + 2;
    for (QLabel *panel : ModPublic::addStatusPanels(StatusBar1, {0, 0, 0}))
        panel->setFixedHeight(line + 2 * panel->frameWidth());
    StatusBar1->setFixedHeight(line + 2 * 2 + 5);

    Command4 = new QPushButton(QStringLiteral("全屏阅读"), client);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command4->setEnabled(false);
    Combo1 = new QComboBox(client);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->resize(126, Combo1->sizeHint().height());
    Command4->resize(79, StatusBar1->height());
    m_recent = new RecentLibraries(Combo1, this);

    // The rest window has a modal loop of its own and the background picture may open a library and ask its
    // password: a tick during a command or a wait is done once after it.
    Timer1 = new CommandTimer(this, [this] { timer1Tick(); });
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
    clockTimer = new QTimer(this);
    clockTimer->setObjectName(QStringLiteral("clockTimer"));
    clockTimer->setInterval(2000);
    connect(clockTimer, &QTimer::timeout, this, [this] { clockTick(); });

    connect(Command1, &QPushButton::clicked, this, [this] { openLibraryDialog(); });
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString path = m_recent->entry(index + 1);
        if (!path.isEmpty())
            execDB(path);
    });
    connect(tvw1, &QTreeWidget::itemClicked, this, [this] { tvw1_click(true); });
    // A category's arrow opens it as a click on its name does.
    LibraryTreeSink::openCategoriesOnArrow(tvw1, this, [this] { tvw1_click(true); });
    connect(tvw1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (QTreeWidgetItem *node = tvw1->itemAt(p))
            tvw1->setCurrentItem(node);
        pmenu->popup(tvw1->viewport()->mapToGlobal(p));
    });
}

QAction *FormZelvaneBrowser::laterEntry(QMenu *menu, const QString &caption, const QString &shortcut)
{
    QAction *a = menu->addAction(caption);
    if (!shortcut.isEmpty())
        a->setShortcut(QKeySequence(shortcut));
    a->setEnabled(false);
    return a;
}

void FormZelvaneBrowser::buildMenus()
{
    auto named = [](QAction *a, const char *name) {
        a->setObjectName(QString::fromUtf8(name));
        return a;
    };
    pmenu = menuBar()->addMenu(QStringLiteral("主菜单"));
    pmenu->setObjectName(QStringLiteral("pmenu"));
    named(laterEntry(pmenu, QStringLiteral("去上级目录"), QStringLiteral("Ctrl+S")), "menu_去上级目录");
    named(laterEntry(pmenu, QStringLiteral("去下一目录"), QStringLiteral("Ctrl+X")), "menu_去下一目录");
    named(laterEntry(pmenu, QStringLiteral("标为已读"), QStringLiteral("Ctrl+R")), "menu_标为已读");
    named(laterEntry(pmenu, QStringLiteral("标为未读"), QStringLiteral("Ctrl+T")), "menu_标为未读");
    named(laterEntry(pmenu, QStringLiteral("刷新"), QStringLiteral("Ctrl+U")), "menu_刷新");
    named(laterEntry(pmenu, QStringLiteral("全屏/全窗浏览"), QStringLiteral("Ctrl+F")), "menu_全屏幕浏览");
    named(laterEntry(pmenu, QStringLiteral("用操作系统打开"), QStringLiteral("Ctrl+W")), "menu_用notepad打开");
    named(laterEntry(pmenu, QStringLiteral("列表选定类型")), "menu_列表选定类型tvw1");
    pmenu->addSeparator();
    named(laterEntry(pmenu, QStringLiteral("更改书库口令"), QStringLiteral("Ctrl+L")), "menu_更改书库口令");
    named(laterEntry(pmenu, QStringLiteral("更改当前书类口令"), QStringLiteral("Ctrl+P")), "menu_更改当前书类口令");
    QAction *open = named(pmenu->addAction(QStringLiteral("打开书库文件")), "menu_打开书库文件");
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(open, &QAction::triggered, this, [this] { openLibraryDialog(); });
    menu_选择书库文件 = pmenu->addMenu(QStringLiteral("选择书库文件"));
    menu_选择书库文件->setObjectName(QStringLiteral("menu_选择书库文件"));
    QAction *first = named(menu_选择书库文件->addAction(QStringLiteral("历史书库文件")), "menu_历史书库文件s_0");
    connect(first, &QAction::triggered, this, [this, first] {
        const QString path = first->data().toString();
        if (!path.isEmpty())
            execDB(path);
    });
    menu_历史书库文件s = {first};

    QMenu *panes = pmenu->addMenu(QStringLiteral("显示表窗口"));
    panes->setObjectName(QStringLiteral("menu_显示表窗口"));
    QAction *list = named(panes->addAction(QStringLiteral("显示文档列表窗口")), "menu_showBookListView");
    list->setShortcut(QKeySequence(QStringLiteral("Ctrl+Insert")));
    connect(list, &QAction::triggered, this, [this] {
        if (m_cmedia)
            m_cmedia->setCtlOff(nullptr);
        showPane(ListView1);
    });
    QAction *search = named(panes->addAction(QStringLiteral("显示查找列表窗口")), "menu_showSearchListView");
    search->setShortcut(QKeySequence(QStringLiteral("Shift+Insert")));
    connect(search, &QAction::triggered, this, [this] {
        if (m_cmedia)
            m_cmedia->setCtlOff(nullptr);
        showPane(ListView2);
    });
    const struct
    {
        const char *caption;
        const char *name;
        const char *viewer;
    } viewers[] = {
        {"显示Flash窗口", "menu_ShowSWFFrame", "flash1"},
        {"显示网页浏览窗口", "menu_ShowWEBFrame", "web1"},
        {"显示多媒体浏览窗口", "menu_ShowWMPFrame", "wmp1"},
        {"显示MS Office文档浏览窗口", "menu_ShowDOCFrame", "dso1"},
        {"显示文本浏览窗口", "menu_ShowTTXTFrame", "rt1"},
        {"显示PDF浏览窗口", "menu_ShowPDFFrame", "pdf1"},
        {"显示图片浏览窗口", "menu_ShowTPicFrame", "picture1"},
        {"显示realPlayer窗口", "menu_ShowRMFrame", "rm1"},
    };
    for (const auto &v : viewers) {
        QAction *a = named(panes->addAction(QString::fromUtf8(v.caption)), v.name);
        const QString viewer = QString::fromUtf8(v.viewer);
        connect(a, &QAction::triggered, this, [this, viewer] { showControlByName(viewer); });
    }

    QMenu *notes = pmenu->addMenu(QStringLiteral("注解"));
    for (const char *caption : {"浏览文本注解", "浏览文件注解", "注解浏览与编辑"})
        laterEntry(notes, QString::fromUtf8(caption));
    QMenu *places = pmenu->addMenu(QStringLiteral("阅读定位"));
    for (const char *caption : {"去到注解链接1", "去到注解链接2", "去到注解链接3"})
        laterEntry(places, QString::fromUtf8(caption));
    places->addSeparator();
    laterEntry(places, QStringLiteral("加入书签"), QStringLiteral("F3"));
    laterEntry(places, QStringLiteral("书签定位"), QStringLiteral("F4"));
    places->addSeparator();
    named(laterEntry(places, QStringLiteral("回滚"), QStringLiteral("Ctrl+Z")), "menu_undo1");
    laterEntry(places, QStringLiteral("书库列表与选择"));
    buildQuizMenu(pmenu->addMenu(QStringLiteral("题库")));
    QAction *manual = named(pmenu->addAction(QStringLiteral("使用手册")), "menu_showmenual");
    connect(manual, &QAction::triggered, this, [this] { showManual(); });
    laterEntry(pmenu, QStringLiteral("设置参数"));
    QAction *quit = named(pmenu->addAction(QStringLiteral("退出")), "menu_QuitAll");
    connect(quit, &QAction::triggered, this, [this] { close(); });

    tmenu = menuBar()->addMenu(QStringLiteral("图片"));
    tmenu->setObjectName(QStringLiteral("tmenu"));
    named(laterEntry(tmenu, QStringLiteral("图像扩展")), "menu_图像扩展");
    named(laterEntry(tmenu, QStringLiteral("全屏浏览")), "menu_全屏浏览");
    named(laterEntry(tmenu, QStringLiteral("浏览缩略图")), "menu_浏览缩略图jpg");

    menu_bmMenu = menuBar()->addMenu(QStringLiteral("标签"));
    menu_bmMenu->setObjectName(QStringLiteral("menu_bmMenu"));
    laterEntry(menu_bmMenu, QStringLiteral("去到选定书签"), QStringLiteral("Ctrl+G"));
    laterEntry(menu_bmMenu, QStringLiteral("标签改名"), QStringLiteral("Ctrl+N"));
    laterEntry(menu_bmMenu, QStringLiteral("返回"), QStringLiteral("Ctrl+Q"));
    menu_bmMenu->addSeparator();
    laterEntry(menu_bmMenu, QStringLiteral("全选"), QStringLiteral("Ctrl+A"));
    laterEntry(menu_bmMenu, QStringLiteral("删除选定"), QStringLiteral("Del"));
    laterEntry(menu_bmMenu, QStringLiteral("删除所有"));
}

QString FormZelvaneBrowser::panelText(int panel) const
{
    return panel >= 1 && panel <= 3 ? m_panelTexts[panel] : QString();
}

void FormZelvaneBrowser::formLoad(const QString &commandLine, QWidget *splash)
{
    m_splash = splash;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Timer1->stop();
        clockTimer->stop();
        ModPublic::setMainForm(this);
        m_cbook->setIhwnd(static_cast<qintptr>(winId()));
        connect(m_cbook.get(), &ctreebook::showmsg, this, [this](qintptr &hwnd, const QString &text, bool &handled) {
            if (hwnd == static_cast<qintptr>(winId())) {
                commandProgress(text, 1);
                handled = true;
            }
        });
        connect(m_cbook.get(), &ctreebook::changeSelectID, this, [this](QObject *tvw, QString &key, bool &handled) {
            if (tvw != tvw1)
                return;
            if (QTreeWidgetItem *node = LibraryTreeSink::of(tvw1)->itemByKey(key)) {
                tvw1->setCurrentItem(node);
                tvw1->scrollToItem(node);
                tvw1_click(true);
            }
            handled = true;
        });
        ListView1->hide();
        ListView2->hide();
        // The settings object: the rest reminder's start makes it.
        ModRestTime::restInit(iniPath());
        Frame1->hide();
        setupLetterBar(true);

        m_cmedia = new CMediaShow(this);
        m_cmedia->setForms(client);
        m_cmedia->setRtextbox(rt1);
        m_cmedia->setCtlNameID(11);
        m_cmedia->initCls();
        connect(m_cmedia, &CMediaShow::keyDown, this, [this](qintptr hwnd, int16_t key, int16_t shift, bool &handled) {
            if (hwnd == m_cmedia->hwnd() && viewerKeyDown(key, shift))
                handled = true;
        });
        connect(m_cmedia, &CMediaShow::showMsg, this, [this](qintptr hwnd, const QString &text, bool &handled) {
            if (hwnd == m_cmedia->hwnd()) {
                m_mediaMsg = text;
                statusMsg(text, 1);
                handled = true;
            }
        });
        // Every hand-over to the desktop that fails is said here, whichever command made it.
        // Its looks and questions wait on a worker, with the window's 中止, never in the window.
        DesktopHandOverWait::install(this, client, [this](const QString &text) { statusMsg(text, 1); });
        // A save dialog's looks at the chosen name that do not answer at once wait the same way.
        DialogChoiceWait::install(this, client, [this](const QString &text) { statusMsg(text, 1); });
        platform::DesktopOpener::setReporter([window = QPointer<FormZelvaneBrowser>(this)](const QString &why) {
            ModUI::writeLog(why);
            if (window)
                window->statusMsg(why, 1);
        });
        Picture1 = m_cmedia->getControl(QStringLiteral("picture1"));
        Picture3 = m_cmedia->getControl(QStringLiteral("picture3"));
        attachPicturePane();
        m_panes = {ListView1, ListView2, ListView3, Frame1};
        showPane(nullptr);
        m_cmedia->setCtlOff(nullptr);
        m_cmedia->setDocEditable(false);

        getIni(false);
        loadHistory();
        rebuildRecentMenu();
        setIconSize(m_currIconSize);
        LibraryTreeSink::of(tvw1)->setTreeStyle();
        tvw1->setIndentation(15);
        tvw1->setEditTriggers(QAbstractItemView::NoEditTriggers);
        arrangeControls();

        // Colours and fonts are the user's whichever way the library comes.
        setAllBackColor();
        setAllFont();
        connect(&Settings::program(), &Settings::changed, this, &FormZelvaneBrowser::lookChanged, Qt::UniqueConnection);
        // The library's file is looked at on a worker first (named on the command line, or kept from the last
        // run): one on a mount that does not answer holds a wait the window shows, with 中止, and the window
        // paints and closes meanwhile. Stopped, no library is open and panel 1 says why.
        std::optional<LibraryOpenLook> kept;
        if (commandLine.isEmpty() && !m_myDBName.isEmpty()) {
            kept = lookAtLibrary(m_myDBName, true);
            if (kept)
                m_myDBName = kept->file;
        }
        if (!commandLine.isEmpty()) {
            // A library named on the command line that cannot be opened is said so, as when chosen later.
            if (execDB(commandLine))
                rebuildRecentMenu();
        } else if (kept && !kept->refusal.isEmpty()) {
            reportLibraryRefused(kept->refusal);
        } else if (kept && !m_myDBName.isEmpty()) {
            bool readOnly = false;
            // The test and the look at the file's locks wait for another program's lock one time-out in all.
            std::optional<dao::BusyWait> oneWait(std::in_place);
            if (passesLibraryTest(m_myDBName, readOnly)) {
                oneWait.reset();
                if (openInBook(m_myDBName, readOnly)) {
                    fillSearchModes();
                    setupLetterBar(false);
                    if (m_splash)
                        m_splash->hide();
                    QApplication::restoreOverrideCursor();
                    const ModPublic::PasswordStep allowed = ModPublic::checkPassword(*m_cbook, 1, QString());
                    QApplication::setOverrideCursor(Qt::WaitCursor);
                    if (allowed) {
                        m_libOpen = true;
                        fillLibraryTree();
                    } else {
                        statusMsg(allowed.statusText(), 1);
                        m_cbook->closeDB();
                        clearLibraryTree();
                    }
                }
            } else if (const QString refusal = ModPublic::libraryLockRefusal(m_myDBName); !refusal.isEmpty()) {
                oneWait.reset();
                reportLibraryRefused(refusal);
            } else {
                oneWait.reset();
                reportLibraryRefused(QStringLiteral("文件 ") + m_myDBName + QStringLiteral(" 不是一个书库！不能载入 "));
            }
        }
        // Made whole by its look (a stopped one leaves the kept name as it was, unlooked at).
        const int at = static_cast<int>(m_recent->entries().indexOf(
            m_myDBName.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(m_myDBName).absoluteFilePath())));
        if (at >= 0) {
            Combo1->setCurrentIndex(at);
        } else {
            // A library the list does not hold (its file gone, the list edited by hand) is still the one named.
            Combo1->setPlaceholderText(QFileInfo(m_myDBName).fileName());
            Combo1->setCurrentIndex(-1);
        }
        Timer1->start();
        clockTimer->start();
        openExplanations();
        m_loaded = true;
        if (tvw1->topLevelItemCount() > 0 && m_libOpen && commandLine.isEmpty())
            restoreLibraryPosition();
        if (!m_libOpen) {
            // Without a library nothing has laid the window out since its settings were read: its picture and
            // the status bar's colour come now, with the load's messages kept.
            ModPublic::setFormPicture(client, 200, client->width(), client->height());
            for (int p = 1; p <= 3; ++p)
                statusPaint(p, m_panelTexts[p]);
        }
        showIniMessage();
    } catch (const std::exception &e) {
        Timer1->stop();
        clockTimer->stop();
        m_loaded = true;
        statusMsg(QStringLiteral("错误: ") + QString::fromLocal8Bit(e.what()), 2);
    }
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (m_splash) {
        m_splash->close();
        m_splash->deleteLater();
    }
    m_splash = nullptr;
    platform::paintPending();
}

void FormZelvaneBrowser::arrangeControls()
{
    if (!client)
        return;
    m_ddScale = 1.0f;
    const int sw = client->width();
    const int sh = client->height();
    const int statusHeight = StatusBar1->height();
    const int top = Command1->y() + Command1->height();
    const int treeHeight = qMax(0, static_cast<int>((sh - top - statusHeight) * m_ddScale));
    Pictvw1->setGeometry(1, top, m_treeWidth, treeHeight);
    tvw1->setGeometry(0, 0, m_treeWidth, treeHeight);
    Text1->resize(Text1->width(), Command1->height());
    const int barWidth = qMax(1, static_cast<int>(std::lround(m_comResizeMinWidth)));
    CommResize->setGeometry(Pictvw1->x() + m_treeWidth - 2, top, barWidth, qMax(0, sh - top - statusHeight));
    // The search modes and the library list are as wide as their longest entry, so none loses its end; the
    // library list takes a quarter of the width at most.
    const int modesWidth = wholeTextWidth(Combo4, 111);
    Combo4->setGeometry(sw - 2 - modesWidth, 0, modesWidth, Combo4->height());
    Combo1->resize(qMin(wholeTextWidth(Combo1, 126), qMax(126, sw / 4)), Combo1->height());
    Text1->resize(qMax(0, Combo4->x() - Text1->x()), Text1->height());
    const int r = CommResize->x() + CommResize->width();
    int b = 0;
    if (m_libOpen && PicPYcodeBar->isVisibleTo(client)) {
        layLetterBar(qMax(0, sw - r));
        PicPYcodeBar->setGeometry(r, top + 1, qMax(0, sw - r), PicPYcodeBar->height());
        b = PicPYcodeBar->height() + 1;
        ModPublic::setControlWallpaper(PicPYcodeBar, 0, PicPYcodeBar->width(), PicPYcodeBar->height());
    }
    const int listLeft = r - 1;
    const QRect lists(listLeft, top + b - 1, static_cast<int>((sw - listLeft) * m_ddScale), qMax(0, treeHeight - b));
    for (QWidget *list :
         {static_cast<QWidget *>(ListView1), static_cast<QWidget *>(ListView2), static_cast<QWidget *>(ListView3)})
        list->setGeometry(lists);
    StatusBar1->setGeometry(0, sh - statusHeight, sw, statusHeight);
    // The button and the recent list sit over the bar's right end; each is at least as wide as its text in the
    // window's font, and panel 2 (the reading times) is kept clear of them, taking from panel 1 what it needs.
    // Texts are painted in the bar's font, 3 pixels in from each side of the panel's frame.
    const QFontMetrics metrics(StatusBar1->font());
    const int buttonWidth = qMax(79, QFontMetrics(Command4->font()).horizontalAdvance(Command4->text()) + 16);
    Command4->resize(buttonWidth, statusHeight);
    const int coveredFrom = sw - buttonWidth - Combo1->width();
    const int timesWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00/00:00:00")) + 24;
    int panel2 = qMax(sw / 5, timesWidth);
    int panel1 = qMin(sw * 3 / 5, coveredFrom - panel2);
    if (panel1 < sw / 5) {
        panel1 = qMin(sw * 3 / 5, sw / 5);
        panel2 = qMax(sw / 5, coveredFrom - panel1);
    }
    const int widths[] = {0, panel1, panel2, qMax(1, sw - panel1 - panel2)};
    for (int p = 1; p <= 3; ++p) {
        if (QLabel *panel = Moddrawback::statusPanel(StatusBar1, p))
            panel->setFixedWidth(qMax(1, widths[p] - 6));
    }
    Command4->setGeometry(sw - Command4->width(), sh - statusHeight, Command4->width(), statusHeight);
    Combo1->move(Command4->x() - Combo1->width(), sh - statusHeight + (statusHeight - Combo1->height()) / 2);
    StatusBar1->raise();
    Combo1->show();
    Command4->show();
    Combo1->raise();
    Command4->raise();
    if (m_cmedia) {
        m_cmedia->setRect(r - 1, top + b, sw - r + 1, qMax(0, treeHeight - b));
        // A picture follows the new size: the one shown, drawn again from its bytes.
        if (Picture1 && Picture1->isVisible() && !m_shownPicture.isEmpty())
            m_cmedia->showpic(m_shownPicture, m_pictureFit ? 1 : 0);
    }
    for (QWidget *pane : std::as_const(m_panes)) {
        if (pane && pane->isVisible())
            pane->raise();
    }
}

void FormZelvaneBrowser::formResize()
{
    if (isMinimized())
        return;
    arrangeControls();
    if (m_cmedia)
        m_cmedia->setBackPic();
    ModPublic::setFormPicture(client, 200, client->width(), client->height());
    // The pane wallpapers are made at the panes' size: drawn again for the new one.
    setAllBackWallPaper();
    statusPaint(1, QString());
    statusPaint(2, QString());
}

void FormZelvaneBrowser::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_loaded)
        formResize();
    else
        arrangeControls();
}

void FormZelvaneBrowser::setupLetterBar(bool create)
{
    if (create) {
        const QSize size = ComLetter.first()->size();
        for (int i = 1; i <= 26; ++i) {
            auto *b = new QPushButton(PicPYcodeBar);
            b->setObjectName(QStringLiteral("ComLetter_%1").arg(i));
            b->resize(size);
            b->show();
            connect(b, &QPushButton::clicked, this, [this, i] { letterClick(i); });
            ComLetter.append(b);
        }
        return;
    }
    // A type that cannot be read shows no letters, and says why: it is not taken for an ordinary library.
    const readResult<bool> dictionary = m_cbook->isDictionaryLibraryResult();
    if (dictionary.partialValue()) {
        int x = 10;
        for (int i = 0; i <= 26; ++i) {
            QPushButton *b = ComLetter.value(i);
            if (!b)
                continue;
            b->move(x, 0);
            x += b->width();
            b->setText(i == 26 ? QStringLiteral("*") : QString(QChar(65 + i)));
        }
        PicPYcodeBar->resize(x, ComLetter.first()->height());
        PicPYcodeBar->show();
    } else {
        PicPYcodeBar->hide();
    }
    formResize();
    // Said after the new layout, which clears the status panels.
    if (dictionary.isFailed())
        statusMsg(ModPublic::readFailureText(dictionary.reason()), 1);
}

void FormZelvaneBrowser::layLetterBar(int width)
{
    const int count = static_cast<int>(ComLetter.size());
    if (count == 0)
        return;
    const int height = ComLetter.first()->height();
    const int room = qMax(0, width - kLetterLeft - 2);
    const int readable = QFontMetrics(ComLetter.first()->font()).horizontalAdvance(QLatin1Char('W')) + 4;
    int perRow = count;
    if (room / count < readable)
        perRow = (count + 1) / 2;
    const int each = qMax(1, qMin(kLetterWidth, room / perRow));
    for (int i = 0; i < count; ++i)
        ComLetter.at(i)->setGeometry(kLetterLeft + (i % perRow) * each, (i / perRow) * height, each, height);
    PicPYcodeBar->resize(width, ((count + perRow - 1) / perRow) * height);
}

void FormZelvaneBrowser::statusPaint(int panel, const QString &text)
{
    m_panelTexts[panel] = text;
    ModPublic::paintStatusPanel(StatusBar1, panel, text, ModPublic::colourRef(settings::keys::statusBack));
}

void FormZelvaneBrowser::statusMsg(const QString &text, int mode)
{
    if (mode == 99) {
        MessageBox::show(this, text, MessageBox::vbInformation, QStringLiteral("提示信息"));
        return;
    }
    statusPaint(mode >= 2 && mode <= 3 ? mode : 1, text);
    // A status line paints, and runs no message: the clock's line drops none of the keys typed meanwhile.
    StatusBar1->repaint();
}

void FormZelvaneBrowser::commandProgress(const QString &text, int mode)
{
    LongCommand::progress([&] { statusMsg(text, mode); });
}

void FormZelvaneBrowser::drawListWallpaper(QTreeWidget *list, int slot)
{
    const ModPublic::WallpaperSlot *s = ModPublic::wallpaperSlots(slot);
    if (list && s && s->useWallpaper != 0)
        ModPublic::setListViewWallpaper(list, 3, s->wallpaperId);
}

void FormZelvaneBrowser::showFoundList(QTreeWidget *list, int slot, qint32 found, const QString &note)
{
    drawListWallpaper(list, slot);
    if (m_cmedia)
        m_cmedia->visiable(false);
    showPane(list);
    list->raise();
    statusMsg(QStringLiteral("共找到 ") + QString::number(found) + QStringLiteral(" 条记录。") + note, 1);
    list->setFocus();
}

void FormZelvaneBrowser::showPane(QWidget *pane)
{
    if (pane && pane->isVisible())
        return;
    // The text of the item read leaves the screen: where the reader was in it is kept.
    if (m_lastShownTag == QStringLiteral("nr") && m_cmedia && m_cmedia->currentControl() == rt1 && rt1->isVisible())
        m_leftReadPos = getReadPos();
    for (QWidget *listed : std::as_const(m_panes)) {
        if (listed && listed != pane)
            listed->hide();
    }
    if (pane) {
        pane->show();
        pane->raise();
    }
}

void FormZelvaneBrowser::setAllFont()
{
    ModPublic::applyFontSetting(tvw1, settings::keys::libraryFont);
    for (const auto &[list, setting] :
         {std::pair<QWidget *, const settings::Entry *>{ListView1, &settings::keys::listFont},
          {ListView2, &settings::keys::searchFont},
          {ListView3, &settings::keys::bookmarkFont}}) {
        ModPublic::applyFontSetting(list, *setting);
        ModPublic::setTextColour(list, Settings::program().font(*setting).Color);
    }
    ModPublic::applyFontSetting(StatusBar1, settings::keys::statusFont);
    ModPublic::applyFontSetting(rt1, settings::keys::textFont);
    const int32_t textColour = Settings::program().font(settings::keys::textFont).Color;
    if (textColour != -999) {
        ModPublic::setTextColour(rt1, textColour);
        rt1->setTextColor(ModPublic::colourFromRef(textColour));
        // Text already shown takes the colour too, not only what is typed next.
        setfc(textColour);
    }
}

void FormZelvaneBrowser::lookChanged(const settings::Entry &entry)
{
    namespace keys = settings::keys;
    for (const settings::Entry *font : {&keys::libraryFont, &keys::listFont, &keys::searchFont, &keys::bookmarkFont,
                                        &keys::statusFont, &keys::textFont}) {
        if (&entry == font)
            return setAllFont();
    }
    for (const settings::Entry *colour : {&keys::libraryBack, &keys::listBack, &keys::searchBack, &keys::bookmarkBack,
                                          &keys::textBack, &keys::menuBack}) {
        if (&entry == colour)
            return setAllBackColor();
    }
}

void FormZelvaneBrowser::setAllBackColor()
{
    ModPublic::setTreeBackColor(tvw1, static_cast<int32_t>(ModPublic::colourRef(settings::keys::libraryBack)));
    ModPublic::setBaseColour(ListView1, ModPublic::colourRef(settings::keys::listBack));
    ModPublic::setBaseColour(ListView2, ModPublic::colourRef(settings::keys::searchBack));
    ModPublic::setBaseColour(ListView3, ModPublic::colourRef(settings::keys::bookmarkBack));
    ModPublic::setBaseColour(rt1, ModPublic::colourRef(settings::keys::textBack));
    const ModPublic::WallpaperSlot *menu = ModPublic::wallpaperSlots(8);
    if (!menu || menu->useWallpaper == 0)
        Moddrawback::setMenuBackground(this, static_cast<int32_t>(ModPublic::colourRef(settings::keys::menuBack)), 1);
    else
        Moddrawback::setMenuBackground(this, menu->wallpaperId, 0);
}

void FormZelvaneBrowser::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Sound and video stop while the reader is in another window.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_cmedia)
        m_cmedia->stopVoice();
    // A built-in source rotates from the first tick, before any picture has been drawn.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        backPicActivated();
}

void FormZelvaneBrowser::closeEvent(QCloseEvent *event)
{
    if (!m_unloaded)
        formUnload();
    event->accept();
}

void FormZelvaneBrowser::formUnload()
{
    m_unloaded = true;
    Timer1->stop();
    clockTimer->stop();
    saveSettings();
    // The process's own temporary folder goes whole at exit, with any a dead process left: no empty folder stays.
    if (QString why; !platform::removeTmpDir(&why))
        ModUI::writeLog(why);
    m_cbook->closeDB();
    m_libOpen = false;
    if (m_cmedia)
        m_cmedia->setCtlOff(nullptr);
    unloadLook();
    closeExplanations();
}
