// The core (platform, common, store) runs where no widget library is installed, and so does the store's driver
// built on it. The configure refuses a widget library in the core's link lines; these look at what the built
// code really loads and calls.
#include <QProcess>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// The standard output of a tool, or a failure naming it.
::testing::AssertionResult runTool(const QString &tool, const QStringList &args, QString &out)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return ::testing::AssertionFailure()
               << tool.toStdString() << " " << args.join(' ').toStdString()
               << " failed: " << p.errorString().toStdString() << " " << p.readAllStandardError().toStdString();
    out = QString::fromUtf8(p.readAllStandardOutput());
    return ::testing::AssertionSuccess();
}

// The symbol names nm lists for the arguments, without their versions.
::testing::AssertionResult symbols(const QStringList &nmArgs, QSet<QString> &names)
{
    QString out;
    const ::testing::AssertionResult ran = runTool(QStringLiteral("nm"), nmArgs, out);
    if (!ran)
        return ran;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        // "archive.a:" and blank lines between its members name no symbol.
        if (line.endsWith(u':'))
            continue;
        names.insert(line.section(u' ', -1).section(u'@', 0, 0));
    }
    return ::testing::AssertionSuccess();
}

#if defined(ZELVANE_QT_WIDGETS_LIB)
// Everything the widget library gives: a call to any of these needs it.
QSet<QString> widgetSymbols()
{
    QSet<QString> names;
    EXPECT_TRUE(symbols(
        {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(ZELVANE_QT_WIDGETS_LIB)}, names));
    EXPECT_GT(names.size(), 1000) << "the widget library's symbols are read";
    return names;
}

// The first of the widget symbols among `used`, for the failure message.
QString firstCalls(const QSet<QString> &used, const QSet<QString> &widgets)
{
    QStringList calls = (used & widgets).values();
    calls.sort();
    return calls.mid(0, 20).join(u' ');
}
#endif

TEST(StoreCoreLinks, TheDriverLoadsAndCallsNoWidgetLibrary)
{
#if !defined(ZELVANE_BENCH_EXE) || !defined(ZELVANE_QT_WIDGETS_LIB)
    GTEST_SKIP() << "built without the store's driver";
#else
    const QString driver = QStringLiteral(ZELVANE_BENCH_EXE);
    QString dynamic;
    ASSERT_TRUE(runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), driver}, dynamic));
    QStringList needed;
    for (const QString &line : dynamic.split(u'\n'))
        if (line.contains(QStringLiteral("(NEEDED)")))
            needed << line.section(u'[', 1).section(u']', 0, 0);
    // The list is read right: the driver does load Qt Core.
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Core.so.6"))) << needed.join(' ').toStdString();
    for (const QString &lib : needed)
        EXPECT_FALSE(lib.contains(QStringLiteral("Widgets"))) << lib.toStdString();

    QSet<QString> used;
    ASSERT_TRUE(symbols({QStringLiteral("-D"), QStringLiteral("--undefined-only"), driver}, used));
    const QString calls = firstCalls(used, widgetSymbols());
    EXPECT_TRUE(calls.isEmpty()) << "widget symbols the driver calls: " << calls.toStdString();
#endif
}

// The driver pulls in only what it reaches; the libraries themselves must not call widgets anywhere either.
TEST(StoreCoreLinks, TheCoreLibrariesCallNoWidgetSymbol)
{
#if !defined(ZELVANE_STORE_LIB) || !defined(ZELVANE_QT_WIDGETS_LIB)
    GTEST_SKIP() << "built without the store's driver";
#else
    const QSet<QString> widgets = widgetSymbols();
    for (const char *library : {ZELVANE_PLATFORM_LIB, ZELVANE_COMMON_LIB, ZELVANE_STORE_LIB}) {
        QSet<QString> used;
        ASSERT_TRUE(symbols({QStringLiteral("--undefined-only"), QString::fromUtf8(library)}, used));
        // The list is read right: every core library calls QString's members.
        EXPECT_TRUE(std::any_of(used.begin(), used.end(), [](const QString &s) {
            return s.startsWith(QStringLiteral("_ZNK7QString"));
        })) << library;
        const QString calls = firstCalls(used, widgets);
        EXPECT_TRUE(calls.isEmpty()) << library << " calls " << calls.toStdString();
    }
#endif
}
} // namespace
