#include "manager/FormZelvaneManager.h"
#include "common/SettingKeys.h"

#include "common/MessageBox.h"
#include "common/ModUI.h"
#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "display/CMediaShow.h"
#include "display/Form书库列表.h"
#include "display/Mod解释.h"
#include "display/PicturePaneInput.h"
#include "manager/BatchLaunchers.h"
#include "manager/CategoryCommands.h"
#include "manager/DocumentSaveBack.h"
#include "manager/FilePane.h"
#include "manager/LibraryFileCommands.h"
#include "manager/LibraryImport.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/pump.h"
#include "store/Modtree3.h"
#include "store/ctreebook.h"
#include "store/libraryRecords.h"
#include "store/libraryViews.h"
#include "store/readResult.h"
#include "ui/DesktopHandOverWait.h"
#include "ui/DialogChoiceWait.h"
#include "ui/ImageList.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"
#include "ui/MSubclass.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/Moddrawback.h"
#include "ui/Modtooltip.h"
#include "ui/RecentLibraries.h"
#include "ui/SettingsSections.h"
#include "ui/cVSplitter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {
QString &pendingStatus()
{
    static QString text;
    return text;
}

QTreeWidget *makeReportList(QWidget *parent, const QString &name, const QStringList &columns)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(columns);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setUniformRowHeights(true);
    return list;
}
} // namespace

FormZelvaneManager::FormZelvaneManager(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormZelvaneManager"));
    setWindowTitle(QStringLiteral("Zelvane书库管理器"));
    // 12000 × 9000 twips until the settings place the window.
    resize(800, 600);
    m_cbook = std::make_unique<ctreebook>();
    ImageList16 = std::make_unique<ImageList>();
    ImageList32 = std::make_unique<ImageList>();
    buildControls();
    buildMenus();
    LibraryFileCommands::install(this);
    CategoryCommands::install(this);
    LibraryImport::install(this);
    BatchLaunchers::install(this);
    connectFilePane();
    connectSearchPane();
    connectLaunchers();
    connectPanes();
}

FormZelvaneManager::~FormZelvaneManager()
{
    if (m_loaded && !m_unloaded)
        formUnload();
    // The display object's viewers live on this window's client area: it goes before the widgets do.
    delete m_cmedia;
    // Helpers that watch this window's controls go before the controls do, so no filter of theirs sees a
    // control being destroyed.
    QList<QPointer<QObject>> helpers;
    for (QObject *child : children()) {
        if (!child->isWidgetType() && !qobject_cast<QLayout *>(child))
            helpers.append(child);
    }
    for (const QPointer<QObject> &helper : helpers)
        delete helper.data();
    if (ModPublic::mainForm() == this)
        ModPublic::setMainForm(nullptr);
}

void FormZelvaneManager::buildControls()
{
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    Picture2 = new QWidget(client);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    auto *bar = new QHBoxLayout(Picture2);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(3);
    Combo1 = new QComboBox(Picture2);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    m_recent = new RecentLibraries(Combo1, this);
    Combo1->setMinimumWidth(170);
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Command1 = new QPushButton(QStringLiteral("书库"), Picture2);
    Command1->setObjectName(QStringLiteral("Command1"));
    Check1 = new QCheckBox(QStringLiteral("压缩"), Picture2);
    Check1->setObjectName(QStringLiteral("Check1"));
    Command2 = new QPushButton(QStringLiteral("文件框"), Picture2);
    Command2->setObjectName(QStringLiteral("Command2"));
    Text1 = new QLineEdit(QStringLiteral("标题"), Picture2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Combo4 = new QComboBox(Picture2);
    Combo4->setObjectName(QStringLiteral("Combo4"));
    Combo4->setMinimumWidth(120);
    bar->addWidget(Combo1);
    bar->addWidget(Command1);
    bar->addWidget(Check1);
    bar->addWidget(Command2);
    bar->addWidget(Text1, 1);
    bar->addWidget(Combo4);

    tvw1 = new QTreeWidget(client);
    tvw1->setObjectName(QStringLiteral("tvw1"));
    tvw1->setHeaderHidden(true);
    tvw1->setContextMenuPolicy(Qt::CustomContextMenu);
    tvw1->installEventFilter(this);
    tvw1->viewport()->installEventFilter(this);

    Frame2 = new QWidget(client);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(240, 0, 4, 10);

    contentArea = new QWidget(client);
    contentArea->setObjectName(QStringLiteral("contentArea"));
    auto *areaLayout = new QVBoxLayout(contentArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    frame1 = new QGroupBox(QStringLiteral("文件操作区"), contentArea);
    areaLayout->addWidget(frame1);
    frame1->setObjectName(QStringLiteral("frame1"));
    auto *paneLayout = new QVBoxLayout(frame1);
    paneLayout->setContentsMargins(2, 2, 2, 2);
    paneLayout->setSpacing(2);
    Drive1 = new QComboBox(frame1);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    // Filled by the file pane's start: asking a volume whether it is ready may hang on a mount that does not
    // answer, so nothing here asks any.
    paneLayout->addWidget(Drive1);
    auto *lists = new QHBoxLayout;
    lists->setSpacing(0);
    tvw2 = new QTreeWidget(frame1);
    tvw2->setObjectName(QStringLiteral("tvw2"));
    tvw2->setHeaderHidden(true);
    // Its columns come from the file pane's rows.
    ListView1 = new FileListView(frame1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    // The folder tree takes 36 % of the pane's width.
    lists->addWidget(tvw2, 36);
    lists->addWidget(ListView1, 64);
    paneLayout->addLayout(lists, 1);

    ListView2 = makeReportList(client, QStringLiteral("ListView2"), {QStringLiteral("标题"), QStringLiteral("父类名")});
    ListView2->hide();

    rt1 = new TextView(client);
    rt1->setObjectName(QStringLiteral("rt1"));
    rt1->hide();
    // A mouse-up in the text explains the word there.
    rt1->viewport()->installEventFilter(this);

    StatusBar1 = new QStatusBar(client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    ModPublic::addStatusPanels(StatusBar1, {0, 0, 0});
    fitStatusBarToFont();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    // The clock only paints: a pump here would hold the user's input off for a moment every second.
    connect(Timer1, &QTimer::timeout, this,
            [this] { showStatusText(3, QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); });

    connect(Command1, &QPushButton::clicked, this, [this] { openLibraryDialog(); });
    connect(Command2, &QPushButton::clicked, this, [this] {
        if (m_cmedia)
            m_cmedia->visiable(false);
        showPane(frame1);
    });
    connect(Check1, &QCheckBox::clicked, this,
            [this](bool on) { Modtree3::setTypeCompress(QStringLiteral("其它"), on ? 1 : 0); });
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int index) { openHistoryEntry(index); });
    // The release that ends a double click reports one more click; the double click has answered it. Marked
    // before the double click's work: its status messages let events in, and that release is often among them.
    connect(tvw1, &QTreeWidget::itemClicked, this, [this] {
        if (m_afterDoubleClick)
            m_afterDoubleClick = false;
        else
            tvw1_Click();
    });
    connect(tvw1, &QTreeWidget::itemDoubleClicked, this, [this] {
        m_afterDoubleClick = true;
        tvw1_DblClick();
    });
    connect(tvw1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { tvw1RightButton(p); });
    // A category's arrow opens it as a click on its name does.
    LibraryTreeSink::openCategoriesOnArrow(tvw1, this, [this] { tvw1_Click(); });
    Text1->installEventFilter(this);
}

QStringList FormZelvaneManager::historyList() const
{
    return m_recent->entries();
}

QString FormZelvaneManager::panelText(int panel) const
{
    return panel >= 1 && panel <= 3 ? m_panelTexts[panel] : QString();
}

void FormZelvaneManager::setPendingStatus(const QString &text)
{
    pendingStatus() = text;
}

void FormZelvaneManager::formLoad(const QString &commandLine, QWidget *splash)
{
    m_splash = splash;
    try {
        ModPublic::setMainForm(this);
        // The category picker shows this window's library while one is open.
        Form书库列表::installPickCategoryHook([self = QPointer<FormZelvaneManager>(this)]() -> ctreebook * {
            return self && self->m_libOpen && !self->m_unloaded ? self->m_cbook.get() : nullptr;
        });
        m_cbook->setIhwnd(static_cast<qintptr>(winId()));
        connect(m_cbook.get(), &ctreebook::showmsg, this, [this](qintptr &hwnd, const QString &text, bool &handled) {
            if (hwnd == static_cast<qintptr>(winId())) {
                commandProgress(text, 0);
                handled = true;
            }
        });
        connect(m_cbook.get(), &ctreebook::updateParent, this, [this](qint32 &pid) {
            LibraryTreeSink *sink = LibraryTreeSink::of(tvw1);
            QTreeWidgetItem *node = sink->itemByKey(ctreebook::recordKey(pid));
            if (!node)
                return;
            const QString title = node->text(0);
            ModPublic::removeChildNodes(tvw1, node);
            const readResult<qint32> filled = libraryViews(*m_cbook).book2TVWsub(
                *sink, ctreebook::recordKey(pid), true, ModPublic::colourRef(settings::keys::libraryBack));
            // A category that could not be read again must not look empty.
            if (filled.isFailed())
                showmsg(ModPublic::unreadableText(title, filled.reason()), 0);
            tvw1->setFocus();
        });
        connect(m_cbook.get(), &ctreebook::changeSelectID, this, [this](QObject *tvw, QString &key, bool &handled) {
            if (tvw != tvw1)
                return;
            QTreeWidgetItem *node = LibraryTreeSink::of(tvw1)->itemByKey(key);
            if (!node)
                return;
            tvw1->setCurrentItem(node);
            tvw1->scrollToItem(node);
            tvw1_Click();
            handled = true;
        });
        m_cVSplitter = new cVSplitter(cVSplitter::ResizeEvents::AfterEveryMove, this);
        connect(m_cVSplitter, &cVSplitter::formResize, this, [this](QWidget *w) { onSplitterResize(w); });
        platform::paintPending();
        hideListPanes();
        Timer1->start();
        m_replaceListText = clsFilePath().loadTxtFile(platform::appPath() + QStringLiteral("txtrep.txt"));
        openSettingsFile();
        loadSettings();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        frame1->setVisible(true);
        Check1->setChecked(Modtree3::getTypeCompress(QStringLiteral("其它")) != 0);

        m_cmedia = new CMediaShow(this);
        m_cmedia->setForms(client);
        m_cmedia->setRtextbox(rt1);
        m_cmedia->setCtlNameID(1);
        m_cmedia->initCls();
        connect(m_cmedia, &CMediaShow::showMsg, this, [this](qintptr hwnd, const QString &text, bool &handled) {
            if (hwnd == m_cmedia->hwnd()) {
                showmsg(text, 0);
                handled = true;
            }
        });
        // Every hand-over to the desktop that fails is said here, whichever command made it.
        // Its looks and questions wait on a worker, with the window's 中止, never in the window.
        DesktopHandOverWait::install(this, client, [this](const QString &text) { showmsg(text, 1); });
        // A save dialog's looks at the chosen name that do not answer at once wait the same way.
        DialogChoiceWait::install(this, client, [this](const QString &text) { showmsg(text, 1); });
        platform::DesktopOpener::setReporter([window = QPointer<FormZelvaneManager>(this)](const QString &why) {
            ModUI::writeLog(why);
            if (window)
                window->showmsg(why, 1);
        });
        Picture1 = m_cmedia->getControl(QStringLiteral("picture1"));
        Picture3 = m_cmedia->getControl(QStringLiteral("Picture3"));
        attachPanes();
        m_panes = {frame1, ListView2};
        showPane(nullptr);
        m_cmedia->setCtlOff(nullptr);
        m_cmedia->setDocEditable(true);
        m_documentSaveBack->attach(m_cmedia->FramerControl1());

        loadTreeColors();
        loadHistory();
        rebuildHistoryMenu();
        if (m_recent->count() > 0)
            Combo1->setCurrentIndex(0);
        setIconLists(m_currIconSize);
        m_filePane->start(filePaneFolder());
        platform::paintPending();

        LibraryTreeSink::of(tvw1)->setTreeStyle();
        tvw1->setIndentation(10);
        tvw1->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tvw2->setIndentation(3);
        // The title names a library once it is open: the one named at start may be held, refused or gone.
        setWindowTitle(QStringLiteral("Zelvane书库管理器"));
        platform::paintPending();

        // The splitter shares the client area's width: the area must have its size first.
        if (layout())
            layout()->activate();
        m_cVSplitter->setWidth(4);
        m_cVSplitter->SetControls(client, tvw1, contentArea, Frame2);
        m_cVSplitter->setTop(Picture2->sizeHint().height() + 3);
        m_cVSplitter->setHeightOffset(StatusBar1->height());
        m_cVSplitter->setLeft(static_cast<int32_t>(std::lround((client->width() - m_cVSplitter->Width()) * 0.3)));
        m_cVSplitter->setTrackSplit(true);
        // The viewers, the search list and the status bar lie over the splitter's content area.
        if (Picture3)
            Picture3->raise();
        ListView2->raise();
        StatusBar1->raise();
        setAllFont();
        setAllBackColor();
        connect(&Settings::program(), &Settings::changed, this, &FormZelvaneManager::lookChanged, Qt::UniqueConnection);
        platform::paintPending();
        QApplication::restoreOverrideCursor();

        if (!commandLine.isEmpty()) {
            if (openLibrary(commandLine))
                rebuildHistoryMenu();
        } else {
            openLibrary(m_currDB, true);
        }
        // A wheel turned over the picture, which does not use it, reaches the window and pages the tree.
        MSubclass::AttachMessage(this, this, MSubclass::WM_MOUSEWHEEL);
        m_loaded = true;
    } catch (const std::exception &e) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        m_loaded = true;
        showmsg(QStringLiteral("form_load: ") + QString::fromLocal8Bit(e.what()), 1);
    }
    if (m_splash) {
        m_splash->close();
        m_splash->deleteLater();
    }
    m_splash = nullptr;
    platform::paintPending();
    // The file pane's folders above the kept one are read now that the window shows its library.
    if (m_filePane)
        m_filePane->listUnlistedFolders();
    // A dictionary that cannot be read is said once, in the status bar: no box holds up the start.
    if (const readResult<int> dictionary = Mod解释::openDictionary(); dictionary.isFailed())
        showmsg(Mod解释::openFailureText(dictionary.reason()), 1);
    Modtooltip::createTooltipWindow(this, true);
    recoverEndedSplits();
}

void FormZelvaneManager::askingPassword(bool asking)
{
    // The splash window stays on top of everything; a prompt behind it could not be answered.
    if (!m_splash)
        return;
    m_splash->setVisible(!asking);
    if (!asking)
        platform::paintPending();
}

void FormZelvaneManager::TimerProc2()
{
    if (pendingStatus().isEmpty())
        return;
    showmsg(pendingStatus(), 0);
    pendingStatus().clear();
}

void FormZelvaneManager::showStatusText(int panel, const QString &text)
{
    m_panelTexts[panel] = text;
    ModPublic::paintStatusPanel(StatusBar1, panel, text, ModPublic::colourRef(settings::keys::statusBack));
}

void FormZelvaneManager::showmsg(const QString &text, int mode)
{
    if (mode == 0)
        mode = 1;
    if (mode >= 1 && mode <= 3) {
        showStatusText(mode, text);
        // A status line paints, and runs no message: a click that writes one drops none of the keys after it.
        StatusBar1->repaint();
    } else if (mode == 99) {
        MessageBox::show(this, text, MessageBox::vbInformation, QStringLiteral("提示信息"));
    }
}

void FormZelvaneManager::commandProgress(const QString &text, int mode)
{
    LongCommand::progress([&] { showmsg(text, mode); });
}

int16_t FormZelvaneManager::showID(int32_t id)
{
    if (!m_cmedia)
        return 0;
    if (const ModPublic::PasswordStep step = ModPublic::unlockPathTo(*m_cbook, id); !step) {
        showmsg(step.statusText(), 1);
        return 0;
    }
    // A long text shows its first screen before the rest is read.
    QString format;
    const QString title = ModPublic::shownTitle(*m_cbook, id);
    if (m_cmedia->showLongText(*m_cbook, id, title, format) >= 0) {
        notePaneChoice(QByteArray());
        return -1;
    }
    // The format picks the viewer: a content or a format that cannot be read shows nothing and says why.
    QByteArray bytes;
    const readResult<qint32> read = libraryRecords(*m_cbook).getNRResult(id, bytes);
    const readResult<QString> gs = read.ok() ? libraryRecords(*m_cbook).gsByIDResult(id) : readResult<QString>::none();
    if (read.isFailed() || gs.isFailed()) {
        showmsg(ModPublic::unreadableText(title, read.isFailed() ? read.reason() : gs.reason()), 0);
        return 0;
    }
    if (!read.ok() || read.value() <= 0 || bytes.isEmpty())
        return 0;
    if (!m_cmedia->showData(bytes, static_cast<int32_t>(bytes.size()), gs.partialValue(), QString(), id))
        return 0;
    notePaneChoice(bytes);
    return -1;
}

void FormZelvaneManager::notePaneChoice(const QByteArray &bytes)
{
    PictureBox *box = m_cmedia ? m_cmedia->Picture1() : nullptr;
    if (box && box->isVisible())
        m_paneChoice = PaneChoice{true, box->picture().cacheKey(), bytes};
    else
        m_paneChoice = PaneChoice{};
}

int32_t FormZelvaneManager::WindowProc(QWidget *hwnd, int32_t iMsg, int32_t wParam, int32_t lParam)
{
    Q_UNUSED(hwnd);
    Q_UNUSED(lParam);
    if (iMsg != MSubclass::WM_MOUSEWHEEL)
        return 0;
    try {
        mousewhell(static_cast<int16_t>((static_cast<uint32_t>(wParam) >> 16) & 0xFFFF), wParam & 0xFFFF);
    } catch (const std::exception &) {
        // A failed step leaves the tree where it was; the wheel reports nothing.
    }
    return 0;
}

void FormZelvaneManager::mousewhell(int delta, int keys)
{
    Q_UNUSED(keys);
    if (m_libOpen)
        PicturePaneInput::wheelStep(tvw1, Picture1, *m_cbook, delta, [this] { tvw1_DblClick(); });
}

bool FormZelvaneManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == rt1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // Explained once the pane has taken the release: a click inside a selection drops it only then.
        if (ModPublic::explanationMode() != 0)
            LongCommand::atNextMessage(this, [this] { Mod解释::showWordTip(rt1); });
    } else if (watched == tvw1->viewport() && event->type() == QEvent::MouseButtonPress) {
        m_afterDoubleClick = false;
    } else if (watched == tvw1 && event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat())
            tvw1KeyUp(key->key(), key->modifiers());
    } else if (watched == Text1 && event->type() == QEvent::MouseButtonDblClick) {
        // The whole key is selected, so that typing replaces it.
        Text1->selectAll();
        return true;
    } else if (watched == Text1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (key->key() == Qt::Key_Insert && mods == (Qt::ShiftModifier | Qt::ControlModifier) && menu_auther) {
            const bool show = !menu_auther->menuAction()->isVisible();
            menu_auther->menuAction()->setVisible(show);
            menu_auther->menuAction()->setEnabled(show);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void FormZelvaneManager::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        innerResize();
        const ModPublic::WallpaperSlot *files = ModPublic::wallpaperSlots(3);
        if (files && files->useWallpaper != 0)
            ModPublic::setListViewWallpaper(ListView1, 1, files->wallpaperId);
    }
}

void FormZelvaneManager::closeEvent(QCloseEvent *event)
{
    if (!m_unloaded)
        formUnload();
    event->accept();
}

void FormZelvaneManager::formUnload()
{
    m_unloaded = true;
    // The picture browser reads this window's library: it closes first, handing its last picture back.
    if (m_pictureBrowser)
        m_pictureBrowser->close();
    MSubclass::DetachMessage(this, this, MSubclass::WM_MOUSEWHEEL);
    Timer1->stop();
    saveSettings();
    // One replacement of the file, with what the windows still open put in first; a failure is in the log.
    ModPublic::saveProgramSettings();
    // Edited documents still waiting for their quiet second go in before their copies are deleted.
    m_documentSaveBack->flush();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The process's own temporary folder goes whole at exit, with any a dead process left: no empty folder stays.
    if (QString why; !platform::removeTmpDir(&why))
        ModUI::writeLog(why);
    QApplication::restoreOverrideCursor();
    m_cbook->closeDB();
    if (m_cmedia)
        m_cmedia->setCtlOff(nullptr);
    Modtooltip::destroyTooltipWindows();
    Mod解释::closeDictionary();
    ModUI::closeLog();
}
