/*
 * A modal dialog in four tabs edits the file-type extension lists and compression flags, the six
 * font settings, the eight background colours and the text wallpaper of each slot. The constructor
 * builds the pages, but formLoad fills their values only on the first show, because the wallpaper
 * grid needs sizes that exist only after layout. Fonts and extension lists are written to the
 * store as they are edited, and wallpaper choices go straight into the slot records. Colours wait
 * in each sample label's colour property, and compression flags wait in the check boxes, until
 * confirm writes them. m_snapshot is taken at construction and again in confirm, and cancel
 * restores it before the dialog closes.
 */
#include "manager/Form参数.h"

#include "common/SettingKeys.h"

#include "common/ModPublic.h"
#include "common/clsFilePath.h"
#include "common/gui/WindowPlace.h"
#include "store/Modtree3.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModResource.h"
#include "ui/Modtree3_dialogs.h"
#include "ui/SettingsSections.h"
#include "ui/modGDIPlusResize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The text that every font and colour sample shows.
const QString kSample = QStringLiteral("Zelvane书库");
// A dynamic property on each colour sample that holds its colour as a packed value until confirm
// writes it to the settings.
const char *const kColourProperty = "colour";
// A dynamic property that holds a compression box's type name or a thumbnail's resource number.
const char *const kTagProperty = "tag";

// The font settings: button name and caption, setting, sample label.
struct FontRow
{
    // The object name of the row's button; the button's caption is the setting's name, not this
    // string.
    const char *button;
    const settings::Entry *setting;
    const char *sample;
};
// Six rows, in the order that fontSettings, formLoad and the font page all follow; each button
// name pairs with its sample label's name.
const FontRow kFontRows[] = {
    {"Command5", &settings::keys::libraryFont, "Label5"},  {"Command3", &settings::keys::treeFont, "Label2"},
    {"Command4", &settings::keys::fileFont, "Label4"},     {"Command6", &settings::keys::textFont, "Label7"},
    {"Command12", &settings::keys::searchFont, "Label12"}, {"Command25", &settings::keys::statusFont, "Label35"},
};

// A colour setting: the button's object name, its caption, the setting it writes, and the sample
// label whose property holds the chosen colour.
struct ColourRow
{
    const char *button;
    const char *caption;
    const settings::Entry *setting;
    const char *sample;
};
const ColourRow kColourRows[] = {
    {"Command10", "书库框颜色", &settings::keys::libraryBack, "LbcolorTVW1"},
    {"Command8", "目录框颜色", &settings::keys::treeBack, "LbcolorTVW2"},
    {"Command9", "文件框颜色", &settings::keys::fileBack, "LbcolorLVW"},
    {"Command7", "文本框颜色", &settings::keys::textBack, "LbcolorText"},
    {"Command11", "查找框颜色", &settings::keys::searchBack, "LabColorFind"},
    {"Command13", "图片框颜色", &settings::keys::pictureBack, "Labpicshow"},
    {"Command14", "菜单颜色", &settings::keys::menuBack, "Labmenu"},
    {"Command15", "状态栏颜色", &settings::keys::statusBack, "Labssbar"},
};

// These are only captions. Box i is tagged in formLoad with the type at index i of
// Modtree3::compressTypeNames, and confirm stores flags by that tag, so the two lists must keep
// one order.
const char *const kCompressCaptions[] = {"txt 文件", "doc 文件", "exe 文件", "pdf 文件", "jpg 文件", "rtf 文件",
                                         "mp3 文件", "rar 文件", "zip 文件", "7z 文件",  "其它 文件"};

// The grid's cells: 50 × 48 pixels, a thumbnail of 48 × 46 in each; the marker 40 × 38 inside it.
constexpr int kCellWidth = 50;
constexpr int kCellHeight = 48;
constexpr int kThumbWidth = 48;
constexpr int kThumbHeight = 46;
// Tile e shows custom resource kFirstTile + e, so the ids run from 301 to 301 + 67 = 368.
constexpr int kFirstTile = 301;
// At most 68 thumbnails are placed, however many cells the page has room for.
constexpr int kTileCount = 68;

QLabel *label(const QString &text, const QString &name, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Enter must not press a button of this dialog.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// A whole number of a division, ties to the even one.
int roundedQuotient(int value, int by)
{
    // nearbyint follows the current rounding mode, which is round-to-nearest-even by default: 125
    // / 50 = 2.5 gives 2, and 175 / 50 = 3.5 gives 4.
    return static_cast<int>(std::nearbyint(static_cast<double>(value) / by));
}

QColor paramColourOf(int32_t ref)
{
    // Reads the int as a packed colour reference: the low byte is red, the next is green and the
    // third is blue, so 0x0000FF gives pure red; the high byte is ignored.
    const auto v = static_cast<uint32_t>(ref);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

const QList<const settings::Entry *> &fontSettings()
{
    // Built once, on the first call, from kFontRows; both the constructor's snapshot and
    // formLoad's font pass use this list.
    static const QList<const settings::Entry *> entries = [] {
        QList<const settings::Entry *> list;
        for (const FontRow &row : kFontRows)
            list << row.setting;
        return list;
    }();
    return entries;
}
} // namespace

// m_snapshot is constructed over the font settings, and take runs at the end of the body, after
// every page exists.
Form参数::Form参数(QWidget *parent) : QDialog(parent), m_snapshot(fontSettings())
{
    setObjectName(QStringLiteral("Form参数"));
    setWindowTitle(QStringLiteral("设置参数"));
    setModal(true);
    resize(600, 560);
    WindowPlace::keepOnScreenWhenShown(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    // The tab order fixes the tab indices. The first three pages are also kept in Picture1 for
    // their wallpaper in formLoad; the wallpaper page's grid area gets its own call.
    SSTab1->addTab(buildFormatsPage(), QStringLiteral("压缩与格式"));
    SSTab1->addTab(buildFontsPage(), QStringLiteral("字体"));
    SSTab1->addTab(buildColoursPage(), QStringLiteral("颜色"));
    SSTab1->addTab(buildWallpaperPage(), QStringLiteral("文本背景"));
    layout->addWidget(SSTab1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Command1 = button(QStringLiteral("确定"), QStringLiteral("Command1"), this);
    Command2 = button(QStringLiteral("取消"), QStringLiteral("Command2"), this);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);

    // Both buttons go through this dialog's own methods, so cancel reaches the snapshot restore in
    // reject.
    connect(Command1, &QPushButton::clicked, this, [this] { confirm(); });
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });
    // Taken here and again in confirm; reject restores whatever the latest take recorded.
    m_snapshot.take();
}

QWidget *Form参数::buildFormatsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Picture1_0"));
    Picture1.append(page);
    auto *grid = new QGridLayout(page);
    auto *classRow = new QHBoxLayout;
    classRow->addWidget(label(QStringLiteral("文档格式定义："), QStringLiteral("Label32"), page));
    Combo1 = new QComboBox(page);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    classRow->addWidget(Combo1);
    classRow->addStretch(1);
    grid->addLayout(classRow, 0, 0, 1, 4);
    Text11 = new QLineEdit(page);
    Text11->setObjectName(QStringLiteral("Text11"));
    grid->addWidget(Text11, 1, 0, 1, 4);
    grid->addWidget(label(QStringLiteral("常用文件类型压缩指定："), QStringLiteral("Label1"), page), 2, 0, 1, 2);
    // Eleven boxes, four to a row starting at grid row 3: box 10 lands in row 3 + 10 / 4 = 5,
    // column 10 % 4 = 2.
    for (int i = 0; i < 11; ++i) {
        auto *box = new QCheckBox(QString::fromUtf8(kCompressCaptions[i]), page);
        box->setObjectName(QStringLiteral("Check1_%1").arg(i));
        Check1.append(box);
        grid->addWidget(box, 3 + i / 4, i % 4);
    }
    // The empty row 7 takes the spare height, so the boxes stay at the top of the page.
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(3, 1);
    // activated fires only on a user's pick, not when code sets the index, so formLoad calls
    // classChosen itself after choosing index 0.
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int index) { classChosen(index); });
    // Each keystroke writes the normalized list back to the chosen class. classChosen setting the
    // text also fires this, so showing a class rewrites its own list in normalized form.
    connect(Text11, &QLineEdit::textChanged, this, [this](const QString &text) { extensionsEdited(text); });
    return page;
}

QWidget *Form参数::buildFontsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Picture1_1"));
    Picture1.append(page);
    // A sample in a font as large as the font dialog takes (512 points) is wider and taller than any screen: the
    // rows scroll inside the page, whole, and the dialog keeps its size inside the screen. The page's wallpaper
    // shows through the scroll area.
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroller = new QScrollArea(page);
    scroller->setObjectName(QStringLiteral("FontRows"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    pageLayout->addWidget(scroller);
    auto *rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto *grid = new QGridLayout(rows);
    grid->addWidget(label(QStringLiteral("设置字体："), QStringLiteral("Label3"), rows), 0, 0);
    int row = 1;
    for (const FontRow &r : kFontRows) {
        const QString setting = r.setting->name();
        QPushButton *b = button(setting, QString::fromUtf8(r.button), rows);
        QLabel *sample = label(kSample, QString::fromUtf8(r.sample), rows);
        // Never squeezed below its text: the rows scroll instead.
        sample->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        // A row is at least 36 pixels high; a larger sample font makes its row taller.
        grid->setRowMinimumHeight(row, 36);
        // Keeps the button at the top of a row that a large sample has made tall.
        grid->addWidget(b, row, 0, Qt::AlignTop);
        grid->addWidget(sample, row, 1);
        // r refers into kFontRows, which lives for the whole run, so the captured reference is
        // still valid after the loop ends.
        connect(b, &QPushButton::clicked, this, [this, &r] { fontButton(*r.setting); });
        ++row;
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    scroller->setWidget(rows);
    return page;
}

QWidget *Form参数::buildColoursPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Picture1_2"));
    Picture1.append(page);
    auto *grid = new QGridLayout(page);
    grid->addWidget(label(QStringLiteral("设置背景颜色："), QStringLiteral("Label10"), page), 0, 0);
    int row = 1;
    for (const ColourRow &r : kColourRows) {
        const QString setting = r.setting->name();
        QPushButton *b = button(QString::fromUtf8(r.caption), QString::fromUtf8(r.button), page);
        QLabel *sample = label(kSample, QString::fromUtf8(r.sample), page);
        sample->setFrameShape(QFrame::Panel);
        sample->setFrameShadow(QFrame::Sunken);
        grid->addWidget(b, row, 0);
        grid->addWidget(sample, row, 1);
        // The setting's name is captured by value; colourButton finds the sample label again from
        // that name.
        connect(b, &QPushButton::clicked, this, [this, setting] { colourButton(setting); });
        ++row;
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget *Form参数::buildWallpaperPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Picture1_3"));
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    top->addWidget(label(QStringLiteral("请选择："), QStringLiteral("Label25"), page));
    Combo2 = new QComboBox(page);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    top->addWidget(Combo2, 1);
    layout->addLayout(top);

    // The grid is placed by hand in pixels, as the cells' arithmetic says; the page itself has no layout.
    Pict3 = new QWidget(page);
    Pict3->setObjectName(QStringLiteral("Pict_3"));
    layout->addWidget(Pict3, 1);
    CheckBackPic = new QCheckBox(Pict3);
    CheckBackPic->setObjectName(QStringLiteral("CheckBackPic"));
    CheckBackPic->move(4, 4);
    QLabel *number = label(QStringLiteral("图片号："), QStringLiteral("Label24"), Pict3);
    TextBackPic = new QLineEdit(Pict3);
    TextBackPic->setObjectName(QStringLiteral("TextBackPic"));
    // The id is chosen by a click on a thumbnail; the box only shows it.
    TextBackPic->setReadOnly(true);
    TextBackPic->setFixedWidth(60);
    CheckBackPic->adjustSize();
    number->adjustSize();
    const int rowHeight = qMax(CheckBackPic->height(), TextBackPic->sizeHint().height());
    // Overrides the move above: the check box spans 260 pixels at the shared row height, and its
    // bottom edge fixes where setwallpaper starts the grid.
    CheckBackPic->setGeometry(4, 2, 260, rowHeight);
    // Centres the label in the row: a 24-pixel row and an 18-pixel label give y = 2 + 3 = 5.
    number->move(270, 2 + (rowHeight - number->height()) / 2);
    // The id box sits 4 pixels to the right of the label, at the same height as the check box.
    TextBackPic->setGeometry(270 + number->width() + 4, 2, 60, rowHeight);

    Shape1 = new QFrame(Pict3);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    // A red outline around the chosen thumbnail; it stays hidden until a thumbnail carrying the
    // slot's id is placed or clicked.
    Shape1->setStyleSheet(
        QStringLiteral("QFrame#Shape1 { border: 2px solid rgb(255, 0, 0); background: transparent; }"));
    // Clicks pass through the outline to the thumbnail beneath it, whose filter then handles the
    // pick.
    Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Shape1->hide();
    // The page gets its size when its tab is first shown and whenever the dialog is resized: the grid follows.
    Pict3->installEventFilter(this);

    connect(Combo2, qOverload<int>(&QComboBox::activated), this, [this](int index) { slotChosen(index); });
    // Writes the slot at once; combo index i is slot i + 1, and this change does not wait for
    // confirm.
    connect(CheckBackPic, &QCheckBox::clicked, this, [this](bool on) {
        if (ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(Combo2->currentIndex() + 1))
            slot->useWallpaper = on ? 1 : 0;
    });
    return page;
}

QLabel *Form参数::fontSample(const QString &setting) const
{
    // Matches on the setting's name; an unknown name gives null, which showFontSample ignores.
    for (const FontRow &r : kFontRows) {
        if (setting == r.setting->name())
            return findChild<QLabel *>(QString::fromUtf8(r.sample));
    }
    return nullptr;
}

QLabel *Form参数::colourSample(const QString &setting) const
{
    // Matches on the setting's name; an unknown name gives null, which colourButton returns on.
    for (const ColourRow &r : kColourRows) {
        if (setting == r.setting->name())
            return findChild<QLabel *>(QString::fromUtf8(r.sample));
    }
    return nullptr;
}

uint32_t Form参数::sampleColour(const QLabel *label)
{
    // A null label, or one with no colour property set, reads as 0.
    return label ? label->property(kColourProperty).toUInt() : 0;
}

void Form参数::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The grid needs the laid-out size of its page: the load runs when the dialog first shows.
    if (!m_loaded) {
        m_loaded = true;
        formLoad();
    }
}

void Form参数::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Repaints the dialog's wallpaper each time it becomes the active window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ModPublic::setFormWallpaper(this, 0);
}

void Form参数::keyPressEvent(QKeyEvent *event)
{
    // Escape, Return and Enter are all swallowed, so the dialog closes only through its two
    // buttons or the window's own close.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void Form参数::formLoad()
{
    // Forces the layout to settle first, so the pages have their sizes before the grid and samples
    // are filled.
    if (layout())
        layout()->activate();
    // 1. The classes, the first one's list in Text11.
    try {
        Combo1->clear();
        // Types are numbered from 1. Each item's data carries that number, and classChosen,
        // extensionsEdited and confirm pass it on.
        for (int i = 0; i < ModPublic::fileTypeCount; ++i)
            Combo1->addItem(ModPublic::fileTypeNames(i + 1), i + 1);
        Combo1->setCurrentIndex(0);
        classChosen(0);
    } catch (const std::exception &e) {
        StatusBar1->showMessage(QStringLiteral("类型读取出错：") + QString::fromUtf8(e.what()));
    }
    // 2. The font samples.
    for (const settings::Entry *setting : fontSettings())
        showFontSample(fontSample(setting->name()), Settings::program().font(*setting));
    // 3. The compression flags, entry i in box i.
    const QStringList types = Modtree3::compressTypeNames();
    // Box i is tagged with type i. Boxes beyond the end of the type list get no tag, and confirm
    // skips them.
    for (int i = 0; i < Check1.size() && i < types.size(); ++i) {
        Check1[i]->setProperty(kTagProperty, types.at(i));
        // Only a stored flag of exactly 1 checks a box; any other value leaves it clear.
        Check1[i]->setChecked(Modtree3::getTypeCompress(types.at(i)) == 1);
    }
    // 4. The wallpaper slots, slot 1 chosen.
    Combo2->clear();
    for (int s = 1; s <= ModPublic::wallpaperSlotCount(); ++s)
        Combo2->addItem(ModPublic::wallpaperSlots(s)->name);
    if (Combo2->count() > 0) {
        Combo2->setCurrentIndex(0);
        // Fills the check box, the id box and the grid for slot 1.
        slotChosen(0);
    }
    // 5. The colour samples.
    for (const ColourRow &r : kColourRows) {
        const QString setting = r.setting->name();
        QLabel *sample = colourSample(setting);
        // The colour is kept in the sample's property, and confirm writes back that property, not
        // the setting.
        const uint32_t colour = ModPublic::colourRef(*r.setting);
        sample->setProperty(kColourProperty, colour);
        ModPublic::setLabelBackColor(sample, static_cast<int32_t>(colour));
    }
    // 6. Random tiles behind the pages.
    for (QWidget *page : std::as_const(Picture1))
        ModPublic::setControlWallpaper(page, 0, 0, 0);
    ModPublic::setControlWallpaper(Pict3, 0, 0, 0);
}

void Form参数::classChosen(int index)
{
    if (index < 0)
        return;
    Text11->setText(ModPublic::fileTypeExts(Combo1->itemData(index).toInt()));
}

void Form参数::extensionsEdited(const QString &text)
{
    const int index = Combo1->currentIndex();
    if (index < 0)
        return;
    ModPublic::setFileTypeExts(Combo1->itemData(index).toInt(), ModPublic::normalizeExtList(text));
}

void Form参数::showFontSample(QLabel *sample, const ModPublic::FontRecord &record)
{
    if (!sample)
        return;
    QFont font = sample->font();
    ModPublic::FontRecord shown = record;
    // A record that names no font keeps the label's family.
    if (shown.Name.isEmpty())
        shown.Name = font.family();
    ModPublic::applyFontRecord(font, shown);
    sample->setFont(font);
    sample->setText(kSample);
    // "Not set" is no colour: the label keeps the one it has.
    if (record.Color == -999)
        return;
    // A set colour replaces the label's text colour; an unset record returns above and leaves
    // whatever colour an earlier record gave the label.
    QPalette pal = sample->palette();
    pal.setColor(QPalette::WindowText, paramColourOf(record.Color));
    sample->setPalette(pal);
}

void Form参数::fontButton(const settings::Entry &setting)
{
    ModPublic::FontRecord record = Settings::program().font(setting);
    // The record is written only when the font dialog is accepted; the sample is redrawn from the
    // stored setting either way.
    if (Modtree3::chooseFont(this, record))
        Settings::program().setFont(setting, record);
    showFontSample(fontSample(setting.name()), Settings::program().font(setting));
}

void Form参数::colourButton(const QString &setting)
{
    QLabel *sample = colourSample(setting);
    if (!sample)
        return;
    // The colour dialog starts from the sample's colour and writes the choice into colour; on
    // cancel, neither the property nor the label changes.
    auto colour = static_cast<int32_t>(sampleColour(sample));
    if (!clsFilePath().setColor(this, QStringLiteral("请选择背景颜色"), colour))
        return;
    sample->setProperty(kColourProperty, static_cast<uint32_t>(colour));
    ModPublic::setLabelBackColor(sample, colour);
}

void Form参数::slotChosen(int index)
{
    const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(index + 1);
    if (index < 0 || !slot)
        return;
    CheckBackPic->setText(QStringLiteral("使用") + slot->name + QStringLiteral("背景图片"));
    CheckBackPic->setChecked(slot->useWallpaper != 0);
    TextBackPic->setText(QString::number(slot->wallpaperId));
    Shape1->hide();
    // Redraws the grid with the slot's id, so the outline reappears only if that id belongs to one
    // of the placed thumbnails.
    setwallpaper(TextBackPic->text().toInt());
}

void Form参数::setwallpaper(int32_t currentId)
{
    // The grid starts 2 pixels below the check box row. With the box at y 2 and 24 pixels high,
    // its bottom is 25, so the grid starts at 28.
    const int top = CheckBackPic->geometry().bottom() + 1 + 2;
    int placed = 0;
    try {
        Shape1->hide();
        Shape1->resize(40, 38);
        const QRect inner = Pict3->contentsRect();
        // Counts the cells that fit, rounded to nearest: an inner width of 560 gives (560 - 4) /
        // 50 = 11.12, so 11 columns.
        const int columns = roundedQuotient(inner.width() - 4, kCellWidth);
        // With top at 28 and an inner height of 400, (400 - 28 - 2) / 48 = 7.7 gives 8 rows; that
        // makes 11 × 8 = 88 cells, of which only the first 68 are filled.
        const int rows = roundedQuotient(inner.height() - top - 2, kCellHeight);
        for (int row = 1; row <= rows && placed < kTileCount; ++row) {
            for (int column = 1; column <= columns && placed < kTileCount; ++column) {
                const int e = placed;
                // A label is created only when the page has more cells than any earlier draw, and
                // it is kept afterwards; each one gets the filter that turns a press into a pick.
                if (e >= Pics.size()) {
                    auto *thumb = new QLabel(Pict3);
                    thumb->setObjectName(QStringLiteral("Pics_%1").arg(e));
                    thumb->installEventFilter(this);
                    Pics.append(thumb);
                }
                QLabel *thumb = Pics.at(e);
                const int thumbTop = top + (row - 1) * kCellHeight;
                // Column 1 starts at x 2 and column 2 at x 52; rows step down by 48 pixels from
                // top.
                thumb->setGeometry(column * kCellWidth - 48, thumbTop, kThumbWidth, kThumbHeight);
                if (currentId == kFirstTile + e) {
                    // The outline sits 5 pixels in from the thumbnail's corner, the same place
                    // thumbnailClicked puts it.
                    Shape1->move(column * kCellWidth - 43, thumbTop + 5);
                    Shape1->show();
                }
                int32_t w = kThumbWidth;
                int32_t h = kThumbHeight;
                thumb->setPixmap(
                    modGDIPlusResize::resizePictureFromBytes(ModResource::customResource(kFirstTile + e), w, h, 0, 0));
                const QString number = QString::number(kFirstTile + e);
                thumb->setProperty(kTagProperty, number);
                thumb->setToolTip(number);
                thumb->show();
                ++placed;
            }
        }
        // Thumbnails of an earlier, larger page that do not fit this one are not shown.
        for (int e = placed; e < Pics.size(); ++e)
            Pics.at(e)->hide();
        // Keeps the outline above thumbnails that were created after it.
        Shape1->raise();
    } catch (const std::exception &e) {
        StatusBar1->showMessage(QStringLiteral("setwallpaper: ") + QString::fromLocal8Bit(e.what()));
    }
}

bool Form参数::eventFilter(QObject *watched, QEvent *event)
{
    // Once loaded, the grid is redrawn when its area first shows and on each resize while visible;
    // returning false lets Pict3 handle the event as well.
    if (watched == Pict3 && m_loaded &&
        (event->type() == QEvent::Show || (event->type() == QEvent::Resize && Pict3->isVisible()))) {
        setwallpaper(TextBackPic->text().toInt());
        return false;
    }
    // A left press on a thumbnail picks it and is consumed. Any other watched widget is not in
    // Pics, gives index -1, and goes on to the base filter.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const int index = static_cast<int>(Pics.indexOf(qobject_cast<QLabel *>(watched)));
        if (index >= 0) {
            thumbnailClicked(index);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Form参数::thumbnailClicked(int index)
{
    ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(Combo2->currentIndex() + 1);
    QLabel *thumb = Pics.value(index);
    if (!slot || !thumb)
        return;
    // The id comes from the thumbnail's tag and is written into the current slot at once, not at
    // confirm.
    TextBackPic->setText(thumb->property(kTagProperty).toString());
    Shape1->move(thumb->x() + 5, thumb->y() + 5);
    Shape1->show();
    Shape1->raise();
    slot->wallpaperId = TextBackPic->text().toInt();
}

void Form参数::confirm()
{
    try {
        const int index = Combo1->currentIndex();
        // Writes the shown list once more for the current class, which extensionsEdited has
        // normally already done.
        if (index >= 0)
            ModPublic::setFileTypeExts(Combo1->itemData(index).toInt(), ModPublic::normalizeExtList(Text11->text()));
        for (QCheckBox *box : std::as_const(Check1)) {
            const QString type = box->property(kTagProperty).toString();
            // Only tagged boxes are stored, as 1 or 0 for their type.
            if (!type.isEmpty())
                Modtree3::setTypeCompress(type, box->isChecked() ? 1 : 0);
        }
        for (const ColourRow &r : kColourRows) {
            const QString setting = r.setting->name();
            // Every colour is written from its sample, whether it was changed or not.
            Settings::program().setColour(
                *r.setting, ModPublic::colourFromRef(static_cast<int32_t>(sampleColour(colourSample(setting)))));
        }
        // Fonts and colours reach the main window when the dialog closes; the menu's wallpaper slot is no
        // setting, so the menu is painted again here. A main window without the member simply does not repaint.
        if (QWidget *main = ModPublic::mainForm())
            QMetaObject::invokeMethod(main, "setAllBackColor");
        // The confirmed state becomes what a later cancel restores.
        m_snapshot.take();
        accept();
    } catch (const std::exception &e) {
        // On a failure, the dialog stays open and shows the message in its status bar.
        StatusBar1->showMessage(QStringLiteral("参数保存失败：") + QString::fromUtf8(e.what()));
    }
}

void Form参数::reject()
{
    // Restores what the latest take recorded before the dialog closes.
    m_snapshot.restore();
    QDialog::reject();
}
