// The replacement-list editor: what it hands back for each way of closing it.
#include "manager/batch/FormReplace.h"

#include "common/MessageBox.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Rules are stored with CRLF between them, but the editor shows them with LF only. Anything it
// hands back comes with CRLF again, as the `typed` case in the table below shows.
const QString kList = QStringLiteral("甲\\#/乙\r\nfoo\\#/bar");

// `type` moves to the end and adds one rule on a new line. `arrow` presses only Down, which moves
// the cursor and leaves the text as it was.
enum class Edit { none, type, arrow };
enum class End { back, cancel, closeBox };

// Opens the dialog on kList, lets the user edit and end it, answering a question with `answer`; the result.
QString run(Edit edit, End end, int answer, int *questions)
{
    FormReplace d;
    d.replaceStr = kList;
    // The question count is the difference from this baseline, so boxes shown by earlier cases do
    // not count.
    const int before = MessageBox::shownCount();
    // An answer of 0 queues nothing. Only cases that expect no question pass 0.
    if (answer)
        MessageBox::setNextAnswer(answer);
    // A zero-delay timer only fires once `exec()` has started its event loop. That way the keys
    // and the closing reach the dialog while it is modal.
    QTimer::singleShot(0, &d, [&] {
        EXPECT_EQ(d.Text1->toPlainText(), QStringLiteral("甲\\#/乙\nfoo\\#/bar"));
        if (edit == Edit::type) {
            d.Text1->setFocus();
            d.Text1->moveCursor(QTextCursor::End);
            QTest::keyClick(d.Text1, Qt::Key_Return);
            QTest::keyClicks(d.Text1, QStringLiteral("x\\#/y"));
        } else if (edit == Edit::arrow) {
            d.Text1->setFocus();
            QTest::keyClick(d.Text1, Qt::Key_Down);
        }
        switch (end) {
        case End::back:
            d.menu_返回->trigger();
            break;
        case End::cancel:
            d.menu_取消本次更改->trigger();
            break;
        case End::closeBox:
            d.close();
            break;
        }
    });
    // Returns only after one of the three endings has closed the dialog.
    d.exec();
    *questions = MessageBox::shownCount() - before;
    // Declining or cancelling leaves this empty rather than restoring kList, as the `No` and `取消`
    // cases expect.
    return d.replaceStr;
}
} // namespace

TEST(FormReplace, HandsBackWhatEachWayOfClosingSays)
{
    // Return then "x\#/y" after kList gives one more rule line, joined with CRLF when it comes
    // back.
    const QString typed = kList + QStringLiteral("\r\nx\\#/y");
    const struct
    {
        const char *name;
        Edit edit;
        End end;
        int answer;
        QString expected;
        int questions;
    } cases[] = {
        {"返回 untouched", Edit::none, End::back, 0, kList, 0},
        {"返回 after typing, Yes", Edit::type, End::back, MessageBox::vbYes, typed, 1},
        {"返回 after typing, No", Edit::type, End::back, MessageBox::vbNo, QString(), 1},
        {"取消本次更改 after typing", Edit::type, End::cancel, 0, QString(), 0},
        {"close box untouched", Edit::none, End::closeBox, 0, kList, 0},
        {"close box after typing, Yes", Edit::type, End::closeBox, MessageBox::vbYes, typed, 1},
        {"close box after typing, No", Edit::type, End::closeBox, MessageBox::vbNo, QString(), 1},
        // A key that changes nothing still counts as an edit, so closing asks.
        {"close box after an arrow key, Yes", Edit::arrow, End::closeBox, MessageBox::vbYes, kList, 1},
        {"返回 after an arrow key, No", Edit::arrow, End::back, MessageBox::vbNo, QString(), 1},
    };
    // Each case opens a fresh dialog through `run`, so no edit carries over from the case before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int questions = 0;
        EXPECT_EQ(run(c.edit, c.end, c.answer, &questions), c.expected);
        EXPECT_EQ(questions, c.questions);
    }
}

// A paste changes the text without any key press, and the close box still asks before keeping the
// change.
TEST(FormReplace, AMousePasteClosedByTheCloseBoxAsks)
{
    FormReplace d;
    d.replaceStr = kList;
    QApplication::clipboard()->setText(QStringLiteral("\nnew\\#/rule"));
    MessageBox::setNextAnswer(MessageBox::vbYes);
    const int before = MessageBox::shownCount();
    QTimer::singleShot(0, &d, [&] {
        d.Text1->moveCursor(QTextCursor::End);
        d.Text1->paste(); // what the context menu's 粘贴 does: no key is pressed
        testsupport::saveScreenshot(&d, QStringLiteral("form_replace"));
        d.close();
    });
    d.exec();
    EXPECT_EQ(MessageBox::shownCount() - before, 1);
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("要执行本次修改吗? "));
    EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("提示"));
    // The clipboard text starts with LF, so the pasted rule comes back after a CRLF.
    EXPECT_EQ(d.replaceStr, kList + QStringLiteral("\r\nnew\\#/rule"));
}

// The caption and the two menu texts are checked on a dialog that was never shown.
TEST(FormReplace, CaptionAndMenu)
{
    FormReplace d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("编辑替换串(以\\#/分开)"));
    EXPECT_EQ(d.menu_返回->text(), QStringLiteral("返回"));
    EXPECT_EQ(d.menu_取消本次更改->text(), QStringLiteral("取消本次更改"));
}
