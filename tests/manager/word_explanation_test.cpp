// The main window's word explanations and item picker: the dictionary and the balloon window come with the
// load and go with the unload, a mouse-up in the text explains the word there, and the category picker shows
// the window's library.
#include "display/dictionaryfixture.h"
#include "managerfixture.h"
#include "ui/ModPublicSettings.h"
#include "ui/Modtooltip.h"
#include "ui/Modtree3_dialogs.h"
#include "ui/TooltipWindow.h"

#include <QTextCursor>
#include <QTextEdit>

using namespace managerfixture;

namespace {
// Shows a text item, so that the text pane is up.
void showText(FormZelvaneManager &w, const Library &lib)
{
    doubleClick(w, node(w, lib.readme));
    QApplication::processEvents();
}

// Puts the text into the text pane and clicks the mouse on the character at pos.
void clickTextAt(FormZelvaneManager &w, const QString &text, int pos)
{
    ASSERT_TRUE(w.rt1->isVisible());
    w.rt1->setPlainText(text);
    QTextCursor c = w.rt1->textCursor();
    c.setPosition(pos);
    const QRect at = w.rt1->cursorRect(c);
    QTest::mouseClick(w.rt1->viewport(), Qt::LeftButton, {}, QPoint(at.right() + 2, at.center().y()));
}
} // namespace

TEST_F(ManagerTest, TheDictionaryAndTheBalloonLiveFromLoadToUnload)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("lib.mdb")));
    dictionaryfixture::makeDictionary(appFile(QString::fromUtf8(Mod解释::dictionaryFileName)));
    auto w = start(lib.path);
    EXPECT_EQ(ModPublic::explanationMode(), 2);
    EXPECT_TRUE(Mod解释::dictionaryIsOpen());
    TooltipWindow *tip = Modtooltip::currentTooltipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->balloon());
    showText(*w, lib);

    clickTextAt(*w, QStringLiteral("say hello world"), 5);
    EXPECT_EQ(tip->textOf(w->rt1), QStringLiteral("a greetingused when meeting"));
    clickTextAt(*w, QStringLiteral("我们的中国"), 3);
    EXPECT_EQ(tip->textOf(w->rt1), QStringLiteral("zhong1:丨:4:中间"));
    EXPECT_EQ(w->rt1->toolTip(), QString());

    // With explanations off the mouse-up looks nothing up.
    ModPublic::setExplanationMode(0);
    clickTextAt(*w, QStringLiteral("say hello world"), 5);
    EXPECT_EQ(tip->textOf(w->rt1), QStringLiteral("zhong1:丨:4:中间"));
    ModPublic::setExplanationMode(2);

    QPointer<TooltipWindow> gone = tip;
    w->close();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(Modtooltip::currentTooltipWindow(), nullptr);
    EXPECT_FALSE(Mod解释::dictionaryIsOpen());
}

TEST_F(ManagerTest, WithoutADictionaryTheTextIsNotExplained)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("lib.mdb")));
    auto w = start(lib.path);
    EXPECT_FALSE(Mod解释::dictionaryIsOpen());
    ASSERT_NE(Modtooltip::currentTooltipWindow(), nullptr);
    showText(*w, lib);
    clickTextAt(*w, QStringLiteral("say hello world"), 5);
    EXPECT_EQ(Modtooltip::currentTooltipWindow()->toolCount(), 0);
    w->close();
}

TEST_F(ManagerTest, TheCategoryPickerShowsTheOpenLibrary)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("lib.mdb")));
    auto w = start(lib.path);
    User user;
    user.add([](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Zelvane书库--书库列表"));
        d->close();
    });
    EXPECT_EQ(Modtree3::pickCategory(lib.novel), lib.novels);
    EXPECT_EQ(user.unexpected(), 0);
    // The library object speaks to the main window again.
    EXPECT_EQ(w->cbooks()->ihwnd(), static_cast<qintptr>(w->winId()));
    w->close();
    w.reset();
    EXPECT_EQ(Modtree3::pickCategory(lib.novel), 0);
}
