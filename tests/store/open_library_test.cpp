// The store's areas working on an open library alone, with no library object around it: what they write is
// in the file for anyone who opens it after, and what they report reaches whoever listens to that library.
#include "libfixture.h"

#include "platform/codepage.h"
#include "platform/pump.h"
#include "store/libraryImporter.h"
#include "store/libraryRecords.h"
#include "store/libraryTreeEditor.h"
#include "store/openLibrary.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {
class OpenLibraryAlone : public libfixture::LibraryFolderTest
{
protected:
    // A library whose item 5, 红楼梦, no longer fits its stored checksum: the readers must refuse it and say so.
    QString damagedItemLibrary()
    {
        const QString path = newLibrary();
        ctreebook maker;
        EXPECT_TRUE(maker.openDB(path));
        libfixture::addItem(maker, 5, 1, QStringLiteral("红楼梦"), QStringLiteral("txt"), QByteArray("text"));
        libfixture::exec(maker, QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = 5"));
        return path;
    }
};

TEST_F(OpenLibraryAlone, AreasWriteAndReadWithoutTheLibraryObject)
{
    const QString path = newLibrary();
    qint32 shelf = 0, book = 0;
    {
        openLibrary lib;
        ASSERT_TRUE(lib.openDB(path));
        libraryImporter importer(lib);
        shelf = importer.insertPathBT(QStringLiteral("小说"), 1, 0);
        ASSERT_GT(shelf, 0);
        book = importer.insertText(shelf, QStringLiteral("红楼梦"), QStringLiteral("满纸荒唐言"), 0);
        ASSERT_GT(book, 0);

        libraryRecords records(lib);
        EXPECT_EQ(records.getPPathName(book, true), QStringLiteral("小说/红楼梦"));
        QByteArray bytes;
        EXPECT_GT(records.getNR(book, bytes), 0);
        EXPECT_EQ(platform::fromAnsi(bytes), QStringLiteral("满纸荒唐言"));

        const writeOutcome renamed = libraryTreeEditor(lib).changeBT(book, QStringLiteral("石头记"));
        EXPECT_TRUE(renamed.complete()) << renamed.reason().toStdString();
        lib.closeDB();
    }
    // Another object on the file finds every record as the areas left it.
    ctreebook b;
    ASSERT_TRUE(b.openDB(path));
    EXPECT_EQ(b.BTByID(book), QStringLiteral("石头记"));
    EXPECT_EQ(b.pidByID(book), shelf);
    EXPECT_EQ(platform::fromAnsi(libfixture::contentOf(b, book)), QStringLiteral("满纸荒唐言"));
}

TEST_F(OpenLibraryAlone, ReportsReachItsOwnListenerAndNeedNone)
{
    const QString path = damagedItemLibrary();
    openLibrary lib;
    ASSERT_TRUE(lib.openDB(path));
    QByteArray bytes;
    // Nobody listens yet: the damage is still refused, and the report goes nowhere.
    EXPECT_TRUE(libraryRecords(lib).getNRResult(5, bytes).isFailed());
    EXPECT_TRUE(bytes.isEmpty());

    QStringList lines;
    lib.m_onMessage = [&lines](const QString &text) {
        lines << text;
        return true;
    };
    EXPECT_TRUE(libraryRecords(lib).getNRResult(5, bytes).isFailed());
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(lines, QStringList{QStringLiteral("内容已损坏, 无法读取: <红楼梦>")});
}

// Inside a long command the windows let messages run at each line the library raises. A reader's notice of
// damage met on its way is painted only: the reader goes on with its walk right after it, and a message run
// there (a close, another library opened) would change the library under it unseen. A walk's progress line
// still lets them run.
TEST_F(OpenLibraryAlone, AReadersNoticeRunsNoMessageInsideACommandWhereAProgressLineDoes)
{
    const QString path = damagedItemLibrary();
    openLibrary lib;
    ASSERT_TRUE(lib.openDB(path));
    QStringList lines;
    lib.m_onMessage = [&lines](const QString &text) {
        lines << text;
        platform::pumpMessages();
        return true;
    };
    struct CommandScope
    {
        CommandScope() { platform::openCommandScope(); }
        ~CommandScope() { platform::closeCommandScope(); }
    } scope;
    const struct
    {
        const char *name;
        std::function<void()> act;
        bool runsMessages;
    } cases[] = {
        {"damaged content read",
         [&lib] {
             QByteArray bytes;
             EXPECT_TRUE(libraryRecords(lib).getNRResult(5, bytes).isFailed());
         },
         false},
        {"a walk's progress line", [&lib] { lib.showProgress(QStringLiteral("正在导出 <红楼梦>")); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        c.act();
        EXPECT_EQ(lines.size(), 1);
        EXPECT_EQ(ran, c.runsMessages);
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran);
    }
}
} // namespace
