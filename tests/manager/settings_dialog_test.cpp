// The settings dialog over a real main window: what each tab edits, what 取消 and the close box put back,
// what 确定 applies to the main window, and what the settings file holds after the window closes.
#include "common/ModPublic.h"
#include "common/cInifile.h"
#include "common/gui/CommonDialog.h"
#include "manager/Form参数.h"
#include "managerfixture.h"
#include "store/Modtree3.h"
#include "support/qtprint.h"
#include "support/testsupport.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>

#include <cmath>
#include <functional>

using namespace managerfixture;

namespace {
// Picks an entry of a combo box from its list, as a click in its popup does.
void settingsPick(QComboBox *box, int index)
{
    // The index counts from 0 in the box's list, so entry 1 of Combo1 is the second file class,
    // whose list the tests read back as fileTypeExts(2).
    testsupport::chooseInCombo(box, index);
}

// Clicks 10 pixels in from the thumbnail's corner. A failed ASSERT here returns only from this
// helper, not from the calling test.
void clickThumbnail(Form参数 &d, int index)
{
    ASSERT_LT(index, d.Pics.size());
    QTest::mouseClick(d.Pics.at(index), Qt::LeftButton, {}, QPoint(10, 10));
}

// The one font every font-dialog answer in these tests returns. Later checks compare the family,
// the 17 points and the italic flag against this.
QFont chosenFont()
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(17);
    font.setBold(true);
    font.setItalic(true);
    return font;
}

// exts is the extension list typed into the box of the class that editEverything picks.
struct Edits
{
    QString exts;
    uint32_t colour = 0x00336699;
};

// The edits every ending is tried with: a list, a font, a wallpaper choice, a colour and two flags.
void editEverything(Form参数 &d, const Edits &e)
{
    // Entry 1 is class 2, so the typed list lands in fileTypeExts(2), where the tests look for
    // "bmp;tif".
    settingsPick(d.Combo1, 1);
    // keyClicks appends to what the box already shows, so the shown list is cleared first.
    d.Text11->clear();
    QTest::keyClicks(d.Text11, e.exts);
    // The answer is queued before the click, so the font dialog opened by Command5 returns it
    // without waiting for a user. Command5 edits the library font, which is the font that tvw1
    // later shows.
    CommonDialog::setNextFont(chosenFont());
    QTest::mouseClick(d.findChild<QPushButton *>("Command5"), Qt::LeftButton);
    // Tab 3 is the wallpaper page. processEvents lets it lay out its thumbnails before they are
    // clicked.
    d.SSTab1->setCurrentIndex(3);
    QApplication::processEvents();
    // Entry 2 is wallpaper slot 3. Thumbnail ids run from 301, so clicking thumbnail 5 gives slot
    // 3 the id 306 that the tests expect.
    settingsPick(d.Combo2, 2);
    d.CheckBackPic->click();
    clickThumbnail(d, 5);
    // Queued like the font, for the colour dialog that Command10 opens. That colour is the library
    // box background, libraryBack.
    CommonDialog::setNextColor(QColor(0x99, 0x66, 0x33));
    QTest::mouseClick(d.findChild<QPushButton *>("Command10"), Qt::LeftButton);
    // Both flags are flipped, so after 确定 each one is expected to hold the opposite of its
    // starting value.
    d.Check1.at(0)->click();  // txt
    d.Check1.at(10)->click(); // 其它
}

// Each test opens the settings dialog over a main window that start() gave it.
class SettingsDialogTest : public ManagerTest
{
protected:
    // Opens the dialog as the main window's command does and lets `actions` use it before it closes.
    void runDialog(FormZelvaneManager &w, std::function<void(Form参数 &)> actions)
    {
        // The handler receives the dialog while exec() below is running it. unexpected()
        // afterwards must be 0, or some other modal window turned up.
        User user({[actions](QDialog *d) {
            // A failed check here returns only from the handler.
            auto *dialog = dynamic_cast<Form参数 *>(d);
            ASSERT_NE(dialog, nullptr);
            // Lets the dialog finish showing before actions touch its widgets.
            QApplication::processEvents();
            actions(*dialog);
            // A step that failed before it ended the dialog must not leave it blocking the test.
            if (dialog->isVisible())
                dialog->done(QDialog::Rejected);
        }});
        // Parented to the main window as its own command does. exec() returns once actions, or the
        // fallback above, ends the dialog.
        Form参数 dialog(&w);
        dialog.exec();
        EXPECT_EQ(user.unexpected(), 0);
    }
};
} // namespace

TEST_F(SettingsDialogTest, EachKeystrokeStoresTheNormalisedListOfTheChosenClass)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    // The class names are read from the program before the dialog opens, so the combo's texts can
    // be checked against them in order.
    QStringList names;
    for (int c = 1; c <= ModPublic::fileTypeCount; ++c)
        names << ModPublic::fileTypeNames(c);
    // Saved so that the 取消 at the end can be shown to put class 2's list back.
    const QString before = ModPublic::fileTypeExts(2);
    runDialog(*w, [&](Form参数 &d) {
        ASSERT_EQ(d.Combo1->count(), ModPublic::fileTypeCount);
        EXPECT_EQ(d.Text11->text(), ModPublic::fileTypeExts(1));
        settingsPick(d.Combo1, 1);
        EXPECT_EQ(d.Text11->text(), before);
        d.Text11->clear();
        const QString typed = QStringLiteral("JPG; .Png;gif");
        // Keys go in one at a time. After each one, the stored list equals normalizeExtList of
        // whatever the box shows, so the setting follows every keystroke.
        for (const QChar c : typed) {
            // The typed text is plain ASCII, so toLatin1 loses nothing.
            QTest::keyClick(d.Text11, c.toLatin1());
            EXPECT_EQ(ModPublic::fileTypeExts(2), ModPublic::normalizeExtList(d.Text11->text()));
        }
        // The box keeps the raw typing, spaces, dots and case included; only the stored copy is
        // normalised.
        EXPECT_EQ(d.Text11->text(), typed);
        for (int i = 0; i < d.Combo1->count(); ++i) {
            EXPECT_EQ(d.Combo1->itemText(i), names.at(i));
            // Item data carries the class number, which counts from 1, while the combo index
            // counts from 0.
            EXPECT_EQ(d.Combo1->itemData(i).toInt(), i + 1);
        }
        // Command2 is 取消.
        QTest::mouseClick(d.Command2, Qt::LeftButton);
    });
    EXPECT_EQ(ModPublic::fileTypeExts(2), before);
}

TEST_F(SettingsDialogTest, CancelAndTheCloseBoxPutBackEverythingEdited)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    const struct
    {
        const char *ending;
        std::function<void(Form参数 &)> end;
    } endings[] = {
        {"取消", [](Form参数 &d) { QTest::mouseClick(d.Command2, Qt::LeftButton); }},
        {"close box", [](Form参数 &d) { d.close(); }},
    };
    for (const auto &e : endings) {
        SCOPED_TRACE(e.ending);
        // Taken afresh on each pass, after the previous ending should already have put everything
        // back.
        const QStringList exts = [] {
            QStringList l;
            for (int c = 1; c <= ModPublic::fileTypeCount; ++c)
                l << ModPublic::fileTypeExts(c);
            return l;
        }();
        const ModPublic::FontRecord font = Settings::program().font(settings::keys::libraryFont);
        const ModPublic::WallpaperSlot slot3 = *ModPublic::wallpaperSlots(3);
        const uint32_t colour = ModPublic::colourRef(settings::keys::libraryBack);
        const int txt = Modtree3::getTypeCompress("txt");
        const int other = Modtree3::getTypeCompress("其它");
        // Stays false unless the dialog is still showing after Esc and both Enter keys.
        bool stillOpen = false;
        runDialog(*w, [&](Form参数 &d) {
            // Lists, fonts and the wallpaper reach the settings while the dialog is open; the next
            // checks see them before any ending.
            editEverything(d, {QStringLiteral("bmp;tif")});
            EXPECT_EQ(ModPublic::fileTypeExts(2), "bmp;tif");
            EXPECT_EQ(Settings::program().font(settings::keys::libraryFont).Name, chosenFont().family());
            EXPECT_EQ(ModPublic::wallpaperSlots(3)->wallpaperId, 306);
            // Enter and Esc do nothing here.
            QTest::keyClick(&d, Qt::Key_Escape);
            QTest::keyClick(d.Text11, Qt::Key_Return);
            QTest::keyClick(&d, Qt::Key_Enter);
            stillOpen = d.isVisible();
            e.end(d);
        });
        // Proves that neither Esc nor Enter closed the dialog before the chosen ending did.
        EXPECT_TRUE(stillOpen);
        for (int c = 1; c <= ModPublic::fileTypeCount; ++c)
            EXPECT_EQ(ModPublic::fileTypeExts(c), exts.at(c - 1));
        EXPECT_EQ(Settings::program().font(settings::keys::libraryFont).Name, font.Name);
        EXPECT_EQ(Settings::program().font(settings::keys::libraryFont).Size, font.Size);
        EXPECT_EQ(ModPublic::wallpaperSlots(3)->wallpaperId, slot3.wallpaperId);
        EXPECT_EQ(ModPublic::wallpaperSlots(3)->useWallpaper, slot3.useWallpaper);
        EXPECT_EQ(ModPublic::colourRef(settings::keys::libraryBack), colour);
        // The two flags changed in the dialog must read as they did before it opened.
        EXPECT_EQ(Modtree3::getTypeCompress("txt"), txt);
        EXPECT_EQ(Modtree3::getTypeCompress("其它"), other);
    }
}

TEST_F(SettingsDialogTest, ConfirmKeepsTheEditsRepaintsTheWindowAndTheSettingsFileHoldsThem)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    // Read before the dialog so that 确定 can be checked to invert them.
    const int txt = Modtree3::getTypeCompress("txt");
    const int other = Modtree3::getTypeCompress("其它");
    runDialog(*w, [&](Form参数 &d) {
        // Flags are entries 0 to 10 of the table, in its order.
        const QStringList types = Modtree3::compressTypeNames();
        // One box for each of the 11 table entries. Each box's tag names its entry.
        ASSERT_EQ(d.Check1.size(), 11);
        for (int i = 0; i < 11; ++i) {
            EXPECT_EQ(d.Check1.at(i)->property("tag").toString(), types.at(i));
            // A box is ticked exactly when its entry's flag reads 1.
            EXPECT_EQ(d.Check1.at(i)->isChecked(), Modtree3::getTypeCompress(types.at(i)) == 1);
        }
        EXPECT_EQ(d.Check1.at(10)->text(), "其它 文件");
        editEverything(d, {QStringLiteral("bmp;tif")});
        // Colours and flags wait for 确定.
        EXPECT_NE(ModPublic::colourRef(settings::keys::libraryBack), 0x00336699u);
        EXPECT_EQ(Modtree3::getTypeCompress("txt"), txt);
        // Command1 is 确定, which applies the colour and the flags.
        QTest::mouseClick(d.Command1, Qt::LeftButton);
    });
    EXPECT_EQ(ModPublic::fileTypeExts(2), "bmp;tif");
    EXPECT_EQ(ModPublic::colourRef(settings::keys::libraryBack), 0x00336699u);
    // Inversion as the test reads it: a flag of 1 becomes 0, and any other value becomes 1.
    EXPECT_EQ(Modtree3::getTypeCompress("txt"), txt == 1 ? 0 : 1);
    EXPECT_EQ(Modtree3::getTypeCompress("其它"), other == 1 ? 0 : 1);
    EXPECT_EQ(ModPublic::wallpaperSlots(3)->wallpaperId, 306);
    // The main window took the colour and the font at once.
    EXPECT_EQ(w->tvw1->palette().color(QPalette::Base), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(w->tvw1->font().family(), chosenFont().family());
    EXPECT_EQ(w->tvw1->font().pointSize(), 17);

    // Closing writes the settings file, which is read back below from disk, not from memory.
    w->close();
    cInifile ini;
    ini.setPath(appFile("ZelvaneManager.INI"));
    // Value() reads the section and key last set on ini, so both are set before each read.
    const auto value = [&ini](const QString &section, const QString &key) {
        ini.setSection(section);
        ini.setKey(key);
        return ini.Value();
    };
    EXPECT_EQ(value("系统设置", ModPublic::fileTypeNames(2)), "bmp;tif");
    // The colour is stored as a decimal number: 0x00336699 is 3368601. Red 0x99 sits in the low
    // byte, matching QColor(0x99, 0x66, 0x33).
    EXPECT_EQ(value("系统设置", "书库框背景颜色"), QString::number(0x00336699));
    EXPECT_EQ(value("系统设置", ModPublic::wallpaperIdKey(3)), "306");
    // The flag is saved as 0 or 1, the inverse of what it read before.
    EXPECT_EQ(value("文件类型压缩指定", "txt"), QString::number(txt == 1 ? 0 : 1));
    EXPECT_EQ(value("书库框字体", "名称"), chosenFont().family());
    EXPECT_EQ(value("书库框字体", "大小"), "17");
}

TEST_F(SettingsDialogTest, FontSamplesShowTheirSettings)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    // A bold font without a colour of its own, and an italic one in blue.
    ModPublic::FontRecord plain;
    plain.Name = "DejaVu Sans";
    plain.Size = 12;
    plain.Bold = -1;
    Settings::program().setFont(settings::keys::textFont, plain);
    ModPublic::FontRecord blue = plain;
    blue.Bold = 0;
    blue.Italic = -1;
    // The low byte is red, so 0xFF0000 is pure blue, read back below as QColor(0, 0, 255).
    blue.Color = 0xFF0000;
    Settings::program().setFont(settings::keys::searchFont, blue);

    runDialog(*w, [&](Form参数 &d) {
        QLabel *text = d.fontSample("文本框字体");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->objectName(), "Label7");
        EXPECT_EQ(text->text(), "Zelvane书库");
        EXPECT_TRUE(text->font().bold());
        // plain sets no Color, so its sample keeps the dialog's own text colour.
        EXPECT_EQ(text->palette().color(QPalette::WindowText), d.palette().color(QPalette::WindowText));
        QLabel *find = d.fontSample("查找框字体");
        EXPECT_TRUE(find->font().italic());
        EXPECT_EQ(find->palette().color(QPalette::WindowText), QColor(0, 0, 255));

        // Each button's own sample shows the font just chosen for it; a cancelled dialog changes nothing.
        const struct
        {
            const char *button;
            const settings::Entry &setting;
            const char *sample;
        } rows[] = {{"Command25", settings::keys::statusFont, "Label35"},
                    {"Command3", settings::keys::treeFont, "Label2"}};
        for (const auto &r : rows) {
            CommonDialog::setNextFont(chosenFont());
            QTest::mouseClick(d.findChild<QPushButton *>(r.button), Qt::LeftButton);
            QLabel *sample = d.findChild<QLabel *>(r.sample);
            ASSERT_NE(sample, nullptr);
            EXPECT_EQ(sample->font().family(), chosenFont().family()) << r.button;
            EXPECT_EQ(sample->font().pointSize(), 17) << r.button;
            EXPECT_TRUE(sample->font().italic()) << r.button;
            // Fonts are stored as soon as they are chosen, before 确定, unlike colours and flags.
            EXPECT_EQ(Settings::program().font(r.setting).Name, chosenFont().family());
            // No font queued: the dialog answers as a cancel, and the sample keeps the 17 points
            // just set.
            CommonDialog::setNextFont(std::nullopt);
            QTest::mouseClick(d.findChild<QPushButton *>(r.button), Qt::LeftButton);
            EXPECT_EQ(sample->font().pointSize(), 17) << r.button;
        }
        QTest::mouseClick(d.Command2, Qt::LeftButton);
    });
}

TEST_F(SettingsDialogTest, TheWallpaperGridMarksTheCurrentPicture)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    // Slot 1 uses picture 310. Slot 2 has id 0, meaning no picture is marked.
    ModPublic::wallpaperSlots(1)->wallpaperId = 310;
    ModPublic::wallpaperSlots(1)->useWallpaper = 1;
    ModPublic::wallpaperSlots(2)->wallpaperId = 0;
    runDialog(*w, [&](Form参数 &d) {
        d.SSTab1->setCurrentIndex(3);
        QApplication::processEvents();
        settingsPick(d.Combo2, 0);
        // The full grid holds 68 pictures, ids 301 to 368, each with its id as tag and tooltip.
        ASSERT_EQ(d.Pics.size(), 68);
        for (int e = 0; e < 68; ++e) {
            EXPECT_TRUE(d.Pics.at(e)->isVisible()) << e;
            EXPECT_EQ(d.Pics.at(e)->property("tag").toString(), QString::number(301 + e));
            EXPECT_EQ(d.Pics.at(e)->toolTip(), QString::number(301 + e));
            EXPECT_FALSE(d.Pics.at(e)->pixmap().isNull());
        }
        EXPECT_EQ(d.CheckBackPic->text(), "使用" + ModPublic::wallpaperSlots(1)->name + "背景图片");
        EXPECT_TRUE(d.CheckBackPic->isChecked());
        EXPECT_EQ(d.TextBackPic->text(), "310");
        EXPECT_TRUE(d.Shape1->isVisible());
        // 310 - 301 = 9, so the marker frames thumbnail 9, 5 pixels in from its corner, at 40 by
        // 38.
        EXPECT_EQ(d.Shape1->pos(), d.Pics.at(9)->pos() + QPoint(5, 5));
        EXPECT_EQ(d.Shape1->size(), QSize(40, 38));

        settingsPick(d.Combo2, 1);
        // Slot 2's id 0 marks no thumbnail, so the marker hides.
        EXPECT_EQ(d.TextBackPic->text(), "0");
        EXPECT_FALSE(d.Shape1->isVisible());
        // Typing into the id box changes nothing.
        QTest::keyClicks(d.TextBackPic, "5");
        EXPECT_EQ(d.TextBackPic->text(), "0");
        EXPECT_EQ(ModPublic::wallpaperSlots(2)->wallpaperId, 0);
        // Only a click on a thumbnail sets the id: thumbnail 0 gives 301 and shows the marker
        // again.
        clickThumbnail(d, 0);
        EXPECT_EQ(ModPublic::wallpaperSlots(2)->wallpaperId, 301);
        EXPECT_TRUE(d.Shape1->isVisible());

        // One screenshot per tab, taken after the tab has laid out.
        for (int tab = 0; tab < d.SSTab1->count(); ++tab) {
            d.SSTab1->setCurrentIndex(tab);
            QApplication::processEvents();
            testsupport::saveScreenshot(&d, QStringLiteral("settings_dialog_tab%1").arg(tab));
        }
        QTest::mouseClick(d.Command1, Qt::LeftButton);
    });
}

TEST_F(SettingsDialogTest, ASmallPageShowsTheRowsAndColumnsThatFitOnly)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    ModPublic::wallpaperSlots(1)->wallpaperId = 368; // the last picture, beyond a small grid
    // A User of its own instead of runDialog, because the dialog has to be resized before exec().
    User user({[&](QDialog *dlg) {
        auto &d = dynamic_cast<Form参数 &>(*dlg);
        d.SSTab1->setCurrentIndex(3);
        QApplication::processEvents();
        const QRect inner = d.Pict3->contentsRect();
        const int top = d.CheckBackPic->geometry().bottom() + 3;
        // Cells are 50 wide and 48 high. For example, an inner width of 354 gives round(350 / 50)
        // = 7 columns, and 300 high with top 60 gives round(238 / 48) = 5 rows: 35 cells.
        const int columns = static_cast<int>(std::nearbyint((inner.width() - 4) / 50.0));
        const int rows = static_cast<int>(std::nearbyint((inner.height() - top - 2) / 48.0));
        // Only a grid smaller than 68 makes this test mean anything.
        ASSERT_LT(columns * rows, 68);
        EXPECT_EQ(d.Pics.size(), columns * rows);
        for (QLabel *thumb : d.Pics)
            EXPECT_TRUE(thumb->isVisible());
        // Picture 368 is past the last cell shown, so no thumbnail carries the marker.
        EXPECT_FALSE(d.Shape1->isVisible());
        testsupport::saveScreenshot(&d, QStringLiteral("settings_dialog_small"));
        d.reject();
    }});
    Form参数 dialog(w.get());
    dialog.resize(360, 330);
    dialog.exec();
    // Fails if the handler never ran.
    EXPECT_TRUE(user.done());
}

TEST_F(SettingsDialogTest, OpensWholeOnTheScreenOverAMainWindowInACorner)
{
    // The frame is measured over a main window in a screen corner. It must fit the place area and
    // stay at least 560 high.
    const QRect frame = testsupport::frameShownOverACornerWindow([](QWidget *parent) { return new Form参数(parent); });
    EXPECT_TRUE(testsupport::placeArea().contains(frame)) << testing::PrintToString(frame);
    EXPECT_GE(frame.height(), 560);
}

TEST_F(SettingsDialogTest, TheMainWindowTakesAChangeWhenTheDialogClosesAndNothingFromACancel)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    // The panes' look before the dialog; a cancelled dialog must leave it as it was.
    const QFont font = w->tvw1->font();
    const QColor back = w->tvw1->palette().color(QPalette::Base);
    runDialog(*w, [&](Form参数 &d) {
        editEverything(d, {QStringLiteral("bmp;tif")});
        // The font chosen in the dialog is already in the settings, yet the window does not take
        // it while the dialog is open.
        EXPECT_EQ(w->tvw1->font(), font) << "the dialog's edits wait for its end";
        QTest::mouseClick(d.Command2, Qt::LeftButton);
    });
    EXPECT_EQ(w->tvw1->font(), font);
    EXPECT_EQ(w->tvw1->palette().color(QPalette::Base), back);

    // A colour and a font changed outside any dialog reach the panes at once.
    Settings::program().setColour(settings::keys::treeBack, QColor(0x12, 0x34, 0x56));
    // treeBack paints tvw2's base colour, and the change shows there without any dialog.
    EXPECT_EQ(w->tvw2->palette().color(QPalette::Base), QColor(0x12, 0x34, 0x56));
    ModPublic::FontRecord search = Settings::program().font(settings::keys::searchFont);
    search.Name = chosenFont().family();
    search.Size = 21;
    Settings::program().setFont(settings::keys::searchFont, search);
    // searchFont is the font of ListView2.
    EXPECT_EQ(w->ListView2->font().pointSize(), 21);
    EXPECT_EQ(w->ListView2->font().family(), chosenFont().family());
}

// The real font dialog, opened from the settings dialog on the regular face of a family whose regular style is not
// called "Regular" (it lists "Oblique" first): 确定 without a change keeps the face upright.
TEST_F(SettingsDialogTest, TheRealFontDialogConfirmedWithoutAChangeKeepsTheSavedFace)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    // Bold and Italic are left at their defaults; after the real dialog both must read 0, that is,
    // upright and not bold.
    ModPublic::FontRecord saved;
    saved.Name = "DejaVu Sans";
    saved.Size = 11;
    saved.Color = 0x000080;
    Settings::program().setFont(settings::keys::treeFont, saved);
    // The font dialog opens inside the settings dialog's step: a user of its own answers it.
    int fontDialogs = 0;
    // The outer handler answers the settings dialog; the font dialog it opens needs a handler of
    // its own.
    User user({[&fontDialogs](QDialog *d) {
        auto *dialog = dynamic_cast<Form参数 *>(d);
        ASSERT_NE(dialog, nullptr);
        QApplication::processEvents();
        // Set up before the click, since the QFontDialog that Command3 opens runs inside this
        // handler's step.
        User fontUser({[](QDialog *f) {
            auto *font = qobject_cast<QFontDialog *>(f);
            ASSERT_NE(font, nullptr);
            testsupport::saveScreenshot(font, "settings_font_dialog");
            // Ok with nothing changed, on whichever face the dialog preselected.
            QTest::mouseClick(font->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }});
        QTest::mouseClick(dialog->findChild<QPushButton *>("Command3"), Qt::LeftButton);
        // played() counts the dialogs a User answered; exactly one font dialog is expected.
        fontDialogs = fontUser.played();
        EXPECT_FALSE(dialog->findChild<QLabel *>("Label2")->font().bold());
        EXPECT_FALSE(dialog->findChild<QLabel *>("Label2")->font().italic());
        testsupport::saveScreenshot(dialog, "settings_dialog_after_font");
        QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    }});
    Form参数 dialog(w.get());
    dialog.exec();
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(fontDialogs, 1);
    EXPECT_EQ(user.unexpected(), 0);
    const ModPublic::FontRecord after = Settings::program().font(settings::keys::treeFont);
    EXPECT_EQ(after.Name, saved.Name);
    // Size is a float, and the comparison allows for rounding.
    EXPECT_FLOAT_EQ(after.Size, saved.Size);
    EXPECT_EQ(after.Bold, 0);
    EXPECT_EQ(after.Italic, 0);
}

TEST_F(SettingsDialogTest, AFontSizeTheFontDialogTakesIsKeptThroughTheCloseAndTheNextStart)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    // 200 was saved as 144 once; 512 is the font dialog's own largest size.
    for (const int points : {200, 512}) {
        SCOPED_TRACE(points);
        // A fresh main window each pass, started on the same library.
        auto w = start(lib.path);
        runDialog(*w, [&](Form参数 &d) {
            QFont font = chosenFont();
            font.setPointSize(points);
            CommonDialog::setNextFont(font);
            QTest::mouseClick(d.findChild<QPushButton *>("Command5"), Qt::LeftButton);
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        EXPECT_EQ(w->tvw1->font().pointSize(), points);
        // Closing writes the settings, and reset() destroys the window, before the stored size is
        // checked and a new start reads it back.
        w->close();
        w.reset();
        EXPECT_EQ(Settings::program().font(settings::keys::libraryFont).Size, float(points));
        // A new start loads the size from the file, not from the window just closed.
        auto again = start(lib.path);
        EXPECT_EQ(again->tvw1->font().pointSize(), points);
        again->close();
    }
}

TEST_F(SettingsDialogTest, SamplesInTheLargestFontTheDialogTakesScrollInsideADialogThatStaysOnTheScreen)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    runDialog(*w, [&](Form参数 &d) {
        d.SSTab1->setCurrentIndex(1);
        QApplication::processEvents();
        const QRect area = d.screen()->availableGeometry();
        // The six font buttons each get 512 points before anything is measured, so all the samples
        // grow together.
        for (const char *button : {"Command5", "Command3", "Command4", "Command6", "Command12", "Command25"}) {
            QFont font = chosenFont();
            font.setPointSize(512);
            CommonDialog::setNextFont(font);
            QTest::mouseClick(d.findChild<QPushButton *>(button), Qt::LeftButton);
        }
        QApplication::processEvents();
        const QRect frame = d.frameGeometry();
        // Even with every sample at 512 points, the whole frame fits the available screen area.
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Each sample is laid out whole in the rows the page scrolls through, and a scroll brings it into sight.
        auto *rows = d.findChild<QScrollArea *>("FontRows");
        ASSERT_NE(rows, nullptr);
        for (const char *name : {"Label5", "Label2", "Label4", "Label7", "Label12", "Label35"}) {
            QLabel *sample = d.findChild<QLabel *>(name);
            ASSERT_NE(sample, nullptr);
            EXPECT_EQ(sample->font().pointSize(), 512);
            // No smaller than its size hint: the sample is laid out whole, not squeezed.
            EXPECT_GE(sample->width(), sample->sizeHint().width()) << name;
            EXPECT_GE(sample->height(), sample->sizeHint().height()) << name;
            // Zero margins; afterwards at least part of the sample must fall inside the viewport.
            rows->ensureWidgetVisible(sample, 0, 0);
            EXPECT_TRUE(rows->viewport()->rect().intersects(
                QRect(sample->mapTo(rows->viewport(), QPoint(0, 0)), sample->size())))
                << name;
        }
        testsupport::saveScreenshot(&d, QStringLiteral("settings_dialog_fonts_512pt"));
        QTest::mouseClick(d.Command2, Qt::LeftButton);
    });
}
