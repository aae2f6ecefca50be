// The run-time popup menu: entries and separators as listed, the chosen id and text, no command run.
#include "ui/CPopMenu.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Chooses the entry with this text in the popup that is about to open; "" presses Esc.
void chooseLater(const QString &text)
{
    // The 50 ms delay lets Popup open its menu first. Popup only returns after a choice, so the
    // timer fires inside the menu's own event loop.
    QTimer::singleShot(50, [text] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        if (text.isEmpty()) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        // If several entries share the text, the last one becomes active. If none does, Return
        // acts on whatever entry was already active.
        for (QAction *a : menu->actions())
            if (a->text() == text)
                menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

QList<QAction *> menuEntries(CPopMenu &m)
{
    // An empty list stands for a CPopMenu with no menu built.
    return m.menu() ? m.menu()->actions() : QList<QAction *>();
}
} // namespace

TEST(PopupMenu, CreateMakesEntriesAndSeparatorsAndReportsTheChoice)
{
    CPopMenu m;
    // Element 0 is left empty and the count is 3, giving three entries; " - " becomes a separator.
    // Popup answering 3 for "删除" shows the chosen id is the element's index.
    vb::Array1<QString> items{QString(), QStringLiteral("打开"), QStringLiteral(" - "), QStringLiteral("删除")};
    ASSERT_NE(m.Create(items, 3), nullptr);
    const auto acts = menuEntries(m);
    ASSERT_EQ(acts.size(), 3);
    EXPECT_FALSE(acts[0]->isSeparator());
    EXPECT_TRUE(acts[1]->isSeparator());
    EXPECT_EQ(acts[2]->text(), QStringLiteral("删除"));

    chooseLater(QStringLiteral("删除"));
    EXPECT_EQ(m.Popup(), 3);
    EXPECT_EQ(m.SelMenuString(), QStringLiteral("删除"));
    // The built menu is gone after a choice: a second Popup shows nothing.
    EXPECT_EQ(m.Popup(), 0);
    // After a popup that showed nothing, SelMenuString still holds the last choice.
    EXPECT_EQ(m.SelMenuString(), QStringLiteral("删除"));
}

TEST(PopupMenu, DismissingChoosesNothingAndKeepsTheMenu)
{
    CPopMenu m;
    vb::Array1<QString> items{QString(), QStringLiteral("一"), QStringLiteral("二")};
    m.Create(items, 2);
    chooseLater(QString());
    // Esc answers 0 with an empty string, and the same entries can still be chosen afterwards.
    EXPECT_EQ(m.Popup(), 0);
    EXPECT_EQ(m.SelMenuString(), QString());
    chooseLater(QStringLiteral("一"));
    EXPECT_EQ(m.Popup(), 1);
    EXPECT_EQ(m.SelMenuString(), QStringLiteral("一"));
}

TEST(PopupMenu, BlankElementIsASeparatorInCreateButAnEntryInCreate2)
{
    CPopMenu a;
    vb::Array1<QString> items{QString(), QStringLiteral("   ")};
    a.Create(items, 1);
    // In Create a blank element becomes a separator. In create2 only " - " does, and "   " stays
    // an entry.
    EXPECT_TRUE(menuEntries(a).at(0)->isSeparator());

    CPopMenu b;
    ASSERT_NE(b.create2({QStringLiteral("甲"), QStringLiteral("   "), QStringLiteral(" - ")}), nullptr);
    const auto acts = menuEntries(b);
    ASSERT_EQ(acts.size(), 3);
    EXPECT_FALSE(acts[1]->isSeparator());
    EXPECT_TRUE(acts[2]->isSeparator());
    chooseLater(QStringLiteral("甲"));
    // create2 numbers its entries from 1, so "甲", listed first, answers 1.
    EXPECT_EQ(b.Popup(), 1);
}

TEST(PopupMenu, TooShortListAnswersNothingButKeepsWhatWasMade)
{
    CPopMenu m;
    vb::Array1<QString> items{QString(), QStringLiteral("一"), QStringLiteral("二")};
    // Asking for five entries from a two-entry list returns nullptr, yet the two entries made stay
    // in the menu.
    EXPECT_EQ(m.Create(items, 5), nullptr);
    EXPECT_EQ(menuEntries(m).size(), 2);
}

TEST(PopupMenu, AWindowsMenuIsShownWithoutRunningItsCommand)
{
    QMainWindow w;
    QMenu *file = w.menuBar()->addMenu(QStringLiteral("文件"));
    QMenu *edit = w.menuBar()->addMenu(QStringLiteral("编辑"));
    edit->addAction(QStringLiteral("复制"));
    QAction *paste = edit->addAction(QStringLiteral("粘贴"));
    (void)file;
    int ran = 0;
    QObject::connect(paste, &QAction::triggered, [&ran] { ++ran; });

    CPopMenu m;
    // The window's second menu-bar menu, "编辑", is taken as it is rather than copied, so choosing
    // "粘贴" answers its position, 2.
    EXPECT_EQ(m.createFromForm(&w, 2), 0);
    ASSERT_EQ(m.menu(), edit);
    chooseLater(QStringLiteral("粘贴"));
    EXPECT_EQ(m.Popup(), 2);
    EXPECT_EQ(m.SelMenuString(), QStringLiteral("粘贴"));
    // Choosing an entry must not trigger its action. The trigger below shows the connection itself
    // still works.
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(m.menu(), edit); // the window's menu stays held and alive
    paste->trigger();
    EXPECT_EQ(ran, 1);
}
