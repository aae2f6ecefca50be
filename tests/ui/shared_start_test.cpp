// Both programs start through prepareSharedProcess: after it, a message box of the common code and one the
// store asks for are real windows' boxes, not the silent answers of a run without windows.
#include "common/MessageBox.h"
#include "common/ModUI.h"
#include "common/gui/MessageBoxDialog.h"
#include "platform/apppath.h"
#include "store/storehooks.h"
#include "ui/ModUIStartup.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
TEST(SharedProcessStart, MessageBoxesAreShownByTheWindows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::setAppPath(dir.path());
    MessageBox::setPresenter(nullptr);

    EXPECT_TRUE(ModUI::prepareSharedProcess(QStringLiteral("ZelvaneManager"), QStringLiteral("zelvm_log.txt")));
    EXPECT_EQ(MessageBox::setPresenter(nullptr), &MessageBoxDialog::exec);

    // The store's boxes reach the same presenter: a scripted answer is taken from MessageBox's queue.
    MessageBox::setPresenter(&MessageBoxDialog::exec);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    EXPECT_EQ(storehooks::msgBox(QStringLiteral("删除吗？"), storehooks::vbYesNo, QStringLiteral("删除")),
              storehooks::vbYes);
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("删除吗？"));

    ModUI::closeLog();
    platform::setAppPath(QString());
}
} // namespace
