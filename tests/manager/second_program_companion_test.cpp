// A second ZelvaneManager started with the log or index of the library the first one has open on its command line:
// it opens nothing, and says why in a box — the file is that library's, not a library — naming the
// library to open instead. The first program's library stays whole.
#include "platform/IniFile.h"
#include "store/ctreebook.h"
#include "store/libverify.h"

#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

TEST(SecondProgramCompanion, ALibrarysLogOrIndexOnTheCommandLineIsRefusedWithTheLibraryNamed)
{
    const struct
    {
        const char *suffix;
        const char *kind;
    } cases[] = {{"-shm", "索引文件"}, {"-wal", "日志文件"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suffix);
        QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/second-companion-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("first"))));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("second"))));
        const QString lib = dir.filePath(QStringLiteral("藏书.mdb"));
        {
            ctreebook book;
            ASSERT_TRUE(book.createBookMDB(lib));
            ASSERT_TRUE(book.openDB(lib));
            ASSERT_GT(book.insertPathBT(QStringLiteral("小说"), 1, 0), 0);
            book.closeDB();
        }
        testsupport::ProgramRun first(QStringLiteral(ZELVANE_MANAGER_EXE), dir.filePath(QStringLiteral("first")),
                                      QStringLiteral("ZelvaneManager"));
        ASSERT_TRUE(first.installed());
        first.environment().insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("report"));
        ASSERT_TRUE(first.start({lib})) << first.errorString().toStdString();
        ASSERT_TRUE(first.waitForOutput("title=")) << first.output().constData();
        const QString companion = lib + QString::fromLatin1(c.suffix);
        ASSERT_TRUE(QFileInfo::exists(companion)) << "the first program's library has no " << c.suffix;

        testsupport::ProgramRun second(QStringLiteral(ZELVANE_MANAGER_EXE), dir.filePath(QStringLiteral("second")),
                                       QStringLiteral("ZelvaneManager"));
        ASSERT_TRUE(second.installed());
        second.environment().insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("report"));
        ASSERT_TRUE(second.start({companion})) << second.errorString().toStdString();
        // The refusal is a box over the window: the load waits for it.
        const QString refusal =
            QStringLiteral("<%1> 是书库 <%2> 的%3，").arg(companion, lib, QString::fromUtf8(c.kind));
        ASSERT_TRUE(second.waitForOutput(QStringLiteral("modal=提示信息\ntext=").toUtf8()))
            << second.output().constData();
        second.signal(SIGTERM);
        second.finish();
        EXPECT_TRUE(second.endedCleanly());
        EXPECT_TRUE(QString::fromUtf8(second.output()).contains(refusal)) << second.output().constData();
        // Nothing was opened: the second program remembers no library.
        const QString ini = dir.filePath(QStringLiteral("second/ZelvaneManager.INI"));
        EXPECT_EQ(platform::IniFile::readString(ini, QStringLiteral("系统设置"), QStringLiteral("currDB"), QString()),
                  QString());

        first.signal(SIGTERM);
        first.finish();
        EXPECT_TRUE(first.endedCleanly());
        ctreebook check;
        ASSERT_TRUE(check.openDBReadOnly(lib));
        EXPECT_EQ(libverify::check(check).problems(), 0);
    }
}
