// The main window's word explanations and item picker: the dictionary and the balloon window come with the
// load and go with the unload, a mouse-up in the text explains the word there, and the category picker shows
// the window's library.
#include "display/dictionaryfixture.h"
#include "managerfixture.h"
#include "testsupport.h"
#include "ui/ModPublicSettings.h"
#include "ui/Modtooltip.h"
#include "ui/Modtree3_dialogs.h"
#include "ui/TooltipWindow.h"

#include <QCursor>
#include <QLabel>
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
    QApplication::processEvents(); // the word is explained once the pane has taken the release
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

namespace {
class WordExplanationWindow : public ManagerTest
{
};
} // namespace

// The user clicks into the selection the pane makes when it shows a text ("he" of "hello world") and keeps the
// pointer there: the balloon explains the clicked word and shows without the pointer leaving the pane.
TEST_F(WordExplanationWindow, AClickInTheShownSelectionExplainsTheWordAndShowsAtOnce)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("lib.mdb")));
    qint32 english = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        english = b.insertText(1, QStringLiteral("英文"), QStringLiteral("hello world"), 0);
        b.closeDB();
    }
    dictionaryfixture::makeDictionary(appFile(QString::fromUtf8(Mod解释::dictionaryFileName)));
    auto w = start(lib.path);
    TooltipWindow *tip = Modtooltip::currentTooltipWindow();
    ASSERT_NE(tip, nullptr);
    doubleClick(*w, node(*w, english));
    QApplication::processEvents();
    ASSERT_TRUE(w->rt1->isVisible());
    ASSERT_EQ(w->rt1->textCursor().selectedText(), QStringLiteral("he"));

    QTextCursor c = w->rt1->textCursor();
    c.setPosition(1);
    const QRect r = w->rt1->cursorRect(c);
    const QPoint at(r.right() + 2, r.center().y());
    // The pointer comes into the pane and rests there.
    QCursor::setPos(w->rt1->viewport()->mapToGlobal(at));
    QApplication::processEvents();
    ASSERT_TRUE(w->rt1->underMouse());
    QTest::mouseClick(w->rt1->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(tip->textOf(w->rt1), QStringLiteral("a greetingused when meeting"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 3000)) << "the balloon waits for a new enter";
    EXPECT_EQ(tip->tipLabel()->text(), QStringLiteral("a greetingused when meeting"));
    testsupport::saveScreenshot(tip, "word_explanation_balloon");
    w->close();
}

TEST_F(ManagerTest, ADictionaryThatCannotBeReadIsSaidInTheStatusBarAtTheStart)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("lib.mdb")));
    testsupport::writeFile(appFile(QString::fromUtf8(Mod解释::dictionaryFileName)), QByteArray(8192, 'x'));
    auto w = start(lib.path);
    EXPECT_FALSE(Mod解释::dictionaryIsOpen());
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("获取数据错误: 词典: "))) << w->panelText(1).toStdString();
    testsupport::saveScreenshot(w.get(), QStringLiteral("manager_dictionary_unreadable"));
    w->close();
}
