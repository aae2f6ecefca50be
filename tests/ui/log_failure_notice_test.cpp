// A log that could not be written is said once in a box, after the long command during which the line failed,
// never inside it: the line may come from inside a command's pump, where only its own questions are asked.
#include "common/MessageBox.h"
#include "common/ModUI.h"
#include "platform/pump.h"
#include "ui/LongCommand.h"
#include "ui/ModUIStartup.h"
#include "waitdeadline.h"

#include <QApplication>

#include <gtest/gtest.h>

TEST(LogFailureNotice, IsOneBoxAfterTheCommandInWhichTheLineFailed)
{
    const ModUI::LogFailureReporter before = ModUI::setLogFailureReporter({});
    ModUI::installLogFailureNotice();
    const int boxes = MessageBox::shownCount();
    ASSERT_TRUE(ModUI::openLog(QStringLiteral("/dev/full")));
    MessageBox::setNextAnswer(MessageBox::vbOK);
    {
        LongCommand command(nullptr);
        ModUI::writeLog(QStringLiteral("解压出错： a.zip"));
        ModUI::writeLog(QStringLiteral("解压出错： b.zip"));
        for (int i = 0; i < 5; ++i)
            platform::pumpMessages();
        EXPECT_EQ(MessageBox::shownCount(), boxes) << "no box inside the command";
    }
    testsupport::waitUntil([&] { return MessageBox::shownCount() > boxes; }, "the box after the command");
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
    EXPECT_EQ(MessageBox::lastText(),
              QStringLiteral("日志文件 </dev/full> 不能写入: 磁盘空间不足，本次运行不再记录日志。"));
    EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("日志"));
    EXPECT_EQ(MessageBox::lastStyle(), MessageBox::vbExclamation);
    ModUI::closeLog();
    ModUI::setLogFailureReporter(before);
}
