// ZelvaneManager started with nonsense window places in its settings file (a hand edit, a damaged file):
// it opens its window whole on the screen, closes cleanly and keeps the place the window really had.
#include "store/ctreebook.h"

#include "programrun.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(HostilePlacesProcess, TheMainWindowOpensWholeOnTheScreenAndClosesCleanly)
{
    QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/manager-places-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString lib = dir.filePath(QStringLiteral("books/lib.mdb"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(lib).absolutePath()));
    {
        ctreebook book;
        ASSERT_TRUE(book.createBookMDB(lib));
    }
    const QString section = QStringLiteral("系统设置");
    const QList<std::pair<QString, QString>> hostile = {
        {"Maximised", "0"}, {"Left", "-2147483648"}, {"Top", "2147483647"}, {"Width", "-5"}, {"Height", "2147483647"}};
    ASSERT_TRUE(testsupport::runClosingAfterLoad(QStringLiteral(ZELVANE_MANAGER_EXE), dir.path(),
                                                 QStringLiteral("ZelvaneManager"), QStringLiteral("ZelvaneManager.INI"),
                                                 section, hostile, lib));
    // The place saved at the close is the one the window had: its frame, whole on the screen.
    EXPECT_TRUE(testsupport::wholeOnScreen(
        testsupport::savedFrame(dir.filePath(QStringLiteral("ZelvaneManager.INI")), section)));
}
