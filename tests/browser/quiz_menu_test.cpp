/*
 * Tests the browser's two quiz commands, 题库答题 (practice) and 试卷生成 (paper generation), run from the
 * main window's menus. When the library is not marked as a question bank, each command first asks
 * a yes/no question: No opens nothing, and Yes opens the window on the selected category. When the
 * tree table's bookType is set to libformat::kTestPaperLibrary, the commands open without asking.
 * With the root selected, practice counts every question below it; with an empty tree, both
 * commands write a hint to panel 1 instead of opening.
 */
#include "browserfixture.h"

#include "browser/quiz/Form试题库答题.h"
#include "store/libformat.h"

#include <QLabel>
#include <QListWidget>

using namespace browserfixture;

namespace {
class QuizMenuTest : public BrowserTest
{
protected:
    // Opens the library with the category 文学 selected.
    std::unique_ptr<FormZelvaneBrowser> startOn(const Library &lib)
    {
        // Selecting 文学 gives both commands a category to open on.
        auto w = start(lib.path);
        click(*w, node(*w, lib.literature));
        return w;
    }
};
} // namespace

TEST_F(QuizMenuTest, AnotherLibraryTypeIsUsedOnlyAfterTheUserAgrees)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("文库.mdb")));
    auto w = startOn(lib);
    for (const char *name : {"menu_题库答题", "menu_试卷生成"}) {
        // No is queued before the question appears. A User with no steps counts any window as
        // unexpected.
        MessageBox::setNextAnswer(MessageBox::vbNo);
        User user;
        trigger(*w, QString::fromUtf8(name));
        EXPECT_EQ(MessageBox::lastText(),
                  QStringLiteral("必须是Zelvane题库类型才能使用本功能，请确定当前书库是题库吗？"));
        EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("提示"));
        EXPECT_EQ(user.unexpected(), 0) << name; // no window opened
    }

    // Yes: the windows open on the selected category, over the main window's library.
    QString practiceTitle, chapterListed;
    MessageBox::setNextAnswer(MessageBox::vbYes);
    {
        // The step reads the practice window and closes it, so trigger returns.
        User user({[&](QDialog *d) {
            practiceTitle = d->windowTitle();
            // The label counts the questions found under 文学: two.
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Label7"))->text(), QStringLiteral("共 2 题"));
            d->reject();
        }});
        trigger(*w, QStringLiteral("menu_题库答题"));
        EXPECT_EQ(user.played(), 1);
    }
    // The title ends with the library file's name without .mdb.
    EXPECT_EQ(practiceTitle, QStringLiteral("试题库答题 -- 文库"));
    MessageBox::setNextAnswer(MessageBox::vbYes);
    {
        User user({[&](QDialog *d) {
            // The paper window's chapter list starts with the selected category.
            chapterListed = d->findChild<QListWidget *>(QStringLiteral("List1"))->item(0)->text();
            d->reject();
        }});
        trigger(*w, QStringLiteral("menu_试卷生成"));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(chapterListed, QStringLiteral("文学"));
    closeWindow(w);
}

TEST_F(QuizMenuTest, AQuestionBankOpensWithoutAsking)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("题库.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        // Marking the tree table's bookType as a question bank removes the yes/no question.
        ASSERT_TRUE(b.setTabProperty(QStringLiteral("tree"), QStringLiteral("bookType"), libformat::kTestPaperLibrary));
        b.closeDB();
    }
    auto w = startOn(lib);
    const int asked = MessageBox::shownCount();
    User user({[](QDialog *d) { d->reject(); }});
    trigger(*w, QStringLiteral("menu_试卷生成"));
    EXPECT_EQ(user.played(), 1);
    // No box was shown.
    EXPECT_EQ(MessageBox::shownCount(), asked);
    closeWindow(w);
}

// Practice with the library's root selected opens on every question below the root; with no record selected
// (an empty tree) both commands say what to do rather than nothing.
TEST_F(QuizMenuTest, PracticeFromTheRootTakesEveryQuestionAndNoSelectionIsSaid)
{
    // A library built from scratch, with one chapter holding two questions.
    const QString path = dataPath(QStringLiteral("根题库.mdb"));
    {
        ctreebook b;
        ASSERT_TRUE(b.createBookMDB(path));
        ASSERT_TRUE(b.openDB(path));
        const qint32 chapter = b.insertPathBT(QStringLiteral("第一章"), 1, 0);
        b.insertText(chapter, QStringLiteral("一题"), QStringLiteral("题目一\r\n答案：A"), 0);
        b.insertText(chapter, QStringLiteral("二题"), QStringLiteral("题目二\r\n答案：B"), 0);
        ASSERT_TRUE(b.setTabProperty(QStringLiteral("tree"), QStringLiteral("bookType"), libformat::kTestPaperLibrary));
        b.closeDB();
    }
    auto w = start(path);
    // Node 1 is the root, which sits above the chapter.
    click(*w, node(*w, 1));
    QString label;
    {
        User user({[&](QDialog *d) {
            // Only the practice window is read; any other dialog is rejected.
            if (auto *practice = dynamic_cast<Form试题库答题 *>(d))
                label = practice->findChild<QLabel *>(QStringLiteral("Label7"))->text();
            d->reject();
        }});
        trigger(*w, QStringLiteral("menu_题库答题"));
        EXPECT_EQ(user.played(), 1);
    }
    // Both questions are found by way of the chapter.
    EXPECT_EQ(label, QStringLiteral("共 2 题"));
    // Clearing the tree leaves no current item, so the commands must report instead of opening.
    w->tvw1->clear();
    for (const char *name : {"menu_题库答题", "menu_试卷生成"}) {
        User user;
        trigger(*w, QString::fromUtf8(name));
        EXPECT_EQ(user.unexpected(), 0) << name;
        EXPECT_EQ(w->panelText(1), QStringLiteral("请先在书库目录中选定一个章节或试题。")) << name;
    }
    closeWindow(w);
}
