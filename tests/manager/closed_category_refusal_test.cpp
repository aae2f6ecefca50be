// The manager's return to the last item read, at a start and at every later open of the library (the open
// dialog, the history menu), asks for the password of a category the open closed again: a wrong password or 取消
// says "口令不正确或操作取消!", and nothing of the item read before stays on screen or behind it.
#include "common/gui/CommonDialog.h"
#include "managerfixture.h"
#include "testsupport.h"

#include <QLabel>

using namespace managerfixture;

namespace {
const QString kClosedDiaryText = QStringLiteral("今天天气很好。");

class ClosedCategoryReturn : public ManagerTest
{
protected:
    // A run that reads the diary (its category opened with the right password) and closes: the diary is the
    // last item read.
    void readDiaryAndClose(const Library &lib)
    {
        auto w = start(lib.path);
        {
            User user({typePassword(kSecretPassword)});
            click(*w, node(*w, lib.secret));
            ASSERT_EQ(user.played(), 1);
        }
        doubleClick(*w, node(*w, lib.diary));
        ASSERT_EQ(w->rt1->toPlainText(), kClosedDiaryText);
        w->close();
        QApplication::processEvents();
    }
};

TEST_F(ClosedCategoryReturn, ARefusedReturnToTheLastItemIsSaidAndShowsNothingOfIt)
{
    enum class Road { Start, OpenDialog, HistoryMenu };
    const struct
    {
        const char *name;
        Road road;
    } roads[] = {{"a start", Road::Start},
                 {"the same library in the open dialog", Road::OpenDialog},
                 {"the same library in the history menu", Road::HistoryMenu}};
    int run = 0;
    for (const auto &road : roads) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(std::string(road.name) + (cancel ? ", 取消" : ", a wrong password"));
            const Library lib = makeLibrary(dataPath(QStringLiteral("藏书%1.mdb").arg(++run)));
            readDiaryAndClose(lib);
            std::unique_ptr<FormZelvaneManager> w;
            if (road.road != Road::Start) {
                // Started with the right password: the diary is on screen when the library is opened again.
                User opener({typePassword(kSecretPassword)});
                w = start(lib.path);
                ASSERT_EQ(opener.played(), 1);
                ASSERT_TRUE(w->rt1->isVisible());
                ASSERT_EQ(w->rt1->toPlainText(), kClosedDiaryText);
            }
            QString prompt;
            User user({libraryfixture::refusePrompt(cancel, &prompt)});
            switch (road.road) {
            case Road::Start:
                w = start(lib.path);
                break;
            case Road::OpenDialog:
                CommonDialog::setNextFileName(lib.path);
                trigger(*w, QStringLiteral("menu_打开书库文件"));
                break;
            case Road::HistoryMenu: {
                QAction *entry = nullptr;
                for (QAction *a : std::as_const(w->menu_历史书库文件s))
                    if (a->text().contains(QFileInfo(lib.path).fileName()))
                        entry = a;
                ASSERT_NE(entry, nullptr);
                entry->trigger();
                QApplication::processEvents();
                break;
            }
            }
            EXPECT_EQ(user.played(), 1);
            EXPECT_EQ(user.unexpected(), 0);
            EXPECT_EQ(prompt, QStringLiteral("请输入类型<保密资料>口令: "));
            EXPECT_TRUE(w->cbooks()->openOK());
            EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
            EXPECT_FALSE(w->rt1->isVisible() && w->rt1->toPlainText().contains(kClosedDiaryText))
                << "the closed item's text is on screen";
            EXPECT_FALSE(w->rt1->toPlainText().contains(kClosedDiaryText)) << "the closed item's text is kept";
            EXPECT_NE(w->tvw1->currentItem(), node(*w, lib.diary));
            if (!cancel)
                testsupport::saveScreenshot(w.get(), QStringLiteral("manager_wrong_password_%1").arg(run));
            w->close();
            QApplication::processEvents();
        }
    }
}
} // namespace
