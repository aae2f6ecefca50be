/*
 * Builds the four-tab settings dialog (fonts, colours, system, pane wallpapers) and carries its
 * choices to the main window, its library tree and the program settings. The constructor snapshots
 * the font settings, builds every tab, then fills the tabs from current values. A font button
 * writes its choice to the settings at once, and cancelling restores the snapshot. Background
 * colours live only in their sample labels until OK writes them. Tree colours, extension edits and
 * wallpaper-slot choices are stored the moment they are made. OK applies colours and the system
 * tab, then has the main window repaint its backgrounds and wallpapers.
 */
#include "browser/FormBroserParam.h"

#include "browser/FormGetPath.h"
#include "browser/FormZelvaneBrowser.h"
#include "browser/ModRestTime.h"
#include "browser/Modtree2_backpic.h"

#include "common/ModPublic.h"
#include "common/SettingKeys.h"
#include "common/Settings.h"
#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "store/libraryViews.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModResource.h"
#include "ui/Modtree3_dialogs.h"
#include "ui/SettingsSections.h"
#include "ui/modGDIPlusResize.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>

#include <cmath>
#include <functional>

namespace {
// Text of every font sample; showFontSample puts it back before it applies a font.
const QString kSampleText = QStringLiteral("Zelvane书库");
const QString kColourSample = QStringLiteral("颜色样式 ");

// One font-tab row: the button's object name and caption, the setting it edits, and the sample
// label's object name. The constructor pairs kFontRows[i] with fontSamples[i], so rows and samples
// must keep the same order.
struct FontRow
{
    const char *button, *caption;
    const settings::Entry *setting;
    const char *sample;
};
// Seven rows, which buildFontTab lays 56 px apart from y 16, so the last row starts at 352.
const FontRow kFontRows[] = {
    {"Command1", "书库列表区字体", &settings::keys::libraryFont, "Label1"},
    {"Command2", "文本浏览窗字体", &settings::keys::textFont, "Label2"},
    {"Command3", "全屏浏览字体", &settings::keys::fullScreenFont, "Label3"},
    {"Command11", "书目列表字体", &settings::keys::listFont, "Label11"},
    {"Command21", "查找框字体", &settings::keys::searchFont, "Label23"},
    {"Command17", "书签框字体", &settings::keys::bookmarkFont, "Label29"},
    {"Command25", "状态栏字体", &settings::keys::statusFont, "Label35"},
};

// tree: the colour is one of the library tree's four, kept by the library object and written at once.
struct ColourRow
{
    const char *button, *caption;
    const settings::Entry *setting;
    const char *sample;
    bool tree;
};
// Thirteen rows. buildColourTab puts the first seven in column 0 and the rest in column 1, so
// index 7 (Command12) starts column 1 at x 326, y 16. showColourSamples and takeColourSamples
// index this array alongside colourSamples.
const ColourRow kColourRows[] = {
    {"Command4", "书库列表区背景", &settings::keys::libraryBack, "Label4", false},
    {"Command7", "书库列表主类颜色", &settings::keys::categoryColour, "Label7", true},
    {"Command8", "书库列表子类颜色", &settings::keys::itemTypeColour, "Label8", true},
    {"Command9", "书库列表内容颜色", &settings::keys::itemColour, "Label9", true},
    {"Command10", "书库列表已读颜色", &settings::keys::readColour, "Label10", true},
    {"Command5", "文本浏览窗背景", &settings::keys::textBack, "Label5", false},
    {"Command6", "全屏浏览窗背景", &settings::keys::fullScreenBack, "Label6", false},
    {"Command12", "书目列表区背景", &settings::keys::listBack, "Label12", false},
    {"Command18", "查找列表区背景", &settings::keys::searchBack, "Label22", false},
    {"Command22", "书签列表区背景", &settings::keys::bookmarkBack, "Label30", false},
    {"Command23", "图片浏览窗口背景", &settings::keys::pictureBrowserBack, "Label31", false},
    {"Command24", "菜单背景颜色", &settings::keys::menuBack, "Label33", false},
    {"Command26", "状态栏背景颜色", &settings::keys::statusBack, "Label36", false},
};

// Chooses the getter by comparing key with the first three tree keys. Any other key, not only the
// read colour's, returns readedCOLOR.
int32_t treeColour(ctreebook &book, const QString &key)
{
    if (key == settings::keys::categoryColour.keyName())
        return libraryViews(book).clzlxCOLOR();
    if (key == settings::keys::itemTypeColour.keyName())
        return libraryViews(book).cllxCOLOR();
    if (key == settings::keys::itemColour.keyName())
        return libraryViews(book).clnrCOLOR();
    return libraryViews(book).readedCOLOR();
}

// Same choice as treeColour; a key matching none of the first three sets the read colour.
void setTreeColour(ctreebook &book, const QString &key, int32_t colour)
{
    if (key == settings::keys::categoryColour.keyName())
        libraryViews(book).setClzlxCOLOR(colour);
    else if (key == settings::keys::itemTypeColour.keyName())
        libraryViews(book).setCllxCOLOR(colour);
    else if (key == settings::keys::itemColour.keyName())
        libraryViews(book).setClnrCOLOR(colour);
    else
        libraryViews(book).setReadedCOLOR(colour);
}

// The "colour" property is where a background colour lives until OK. The click handler starts from
// it, and takeColourSamples writes it to the settings.
void setSampleColour(QLabel *label, int32_t colour)
{
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, ModPublic::colourFromRef(colour));
    label->setPalette(pal);
    label->setProperty("colour", colour);
}

// A picture of the wallpaper grid: a click chooses it.
class PicLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // Left empty, a click on the picture does nothing.
    std::function<void()> clicked;

protected:
    // Only a left click chooses; other buttons are ignored.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && clicked)
            clicked();
    }
};

// The round selection mark over the chosen picture.
class RoundMark : public QWidget
{
public:
    // Clicks pass through the mark to the picture beneath it, so clicking the chosen picture again
    // still reaches its handler.
    explicit RoundMark(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::red, 2));
        // Inset by 1 px so the 2 px pen stays inside the widget; at the 40×38 size setwallpaper
        // gives, the ellipse is 38×36.
        p.drawEllipse(QRectF(1, 1, width() - 2, height() - 2));
    }
};

QLabel *label(const QString &text, QWidget *parent, int x, int y, int w, int h = 24)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// With autoDefault off, a button does not become the dialog's default when it takes focus, so
// Enter does not press it.
QPushButton *paramButton(const QString &name, const QString &text, QWidget *parent, int x, int y, int w, int h = 26)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    b->setAutoDefault(false);
    return b;
}

// Makes one exclusive group whose ids are the indexes, named name_0, name_1 and so on. The buttons
// sit step px apart and are step − 4 px wide; for Option3 (x 170, step 80) they start at 170, 250
// and 330.
QList<QRadioButton *> options(const QString &name, const QStringList &captions, QWidget *parent, int x, int y, int step)
{
    QList<QRadioButton *> list;
    auto *group = new QButtonGroup(parent);
    group->setExclusive(true);
    for (int i = 0; i < captions.size(); ++i) {
        auto *r = new QRadioButton(captions[i], parent);
        r->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
        r->setGeometry(x + i * step, y, step - 4, 24);
        group->addButton(r, i);
        list << r;
    }
    return list;
}

// Returns −1 when no button is checked; applySystemTab then keeps the old value.
int checkedIndex(const QList<QRadioButton *> &group)
{
    for (int i = 0; i < group.size(); ++i)
        if (group[i]->isChecked())
            return i;
    return -1;
}
} // namespace

// The snapshot covers only the font entries. Tree colours, extensions and wallpaper slots are
// outside it, so cancelling does not undo them.
FormBroserParam::FormBroserParam(FormZelvaneBrowser *main)
    : QDialog(main), m_main(main), m_snapshot([] {
          QList<const settings::Entry *> settings;
          for (const FontRow &row : kFontRows)
              settings << row.setting;
          return settings;
      }())
{
    // Before the tabs are filled: what the user had, not what filling them may normalise.
    m_snapshot.take();
    setObjectName(QStringLiteral("FormBroserParam"));
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("微软雅黑"), 10));
    setFixedSize(660, 540);

    sstab1 = new QTabWidget(this);
    sstab1->setObjectName(QStringLiteral("sstab1"));
    sstab1->setGeometry(8, 8, 644, 448);
    const QStringList tabs{QStringLiteral("字体"), QStringLiteral("颜色"), QStringLiteral("系统"),
                           QStringLiteral("背景图片")};
    // Pict[0] to Pict[3] are the font, colour, system and wallpaper pages the build functions
    // fill.
    for (int i = 0; i < 4; ++i) {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("Pict_%1").arg(i));
        // The pages have their size from the start: the wallpaper grid is built before the dialog shows.
        page->setFixedSize(636, 408);
        sstab1->addTab(page, tabs[i]);
        Pict << page;
    }
    Command20 = paramButton(QStringLiteral("Command20"), QStringLiteral("确定"), this, 460, 464, 90, 30);
    Command19 = paramButton(QStringLiteral("Command19"), QStringLiteral("取消"), this, 560, 464, 90, 30);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, 512, 660, 28);

    // The build steps must come before the filling below, which uses Combo1, Combo2, the sample
    // lists and the system controls.
    buildFontTab();
    buildColourTab();
    buildSystemTab();
    buildWallpaperTab();

    // Opening: each step on its own.
    if (Combo1->count() > 0) {
        // The items were added before currentIndexChanged was connected, and index 0 is already
        // current, so no signal fires and Text11 is set by hand. Its textChanged then stores the
        // normalised list for that type.
        Combo1->setCurrentIndex(0);
        Text11->setText(ModPublic::fileTypeExts(Combo1->currentData().toInt()));
    }
    for (int i = 0; i < fontSamples.size(); ++i)
        showFontSample(*kFontRows[i].setting, fontSamples[i]);
    if (Combo2->count() > 0) {
        // Fills the checkbox, picture number and grid for slot 1; if slot 1 does not exist,
        // chooseWallpaperPane leaves them empty.
        Combo2->setCurrentIndex(0);
        chooseWallpaperPane(1);
    }
    showColourSamples();
    for (QWidget *page : Pict)
        ModPublic::setControlWallpaper(page, 0, 0, 0);
    showSystemTab();
    // The dialog opens on the system tab.
    sstab1->setCurrentIndex(2);

    // Returning to the system tab rereads the main window's values, replacing edits there that
    // 保存设置 or OK has not applied.
    connect(sstab1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 2)
            showSystemTab();
    });
    connect(Command20, &QPushButton::clicked, this, &FormBroserParam::ok);
    connect(Command19, &QPushButton::clicked, this, &QDialog::reject);
}

// Puts the font settings back as they were at the last take: at construction or at the last 保存设置.
// Background colours and the system tab were never written, so they need nothing.
void FormBroserParam::reject()
{
    m_snapshot.restore();
    QDialog::reject();
}

void FormBroserParam::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Another tile at every activation, as at the first showing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ModPublic::setFormWallpaper(this, 0);
}

// Centres the dialog on the primary screen's free area. For free area 0,0,1920×1040, the centre
// (959,519) minus the dialog's rect centre (329,269) puts it at (630,250).
void FormBroserParam::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ModPublic::setFormWallpaper(this, 0);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void FormBroserParam::showStatus(const QString &text)
{
    StatusBar1->showMessage(text);
    // A status line paints; it runs no message.
    StatusBar1->repaint();
}

// ---- tab 0: fonts ----

void FormBroserParam::buildFontTab()
{
    // Each row has its button at x 24 and its 400×44 sample at x 190, both at the row's y.
    QWidget *page = Pict[0];
    int y = 16;
    int index = 0;
    for (const FontRow &row : kFontRows) {
        QPushButton *b =
            paramButton(QString::fromUtf8(row.button), QString::fromUtf8(row.caption), page, 24, y, 150, 32);
        QLabel *sample = label(kSampleText, page, 190, y, 400, 44);
        sample->setObjectName(QString::fromUtf8(row.sample));
        fontButtons << b;
        fontSamples << sample;
        const settings::Entry &setting = *row.setting;
        // 书库列表区字体 and 全屏浏览字体 say so when the choice is cancelled.
        const bool reports = index == 0 || index == 2;
        // setting refers to a namespace-scope settings entry, so the captured reference outlives
        // the dialog.
        connect(b, &QPushButton::clicked, this, [this, &setting, sample, reports] {
            // The chooser edits a copy of the current record, and a chosen font is written at
            // once; only reject's restore takes it back.
            ModPublic::FontRecord record = Settings::program().font(setting);
            const bool chosen = Modtree3::chooseFont(this, record);
            if (chosen)
                Settings::program().setFont(setting, record);
            // Rows 0 and 2 leave their sample as it was when the choice is cancelled; the other
            // rows redraw it either way.
            if (reports && !chosen) {
                showStatus(QStringLiteral("字体设置错误."));
                return;
            }
            showFontSample(setting, sample);
        });
        y += 56;
        ++index;
    }
}

// Starts from the label's current font, so a record with an empty Name keeps whatever font the
// label last had. A Color of −999 leaves the text colour unchanged.
void FormBroserParam::showFontSample(const settings::Entry &setting, QLabel *label)
{
    const ModPublic::FontRecord record = Settings::program().font(setting);
    label->setText(kSampleText);
    if (record.Name.isEmpty())
        return;
    QFont font = label->font();
    ModPublic::applyFontRecord(font, record);
    label->setFont(font);
    if (record.Color != -999) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, ModPublic::colourFromRef(record.Color));
        label->setPalette(pal);
    }
}

// ---- tab 1: colours ----

void FormBroserParam::buildColourTab()
{
    QWidget *page = Pict[1];
    int index = 0;
    for (const ColourRow &row : kColourRows) {
        const int column = index < 7 ? 0 : 1, line = index < 7 ? index : index - 7;
        const int x = 16 + column * 310, y = 16 + line * 54;
        const QString caption = QString::fromUtf8(row.caption), setting = row.setting->keyName();
        QPushButton *b = paramButton(QString::fromUtf8(row.button), caption, page, x, y, 150, 32);
        QLabel *sample = label(kColourSample, page, x + 160, y, 120, 32);
        sample->setObjectName(QString::fromUtf8(row.sample));
        sample->setAlignment(Qt::AlignCenter);
        colourButtons << b;
        colourSamples << sample;
        if (row.tree) {
            // Tree rows start from the library's colour, not the sample, and write it to the
            // library, the sample and the settings. All four go under the section of
            // categoryColour's entry.
            connect(b, &QPushButton::clicked, this, [this, caption, setting, sample] {
                ctreebook &book = *m_main->cbook();
                int32_t colour = treeColour(book, setting);
                if (!clsFilePath().setColor(this, QStringLiteral("请选择") + caption, colour))
                    return;
                setTreeColour(book, setting, colour);
                setSampleColour(sample, colour);
                Settings::program().setValue(settings::keys::categoryColour.sectionName(), setting,
                                             QString::number(colour));
                // A tree colour is kept at once, whatever the dialog's end: a failure is said on the status bar.
                ModPublic::saveProgramSettings([this](const QString &why) { m_main->statusMsg(why, 2); });
            });
        } else {
            // A background colour changes only the sample here; takeColourSamples stores it on OK.
            connect(b, &QPushButton::clicked, this, [this, sample] {
                int32_t colour = sample->property("colour").toInt();
                if (clsFilePath().setColor(this, QStringLiteral("请选择背景颜色"), colour))
                    setSampleColour(sample, colour);
            });
        }
        ++index;
    }
}

void FormBroserParam::showColourSamples()
{
    for (int i = 0; i < colourSamples.size(); ++i) {
        const ColourRow &row = kColourRows[i];
        const QString setting = row.setting->keyName();
        // Tree colours come from the library object, the others from the settings as a COLORREF.
        const int32_t colour =
            row.tree ? treeColour(*m_main->cbook(), setting) : static_cast<int32_t>(ModPublic::colourRef(*row.setting));
        setSampleColour(colourSamples[i], colour);
    }
}

void FormBroserParam::takeColourSamples()
{
    // Tree colours were already written when chosen, so setting them here again changes nothing
    // unless the library was changed elsewhere.
    for (int i = 0; i < colourSamples.size(); ++i) {
        const ColourRow &row = kColourRows[i];
        const QString setting = row.setting->keyName();
        const int32_t colour = colourSamples[i]->property("colour").toInt();
        if (row.tree)
            setTreeColour(*m_main->cbook(), setting, colour);
        else
            Settings::program().setColour(*row.setting, ModPublic::colourFromRef(colour));
    }
}

// ---- tab 2: system ----

void FormBroserParam::buildSystemTab()
{
    QWidget *page = Pict[2];
    // Rows sit 32 px apart from y 10; labels at x 12, controls from x 170 unless a long label
    // pushes them right.
    int y = 10;
    label(QStringLiteral("注解方式："), page, 12, y, 150);
    Option1 =
        options(QStringLiteral("Option1"),
                {QStringLiteral("无注解"), QStringLiteral("简单注解"), QStringLiteral("详细注解")}, page, 170, y, 120);
    y += 32;
    label(QStringLiteral("注解字词库："), page, 12, y, 150);
    Text3 = new QLineEdit(page);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setGeometry(170, y, 370, 26);
    Command14 = paramButton(QStringLiteral("Command14"), QStringLiteral("目录"), page, 548, y, 70);
    y += 32;
    label(QStringLiteral("图标类型："), page, 12, y, 150);
    Option2 = options(QStringLiteral("Option2"),
                      {QStringLiteral("内置"), QStringLiteral("内置加外置图标文件"), QStringLiteral("操作系统提供")},
                      page, 170, y, 150);
    y += 32;
    label(QStringLiteral("图标大小："), page, 12, y, 150);
    Option3 = options(QStringLiteral("Option3"), {QStringLiteral("16"), QStringLiteral("32"), QStringLiteral("48")},
                      page, 170, y, 80);
    y += 32;
    label(QStringLiteral("全屏阅读背景图片："), page, 12, y, 150);
    Text4 = new QLineEdit(page);
    Text4->setObjectName(QStringLiteral("Text4"));
    Text4->setGeometry(170, y, 300, 26);
    Command15 = paramButton(QStringLiteral("Command15"), QStringLiteral("文件"), page, 478, y, 68);
    Command16 = paramButton(QStringLiteral("Command16"), QStringLiteral("目录"), page, 550, y, 68);
    y += 32;
    label(QStringLiteral("全屏阅读背景图片伸缩："), page, 12, y, 170);
    Option4 = options(QStringLiteral("Option4"), {QStringLiteral("否"), QStringLiteral("是")}, page, 190, y, 70);
    y += 32;
    label(QStringLiteral("全屏阅读背景图片循环时间(秒)："), page, 12, y, 230);
    Text5 = new QLineEdit(page);
    Text5->setObjectName(QStringLiteral("Text5"));
    Text5->setGeometry(250, y, 80, 26);
    y += 32;
    label(QStringLiteral("文档格式定义："), page, 12, y, 150);
    Combo1 = new QComboBox(page);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(170, y, 170, 26);
    Text11 = new QLineEdit(page);
    Text11->setObjectName(QStringLiteral("Text11"));
    Text11->setGeometry(348, y, 270, 26);
    // Item data is the file-type number, 1 to fileTypeCount, which fileTypeExts and
    // setFileTypeExts take.
    for (int c = 1; c <= ModPublic::fileTypeCount; ++c)
        Combo1->addItem(ModPublic::fileTypeNames(c), c);
    y += 40;
    timeFrame = new QGroupBox(QStringLiteral("时间控制参数"), page);
    timeFrame->setGeometry(12, y, 440, 64);
    label(QStringLiteral("每段阅读时长(分)："), timeFrame, 10, 28, 140);
    Text1 = new QLineEdit(timeFrame);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(150, 28, 60, 26);
    label(QStringLiteral("休息时长（秒）："), timeFrame, 220, 28, 140);
    Text2 = new QLineEdit(timeFrame);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setGeometry(360, 28, 60, 26);
    Command13 = paramButton(QStringLiteral("Command13"), QStringLiteral("保存设置"), page, 500, y + 26, 118, 30);

    connect(Command14, &QPushButton::clicked, this, [this] {
        const QString folder = Modtree2::browseFolder(this, QStringLiteral("请选择注解字词库所在目录"), Text3->text());
        if (!folder.isEmpty())
            Text3->setText(folder);
    });
    connect(Command16, &QPushButton::clicked, this, [this] {
        const QString folder =
            Modtree2::browseFolder(this, QStringLiteral("请选择全屏阅读背景图片目录"), Text4->text());
        if (!folder.isEmpty())
            Text4->setText(folder);
    });
    connect(Command15, &QPushButton::clicked, this, [this] {
        const QString file = clsFilePath().getAfile(this, QStringLiteral("请选择全屏阅读背景图片文件"), true,
                                                    Text4->text(), QStringLiteral("所有文件|*.*"));
        if (!file.isEmpty())
            Text4->setText(file);
    });
    // Showing another type's extensions also fires textChanged, which stores them back normalised.
    connect(Combo1, &QComboBox::currentIndexChanged, this,
            [this](int) { Text11->setText(ModPublic::fileTypeExts(Combo1->currentData().toInt())); });
    // Each edit stores the normalised list for the type then chosen, at once and outside the
    // snapshot.
    connect(Text11, &QLineEdit::textChanged, this, [this](const QString &text) {
        ModPublic::setFileTypeExts(Combo1->currentData().toInt(), ModPublic::normalizeExtList(text));
    });
    // 保存设置 keeps what was edited so far, whatever comes after it.
    connect(Command13, &QPushButton::clicked, this, [this] {
        applySystemTab();
        m_snapshot.take();
    });
}

void FormBroserParam::showSystemTab()
{
    FormZelvaneBrowser &w = *m_main;
    // An explain mode outside 0–2 or an icon type outside 1–3 leaves that row's buttons as they
    // were.
    if (w.m_explainMode >= 0 && w.m_explainMode < Option1.size())
        Option1[w.m_explainMode]->setChecked(true);
    Text3->setText(w.m_explainPath);
    if (w.m_currIconType >= 1 && w.m_currIconType <= Option2.size())
        Option2[w.m_currIconType - 1]->setChecked(true);
    // Any icon size other than 32 or 48 shows as 16.
    Option3[w.m_currIconSize == 32 ? 1 : w.m_currIconSize == 48 ? 2 : 0]->setChecked(true);
    Text4->setText(w.m_backPicFile);
    Option4[w.m_backPicStretch ? 0 : 1]->setChecked(true);
    Text5->setText(QString::number(w.m_backPicShowTime));
    // Whole minutes: 1500 s shows 25, 90 s shows 1.
    Text1->setText(QString::number(ModRestTime::readSeconds() / 60));
    Text2->setText(QString::number(ModRestTime::restSeconds()));
}

void FormBroserParam::applySystemTab()
{
    FormZelvaneBrowser &w = *m_main;
    // Each radio row whose group has nothing checked keeps the main window's value.
    if (const int i = checkedIndex(Option1); i >= 0) {
        w.m_explainMode = i;
        ModPublic::setExplanationMode(static_cast<int16_t>(i));
    }
    w.m_explainPath = Text3->text().trimmed();
    if (const int i = checkedIndex(Option2); i >= 0)
        w.m_currIconType = i + 1;
    if (const int i = checkedIndex(Option3); i >= 0)
        w.m_currIconSize = i == 0 ? 16 : i == 1 ? 32 : 48;
    ModPublic::setFileTypeExts(Combo1->currentData().toInt(), ModPublic::normalizeExtList(Text11->text()));
    // A segment under a minute (text that is no number counts 0) would bring the rest window at every check:
    // the segment kept so far stays. The lengths are taken as the next start reads them back.
    const double minutes = vb::Val(Text1->text());
    if (minutes >= 1)
        ModRestTime::setReadSeconds(ModRestTime::readSecondsOf(minutes * 60));
    // The rest length is stored whatever the text holds; restSecondsOf gets the parsed number, 0
    // for text that is no number.
    ModRestTime::setRestSeconds(ModRestTime::restSecondsOf(vb::Val(Text2->text())));

    // A path keeps its case: on this file system it names another file otherwise.
    const QString source = Modtree2::normalizedSource(Text4->text());
    w.m_backPicStretch = Option4[0]->isChecked();
    // The interval is parsed and rounded by the setting entry's nearestWhole; unparsable text
    // gives Val's 0.
    const int32_t interval = settings::keys::backPicShowTime.nearestWhole(vb::Val(Text5->text()));
    // A new source drops the opened library of the background picture before the new one is used.
    if (source != w.m_backPicFile)
        Modtree2::dropBackPicLibrary();
    // Redraws only on a changed interval or source. A positive interval with "rand", "any" or an
    // existing file turns the picture on; a zero or negative one clears Picture3 and rt1's
    // transparency. A positive interval naming no file redraws nothing.
    if (interval != w.m_backPicShowTime || source != w.m_backPicFile) {
        w.m_backPicShowTime = interval;
        w.m_backPicFile = source;
        Modtree2::resetWallpaperList();
        const bool builtIn = source == QLatin1String("rand") || source == QLatin1String("any");
        if (interval > 0 && (builtIn || QFileInfo(source).isFile())) {
            w.setBackPic(true);
        } else if (interval <= 0 && w.Picture3) {
            ModPublic::setPicture(w.Picture3, QPixmap());
            ModPublic::setTransparentStyle(w.rt1, false);
        }
    }
    // Written again outside the block, so the values are stored even when nothing changed.
    w.m_backPicShowTime = interval;
    w.m_backPicFile = source;
}

void FormBroserParam::ok()
{
    // Colours first, then the system tab, so setAllBackColor and setAllBackWallPaper see both; the
    // fonts are already in the settings.
    takeColourSamples();
    applySystemTab();
    // Fonts and colours reach the main window when the dialog closes; the menu's wallpaper slot is no setting.
    m_main->setAllBackColor();
    m_main->setAllBackWallPaper();
    accept();
}

// ---- tab 3: pane wallpapers ----

void FormBroserParam::buildWallpaperTab()
{
    QWidget *page = Pict[3];
    label(QStringLiteral("请选择："), page, 12, 10, 70);
    Combo2 = new QComboBox(page);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setGeometry(84, 10, 180, 26);
    // Only slots that exist are listed, each carrying its number as item data, so an item's index
    // need not equal its slot.
    for (int slot = 1; slot <= 9; ++slot)
        if (const ModPublic::WallpaperSlot *s = ModPublic::wallpaperSlots(slot))
            Combo2->addItem(s->name, slot);
    CheckBackPic = new QCheckBox(page);
    CheckBackPic->setObjectName(QStringLiteral("CheckBackPic"));
    CheckBackPic->setGeometry(12, 44, 300, 26);
    label(QStringLiteral("图片号："), page, 330, 44, 70);
    TextBackPic = new QLineEdit(page);
    TextBackPic->setObjectName(QStringLiteral("TextBackPic"));
    TextBackPic->setGeometry(400, 44, 80, 26);
    Shape1 = new RoundMark(page);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->hide();

    connect(Combo2, &QComboBox::activated, this,
            [this](int index) { chooseWallpaperPane(Combo2->itemData(index).toInt()); });
    // The check is written into the slot at once and stays even when the dialog is cancelled.
    connect(CheckBackPic, &QCheckBox::clicked, this, [this](bool on) {
        if (ModPublic::WallpaperSlot *s = ModPublic::wallpaperSlots(Combo2->currentData().toInt()))
            s->useWallpaper = on ? 1 : 0;
    });
}

void FormBroserParam::chooseWallpaperPane(int slot)
{
    const ModPublic::WallpaperSlot *s = ModPublic::wallpaperSlots(slot);
    // An unknown slot leaves the checkbox, number and grid showing the previous slot.
    if (!s)
        return;
    CheckBackPic->setText(QStringLiteral("使用") + s->name + QStringLiteral("背景图片"));
    CheckBackPic->setChecked(s->useWallpaper != 0);
    TextBackPic->setText(QString::number(s->wallpaperId));
    Shape1->hide();
    // The grid starts 2 px under the checkbox: 44 + 26 + 2 = 72.
    setwallpaper(Pict[3], Shape1, CheckBackPic->y() + CheckBackPic->height() + 2, s->wallpaperId);
}

// Lays the picture grid over the panel below top and marks the one whose id is currentId; returns
// how many pictures are shown. For the 636×408 page with top 72: columns = round(632/50) = 13,
// rows = round(334/48) = 7, and the loop stops at 68 pictures.
int FormBroserParam::setwallpaper(QWidget *panel, QWidget *mark, int top, int32_t currentId)
{
    mark->resize(40, 38);
    const int usableW = panel->width() - 4, usableH = panel->height() - top - 2;
    const int columns = static_cast<int>(std::nearbyint(usableW / 50.0));
    const int rows = static_cast<int>(std::nearbyint(usableH / 48.0));
    int i = 0;
    for (int row = 1; row <= rows && i < 68; ++row) {
        for (int column = 1; column <= columns && i < 68; ++column, ++i) {
            // Pictures are made once, on first need, and later calls only move and show them, so
            // their click handlers keep the mark passed at creation.
            if (i >= Pics.size()) {
                auto *pic = new PicLabel(panel);
                pic->setObjectName(QStringLiteral("Pics_%1").arg(i));
                pic->setFrameShape(QFrame::Box);
                pic->setScaledContents(true);
                // Picture i shows resource 301 + i and carries that id as tag and tooltip.
                const int32_t id = 301 + i;
                int32_t pw = 48, ph = 46;
                pic->setPixmap(modGDIPlusResize::resizePictureFromBytes(ModResource::customResource(id), pw, ph, 0, 0));
                pic->setProperty("tag", QString::number(id));
                pic->setToolTip(QString::number(id));
                // The slot is read from Combo2 at click time, so a picture chooses for whichever
                // slot is shown then.
                pic->clicked = [this, pic, id, mark] {
                    TextBackPic->setText(QString::number(id));
                    mark->move(pic->x() + 5, pic->y() + 5);
                    mark->show();
                    mark->raise();
                    if (ModPublic::WallpaperSlot *s = ModPublic::wallpaperSlots(Combo2->currentData().toInt()))
                        s->wallpaperId = id;
                };
                Pics << pic;
            }
            QLabel *pic = Pics[i];
            // Cell (column, row) sits at x = 50·column − 48, y = 48·row + top − 48; the first cell
            // with top 72 is at (2,72).
            pic->setGeometry(column * 50 - 48, row * 48 + top - 48, 48, 46);
            pic->show();
            if (301 + i == currentId) {
                // Column·50 − 43 is the picture's x plus 5, the same offset the click handler
                // uses.
                mark->move(column * 50 - 43, pic->y() + 5);
                mark->show();
                mark->raise();
            }
        }
    }
    // Pictures beyond the count this layout fits are hidden rather than deleted, so a later larger
    // grid reuses them.
    for (int rest = i; rest < Pics.size(); ++rest)
        Pics[rest]->hide();
    return i;
}
