// ZelvaneBrowser started with nonsense window places kept for its library (a hand edit, a damaged file):
// it opens its window whole on the screen, closes cleanly and keeps the place the window really had.
#include "store/ctreebook.h"

#include "programrun.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(HostilePlacesProcess, TheReadingWindowOpensWholeOnTheScreenAndClosesCleanly)
{
    QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/browser-places-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString lib = dir.filePath(QStringLiteral("books/lib.mdb"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(lib).absolutePath()));
    {
        ctreebook book;
        ASSERT_TRUE(book.createBookMDB(lib));
    }
    // The reading window keeps its place per library, in the section named after the library file.
    const QString section = QStringLiteral("lib");
    const QList<std::pair<QString, QString>> hostile = {
        {"Maximised", "0"}, {"Left", "2147483647"}, {"Top", "-2147483648"}, {"Width", "2147483647"}, {"Height", "-5"}};
    ASSERT_TRUE(testsupport::runClosingAfterLoad(QStringLiteral(ZELVANE_BROWSER_EXE), dir.path(),
                                                 QStringLiteral("ZelvaneBrowser"), QStringLiteral("ZelvaneBrowser.ini"),
                                                 section, hostile, lib));
    // The place saved at the close is the one the window had: its frame, whole on the screen.
    EXPECT_TRUE(testsupport::wholeOnScreen(
        testsupport::savedFrame(dir.filePath(QStringLiteral("ZelvaneBrowser.ini")), section)));
}
