// The batch windows keep no place of their own: wherever the platform puts them, centred over a main window in a
// corner of the screen for one, they open whole on the screen.
#include "manager/batch/FormReplace.h"
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/Form批量分解文件.h"
#include "manager/batch/Form批量处理文件.h"
#include "store/ctreebook.h"

#include "qtprint.h"
#include "testsupport.h"

#include <functional>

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
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = testsupport::frameShownOverACornerWindow(c.make);
        EXPECT_TRUE(testsupport::placeArea().contains(frame)) << testing::PrintToString(frame);
        // Its size is its own: only its place changed.
        EXPECT_GE(frame.width(), 400);
    }
}
