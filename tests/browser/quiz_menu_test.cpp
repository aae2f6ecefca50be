#include "browserfixture.h"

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
        User user({[&](QDialog *d) {
            practiceTitle = d->windowTitle();
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Label7"))->text(), QStringLiteral("共 2 题"));
            d->reject();
        }});
        trigger(*w, QStringLiteral("menu_题库答题"));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(practiceTitle, QStringLiteral("试题库答题 -- 文库"));
    MessageBox::setNextAnswer(MessageBox::vbYes);
    {
        User user({[&](QDialog *d) {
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
        ASSERT_TRUE(b.setTabProperty(QStringLiteral("tree"), QStringLiteral("bookType"), libformat::kTestPaperLibrary));
        b.closeDB();
    }
    auto w = startOn(lib);
    const int asked = MessageBox::shownCount();
    User user({[](QDialog *d) { d->reject(); }});
    trigger(*w, QStringLiteral("menu_试卷生成"));
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(MessageBox::shownCount(), asked);
    closeWindow(w);
}
