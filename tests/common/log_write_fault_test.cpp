// The log on a disk that refuses a line: the first line that cannot be written closes the log for the run and
// is said once, naming the file and the cause; the lines after it are dropped without a word.
#include "common/ModUI.h"

#include "testsupport.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
// The reporter as a test sets it, put back at the end of the test.
class LogReporterScope
{
public:
    explicit LogReporterScope(ModUI::LogFailureReporter reporter)
        : m_old(ModUI::setLogFailureReporter(std::move(reporter)))
    {}
    ~LogReporterScope()
    {
        ModUI::closeLog();
        ModUI::setLogFailureReporter(std::move(m_old));
    }

private:
    ModUI::LogFailureReporter m_old;
};
} // namespace

TEST(LogWriteFault, AFullDiskClosesTheLogAndIsSaidOnceWithTheFileAndTheCause)
{
    QStringList said;
    LogReporterScope scope([&said](const QString &text) { said << text; });
    // A device every write to which fails as a full disk does.
    ASSERT_TRUE(ModUI::openLog(QStringLiteral("/dev/full")));
    ModUI::writeLog(QStringLiteral("第一行"));
    EXPECT_FALSE(ModUI::isLogOpen());
    ModUI::writeLog(QStringLiteral("第二行"));
    ModUI::writeLog(QStringLiteral("第三行"));
    const QString words = QStringLiteral("日志文件 </dev/full> 不能写入: 磁盘空间不足，本次运行不再记录日志。");
    EXPECT_EQ(said, QStringList{words});
    EXPECT_EQ(ModUI::logFailure(), words);

    // A log opened again starts afresh, with no failure to tell.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("zelvm_log.txt"));
    ASSERT_TRUE(ModUI::openLog(path));
    EXPECT_TRUE(ModUI::logFailure().isEmpty());
    ModUI::writeLog(QStringLiteral("书库"));
    ModUI::closeLog();
    EXPECT_EQ(testsupport::readFile(path), QByteArray("\xCA\xE9\xBF\xE2\r\n"));
    EXPECT_EQ(said.size(), 1);
}

// Lines from several threads at once go in whole, one after the other.
TEST(LogWriteFault, LinesFromSeveralThreadsDoNotInterleave)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("zelv_log.txt"));
    LogReporterScope scope({});
    ASSERT_TRUE(ModUI::openLog(path));
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                ModUI::writeLog(QString(100, QChar(u'a' + t)));
        });
    for (std::thread &w : writers)
        w.join();
    ModUI::closeLog();
    const QList<QByteArray> lines = testsupport::readFile(path).split('\n');
    ASSERT_EQ(lines.size(), 801);
    for (qsizetype i = 0; i < 800; ++i) {
        const QByteArray &line = lines.at(i);
        ASSERT_EQ(line.size(), 101);
        EXPECT_EQ(line.count(line.at(0)), 100) << line.constData();
    }
}
