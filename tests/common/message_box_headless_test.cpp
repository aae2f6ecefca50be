// A run without windows (the store's driver, a core test) has no presenter for message boxes: the text must
// still reach the user through the log and stderr, and the box must answer as a closed box does, which is never
// a yes. The windows' own box is tested in dialogs_common_test.cpp.
#include "common/MessageBox.h"
#include "common/ModUI.h"
#include "common/clsFilePath.h"
#include "platform/DesktopOpener.h"
#include "platform/codepage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
// Takes the presenter away for one test and puts the program's back afterwards.
class MessageBoxHeadless : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = MessageBox::setPresenter(nullptr);
        ASSERT_NE(m_saved, nullptr) << "the test programs install the windows' message box";
        ASSERT_TRUE(ModUI::openLog(logPath()));
    }
    void TearDown() override
    {
        ModUI::closeLog();
        MessageBox::setPresenter(m_saved);
    }
    QString logPath() const { return m_dir.filePath(QStringLiteral("log.txt")); }
    QString logText() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? platform::fromAnsi(f.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    MessageBox::Presenter m_saved = nullptr;
};

TEST_F(MessageBoxHeadless, TheTextIsLoggedAndTheBoxAnswersAsClosed)
{
    struct Case
    {
        int style;
        int answer;
    };
    const Case cases[] = {
        {MessageBox::vbOKOnly | MessageBox::vbInformation, MessageBox::vbOK},
        {MessageBox::vbOKCancel, MessageBox::vbCancel},
        {MessageBox::vbAbortRetryIgnore | MessageBox::vbCritical, MessageBox::vbCancel},
        {MessageBox::vbYesNoCancel | MessageBox::vbQuestion, MessageBox::vbCancel},
        {MessageBox::vbYesNo | MessageBox::vbExclamation | MessageBox::vbDefaultButton2, MessageBox::vbCancel},
        {MessageBox::vbRetryCancel, MessageBox::vbCancel},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString text = QStringLiteral("第%1个提示").arg(++n);
        EXPECT_EQ(MessageBox::show(nullptr, text, c.style, QStringLiteral("错误提示")), c.answer) << c.style;
        EXPECT_TRUE(logText().contains(QStringLiteral("错误提示: ") + text)) << c.style;
    }

    // A queued answer still wins, as in every test that scripts its boxes.
    MessageBox::setNextAnswer(MessageBox::vbYes);
    EXPECT_EQ(MessageBox::show(nullptr, QStringLiteral("继续吗？"), MessageBox::vbYesNo, QString()), MessageBox::vbYes);
}

TEST_F(MessageBoxHeadless, AProgramIsNotOpenedWhenNobodyCanAgree)
{
    QStringList opened;
    platform::DesktopOpener::setOpener([&opened](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    const QString script = m_dir.filePath(QStringLiteral("run.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write("#!/bin/sh\necho hi\n"), 18);
    f.close();
    const QString text = m_dir.filePath(QStringLiteral("book.txt"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    ASSERT_EQ(t.write("text"), 4);
    t.close();

    clsFilePath fp;
    EXPECT_EQ(fp.shellShowFile(script, QString()), 0);
    EXPECT_TRUE(logText().contains(QStringLiteral("run.sh"))) << "the question is logged";
    EXPECT_EQ(fp.shellShowFile(text, QString()), 33);
    platform::DesktopOpener::setOpener(nullptr);
    EXPECT_EQ(opened, QStringList{text});
}
} // namespace
