// A category whose password change may or may not be in the file (its commit failed at its sync) stays closed
// until the library is opened again, whichever way leads to an item in it: a click on an item still listed under
// it in the tree shows none of its text and says why, beside a category that was never touched, which still shows.
#include "browserfixture.h"

#include "platform/iofault.h"
#include "store/libraryLocks.h"
#include "support/testsupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {
using namespace browserfixture;
using platform::IoFault;

testsupport::Step doubtedTypePassword(const QString &password)
{
    return [password](QDialog *d) {
        auto *box = d->findChild<QLineEdit *>(QStringLiteral("Text1"));
        ASSERT_NE(box, nullptr);
        box->setText(password); // typed through an input method: the key events carry no Chinese
        QTest::keyClick(box, Qt::Key_Return);
    };
}

testsupport::Step doubtedChangeTo(const QString &oldPass, const QString &fresh)
{
    return [oldPass, fresh](QDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(oldPass);
        d->findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(fresh);
        d->findChild<QLineEdit *>(QStringLiteral("Text3"))->setText(fresh);
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
    };
}

class DoubtedCategory : public BrowserTest
{
};

TEST_F(DoubtedCategory, ATreeClickOnAnItemUnderItShowsNothingUntilTheLibraryIsOpenedAgain)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    {
        User user({doubtedTypePassword(kSecretPassword)});
        click(*w, node(*w, lib.secret));
        EXPECT_EQ(user.played(), 1);
    }
    // Before: the item under the opened category shows its text.
    click(*w, node(*w, lib.diary));
    ASSERT_TRUE(w->rt1->isVisible());
    EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("今天天气很好。"));

    click(*w, node(*w, lib.secret));
    {
        User user({doubtedChangeTo(kSecretPassword, QStringLiteral("新口令"))});
        platform::IoFaultScope scope({IoFault::Sync, 1, EIO, false, QFileInfo(lib.path).absolutePath()});
        trigger(*w, QStringLiteral("menu_更改当前书类口令"));
        EXPECT_TRUE(IoFault::fired());
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_TRUE(w->panelText(1).endsWith(QStringLiteral("重新打开之前此书类不能打开。")))
        << w->panelText(1).toStdString();

    // After: the item is still listed under it, and a click on it shows nothing of it and names the cause.
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    click(*w, node(*w, lib.novel));
    ASSERT_TRUE(w->rt1->isVisible());
    EXPECT_TRUE(w->rt1->toPlainText().startsWith(QStringLiteral("第一回"))) << "another category still shows";
    ASSERT_NE(node(*w, lib.diary), nullptr);
    click(*w, node(*w, lib.diary));
    EXPECT_FALSE(w->rt1->isVisible() && w->rt1->toPlainText().contains(QStringLiteral("今天天气")))
        << "the text of an item in a category kept closed was shown";
    EXPECT_TRUE(w->panelText(1).contains(libraryLocks::inDoubtReason())) << w->panelText(1).toStdString();
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_doubted_category_click"));

    // A goto (a link, a bookmark, the history, a search hit) asks for the category's password, which cannot be
    // checked now: one box says so, and the status line says the same, never a wrong password.
    click(*w, node(*w, lib.novel));
    const int boxes = MessageBox::shownCount();
    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(w->gotoBookID(lib.diary, true, false));
    EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
    const QString cause = QStringLiteral("不能确认口令: ") + libraryLocks::inDoubtReason();
    EXPECT_EQ(MessageBox::lastText(), cause);
    EXPECT_EQ(w->panelText(1), cause);
    EXPECT_FALSE(w->rt1->isVisible() && w->rt1->toPlainText().contains(QStringLiteral("今天天气")));
    closeWindow(w);
}
} // namespace
