// The item picker: what the caller reads after the user clicked (or did not) and closed the window, the
// password of a protected category, the status line, and the caller's window handle on the library.
#include "common/clsFilePath.h"
#include "pickerfixture.h"
#include "platform/DesktopOpener.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "testsupport.h"
#include "ui/Modtree3_dialogs.h"

#include <QDialog>
#include <QHeaderView>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <vector>

namespace {
using testsupport::Step;
using testsupport::User;
} // namespace

// One run of the program: each row is one showing of the picker, in order, so the answer and the starting
// place of a showing carry over to the next.
TEST_F(PickerLibrary, TheAnswerAfterEachShowingOfARun)
{
    const qint64 callerHandle = 4711;
    clsFilePath fp;
    struct Showing
    {
        const char *what;
        int32_t selectedID;
        std::function<void()> clicks; // inside the shown window
        std::vector<QString> passwords;
        int32_t expected;
        QString status;
        bool chose;
    };
    const std::vector<Showing> showings = {
        {"first use, closed at once", 0, [] {}, {}, 0, QString(), false},
        {"a category as the start", novels, [] {}, {}, novels, QStringLiteral("文学/小说"), false},
        {"an item as the start gives its category", novel, [] {}, {}, novels, QStringLiteral("文学/小说"), false},
        {"0 keeps the last start", 0, [] {}, {}, novels, QStringLiteral("文学/小说"), false},
        {"a negative id keeps the last start", -3, [] {}, {}, novels, QStringLiteral("文学/小说"), false},
        {"a refused password keeps the earlier answer",
         literature,
         [this] { clickNode(secret); },
         {QString()},
         literature,
         QStringLiteral("口令不正确或操作取消!"),
         false},
        {"a given password opens the category: path, rows and size",
         literature,
         [this] { clickNode(secret); },
         {QString::fromLatin1(kPassword)},
         secret,
         QStringLiteral("私密/1个(") + fp.lenKstr(book.sizePid(secret, true), false) + QStringLiteral(")"),
         true},
        {"a later click shows the path alone, and no second prompt",
         literature,
         [this] {
             clickNode(secret);
             clickNode(literature);
             clickNode(secret);
         },
         {},
         secret,
         QStringLiteral("私密"),
         true},
        {"a row of an item is the answer",
         novels,
         [this] { clickRow(novel); },
         {},
         novel,
         QStringLiteral("文学/小说/长篇"),
         true},
        {"a row of a category enters it",
         literature,
         [this] { clickRow(novels); },
         {},
         novels,
         QStringLiteral("文学/小说"),
         true},
    };
    for (const Showing &s : showings) {
        SCOPED_TRACE(s.what);
        book.setIhwnd(callerHandle);
        qintptr handleWhileOpen = 0;
        User user;
        user.add([&](QDialog *d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Zelvane书库--书库列表"));
            handleWhileOpen = book.ihwnd();
            // Clicked after this step has returned, so that the user can also answer a password prompt.
            QTimer::singleShot(0, d, [&s, d] {
                s.clicks();
                d->close();
            });
        });
        for (const QString &pw : s.passwords)
            user.add(password(pw));
        picker().setCtreebook(&book);
        picker().setSelectedID(s.selectedID);
        picker().exec();
        EXPECT_TRUE(user.done());
        EXPECT_EQ(user.unexpected(), 0);
        EXPECT_EQ(picker().IDselected(), s.expected);
        EXPECT_EQ(picker().statusText(), s.status);
        EXPECT_EQ(picker().userChose(), s.chose);
        EXPECT_NE(handleWhileOpen, callerHandle);
        EXPECT_EQ(book.ihwnd(), callerHandle);
        EXPECT_EQ(picker().window(), nullptr);
    }
}

TEST_F(PickerLibrary, AnItemStartIsShownSelectedInItsCategoryAndTheListSorts)
{
    User user;
    user.add([&](QDialog *d) {
        QTreeWidget *list = picker().ListView1();
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_TRUE(list->topLevelItem(0)->isSelected());
        EXPECT_EQ(picker().tvw1()->currentItem()->text(0), QStringLiteral("小说"));
        // A category with an item and a category: each click on the title's header reverses the order.
        clickNode(literature);
        ASSERT_EQ(list->topLevelItemCount(), 2);
        const auto order = [list] { return list->topLevelItem(0)->text(0) + "|" + list->topLevelItem(1)->text(0); };
        const auto clickHeader = [list] {
            QHeaderView *h = list->header();
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionPosition(0) + 5, h->height() / 2));
        };
        clickHeader();
        const QString once = order();
        clickHeader();
        const QString twice = order();
        EXPECT_EQ(twice.section('|', 1) + "|" + twice.section('|', 0, 0), once);
        d->resize(640, 360);
        testsupport::saveScreenshot(d, QStringLiteral("item_picker"));
        d->close();
    });
    picker().setCtreebook(&book);
    picker().setSelectedID(novel);
    picker().exec();
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_EQ(picker().BTselected(), QStringLiteral("文学"));
}

TEST_F(PickerLibrary, TheCategoryPickerShowsTheMainLibraryOnceInstalled)
{
    EXPECT_EQ(Modtree3::pickCategory(novels), 0);
    ctreebook *mainLibrary = nullptr;
    Form书库列表::installPickCategoryHook([&] { return mainLibrary; });
    EXPECT_EQ(Modtree3::pickCategory(novels), 0); // no library open in the main window
    mainLibrary = &book;
    User user;
    user.add([](QDialog *d) { d->close(); });
    EXPECT_EQ(Modtree3::pickCategory(novels), novels);
    user.add([this](QDialog *d) {
        clickRow(novel);
        d->close();
    });
    EXPECT_EQ(Modtree3::pickCategory(novels), novel);
    // A window working on a library of its own hands it in: the picker shows that one, not the main window's.
    mainLibrary = nullptr;
    user.add([](QDialog *d) { d->close(); });
    EXPECT_EQ(Modtree3::pickCategory(novels, &book), novels);
    EXPECT_EQ(picker().cbooks(), &book);
    EXPECT_EQ(user.unexpected(), 0);
    Modtree3::setPickCategoryHook({});
}

TEST_F(PickerLibrary, ADoubleClickOpensTheRowOutsideAndChoosesIt)
{
    QList<QUrl> opened;
    platform::DesktopOpener::setOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    User user;
    user.add([&](QDialog *d) {
        QTreeWidget *list = picker().ListView1();
        ASSERT_EQ(list->topLevelItemCount(), 1);
        const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        d->close();
    });
    picker().setCtreebook(&book);
    picker().setSelectedID(novels);
    picker().exec();
    platform::DesktopOpener::setOpener({});
    EXPECT_EQ(picker().IDselected(), novel);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().toLocalFile().endsWith(QStringLiteral("/长篇.txt")));
    EXPECT_EQ(testsupport::readFile(opened.first().toLocalFile()),
              platform::toAnsi(QStringLiteral("一个很长的故事。")));
}

TEST_F(PickerLibrary, TheAnswerOutlivesTheLibraryObject)
{
    {
        ctreebook other;
        ASSERT_TRUE(other.openDB(lib));
        User user;
        user.add([](QDialog *d) { d->close(); });
        picker().setCtreebook(&other);
        picker().setSelectedID(poem);
        picker().exec();
        EXPECT_EQ(picker().BTselected(), QStringLiteral("文学"));
    }
    EXPECT_EQ(picker().IDselected(), literature);
    EXPECT_EQ(picker().BTselected(), QString());
}

// Each showing is a new window: one click on the title's header gives the same order every time.
TEST_F(PickerLibrary, TheSortOrderStartsAfreshAtEachShowing)
{
    QStringList orders;
    for (int showing = 0; showing < 2; ++showing) {
        User user;
        user.add([&](QDialog *d) {
            QTreeWidget *list = picker().ListView1();
            clickNode(literature);
            ASSERT_EQ(list->topLevelItemCount(), 2);
            QHeaderView *h = list->header();
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionPosition(0) + 5, h->height() / 2));
            orders << list->topLevelItem(0)->text(0) + "|" + list->topLevelItem(1)->text(0);
            d->close();
        });
        picker().setCtreebook(&book);
        picker().setSelectedID(novel);
        picker().exec();
        EXPECT_EQ(user.unexpected(), 0);
    }
    ASSERT_EQ(orders.size(), 2);
    EXPECT_EQ(orders[1], orders[0]);
}

// Whatever read fails while an opened category's total is worked out, its line never shows it as 0K: either the
// true total, or why it could not be read.
TEST_F(PickerLibrary, ACategoryTotalThatCannotBeReadIsNeverShownAsZero)
{
    const qint32 start = book.insertPathBT(QStringLiteral("杂项"), 1, 0);
    ASSERT_GT(start, 0);
    // Enough rows below the category that the total reads pages its own listing does not.
    for (int i = 0; i < 300; ++i)
        ASSERT_GT(book.insertText(novels, QStringLiteral("章节%1").arg(i, 4, 10, QLatin1Char('0')).repeated(8),
                                  QStringLiteral("文字"), 0),
                  0);
    const auto showAndOpen = [&](const platform::IoFault::Plan &plan) {
        int seen = 0;
        User user;
        user.add([&](QDialog *d) {
            QTimer::singleShot(0, d, [&, d] {
                {
                    // Another program forgets the stored total, so that it is worked out again, and its write
                    // makes the next reads go to the disk.
                    ctreebook other;
                    EXPECT_TRUE(other.openDB(lib));
                    EXPECT_TRUE(other.changeSize(literature, 0));
                    EXPECT_GT(other.insertText(start, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
                    other.closeDB();
                }
                {
                    platform::IoFaultScope scope(plan);
                    clickNode(literature);
                    seen = platform::IoFault::seen();
                }
                d->close();
            });
        });
        picker().setCtreebook(&book);
        picker().setSelectedID(start);
        picker().exec();
        return seen;
    };
    const int reads = showAndOpen({platform::IoFault::Read, 0, EIO, false, dir.path()});
    const QString whole = picker().statusText();
    ASSERT_TRUE(whole.startsWith(QStringLiteral("文学/2个("))) << whole.toStdString();
    ASSERT_FALSE(whole.contains(QStringLiteral("(0K)")));
    ASSERT_GT(reads, 0);
    int told = 0;
    for (int k = 1; k <= reads; ++k) {
        showAndOpen({platform::IoFault::Read, k, EIO, false, dir.path()});
        const QString said = picker().statusText();
        EXPECT_FALSE(said.contains(QStringLiteral("(0K)"))) << k << ": " << said.toStdString();
        if (said.startsWith(QStringLiteral("获取数据错误")))
            ++told;
    }
    EXPECT_GT(told, 0) << "no failed read reached the total";
}
