// The browser's look: the settings dialog and what it changes, the picture behind the reading text (its
// sources, its rotation on a given clock, a library's password never asked inside a resize), and the text
// colour on an empty pane.
#include "browserfixture.h"

#include "browser/FormBroserParam.h"
#include "browser/ModRestTime.h"
#include "browser/Modtree2_backpic.h"
#include "common/ModPublic.h"
#include "common/gui/CommonDialog.h"
#include "platform/codepage.h"
#include "store/ctreebook.h"
#include "testsupport.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/Moddrawback.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>

namespace {
using namespace browserfixture;
using testsupport::saveScreenshot;

// Encodes a plain 40×30 picture of one colour as JPEG at quality 100. A library item or folder
// file then has a known colour, which near() can still find after JPEG encoding and scaling have
// shifted it slightly.
QByteArray jpegBytes(const QColor &colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return bytes;
}

// Each look test starts with no background library, an empty wallpaper list, a cleared background
// state and the default read and rest seconds. These live at module level, so without this one
// test would hand its picture, its list or its reading times on to the next.
class Look : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // The background library is dropped and the list emptied before the state is reset, so the
        // fresh state refers to nothing an earlier test opened or listed.
        Modtree2::dropBackPicLibrary();
        Modtree2::resetWallpaperList();
        Modtree2::backPicState() = {};
        ModRestTime::setReadSeconds(ModRestTime::kDefaultReadSeconds);
        ModRestTime::setRestSeconds(ModRestTime::kDefaultRestSeconds);
    }
    void TearDown() override
    {
        // The prompt hook is cleared before anything else is torn down. Hooks such as the one in
        // the password test capture that test's locals by reference, and a later call into them
        // would reach variables that are gone.
        Modtree2::setPasswordPrompt({});
        Modtree2::dropBackPicLibrary();
        BrowserTest::TearDown();
    }
    // A main window whose background source and interval are these.
    std::unique_ptr<FormZelvaneBrowser> startWith(const QString &source, int interval, const QString &library = {})
    {
        // Source and interval go into the 系统设置 section before start(), so the window reads them
        // while it starts. An empty library starts the window with none open.
        setIni(QStringLiteral("系统设置"), QStringLiteral("TextWinBackPicFile"), source);
        setIni(QStringLiteral("系统设置"), QStringLiteral("TextWinBackPicSHowTime"), QString::number(interval));
        auto w = start(library);
        // A fixed 700×500 window gives the picture a known pane. processEvents lets the resize and
        // the first draw happen before the caller looks at Picture3.
        w->resize(700, 500);
        QApplication::processEvents();
        return w;
    }
    // Picture3 is the widget behind the reading text; a null image here means no background is
    // drawn.
    static QImage shown(FormZelvaneBrowser &w) { return ModPublic::picture(w.Picture3).toImage(); }
    // The colour in the middle of the picture behind the text, or an invalid colour when there is none.
    static QColor middle(FormZelvaneBrowser &w)
    {
        const QImage img = shown(w);
        // The centre pixel is sampled, e.g. (20, 15) in a 40×30 image. A null image yields an
        // invalid QColor, which near() rejects.
        return img.isNull() ? QColor() : QColor(img.pixel(img.width() / 2, img.height() / 2));
    }
    static bool near(const QColor &a, const QColor &b)
    {
        // Each channel must lie within 11 of the target, e.g. (250, 3, 4) is near red (255, 0, 0)
        // while (240, 0, 0) is not. An invalid colour never counts as near, so "nothing drawn" can
        // never pass as a match.
        return a.isValid() && std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
               std::abs(a.blue() - b.blue()) < 12;
    }
};

// setfc must add no characters to an empty pane, and on a pane with text it must leave the text as
// it was.
TEST_F(Look, TheColourOfAnEmptyTextPaneLeavesItEmpty)
{
    auto w = start();
    w->rt1->clear();
    w->setfc(0x0000FF);
    EXPECT_TRUE(w->rt1->toPlainText().isEmpty());
    w->rt1->setPlainText(QStringLiteral("正文"));
    w->setfc(0x0000FF);
    EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("正文"));
}

// setAllFont must recolour text that is already shown with the colour stored in the text-font
// record, without touching the characters.
TEST_F(Look, TheTextFontColoursTheTextAlreadyShown)
{
    auto w = start();
    w->rt1->setPlainText(QStringLiteral("已经显示的正文"));
    ModPublic::FontRecord record = Settings::program().font(settings::keys::textFont);
    record.Color = 0x0000FF; // red as a colour reference
    Settings::program().setFont(settings::keys::textFont, record);
    w->setAllFont();
    QTextCursor c(w->rt1->document());
    // Position 3 lies inside the seven characters, so the format read there belongs to the shown
    // text and not to an empty end of the document.
    c.setPosition(3);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("已经显示的正文"));
}

// Command2 picks the reading font and Command3 the background colour. The library holds one text
// item, so that rt1 is visible and carries text whose colour can be checked.
TEST_F(Look, TheFontAndColourButtonsChangeThePaneAndItsSettingsOnlyWhenConfirmed)
{
    const QString path = dataPath(QStringLiteral("字体.mdb"));
    qint32 id = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.createBookMDB(path));
        ASSERT_TRUE(b.openDB(path));
        // The item is stored as ANSI bytes, with its byte count as the length and txt as its type,
        // under a new 杂项 category.
        QByteArray text = platform::toAnsi(QStringLiteral("正文"));
        id = b.insertOrUpdateBin(b.insertPathBT(QStringLiteral("杂项"), 1, 0), QStringLiteral("一篇"), text,
                                 static_cast<qint32>(text.size()), QStringLiteral("txt"), 0);
        b.closeDB();
    }
    auto w = start(path);
    ASSERT_TRUE(w->gotoBookID(id, true, false));
    QApplication::processEvents();
    ASSERT_TRUE(w->rt1->isVisible());
    ModPublic::FontRecord record = Settings::program().font(settings::keys::textFont);
    record.Color = 0x0000FF; // red as a colour reference
    Settings::program().setFont(settings::keys::textFont, record);
    const QFont before = w->rt1->font();
    const uint32_t backBefore = ModPublic::colourRef(settings::keys::textBack);

    // A null answer plays a cancelled dialog, and it must change neither the pane's font nor the
    // stored background colour.
    CommonDialog::setNextFont(std::nullopt);
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    CommonDialog::setNextColor(std::nullopt);
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    EXPECT_EQ(w->rt1->font(), before);
    EXPECT_EQ(ModPublic::colourRef(settings::keys::textBack), backBefore);

    // A confirmed font reaches the pane and the stored record: size 17 and bold. The record keeps
    // its colour (red), and the shown text stays red.
    QFont chosen(QStringLiteral("Noto Sans CJK SC"));
    chosen.setPointSize(17);
    chosen.setBold(true);
    CommonDialog::setNextFont(chosen);
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    EXPECT_EQ(w->rt1->font().pointSize(), 17);
    EXPECT_TRUE(w->rt1->font().bold());
    const ModPublic::FontRecord stored = Settings::program().font(settings::keys::textFont);
    EXPECT_EQ(stored.Size, 17.0f);
    EXPECT_EQ(stored.Color, 0x0000FF);
    QTextCursor c(w->rt1->document());
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::red));

    // The stored reference puts blue high and red low: QColor(0x12, 0x34, 0x56) becomes 0x56 << 16
    // | 0x34 << 8 | 0x12 = 0x563412.
    CommonDialog::setNextColor(QColor(0x12, 0x34, 0x56));
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    EXPECT_EQ(w->rt1->palette().color(QPalette::Base), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(ModPublic::colourRef(settings::keys::textBack), 0x563412u);
}

// ---- the picture behind the text ----

TEST_F(Look, APngFileIsShownAndNeverRotatesATextFileAndAMissingPathShowNothing)
{
    // The red PNG is larger than the window and has an uppercase suffix. It must still be shown,
    // and as a single file it must not rotate, even with an interval of 5.
    QImage red(900, 700, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString png = dataPath(QStringLiteral("背景.PNG"));
    ASSERT_TRUE(red.save(png, "PNG"));
    auto w = startWith(png, 5);
    EXPECT_TRUE(near(middle(*w), Qt::red));
    EXPECT_FALSE(Modtree2::backPicState().backPicRotates);
    saveScreenshot(w.get(), QStringLiteral("browser_background_picture"));
    closeWindow(w);

    // A file that is no picture and a path that does not exist both leave Picture3 empty rather
    // than failing the start.
    testsupport::writeFile(dataPath(QStringLiteral("a.txt")), "text");
    for (const QString &source : {dataPath(QStringLiteral("a.txt")), dataPath(QStringLiteral("无此文件"))}) {
        auto v = startWith(source, 5);
        EXPECT_TRUE(shown(*v).isNull()) << source.toStdString();
        closeWindow(v);
    }
}

TEST_F(Look, BuiltInPicturesChangeOnlyAfterMoreThanTheInterval)
{
    // RAND is a built-in source; with an interval of 10 it draws at once and is marked as
    // rotating.
    auto w = startWith(QStringLiteral("RAND"), 10);
    const QImage first = shown(*w);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(Modtree2::backPicState().backPicRotates);
    // Mark what is shown, so that a redraw is seen even when the same picture is drawn again.
    ModPublic::setPicture(w->Picture3, QPixmap());
    // Neither tick draws: 1010 is exactly ten seconds after 1000, which only reaches the interval.
    // 1011 passes it and redraws, so the cleared mark is replaced.
    w->backPicTick(1000);
    w->backPicTick(1010);
    EXPECT_TRUE(shown(*w).isNull()) << "redrawn at exactly the interval";
    w->backPicTick(1011);
    EXPECT_FALSE(shown(*w).isNull());
}

TEST_F(Look, ActivationStartsTheRotationOfABuiltInSourceOnly)
{
    // A second window takes the activation away, so activating w again is a real activation event.
    QWidget other;
    // Any and rand, in either case, name built-in sources and must start rotating. A missing
    // folder must not.
    for (const auto &[source, rotates] : {std::pair<QString, bool>{QStringLiteral("Any"), true},
                                          {QStringLiteral("rand"), true},
                                          {dataPath(QStringLiteral("无此目录")), false}}) {
        auto w = startWith(source, 0); // interval 0: nothing drawn, so only activation can switch it on
        // The interval of 0 draws nothing, and the flag is cleared by hand, so only the activation
        // can switch rotation on.
        Modtree2::backPicState().backPicRotates = false;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        EXPECT_EQ(Modtree2::backPicState().backPicRotates, rotates) << source.toStdString();
        closeWindow(w);
    }
}

TEST_F(Look, AFolderWithATrailingSlashIsListedOnceUntilTheSourceChanges)
{
    const QString folder = dataPath(QStringLiteral("图片"));
    // One JPG beside a text file: only the picture, listed with its full path, may enter the list.
    testsupport::writeFile(folder + QStringLiteral("/a.JPG"), jpegBytes(Qt::blue));
    testsupport::writeFile(folder + QStringLiteral("/b.txt"), "not a picture");
    // The trailing slash must not change how the folder is listed.
    auto w = startWith(folder + QStringLiteral("/"), 10);
    const Modtree2::BackPicState &st = Modtree2::backPicState();
    EXPECT_EQ(st.backPicFiles, QStringList{folder + QStringLiteral("/a.JPG")});
    EXPECT_TRUE(near(middle(*w), Qt::blue));
    // c.jpg appears after the list was built. The resize redraws, but the count stays at 1 because
    // the folder is not listed again.
    testsupport::writeFile(folder + QStringLiteral("/c.jpg"), jpegBytes(Qt::red));
    w->resize(720, 520);
    QApplication::processEvents();
    EXPECT_EQ(st.backPicCount, 1);

    // Applying the system tab with another interval, 11, makes the next redraw list the folder
    // afresh, and now it finds a.JPG and c.jpg.
    FormBroserParam dialog(w.get());
    dialog.Text5->setText(QStringLiteral("11"));
    dialog.applySystemTab();
    w->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(st.backPicCount, 2);
}

// Builds a library whose pictures differ in colour by where they lie. Green is reachable; red sits
// in the protected category, so any red draw shows the protection was passed.
class LookLibrary : public Look
{
protected:
    // A library whose jpg items lie one in 图片 and one in the protected 保密资料.
    Library jpgLibrary(bool libraryPassword)
    {
        // The flag decides whether the library itself has a password, which the password test
        // relies on.
        Library lib = makeLibrary(dataPath(QStringLiteral("图库.mdb")), libraryPassword);
        ctreebook b;
        EXPECT_TRUE(b.openDB(lib.path));
        QByteArray open = jpegBytes(Qt::green), locked = jpegBytes(Qt::red);
        b.insertOrUpdateBin(lib.pictures, QStringLiteral("绿"), open, qint32(open.size()), QStringLiteral("jpg"), 32);
        b.insertOrUpdateBin(lib.secret, QStringLiteral("红"), locked, qint32(locked.size()), QStringLiteral("jpg"), 32);
        b.closeDB();
        return lib;
    }
};

// No password is given on the library, but 保密资料 stays closed.
TEST_F(LookLibrary, PicturesBelowAnUnopenedProtectedCategoryAreNeverDrawn)
{
    const Library lib = jpgLibrary(false);
    auto w = startWith(lib.path, 5);
    ASSERT_FALSE(shown(*w).isNull());
    EXPECT_TRUE(Modtree2::backPicState().backPicRotates);
    // Fifteen ticks ten seconds apart, each past the interval of 5, so each one redraws. With only
    // two pictures, a draw of the protected one would show red at least once.
    for (int i = 0; i < 15; ++i) {
        w->backPicTick(10000 + i * 10);
        EXPECT_TRUE(near(middle(*w), Qt::green)) << "draw " << i;
    }
}

TEST_F(LookLibrary, ThePasswordIsNeverAskedInsideAResizeAndARefusalDrawsNothing)
{
    const Library lib = jpgLibrary(true);
    // The first answer is a refusal; it is switched to consent later, after a redraw.
    int asked = 0;
    bool answer = false;
    // The hook stands in for the password dialog: it counts each question and answers with the
    // current value of answer.
    Modtree2::setPasswordPrompt([&](ctreebook &) {
        ++asked;
        return answer;
    });
    auto w = startWith(lib.path, 5);
    // Starting and resizing must ask nothing. The draw only marks the question as waiting and
    // leaves Picture3 empty.
    w->resize(760, 540);
    QApplication::processEvents();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(shown(*w).isNull());
    EXPECT_TRUE(Modtree2::backPicState().passwordWaiting);

    // Panel 1 is filled first, so that the refusal message is seen to replace it.
    w->statusMsg(QStringLiteral("先前的话"), 1);
    // The tick asks the waiting question exactly once. The refusal draws nothing and stops
    // rotation.
    w->backPicTick(100);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(shown(*w).isNull());
    EXPECT_FALSE(Modtree2::backPicState().backPicRotates);
    // The refusal is said, as on every road to a closed library.
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
    // Without a redraw in between, a later tick must not ask again.
    w->backPicTick(200);
    EXPECT_EQ(asked, 1) << "asked again without a redraw";

    // The next redraw leaves the question waiting again; given now, the library shows its pictures.
    w->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(asked, 1);
    answer = true;
    w->backPicTick(300);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(near(middle(*w), Qt::green));
    EXPECT_TRUE(Modtree2::backPicState().backPicRotates);
}

// A resize while a command runs (the window manager's, which the hold lets through) opens no library inside it:
// the background of a library source is drawn once, after the command.
TEST_F(LookLibrary, AResizeDuringACommandDrawsTheLibraryPictureOnceAfterIt)
{
    // The library picture is shown once normally, and then the library is dropped, so the next
    // draw has to open it again.
    const Library lib = jpgLibrary(false);
    auto w = startWith(lib.path, 5);
    ASSERT_TRUE(near(middle(*w), Qt::green));
    Modtree2::dropBackPicLibrary();
    {
        // While command lives, pumpMessages lets the resizes through. Neither may open the
        // library, so backPicLibrary stays null inside the scope.
        LongCommand command(w.get());
        w->resize(760, 540);
        platform::pumpMessages();
        w->resize(780, 560);
        platform::pumpMessages();
        EXPECT_EQ(Modtree2::backPicState().backPicLibrary, nullptr) << "the library was opened inside the command";
    }
    // Once the command has ended, the pending draw runs: the library is opened and the green
    // picture is shown.
    QApplication::processEvents();
    EXPECT_NE(Modtree2::backPicState().backPicLibrary, nullptr);
    EXPECT_TRUE(near(middle(*w), Qt::green));
}

// Slot 1 is the text pane's wallpaper and slot 4 the content list's; both are switched on with
// wallpaper 310.
TEST_F(Look, AResizeDrawsThePaneWallpapersAgainAtTheNewSize)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    w->resize(480, 360);
    QApplication::processEvents();
    // The text pane's wallpaper and the content list's.
    ModPublic::WallpaperSlot *text = ModPublic::wallpaperSlots(1);
    ModPublic::WallpaperSlot *list = ModPublic::wallpaperSlots(4);
    text->useWallpaper = list->useWallpaper = 1;
    text->wallpaperId = list->wallpaperId = 310;
    // A picture covers a pane when it is not null and at least as wide and as high as the pane.
    auto covers = [](const QImage &picture, const QWidget *pane) {
        return !picture.isNull() && picture.width() >= pane->width() && picture.height() >= pane->height();
    };
    // A novel shows the text pane (Picture3); going to the literature category later shows the
    // content list instead.
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, false));
    QApplication::processEvents();
    ASSERT_TRUE(covers(shown(*w), w->Picture3));
    w->resize(790, 700);
    QApplication::processEvents();
    EXPECT_TRUE(covers(shown(*w), w->Picture3));
    ASSERT_TRUE(w->gotoBookID(lib.literature, true, false));
    QApplication::processEvents();
    ASSERT_TRUE(w->ListView1->isVisible());
    w->resize(480, 360);
    QApplication::processEvents();
    ASSERT_TRUE(covers(ModPublic::picture(w->ListView1).toImage(), w->ListView1));
    // A new cache key after the resize shows that the list's wallpaper was made again, not kept
    // from the smaller size.
    const qint64 before = ModPublic::picture(w->ListView1).cacheKey();
    w->resize(790, 700);
    QApplication::processEvents();
    EXPECT_TRUE(covers(ModPublic::picture(w->ListView1).toImage(), w->ListView1));
    EXPECT_NE(ModPublic::picture(w->ListView1).cacheKey(), before);
    // The slots are module-wide, so they are switched off again for the tests after this one.
    text->useWallpaper = list->useWallpaper = 0;
}

TEST_F(Look, WithoutALibraryTheWindowPictureAndTheStatusColourArePaintedAtStart)
{
    // 0x0000FF as a colour reference is red. The pixel two from the right edge of status panel 2
    // must be painted (255, 0, 0) at start, with no library open.
    setIni(QStringLiteral("系统设置"), QStringLiteral("状态栏背景颜色"), QString::number(0x0000FF));
    auto w = start();
    EXPECT_FALSE(ModPublic::picture(w->client).isNull());
    const QLabel *panel = Moddrawback::statusPanel(w->StatusBar1, 2);
    ASSERT_NE(panel, nullptr);
    const QImage painted = panel->pixmap().toImage();
    ASSERT_FALSE(painted.isNull());
    EXPECT_EQ(QColor(painted.pixel(painted.width() - 2, painted.height() / 2)), QColor(255, 0, 0));
}

TEST_F(Look, ASettingOfTheWrongTypeIsStillNamedAfterTheLayout)
{
    // Without a library, then with one (whose opening lays the window out again).
    setIni(QStringLiteral("系统设置"), QStringLiteral("wSleep"), QStringLiteral("3x"));
    auto bare = start();
    EXPECT_EQ(bare->panelText(2), QStringLiteral("getIni: 类型不匹配 wSleep=3x"));
    closeWindow(bare);
    setIni(QStringLiteral("系统设置"), QStringLiteral("wSleep"), QStringLiteral("3x"));
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    EXPECT_EQ(w->panelText(2), QStringLiteral("getIni: 类型不匹配 wSleep=3x"));
}

// ---- the settings dialog ----

TEST_F(Look, TheDialogOpensOnTheSystemTabWithTheCurrentValuesAndOkAtOnceChangesNothing)
{
    // Each stored value must appear in the dialog: explainPath in Text3, 注解方式 2 as Option1[2],
    // icon size 32 as Option3[1], stretch 1 as Option4[0].
    setIni(QStringLiteral("系统设置"), QStringLiteral("explainPath"), QStringLiteral("/词库"));
    setIni(QStringLiteral("系统设置"), QStringLiteral("注解方式"), QStringLiteral("2"));
    setIni(QStringLiteral("系统设置"), QStringLiteral("currIconSize"), QStringLiteral("32"));
    setIni(QStringLiteral("系统设置"), QStringLiteral("TextWinBackPicStretch"), QStringLiteral("1"));
    auto w = startWith(QStringLiteral("any"), 30);
    // 1800 reading seconds show as 30 minutes in Text1, and 300 rest seconds show as 300 in Text2.
    ModRestTime::setReadSeconds(1800);
    ModRestTime::setRestSeconds(300);
    const QString typesBefore = ModPublic::fileTypeExts(2);

    FormBroserParam dialog(w.get());
    // Index 2 is the system tab, where the dialog must open.
    EXPECT_EQ(dialog.sstab1->currentIndex(), 2);
    EXPECT_EQ(dialog.Text3->text(), QStringLiteral("/词库"));
    EXPECT_TRUE(dialog.Option1[2]->isChecked());
    EXPECT_TRUE(dialog.Option3[1]->isChecked());
    EXPECT_TRUE(dialog.Option4[0]->isChecked());
    EXPECT_EQ(dialog.Text4->text(), QStringLiteral("any"));
    EXPECT_EQ(dialog.Text5->text(), QStringLiteral("30"));
    EXPECT_EQ(dialog.Text1->text(), QStringLiteral("30"));
    EXPECT_EQ(dialog.Text2->text(), QStringLiteral("300"));
    // Each of the four tabs is shown in turn for a screenshot, without changing any value.
    for (int tab = 0; tab < 4; ++tab) {
        dialog.sstab1->setCurrentIndex(tab);
        dialog.show();
        QApplication::processEvents();
        saveScreenshot(&dialog, QStringLiteral("browser_settings_tab%1").arg(tab));
    }
    // Command20 accepts the dialog. Doing so untouched must leave the source, interval, stretch,
    // reading times and picture extensions as they were.
    QTest::mouseClick(dialog.Command20, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(w->backPicFile(), QStringLiteral("any"));
    EXPECT_EQ(w->backPicShowTime(), 30);
    EXPECT_TRUE(w->backPicStretch());
    EXPECT_EQ(ModRestTime::readSeconds(), 1800);
    EXPECT_EQ(ModRestTime::restSeconds(), 300);
    EXPECT_EQ(ModPublic::fileTypeExts(2), typesBefore);
}

TEST_F(Look, TypedExtensionsAreStoredNormalisedUnderTheClassName)
{
    auto w = start();
    FormBroserParam dialog(w.get());
    dialog.Combo1->setCurrentIndex(1);
    ASSERT_EQ(dialog.Combo1->currentText(), QStringLiteral("定义图片类型"));
    // JPG *.PNG must be stored as jpg;png: lower case, the *. dropped, joined by semicolons, under
    // class 2, named 定义图片类型.
    dialog.Text11->setText(QStringLiteral("JPG *.PNG"));
    QTest::mouseClick(dialog.Command20, Qt::LeftButton);
    EXPECT_EQ(ModPublic::fileTypeExts(2), QStringLiteral("jpg;png"));
    EXPECT_EQ(ModPublic::fileTypeNames(2), QStringLiteral("定义图片类型"));
}

TEST_F(Look, ATreeColourIsWrittenAtOnceAndStaysAfterCancelOtherColoursDoNot)
{
    auto w = start();
    FormBroserParam dialog(w.get());
    // colourButtons[1] (the tree's main-class colour) is written to the ini and the book at once.
    // colourButtons[7] (the list background) is only pending, so Command19 (cancel) undoes it.
    CommonDialog::setNextColor(QColor(0x12, 0x34, 0x56));
    QTest::mouseClick(dialog.colourButtons[1], Qt::LeftButton); // 书库列表主类颜色
    const uint32_t listBefore = ModPublic::colourRef(settings::keys::listBack);
    CommonDialog::setNextColor(QColor(0xAA, 0xBB, 0xCC));
    QTest::mouseClick(dialog.colourButtons[7], Qt::LeftButton); // 书目列表区背景
    QTest::mouseClick(dialog.Command19, Qt::LeftButton);
    // 0x563412 is the colour reference of (0x12, 0x34, 0x56): red in the low byte.
    const int32_t chosen = 0x563412;
    EXPECT_EQ(ini(QStringLiteral("系统设置"), QStringLiteral("clzlxCOLOR")), QString::number(chosen));
    EXPECT_EQ(w->cbook()->clzlxCOLOR(), chosen);
    EXPECT_EQ(ModPublic::colourRef(settings::keys::listBack), listBefore);
}

TEST_F(Look, AnIntervalOfZeroRemovesThePicture)
{
    auto w = startWith(QStringLiteral("rand"), 10);
    ASSERT_FALSE(shown(*w).isNull());
    FormBroserParam dialog(w.get());
    dialog.Text5->setText(QStringLiteral("0"));
    // An interval of 0 removes the picture, and the text pane's base becomes fully opaque again
    // (alpha 255).
    QTest::mouseClick(dialog.Command20, Qt::LeftButton);
    EXPECT_TRUE(shown(*w).isNull());
    EXPECT_EQ(w->rt1->viewport()->palette().color(QPalette::Base).alpha(), 255);
}

TEST_F(Look, AReadingSegmentUnderOneMinuteIsNotTaken)
{
    auto w = start();
    ModRestTime::setReadSeconds(1200);
    // Zero, text, a negative and a fraction are each refused for the segment, which keeps 1200
    // seconds, while the rest of 90 is taken every time.
    for (const char *text : {"0", "x", "-5", "0.5"}) {
        FormBroserParam dialog(w.get());
        dialog.Text1->setText(QString::fromUtf8(text));
        dialog.Text2->setText(QStringLiteral("90"));
        dialog.applySystemTab();
        EXPECT_EQ(ModRestTime::readSeconds(), 1200) << text;
        EXPECT_EQ(ModRestTime::restSeconds(), 90);
    }
    FormBroserParam dialog(w.get());
    // 45 minutes becomes 45 × 60 = 2700 reading seconds.
    dialog.Text1->setText(QStringLiteral("45"));
    dialog.applySystemTab();
    EXPECT_EQ(ModRestTime::readSeconds(), 2700);
}

TEST_F(Look, WhatTheSystemTabTakesIsWhatItShowsAfterTheNextStart)
{
    // Typed into 每段阅读时长(分), 休息时长（秒）, 循环时间: what the tab shows after 确定, a close and a new start.
    const struct
    {
        const char *minutes, *rest, *interval;
        const char *shownMinutes, *shownRest, *shownInterval;
    } cases[] = {
        {"1500", "7200", "100000", "1500", "7200", "100000"},
        {"-5", "-5", "-5", "1500", "1", "0"}, // a segment under a minute keeps the one before
        {"1", "1", "86401", "1", "1", "86401"},
        // Past what the boxes take: the nearest they take, the same at once and after the start.
        {"1000000000000", "1000000000000", "1000000000000", "35791394", "86400", "2147483647"},
    };
    // Each case starts a fresh window, so the -5 case keeps 1500 minutes from the case before. The
    // reading time persists between starts.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.minutes);
        auto w = start();
        {
            FormBroserParam dialog(w.get());
            dialog.Text1->setText(QString::fromLatin1(c.minutes));
            dialog.Text2->setText(QString::fromLatin1(c.rest));
            dialog.Text5->setText(QString::fromLatin1(c.interval));
            QTest::mouseClick(dialog.Command20, Qt::LeftButton);
        }
        // Each call builds a fresh dialog, so what it shows comes from stored values, not from the
        // boxes typed into.
        const auto shownNow = [&w] {
            FormBroserParam dialog(w.get());
            return QStringList{dialog.Text1->text(), dialog.Text2->text(), dialog.Text5->text()};
        };
        const QStringList expected{QString::fromLatin1(c.shownMinutes), QString::fromLatin1(c.shownRest),
                                   QString::fromLatin1(c.shownInterval)};
        EXPECT_EQ(shownNow(), expected);
        // Closing and starting again checks that the values were stored, not merely held by the
        // running window.
        closeWindow(w);
        w = start();
        EXPECT_EQ(shownNow(), expected);
        closeWindow(w);
    }
}

// The grid is drawn into a given panel from y offset 10. Each picture is 48×46, spaced 50 across
// and 48 down from (2, 10), and the ids start at 301, so the last placed one is 300 + placed.
TEST_F(Look, TheWallpaperGridFillsWholeRowsOfThePanelAndMarksTheCurrentPicture)
{
    auto w = start();
    FormBroserParam dialog(w.get());
    const struct
    {
        int width, height, placed;
        int32_t current;
        QPoint mark; // where the mark goes, (0, 0) when the current picture is not placed
    } cases[] = {
        {636, 408, 68, 310, {457, 15}}, // 13 (12.64) columns × 8 (8.25) rows: all 68
        {260, 200, 20, 307, {57, 63}},  // 5 (5.12) columns × 4 (3.92) rows; 307 is the second of row 2
        {230, 100, 10, 330, {0, 0}},    // 5 (4.52) columns × 2 (1.83) rows; 330 not placed
    };
    for (const auto &c : cases) {
        QWidget panel;
        panel.resize(c.width, c.height);
        QWidget mark(&panel);
        mark.hide();
        // Pics is cleared so that each case's pictures start at index 0.
        dialog.Pics.clear();
        // 310 with 13 columns is the tenth of row 1: x = 2 + 9 × 50 = 452, plus the 5 inset, gives
        // (457, 15). A current picture beyond the placed ones, like 330 when ten are placed,
        // leaves the mark hidden.
        EXPECT_EQ(dialog.setwallpaper(&panel, &mark, 10, c.current), c.placed) << c.width;
        EXPECT_EQ(dialog.Pics[0]->geometry(), QRect(2, 10, 48, 46));
        EXPECT_EQ(dialog.Pics[c.placed - 1]->toolTip(), QString::number(300 + c.placed));
        // The mark is 40×38, eight smaller than a picture each way, and sits 5 in from the
        // picture's corner.
        EXPECT_EQ(mark.size(), QSize(40, 38));
        EXPECT_EQ(mark.isVisibleTo(&panel), !c.mark.isNull()) << c.width;
        if (!c.mark.isNull()) {
            EXPECT_EQ(mark.pos(), c.mark) << c.width;
        }
    }
}

TEST_F(Look, ChoosingAPictureSetsTheSlotAtOnce)
{
    auto w = start();
    FormBroserParam dialog(w.get());
    dialog.sstab1->setCurrentIndex(3);
    dialog.show();
    QApplication::processEvents();
    // Index 3 of Combo2 chooses slot 4, the content list's. The check box's text names that slot.
    testsupport::chooseInCombo(dialog.Combo2, 3);
    EXPECT_EQ(dialog.CheckBackPic->text(),
              QStringLiteral("使用") + ModPublic::wallpaperSlots(4)->name + QStringLiteral("背景图片"));
    // Pics[4] is 305, the fifth picture. Choosing it and ticking the box set slot 4 at once,
    // before any OK.
    QTest::mouseClick(dialog.Pics[4], Qt::LeftButton);
    dialog.CheckBackPic->click();
    EXPECT_EQ(ModPublic::wallpaperSlots(4)->wallpaperId, 305);
    EXPECT_EQ(dialog.TextBackPic->text(), QStringLiteral("305"));
    EXPECT_TRUE(dialog.Shape1->isVisible());
    // The mark sits 5 pixels in from the chosen picture's corner.
    EXPECT_EQ(dialog.Shape1->pos(), dialog.Pics[4]->pos() + QPoint(5, 5));
    EXPECT_NE(ModPublic::wallpaperSlots(4)->useWallpaper, 0);
    saveScreenshot(&dialog, QStringLiteral("browser_settings_wallpapers"));
}

TEST_F(Look, CancelPutsBackFontsExtensionsAndWallpapersButKeepsWhatWasSaved)
{
    auto w = start();
    const ModPublic::FontRecord fontBefore = Settings::program().font(settings::keys::textFont);
    const QString typesBefore = ModPublic::fileTypeExts(2);
    const ModPublic::WallpaperSlot slotBefore = *ModPublic::wallpaperSlots(4);
    // 取消, then the close box: each edit made in the dialog is undone.
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "取消");
        FormBroserParam dialog(w.get());
        dialog.show();
        QApplication::processEvents();
        QFont font(QStringLiteral("Serif"));
        font.setPointSize(23);
        CommonDialog::setNextFont(font);
        QTest::mouseClick(dialog.fontButtons[1], Qt::LeftButton); // 文本浏览窗字体
        // The font, extensions and wallpaper each change at once while the dialog is open, which
        // makes the restore on cancel observable.
        ASSERT_EQ(Settings::program().font(settings::keys::textFont).Size, 23);
        dialog.Combo1->setCurrentIndex(1);
        dialog.Text11->setText(QStringLiteral("gif"));
        ASSERT_EQ(ModPublic::fileTypeExts(2), QStringLiteral("gif"));
        dialog.sstab1->setCurrentIndex(3);
        testsupport::chooseInCombo(dialog.Combo2, 3);
        QTest::mouseClick(dialog.Pics[6], Qt::LeftButton);
        // The box is set to the opposite of the saved flag, so a restore of useWallpaper is seen
        // whichever value it had.
        dialog.CheckBackPic->setChecked(slotBefore.useWallpaper == 0);
        ASSERT_EQ(ModPublic::wallpaperSlots(4)->wallpaperId, 307);
        if (closeBox)
            dialog.close();
        else
            QTest::mouseClick(dialog.Command19, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(Settings::program().font(settings::keys::textFont).Size, fontBefore.Size);
        EXPECT_EQ(Settings::program().font(settings::keys::textFont).Name, fontBefore.Name);
        EXPECT_EQ(ModPublic::fileTypeExts(2), typesBefore);
        EXPECT_EQ(ModPublic::wallpaperSlots(4)->wallpaperId, slotBefore.wallpaperId);
        EXPECT_EQ(ModPublic::wallpaperSlots(4)->useWallpaper, slotBefore.useWallpaper);
    }
    // 保存设置 keeps the extension list typed before it; a cancel afterwards keeps it too.
    {
        FormBroserParam dialog(w.get());
        dialog.Combo1->setCurrentIndex(1);
        dialog.Text11->setText(QStringLiteral("gif"));
        // Command13 (保存设置) saves the gif list. The cancel after it must not put back the earlier
        // list, and the ini still holds gif after the window closes.
        QTest::mouseClick(dialog.Command13, Qt::LeftButton);
        QTest::mouseClick(dialog.Command19, Qt::LeftButton);
        EXPECT_EQ(ModPublic::fileTypeExts(2), QStringLiteral("gif"));
    }
    closeWindow(w);
    EXPECT_EQ(ini(QStringLiteral("系统设置"), QStringLiteral("定义图片类型")), QStringLiteral("gif"));
}

TEST_F(Look, TheDialogTakesAnotherWallpaperAtEachActivation)
{
    auto w = start();
    FormBroserParam dialog(w.get());
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The first activation has taken a wallpaper. Switching to another window and back must give a
    // picture with another cache key.
    const qint64 first = ModPublic::picture(&dialog).cacheKey();
    ASSERT_FALSE(ModPublic::picture(&dialog).isNull());
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_NE(ModPublic::picture(&dialog).cacheKey(), first);
}

TEST_F(Look, TheSettingsCommandOpensTheDialogModally)
{
    auto w = start();
    bool seen = false;
    User user;
    // The handler checks that the dialog it receives is titled 系统设置 and rejects it. Since it runs
    // while trigger is still within the command, the dialog was shown modally, and unexpected()
    // being 0 means no other dialog appeared.
    user.add([&](QDialog *d) {
        seen = d->windowTitle() == QStringLiteral("系统设置");
        d->reject();
    });
    trigger(*w, QStringLiteral("menu_设置参数"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(user.unexpected(), 0);
}
} // namespace
