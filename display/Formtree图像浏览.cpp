// The picture browser's frame: controls, loading, the category list, the index bar, showing and zooming
// pictures, the layout of the picture area, the thumbnail button, the wheel and closing.
#include "display/Formtree图像浏览.h"

#include "common/MessageBox.h"
#include "common/Settings.h"
#include "common/vbnum.h"
#include "display/FormThunmb.h"
#include "display/PictureDecode.h"
#include "store/libraryLocks.h"
#include "store/libraryProperties.h"
#include "store/libraryRecords.h"
#include "store/libraryViews.h"
#include "ui/ComboBoxSink.h"
#include "ui/MSubclass.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/ModResource.h"
#include "ui/Modtree3_dialogs.h"
#include "ui/SettingsSections.h"
#include "ui/modGDIPlusResize.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include <cmath>

namespace {
// The category entry with exactly this text stands for the whole library: loadCategory compares
// the entry's text, not its id, and then checks the library's own password and lists every picture
// item.
const QString kAll = QStringLiteral("全部内容");
// Height of the toolbar strip; the three buttons get two pixels less, and layoutPictureArea starts
// the picture area just below the strip unless the view is full.
constexpr int kToolbarHeight = 23;

// A control's background: a built-in tile chosen at random and repeated by the painter, so a control as large as
// a zoomed picture costs one tile of memory.
void tileBackground(QWidget *control)
{
    // When the resource data does not load as a picture, the control keeps its palette unchanged.
    QPixmap tile;
    if (!tile.loadFromData(ModResource::customResource(ModPublic::randomWallpaperId())))
        return;
    QPalette pal = control->palette();
    pal.setBrush(QPalette::Window, QBrush(tile));
    control->setPalette(pal);
    control->setAutoFillBackground(true);
}
} // namespace

// A function-local static, so it is built on first use and shared by every browser; the
// constructor copies it, so replacing it later leaves windows already made with their own chooser.
Formtree图像浏览::FolderChooser &Formtree图像浏览::defaultChooser()
{
    static FolderChooser chooser;
    return chooser;
}

void Formtree图像浏览::setDefaultFolderChooser(FolderChooser chooser)
{
    defaultChooser() = std::move(chooser);
}

// When no default chooser was set, the window falls back to Modtree3::browseFolder for the folder
// slideshow.
Formtree图像浏览::Formtree图像浏览(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Formtree图像浏览"));
    setWindowTitle(QStringLiteral("图片浏览"));
    resize(800, 600);
    m_folderChooser = defaultChooser();
    if (!m_folderChooser)
        m_folderChooser = [](QWidget *owner, const QString &title, const QString &dir) {
            return Modtree3::browseFolder(owner, title, dir);
        };
    buildControls();
    buildMenu();
    // Single-shot: each animation step asks for its own next delay through schedule, so the timer
    // never repeats by itself.
    m_timer.setSingleShot(true);
}

// formUnload is guarded by m_loaded and m_unloaded, so a window closed earlier, or never shown, is
// not unloaded a second time here.
Formtree图像浏览::~Formtree图像浏览()
{
    formUnload();
}

void Formtree图像浏览::buildControls()
{
    Picture3 = new QWidget(this);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    Picture3->setAutoFillBackground(true);
    QPalette pal = Picture3->palette();
    pal.setColor(QPalette::Window, modGDIPlusResize::fromColorRef(0x00FFC0C0));
    Picture3->setPalette(pal);
    auto *bar = new QHBoxLayout(Picture3);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->setSpacing(4);
    Label2 = new QLabel(QStringLiteral("类型"), Picture3);
    Label2->setObjectName(QStringLiteral("Label2"));
    Combo1 = new QComboBox(Picture3);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(140);
    // The index bar: its range stays 0 to 0 until a category with pictures sets it to 1 through
    // the picture count, and its value is the 1-based position in m_pictureIds.
    HScroll1 = new QScrollBar(Qt::Horizontal, Picture3);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    HScroll1->setRange(0, 0);
    Slider1 = new QSlider(Qt::Horizontal, Picture3);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    Slider1->setRange(0, 30);
    Slider1->setValue(3);
    Slider1->setSingleStep(1);
    Slider1->setPageStep(3);
    Slider1->setMaximumWidth(120);
    Command2 = new QPushButton(QStringLiteral("菜单"), Picture3);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1 = new QPushButton(QStringLiteral("缩略图"), Picture3);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command3 = new QPushButton(QStringLiteral("退出"), Picture3);
    Command3->setObjectName(QStringLiteral("Command3"));
    bar->addWidget(Label2);
    bar->addWidget(Combo1);
    bar->addWidget(HScroll1, 1);
    bar->addWidget(Slider1);
    bar->addWidget(Command2);
    bar->addWidget(Command1);
    bar->addWidget(Command3);
    for (QWidget *b :
         {static_cast<QWidget *>(Command2), static_cast<QWidget *>(Command1), static_cast<QWidget *>(Command3)})
        b->setFixedHeight(kToolbarHeight - 2);

    // picScrollBox holds the picture, the hidden overlay label kept at the picture's geometry, and
    // the two pan bars, which stay hidden until a picture larger than the area is shown at its own
    // size.
    picScrollBox = new QWidget(this);
    picScrollBox->setObjectName(QStringLiteral("picScrollBox"));
    Picture2 = new QLabel(picScrollBox);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->hide();
    Picture1 = new QLabel(picScrollBox);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFocusPolicy(Qt::StrongFocus);
    // Moves without a button pressed reach the picture too, for its pointer.
    Picture1->setMouseTracking(true);
    hscScroll = new QScrollBar(Qt::Horizontal, picScrollBox);
    hscScroll->setObjectName(QStringLiteral("hscScroll"));
    hscScroll->hide();
    vscScroll = new QScrollBar(Qt::Vertical, picScrollBox);
    vscScroll->setObjectName(QStringLiteral("vscScroll"));
    vscScroll->hide();

    // Keys reach the key map before the control's own handling, so an arrow moves the index bar once.
    for (QWidget *w :
         {static_cast<QWidget *>(Picture1), static_cast<QWidget *>(Picture2), picScrollBox,
          static_cast<QWidget *>(Command2), static_cast<QWidget *>(HScroll1), static_cast<QWidget *>(Slider1)})
        w->installEventFilter(this);
    // Both labels take drops, so a drop anywhere on the picture reaches dropEvent.
    Picture1->setAcceptDrops(true);
    Picture2->setAcceptDrops(true);

    // Every value change of the index bar, from the wheel, the keys or code, shows the picture at
    // that position.
    connect(HScroll1, &QScrollBar::valueChanged, this, [this] { indexChanged(); });
    // activated is emitted only when the user picks an entry, so the setCurrentIndex calls in
    // loadCategory and fillCategoryList do not load a category again.
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this] { loadCategory(); });
    // Both pan bars move the picture label; layoutPictureArea blocks their signals while it sets
    // their maxima, so a relayout does not pan.
    connect(hscScroll, &QScrollBar::valueChanged, this, [this] { panMoved(); });
    connect(vscScroll, &QScrollBar::valueChanged, this, [this] { panMoved(); });
    connect(Command3, &QPushButton::clicked, this, [this] { exitButton(); });
    connect(Command1, &QPushButton::clicked, this, [this] { openThumbnails(); });
    connect(Command2, &QPushButton::clicked, this, [this] { showPopup(QCursor::pos()); });
    layoutToolbar();
}

void Formtree图像浏览::buildMenu()
{
    menu_幻灯演示 = new QMenu(QStringLiteral("幻灯演示"), this);
    menu_幻灯演示->setObjectName(QStringLiteral("menu_幻灯演示"));
    // Every popup entry is made here with an object name, so handleMenu, tests and the keys find
    // the same actions.
    auto entry = [this](QMenu *menu, const QString &name, const QString &caption, std::function<void()> run) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        // A check mark is toggled by the entry's command (the keys run the same commands), not by the menu.
        connect(a, &QAction::triggered, this, [a, run = std::move(run)] {
            if (a->isCheckable())
                a->setChecked(!a->isChecked());
            run();
        });
        return a;
    };
    QMenu *m = menu_幻灯演示;
    menu_本窗口总在最前面 = entry(m, QStringLiteral("menu_本窗口总在最前面"), QStringLiteral("本窗口总在最前面"),
                                  [this] { toggleOnTop(); });
    // Made checkable after entry returns; the triggered handler reads isCheckable when it runs, so
    // the late call still applies.
    menu_本窗口总在最前面->setCheckable(true);
    entry(m, QStringLiteral("menu_幻灯演示顺序"), QStringLiteral("幻灯演示(顺序s)"), [this] { sequentialSlideshow(); });
    entry(m, QStringLiteral("menu_幻灯演示随机"), QStringLiteral("幻灯演示(随机d)"), [this] { randomSlideshow(); });
    entry(m, QStringLiteral("menu_幻灯演示目录"), QStringLiteral("幻灯演示目录"), [this] { folderSlideshow(); });
    entry(m, QStringLiteral("menu_停止幻灯演示"), QStringLiteral("停止幻灯演示"), [this] { stopSlides(); });
    QMenu *effects = m->addMenu(QStringLiteral("演示"));
    effects->setObjectName(QStringLiteral("menu_演示"));
    effects->menuAction()->setObjectName(QStringLiteral("menu_演示"));
    // The row order is the effect number: row n runs effect(n), so the captions' digits 1 to 8
    // correspond to effects 0 to 7.
    const char *effectEntries[][2] = {
        {"menu_双向缩放演示", "双向缩放演示(1)"},         {"menu_横向中心缩放演示", "横向中心缩放演示(2)"},
        {"menu_竖向中心缩放演示", "竖向中心缩放演示(3)"}, {"menu_横向摆动演示", "横向摆动演示(4)"},
        {"menu_竖向摆动演示", "竖向摆动演示(5)"},         {"menu_对角摆动演示", "对角摆动演示(6)"},
        {"menu_横向连续移动演示", "横向连续移动演示(7)"}, {"menu_纵向连续移动演示", "纵向连续移动演示(8)"},
    };
    // The bound matches the eight rows of the table.
    for (int n = 0; n < 8; ++n)
        entry(effects, QString::fromUtf8(effectEntries[n][0]), QString::fromUtf8(effectEntries[n][1]),
              [this, n] { effect(n); });
    // The cross-fade and the blinds are separate commands, not effect numbers.
    entry(effects, QStringLiteral("menu_透明演示"), QStringLiteral("透明演示(9)"), [this] { crossFade(); });
    entry(effects, QStringLiteral("menu_百叶窗演示"), QStringLiteral("百叶窗演示(0)"), [this] { blinds(); });
    QMenu *zoom = m->addMenu(QStringLiteral("缩放"));
    zoom->setObjectName(QStringLiteral("menu_缩放"));
    zoom->menuAction()->setObjectName(QStringLiteral("menu_缩放"));
    // Both zoom-mode entries set the mode and redraw the current position; showPictureAt ignores a
    // position outside 1 through the picture count, so with no pictures nothing changes.
    entry(zoom, QStringLiteral("menu_图像适合窗口"), QStringLiteral("图像适合窗口(z)"), [this] {
        m_fitToWindow = true;
        showPictureAt(m_currentIndex);
    });
    entry(zoom, QStringLiteral("menu_图像保持不变"), QStringLiteral("图像原始大小(z)"), [this] {
        m_fitToWindow = false;
        showPictureAt(m_currentIndex);
    });
    entry(zoom, QStringLiteral("menu_放大"), QStringLiteral("放大(+)"), [this] { zoomPercent(5); });
    entry(zoom, QStringLiteral("menu_缩小"), QStringLiteral("缩小(-)"), [this] { zoomPercent(-5); });
    menu_全屏幕演示 =
        entry(m, QStringLiteral("menu_全屏幕演示"), QStringLiteral("全屏幕显示(f)"), [this] { toggleFullScreen(); });
    menu_全屏幕演示->setCheckable(true);
    menu_全窗口显示 =
        entry(m, QStringLiteral("menu_全窗口显示"), QStringLiteral("全窗口显示(a)"), [this] { toggleFullWindow(); });
    menu_全窗口显示->setCheckable(true);
    menu_窗口自动大小显示 = entry(m, QStringLiteral("menu_窗口自动大小显示"), QStringLiteral("窗口自动大小显示(x)"),
                                  [this] { toggleAutoSize(); });
    menu_窗口自动大小显示->setCheckable(true);
    menu_改变窗口样式 =
        entry(m, QStringLiteral("menu_改变窗口样式"), QStringLiteral("改变窗口样式(u)"), [this] { toggleShape(); });
    menu_改变窗口样式->setCheckable(true);
    // Exit steps back one view at a time: out of the full screen first, then out of the full
    // window, and only with the controls restored does it close the window.
    entry(m, QStringLiteral("menu_退出"), QStringLiteral("退出"), [this] {
        if (m_fullView)
            toggleFullScreen();
        else if (m_chromeRestored)
            close();
        else
            toggleFullWindow();
    });
}

// findChildren searches the menu's sub-menus too; actions that carry a sub-menu are skipped, and
// the first action whose text matches exactly is triggered.
void Formtree图像浏览::handleMenu(const QString &text)
{
    const QStringList headings{QStringLiteral("幻灯演示"), QStringLiteral("演示"), QStringLiteral("缩放")};
    if (text.isEmpty() || headings.contains(text))
        return;
    for (QAction *a : menu_幻灯演示->findChildren<QAction *>()) {
        if (!a->menu() && a->text() == text) {
            a->trigger();
            return;
        }
    }
}

void Formtree图像浏览::wallpaper(const QString &)
{
    // Nothing calls it, and the desktops have no common way to set a wallpaper.
}

// formLoad runs on the first show only, after the opener has set the library, category title and
// item.
void Formtree图像浏览::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_loaded) {
        m_loaded = true;
        formLoad();
    }
}

// The saved window place is restored before the sizes are remembered, and the category list is
// filled and the area laid out before a category loads, so the first fitted picture gets the
// area's real size.
void Formtree图像浏览::formLoad()
{
    ModPublic::loadWindowPlace(settings::keys::pictureWindow, this);
    m_rememberedWidth = width();
    m_rememberedHeight = height();
    if (m_cbook) {
        fillCategoryList();
        layoutPictureArea();
        // A given title picks its entry among namesakes using m_btId; with no title the first
        // entry loads.
        if (!m_lxName.isEmpty()) {
            selectCategory(m_lxName, m_btId);
        } else if (Combo1->count() > 0) {
            Combo1->setCurrentIndex(0);
            loadCategory();
        }
    }
    // From here the wheel message is routed to WindowProc; formUnload detaches it.
    MSubclass::AttachMessage(this, this, MSubclass::WM_MOUSEWHEEL);
}

void Formtree图像浏览::closeEvent(QCloseEvent *event)
{
    formUnload();
    QWidget::closeEvent(event);
}

// Runs once after a load: later calls, and calls on a window never shown, return at once.
void Formtree图像浏览::formUnload()
{
    if (!m_loaded || m_unloaded)
        return;
    m_unloaded = true;
    m_slideRunning = false;
    // Set as well as clearing m_slideRunning, so an animation step already under way sees the
    // stop.
    m_stopRequested = true;
    m_animation = Animation::None;
    m_timer.stop();
    MSubclass::DetachMessage(this, this, MSubclass::WM_MOUSEWHEEL);
    m_pictureIds.clear();
    ModPublic::saveWindowPlace(settings::keys::pictureWindow, this);
    // The main window selects and shows the picture seen last; a window without that member ignores it.
    if (QWidget *main = ModPublic::mainForm())
        QMetaObject::invokeMethod(main, "gotoBookID", Qt::DirectConnection, Q_ARG(int32_t, m_currBookID),
                                  Q_ARG(bool, true));
}

// The toolbar spans the whole width at the top; its buttons are laid out by the strip's own
// layout.
void Formtree图像浏览::layoutToolbar()
{
    Picture3->setGeometry(0, 0, width(), kToolbarHeight);
}

// ComboBoxSink fills Combo1 from the library's category list; any failure is kept by
// noteCategoryList.
void Formtree图像浏览::fillCategoryList()
{
    ComboBoxSink sink(Combo1);
    noteCategoryList(libraryViews(*m_cbook).lxToCombo2(sink));
    // The first title shows as the box's text, no entry chosen yet.
    Combo1->setCurrentIndex(-1);
}

// A successful fill empties the note but leaves the caption alone; the next position caption drops
// the old note.
void Formtree图像浏览::noteCategoryList(const readResult<qint32> &listed)
{
    // A box that could not be filled is no library without categories: the caption says so.
    m_categoryNote = listed.isFailed() ? ModPublic::unreadListNote(listed.reason()) : QString();
    if (!m_categoryNote.isEmpty())
        setWindowTitle(QStringLiteral("图片浏览") + m_categoryNote);
}

// Example: two entries titled the same, with ids 7 and 12, and item 40 whose category is 12:
// wanted becomes 12 and the second entry is chosen; with id 0 wanted stays 0 and the first equal
// entry is chosen.
void Formtree图像浏览::selectCategory(const QString &title, int32_t id)
{
    // Titles repeat across the tree: of the entries with this title, the one that is the item's own category
    // (or the category itself) is meant; the first equal entry when none is.
    // One read of the node decides; one that fails chooses no entry, never a namesake or the parent by default.
    int32_t wanted = 0;
    if (id > 0) {
        const readResult<bool> category = libraryRecords(*m_cbook).isPathResult(id);
        const readResult<qint32> parent = category.ok() && !category.value()
                                              ? libraryRecords(*m_cbook).pidByIDResult(id)
                                              : readResult<qint32>::of(id);
        if (category.isFailed() || parent.isFailed())
            return;
        // When id is a category, wanted is id itself; otherwise it is the item's parent category.
        wanted = parent.partialValue();
    }
    int chosen = -1;
    for (int i = 0; i < Combo1->count(); ++i) {
        if (Combo1->itemText(i) != title)
            continue;
        if (chosen < 0)
            chosen = i;
        if (wanted > 0 && Combo1->itemData(i).toInt() == wanted) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0)
        return;
    Combo1->setCurrentIndex(chosen);
    loadCategory();
    // Positions are 1-based; setting the bar shows that picture through indexChanged. An id not
    // among the listed pictures (a category, or an item left out) leaves the bar on the first
    // picture.
    for (int32_t p = 1; p <= static_cast<int32_t>(m_pictureIds.size()); ++p) {
        if (m_pictureIds[static_cast<size_t>(p - 1)] == id) {
            HScroll1->setValue(p);
            break;
        }
    }
}

void Formtree图像浏览::loadCategory()
{
    if (!m_cbook || Combo1->count() == 0)
        return;
    // Index -1, the state fillCategoryList leaves, is read as the first entry.
    const int entry = Combo1->currentIndex() < 0 ? 0 : Combo1->currentIndex();
    const QString text = Combo1->itemText(entry);
    const int32_t id = Combo1->itemData(entry).toInt();
    const bool all = text == kAll;
    // The whole library is checked against the root, id 1; a category against its own id.
    const ModPublic::PasswordStep granted =
        all ? ModPublic::checkPassword(*m_cbook, 1,
                                       QStringLiteral("请输入图库<") +
                                           QFileInfo(libraryProperties(*m_cbook).myDBName()).fileName() +
                                           QStringLiteral(">口令: "))
            : ModPublic::checkPassword(*m_cbook, id, QStringLiteral("请输入类型<") + text + QStringLiteral(">口令: "));
    if (!granted) {
        // A password that could not be read has had its box, with the cause: no second one contradicts it.
        if (granted.kind != ModPublic::PasswordStep::unreadable)
            MessageBox::show(this, granted.statusText(), MessageBox::vbCritical, QStringLiteral("提示"));
        QApplication::restoreOverrideCursor();
        return;
    }
    // The categories inside one just opened are offered from now on; the chosen entry stays chosen.
    {
        ComboBoxSink sink(Combo1);
        noteCategoryList(libraryViews(*m_cbook).lxToCombo2(sink));
        int again = -1;
        for (int i = 0; i < Combo1->count() && again < 0; ++i) {
            if (Combo1->itemText(i) == text && Combo1->itemData(i).toInt() == id)
                again = i;
        }
        Combo1->setCurrentIndex(again);
    }
    std::vector<qint32> raw;
    const readResult<qint32> listed = all ? libraryRecords(*m_cbook).getAllNRID(raw, QStringLiteral("2"))
                                          : libraryRecords(*m_cbook).getAllNRSubID(id, raw, QStringLiteral("2"));
    // The pictures listed before a failed read are shown; the caption says the list is not whole. Nothing below
    // a category still closed in this run is shown, as the searches keep it hidden; nor a picture whose lock
    // cannot be read.
    readResult<std::vector<qint32>> open = libraryLocks(*m_cbook).openRecordsOf(raw, listed.partialValue());
    // The pictures read before any failure are kept; unread holds the first failure's reason, the
    // list read before the lock check.
    std::vector<int32_t> ids = std::move(open.partialValue());
    const QString unread = listed.isFailed() ? listed.reason() : (open.isFailed() ? open.reason() : QString());
    // The caption note joins the closed categories left out, the unread note and the category-box
    // note, in that order.
    m_leftOutNote = ModPublic::leftOutNote(ModPublic::closedCategoriesIn(*m_cbook, all ? 1 : id)) +
                    (unread.isEmpty() ? QString() : ModPublic::unreadListNote(unread)) + m_categoryNote;
    m_pictureIds = std::move(ids);
    m_pictureCount = static_cast<int32_t>(m_pictureIds.size());
    // An empty result drops the bar's range to zero; the picture shown before stays, as
    // showPictureAt ignores position 0.
    if (m_pictureCount == 0) {
        HScroll1->setRange(0, 0);
        if (!unread.isEmpty() && !m_fullView)
            setWindowTitle(QStringLiteral("图库浏览") + m_leftOutNote);
        return;
    }
    // When the bar already sits at its minimum, setValue would emit nothing, so indexChanged is
    // called directly; either way the first picture of the new list is shown.
    HScroll1->setEnabled(false);
    HScroll1->setMinimum(1);
    HScroll1->setSingleStep(1);
    HScroll1->setPageStep(10);
    HScroll1->setMaximum(m_pictureCount);
    HScroll1->setEnabled(true);
    if (HScroll1->value() == HScroll1->minimum())
        indexChanged();
    else
        HScroll1->setValue(HScroll1->minimum());
}

// In full view the caption is left as it is.
void Formtree图像浏览::setPositionCaption(int32_t position, int32_t total)
{
    if (!m_fullView)
        setWindowTitle(QStringLiteral("图库浏览    %1/%2").arg(position).arg(total) + m_leftOutNote);
}

// With automatic window size, the picture is drawn at its own size so the window can be sized to
// it, and the fit mode is put back afterwards.
void Formtree图像浏览::indexChanged()
{
    Picture2->hide();
    m_currentIndex = HScroll1->value();
    setPositionCaption(m_currentIndex, HScroll1->maximum());
    if (menu_窗口自动大小显示->isChecked()) {
        const bool fit = m_fitToWindow;
        m_fitToWindow = false;
        showPictureAt(m_currentIndex);
        m_fitToWindow = fit;
        sizeWindowToPicture();
    } else {
        showPictureAt(m_currentIndex);
    }
}

QSize Formtree图像浏览::pictureAreaSize() const
{
    return picScrollBox->size();
}

// m_currBookID is set before the read, so when the read fails the earlier picture stays on screen
// while m_currBookID already names the new item.
void Formtree图像浏览::showPictureAt(int32_t index)
{
    if (!m_cbook || index < 1 || index > static_cast<int32_t>(m_pictureIds.size()))
        return;
    m_currBookID = m_pictureIds[static_cast<size_t>(index - 1)];
    QByteArray bytes;
    // A picture that cannot be read is not shown (the one before stays).
    const readResult<qint32> read = libraryRecords(*m_cbook).getNRResult(m_currBookID, bytes);
    if (!read.ok() || read.value() <= 0)
        return;
    // Fitted: the area is laid out first so its current size is used, and the picture is drawn
    // centred on a canvas of that size in the background colour. At own size the decoded image is
    // kept in m_ownImage for zooming.
    if (m_fitToWindow) {
        layoutPictureArea();
        const QSize area = pictureAreaSize();
        const QImage canvas = PictureDecode::decodeFitted(bytes, area.width(), area.height(), m_picBackColor);
        if (canvas.isNull())
            return;
        setShownPicture(QPixmap::fromImage(canvas));
    } else {
        const QImage whole = PictureDecode::decodeWhole(bytes);
        if (whole.isNull())
            return;
        m_ownImage = whole;
        setShownPicture(QPixmap::fromImage(whole));
    }
    layoutPictureArea();
}

// Used by the thumbnail window: always fitted whatever the fit mode, and neither the index bar nor
// m_currBookID changes.
void Formtree图像浏览::showFitted(int32_t id)
{
    QByteArray bytes;
    if (!m_cbook || id <= 0)
        return;
    const readResult<qint32> read = libraryRecords(*m_cbook).getNRResult(id, bytes);
    if (!read.ok() || read.value() <= 0)
        return;
    const QSize area = pictureAreaSize();
    const QImage canvas = PictureDecode::decodeFitted(bytes, area.width(), area.height(), m_picBackColor);
    if (canvas.isNull())
        return;
    setShownPicture(QPixmap::fromImage(canvas));
    layoutPictureArea();
}

// Every shown picture passes here, so the label's kept picture, its pixmap and its size stay
// equal.
void Formtree图像浏览::setShownPicture(const QPixmap &picture)
{
    // The label keeps its own picture in "Picture", which the cross-fade blends over.
    ModPublic::setPicture(Picture1, picture);
    Picture1->setPixmap(picture);
    Picture1->resize(picture.size());
}

// Example: an 800×577 area, a 17-pixel bar and a 1200-pixel-wide picture at own size: 783 < 1200
// shows the bar, its maximum is 1200 − 800 + 17 = 417, and the picture's left edge goes to −208,
// its middle in view.
void Formtree图像浏览::layoutPictureArea()
{
    const int top = m_fullView ? 0 : Picture3->y() + Picture3->height();
    picScrollBox->setGeometry(0, top, width(), std::max(0, height() - top));
    const int aw = picScrollBox->width(), ah = picScrollBox->height();
    const QSize pic = Picture1->pixmap().isNull() ? QSize(0, 0) : Picture1->pixmap().size();
    Picture1->resize(pic);
    const int vw = vscScroll->sizeHint().width(), hh = hscScroll->sizeHint().height();
    bool showH = false, showV = false;
    if (!m_fitToWindow) {
        showH = aw - vw < pic.width();
        showV = ah - hh < pic.height();
    }
    // The overlay follows the picture both before and after the move, so it covers it wherever it
    // lands.
    Picture2->setGeometry(Picture1->geometry());
    int left, topEdge;
    if (showH) {
        const QSignalBlocker block(hscScroll);
        hscScroll->setMaximum(pic.width() - aw + vw);
        hscScroll->setSingleStep(2);
        hscScroll->setGeometry(0, ah - hh, aw - (showV ? vw : 0), hh);
        // The middle of the picture is in view; the bar's thumb stays where it was.
        left = -hscScroll->maximum() / 2;
    } else {
        left = (aw - pic.width()) / 2;
    }
    if (showV) {
        const QSignalBlocker block(vscScroll);
        vscScroll->setMaximum(pic.height() - ah + hh);
        vscScroll->setSingleStep(2);
        vscScroll->setGeometry(aw - vw, 0, vw, ah - (showH ? hh : 0));
        topEdge = -vscScroll->maximum() / 2;
    } else {
        topEdge = (ah - pic.height()) / 2;
    }
    hscScroll->setVisible(showH);
    vscScroll->setVisible(showV);
    Picture1->move(left, topEdge);
    Picture2->setGeometry(Picture1->geometry());
    // Raised so the bars stay above the picture labels, which are created before them but moved on
    // every layout.
    hscScroll->raise();
    vscScroll->raise();
}

// A bar's value is how far the picture is shifted left or up; an axis whose bar is hidden keeps
// its centred place.
void Formtree图像浏览::panMoved()
{
    if (hscScroll->isVisible())
        Picture1->move(-hscScroll->value(), Picture1->y());
    if (vscScroll->isVisible())
        Picture1->move(Picture1->x(), -vscScroll->value());
}

// Nothing is laid out while minimized; on each other resize the two backgrounds get a new random
// tile.
void Formtree图像浏览::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isMinimized())
        return;
    layoutToolbar();
    layoutPictureArea();
    tileBackground(picScrollBox);
    tileBackground(Picture2);
}

// The first zoom on another picture, or from the fit mode, reloads it at its own size; m_ownImage
// is cleared first so a failed reload ends the zoom.
void Formtree图像浏览::zoomPercent(int percent)
{
    if (m_currentIndex < 1 || m_currentIndex > static_cast<int32_t>(m_pictureIds.size()))
        return;
    const int32_t id = m_pictureIds[static_cast<size_t>(m_currentIndex - 1)];
    if (id != m_lastZoomedId || m_fitToWindow) {
        m_fitToWindow = false;
        m_ownImage = QImage();
        showPictureAt(m_currentIndex);
        if (m_ownImage.isNull())
            return;
        m_lastZoomedId = id;
    }
    if (m_ownImage.isNull() || Picture1->pixmap().isNull())
        return;
    const QSize shown = Picture1->pixmap().size();
    // Steps scale the shown size: 400×300 at +5 becomes 420×315, and −5 then gives 399×299 (299.25
    // rounded).
    const int w = vb::roundHalfEven(shown.width() * (percent + 100) / 100.0);
    const int h = vb::roundHalfEven(shown.height() * (percent + 100) / 100.0);
    // Steps compound; past the largest picture the reader may make, zooming in stops.
    if (!PictureDecode::canAllocate(w, h))
        return;
    // Each step redraws from the whole original image, fitted and centred on the new canvas, so
    // repeated steps do not blur it further.
    QImage canvas(w, h, QImage::Format_RGB32);
    canvas.fill(modGDIPlusResize::fromColorRef(m_picBackColor));
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize fit = PictureDecode::fittedSize(m_ownImage.size(), w, h);
        p.drawImage(QRect((w - fit.width()) / 2, (h - fit.height()) / 2, fit.width(), fit.height()), m_ownImage);
    }
    setShownPicture(QPixmap::fromImage(canvas));
    layoutPictureArea();
}

// Runs the thumbnail window modally, starting at the current category's id (0 with no entry
// chosen). Double clicks show their picture fitted at once through showBookID, filtered by this
// window's handle; after the window closes its selection, when not 0, is shown as well.
void Formtree图像浏览::openThumbnails()
{
    if (!m_cbook)
        return;
    auto *thumb = new FormThunmb(this);
    m_fmThumb = thumb;
    thumb->setPicLib(m_cbook);
    thumb->setInitID(Combo1->currentIndex() >= 0 ? Combo1->currentData().toInt() : 0);
    thumb->setOwnerID(reinterpret_cast<qintptr>(this));
    connect(thumb, &FormThunmb::showBookID, this, [this](qintptr &hwnd, int32_t &id, bool &handled) {
        if (hwnd != reinterpret_cast<qintptr>(this))
            return;
        showFitted(id);
        handled = true;
    });
    thumb->exec();
    const int32_t chosen = thumb->selectID();
    delete thumb;
    if (chosen != 0)
        showFitted(chosen);
}

// m_fmThumb is a QPointer, so this is null once the window has been deleted after exec.
FormThunmb *Formtree图像浏览::thumbWindow() const
{
    return m_fmThumb.data();
}

// The guard skips an empty category, whose bar has the range 0 to 0; nextIndex gets the step and
// the bar's bounds.
void Formtree图像浏览::Form_MOUSEWHEEL1()
{
    int32_t v = HScroll1->value();
    if (HScroll1->maximum() >= 1)
        HScroll1->setValue(ModPublic::nextIndex(1, v, HScroll1->minimum(), HScroll1->maximum()));
}

void Formtree图像浏览::Form_MOUSEWHEEL2()
{
    int32_t v = HScroll1->value();
    if (HScroll1->maximum() >= 1)
        HScroll1->setValue(ModPublic::nextIndex(-1, v, HScroll1->minimum(), HScroll1->maximum()));
}

// Wheel messages with negative wParam step forward, others back; every message returns 0.
int32_t Formtree图像浏览::WindowProc(QWidget *, int32_t iMsg, int32_t wParam, int32_t)
{
    if (iMsg == MSubclass::WM_MOUSEWHEEL) {
        if (wParam < 0)
            Form_MOUSEWHEEL1();
        else
            Form_MOUSEWHEEL2();
    }
    return 0;
}

// The menu button takes focus unless the view is full with the controls hidden.
void Formtree图像浏览::focusMenuButton()
{
    if (m_chromeRestored || !m_fullView)
        Command2->setFocus();
}

// On activation the picture ends with the focus, after the menu button; the state-change branch
// follows the window manager only, as m_switchingScreen is set while this window changes its own
// state.
void Formtree图像浏览::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        focusMenuButton();
        Picture1->setFocus();
    } else if (event->type() == QEvent::WindowStateChange && !m_switchingScreen && menu_全屏幕演示->isChecked() &&
               !isFullScreen()) {
        // The window manager took the window out of the full screen: the view and the menu follow it.
        toggleFullScreen();
    }
}
