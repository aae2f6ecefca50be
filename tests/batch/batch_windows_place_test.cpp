// The batch windows keep no place of their own: wherever the platform puts them, centred over a main window in a
// corner of the screen for one, they open whole on the screen.
#include "manager/batch/FormReplace.h"
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/Form批量分解文件.h"
#include "manager/batch/Form批量处理文件.h"

#include "qtprint.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

TEST(BatchWindowsPlace, OpenWholeOnTheScreenOverAMainWindowInItsCorner)
{
    const struct
    {
        const char *name;
        std::function<QWidget *(QWidget *parent)> make;
    } cases[] = {
        {"library batch editor", [](QWidget *p) { return new Form批量修改书库(p); }},
        {"file batch processor", [](QWidget *p) { return new Form批量处理文件(p); }},
        {"file splitter", [](QWidget *p) { return new Form批量分解文件(p); }},
        {"replacement list", [](QWidget *p) { return new FormReplace(p); }},
    };
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect inside = area.adjusted(4, 4, -4, -4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QMainWindow main;
        main.resize(400, 300);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        // The main window in the bottom right corner: a window centred over it reaches beyond the screen.
        const QSize outer = main.frameGeometry().size();
        main.move(inside.right() + 1 - outer.width(), inside.bottom() + 1 - outer.height());
        ASSERT_TRUE(QTest::qWaitFor([&] { return inside.contains(main.frameGeometry()); }));

        std::unique_ptr<QWidget> window(c.make(&main));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWaitFor([&] { return inside.contains(window->frameGeometry()); });
        EXPECT_TRUE(inside.contains(window->frameGeometry()))
            << window->frameGeometry().x() << ',' << window->frameGeometry().y() << ' '
            << window->frameGeometry().width() << 'x' << window->frameGeometry().height();
        // Its size is its own: only its place changed.
        EXPECT_GE(window->width(), 400);
    }
}
