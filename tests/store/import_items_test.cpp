// Item insertion: texts, files, links, bytes, categories and empty items, with the rules for titles, formats
// and repeated inserts.
#include "libfixture.h"

#include "platform/codepage.h"
#include "store/Modtree3.h"
#include "store/importAhead.h"
#include "store/importDiskWait.h"
#include "testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {
using libfixture::contentOf;

class ImportItems : public libfixture::NewLibraryTest
{
protected:
    void SetUp() override
    {
        // Modtree3's compression table is reached through the class rather than an instance, so it
        // is shared by every test in the process; it is cleared before the base SetUp so that a
        // table loaded by an earlier test cannot change which formats are compressed here.
        Modtree3::clearTypeCompress();
        NewLibraryTest::SetUp();
    }
    // Writes the bytes under the fixture's temporary folder and returns the full path, so
    // insertFile takes its title and format from this name; file("same.bin", "one") gives a path
    // ending in /files/same.bin, whose title becomes "same".
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.path() + QStringLiteral("/files/") + name;
        testsupport::writeFile(path, bytes);
        return path;
    }
};

// A disk that answers a file's read only after the importing thread took `turns` turns of its wait; at the turn
// given, `atTurn` runs (as a message the window ran meanwhile would). The read's gate outlives the disk: a read
// the import left behind (its library closed) is let go when the disk ends, and never touches it afterwards.
class TurnsDisk : public importDiskWait
{
public:
    // The read hook captures the shared Gate and not this, so a read still blocked after this
    // TurnsDisk is destroyed waits on a gate that is still alive. It blocks until waiting() has
    // run `turns` times or the destructor has released it, and it gives up after 20 seconds so
    // that a failing test cannot hang.
    TurnsDisk(int turns, std::function<void(int)> atTurn)
        : m_gate(std::make_shared<Gate>()), m_atTurn(std::move(atTurn))
    {
        m_gate->turns = turns;
        importAhead::setBeforeRead([gate = m_gate] {
            std::unique_lock lock(gate->mutex);
            gate->answer.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return gate->released || gate->taken >= gate->turns; });
        });
    }
    // The hook is removed first so that no new read picks it up. Then released is set under the
    // mutex before notifying, so a waiter cannot test the predicate and miss the wake-up.
    ~TurnsDisk() override
    {
        importAhead::setBeforeRead({});
        {
            const std::lock_guard lock(m_gate->mutex);
            m_gate->released = true;
        }
        m_gate->answer.notify_all();
    }
    // Each call counts one turn under the lock and wakes the blocked read so it rechecks taken
    // against turns. atTurn then runs outside the lock with the new count, 1 on the first call, so
    // a callback that closes the library does not hold the gate's mutex.
    bool waiting(const QString &, qint64) override
    {
        int taken = 0;
        {
            const std::lock_guard lock(m_gate->mutex);
            taken = ++m_gate->taken;
        }
        m_gate->answer.notify_all();
        if (m_atTurn)
            m_atTurn(taken);
        return true;
    }
    void waited() override {}
    QString stoppedBy() const override { return QString(); }
    // taken is read under the mutex because waiting() increments it on the importing thread.
    int taken()
    {
        const std::lock_guard lock(m_gate->mutex);
        return m_gate->taken;
    }

private:
    // turns is fixed by the constructor, taken counts waiting() calls, and only the destructor
    // sets released.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable answer;
        int turns = 0;
        int taken = 0;
        bool released = false;
    };
    const std::shared_ptr<Gate> m_gate;
    std::function<void(int)> m_atTurn;
};
} // namespace

// With 3 turns, the read is answered only after the third waiting() call, so taken >= 3 proves the
// insert waited for the disk. In the second block, atTurn closes the library at turn 2, before the
// read is answered at turn 3.
TEST_F(ImportItems, AFileStoredOnItsOwnWaitsOutASlowDiskOfItsOwnLibraryOnly)
{
    const QByteArray bytes = libfixture::textOf(300);
    // No import ran in this library before: the wait is held to the library it began on, and stores the file.
    {
        TurnsDisk disk(3, {});
        b.setImportDiskWait(&disk);
        const qint32 id = b.insertFile(1, file(QStringLiteral("slow.txt"), bytes), QString(), false);
        // The wait is unset before the disk leaves scope, so the library keeps no pointer to a
        // destroyed TurnsDisk.
        b.setImportDiskWait(nullptr);
        EXPECT_GE(disk.taken(), 3);
        ASSERT_GT(id, 0) << qPrintable(b.lastError());
        EXPECT_EQ(contentOf(b, id), bytes);
    }
    // The library is closed while the file is read: nothing is written anywhere, and the answer says none.
    {
        const QString path = file(QStringLiteral("late.txt"), bytes);
        TurnsDisk disk(3, [this](int turn) {
            if (turn == 2)
                b.closeDB();
        });
        b.setImportDiskWait(&disk);
        EXPECT_EQ(b.insertFile(1, path, QString(), false), 0);
        b.setImportDiskWait(nullptr);
    }
}

// The stored size is the byte count of the converted text, not the QString length. Items get
// attribute 32, and an empty text stores nothing and answers 0.
TEST_F(ImportItems, InsertTextStoresItsAnsiBytes)
{
    const QString text = QStringLiteral("中文 text");
    const qint32 id = b.insertText(1, QStringLiteral("t"), text, 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(contentOf(b, id), platform::toAnsi(text));
    EXPECT_EQ(b.sizeByidNR(id), platform::toAnsi(text).size());
    EXPECT_EQ(b.gsByid(id), QStringLiteral("txt"));
    EXPECT_EQ(b.attrByid(id), 32);
    EXPECT_EQ(b.insertText(1, QStringLiteral("empty"), QString(), 0), 0);
}

// The format comes from the caller's name, lower-cased, or else from the lower-cased extension, or
// else stays empty. The UTF-8 bytes are converted only when that format is txt: "b.dat" with "TXT"
// resolves to txt and is converted, while "c.txt" with "doc" keeps its bytes.
TEST_F(ImportItems, FormatsResolveAndTextsConvertOnlyAsTxt)
{
    const QByteArray u8 = QStringLiteral("中文").toUtf8();
    struct Case
    {
        const char *name;
        const char *gsname;
        const char *format;
        bool converted;
    } cases[] = {
        {"A.TXT", "", "txt", true},    // the extension, lower-cased
        {"b.dat", "TXT", "txt", true}, // the caller's format wins
        {"c.txt", "doc", "doc", false},
        {"noext", "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 id = b.insertFile(1, file(QString::fromUtf8(c.name), u8), QString::fromUtf8(c.gsname), false);
        ASSERT_GT(id, 0);
        EXPECT_EQ(b.gsByid(id), QString::fromUtf8(c.format));
        EXPECT_EQ(contentOf(b, id), c.converted ? platform::toAnsi(QStringLiteral("中文")) : u8);
    }
}

// Two inserts of one file give two different ids, and the title is the base name without its
// extension. insertOrUpdateFile with "*" finds its earlier item on the second call and replaces
// the content with the rewritten file's bytes.
TEST_F(ImportItems, InsertFileAlwaysAddsAndInsertOrUpdateFileRewrites)
{
    const QString f = file(QStringLiteral("same.bin"), "one");
    const qint32 a = b.insertFile(1, f, QString(), false);
    const qint32 c = b.insertFile(1, f, QString(), false);
    EXPECT_GT(a, 0);
    EXPECT_NE(a, c);
    EXPECT_EQ(b.BTByID(c), QStringLiteral("same"));

    const QString g = file(QStringLiteral("other.bin"), "first");
    const qint32 x = b.insertOrUpdateFile(1, g, QStringLiteral("*"), false);
    testsupport::writeFile(g, "second");
    EXPECT_EQ(b.insertOrUpdateFile(1, g, QStringLiteral("*"), false), x);
    EXPECT_EQ(contentOf(b, x), QByteArray("second"));
}

// As a link, the content is the file's path converted to ANSI instead of the file's bytes, and the
// format is lnk, while the title is still the base name.
TEST_F(ImportItems, AsLinkStoresThePathAsAnLnkItem)
{
    const QString f = file(QStringLiteral("y.doc"), "document");
    const qint32 id = b.insertFile(1, f, QString(), true);
    ASSERT_GT(id, 0);
    EXPECT_EQ(b.BTByID(id), QStringLiteral("y"));
    EXPECT_EQ(b.gsByid(id), QStringLiteral("lnk"));
    EXPECT_EQ(contentOf(b, id), platform::toAnsi(f));
}

// Each case answers 0, and tree still holds a single row afterwards, so none of the four left a
// node behind.
TEST_F(ImportItems, NothingToStoreAnswersZero)
{
    EXPECT_EQ(b.insertFile(1, file(QStringLiteral("empty.txt"), QByteArray()), QString(), false), 0);
    EXPECT_EQ(b.insertFile(1, dir.path() + QStringLiteral("/missing.txt"), QString(), false), 0);
    EXPECT_EQ(b.insertFile(1, dir.path(), QString(), false), 0) << "a folder is not a file";
    // A shortcut file that is not one has no link text.
    EXPECT_EQ(b.insertFile(1, file(QStringLiteral("bad.lnk"), "not a shortcut"), QString(), false), 0);
    EXPECT_EQ(libfixture::count(b, QStringLiteral("SELECT count(*) FROM tree")), 1);
}

// "torrent" is too long for the format field, so the insert is refused with one reported line, and
// the empty nr table shows that no content was written either.
TEST_F(ImportItems, AFormatLongerThanTheFieldIsReportedNotCut)
{
    EXPECT_EQ(b.insertFile(1, file(QStringLiteral("x.torrent"), "data"), QString(), false), 0);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("未导入 <")));
    EXPECT_EQ(libfixture::count(b, QStringLiteral("SELECT count(*) FROM nr")), 0);
}

// The fifth argument set to true keeps the title "kept" while moving the item to cat and replacing
// its content. Set to false, the item is retitled from the file's base name. An unknown id such as
// 999 answers 0.
TEST_F(ImportItems, UpdateFileReplacesContentAndKeepsTheTitleWithOnlynr)
{
    const qint32 id = b.insertText(1, QStringLiteral("kept"), QStringLiteral("old"), 0);
    const qint32 cat = b.insertPathBT(QStringLiteral("c"), 1, 0);
    EXPECT_EQ(b.updateFile(id, cat, file(QStringLiteral("new.txt"), "new"), QString(), true, false), id);
    EXPECT_EQ(b.BTByID(id), QStringLiteral("kept"));
    EXPECT_EQ(b.pidByID(id), cat);
    EXPECT_EQ(contentOf(b, id), QByteArray("new"));
    EXPECT_EQ(b.updateFile(id, cat, file(QStringLiteral("renamed.txt"), "again"), QString(), false, false), id);
    EXPECT_EQ(b.BTByID(id), QStringLiteral("renamed"));
    EXPECT_EQ(b.updateFile(999, 1, file(QStringLiteral("z.txt"), "z"), QString(), false, false), 0);
}

// updateBinData converts the bytes as txt and writes the stored form back into the caller's array,
// so bytes no longer equals u8. insertOrUpdateBin finds "bin" under parent 1 again and rewrites
// it, while a size of 0 stores nothing and answers 0.
TEST_F(ImportItems, BytesAreConvertedAsTxtAndLeftInStoredForm)
{
    const qint32 id = b.insertNRBT(QStringLiteral("doc"), 1, QStringLiteral("txt"), 0);
    const QByteArray u8 = QStringLiteral("中文中文中文").toUtf8();
    QByteArray bytes = u8;
    EXPECT_EQ(b.updateBinData(id, 1, bytes, static_cast<qint32>(bytes.size()), QStringLiteral("TXT")), id);
    EXPECT_EQ(contentOf(b, id), platform::toAnsi(QStringLiteral("中文中文中文")));
    EXPECT_NE(bytes, u8) << "the caller's array holds the stored form";
    EXPECT_EQ(b.BTByID(id), QStringLiteral("doc"));
    EXPECT_EQ(b.attrByid(id), 32);

    QByteArray raw = "raw bytes";
    const qint32 x = b.insertOrUpdateBin(1, QStringLiteral("bin"), raw, 9, QStringLiteral("dat"), 0);
    ASSERT_GT(x, 0);
    QByteArray again = "changed!!";
    EXPECT_EQ(b.insertOrUpdateBin(1, QStringLiteral("bin"), again, 9, QStringLiteral("dat"), 0), x);
    EXPECT_EQ(contentOf(b, x), QByteArray("changed!!"));
    QByteArray none;
    EXPECT_EQ(b.insertOrUpdateBin(1, QStringLiteral("none"), none, 0, QStringLiteral("dat"), 0), 0);
}

TEST_F(ImportItems, CategoriesAreFoundOrMade)
{
    // 90 copies of one character are stored cut to 70, yet inserting the same 90-character title
    // finds that category again. Categories get attribute 16, where items get 32.
    const QString longTitle(90, QChar(0x4E66));
    const qint32 c = b.insertPathBT(longTitle, 1, 0);
    ASSERT_GT(c, 0);
    EXPECT_EQ(b.getBTByID(c), longTitle.left(70));
    EXPECT_EQ(b.insertPathBT(longTitle, 1, 0), c) << "a long title finds its category again";
    EXPECT_EQ(b.attrByid(c), 16);

    // "a//b/ " gives a and then b, and the empty part and the blank last part add nothing below b.
    // "a/b" finds the same b, and an empty path answers the parent itself.
    const qint32 last = b.insertPath(QStringLiteral("a//b/ "), 1);
    const qint32 a = b.findPidPath(1, QStringLiteral("a")).value();
    ASSERT_GT(a, 0);
    EXPECT_EQ(b.findPidPath(a, QStringLiteral("b")).value(), last);
    EXPECT_EQ(b.insertPath(QStringLiteral("a/b"), 1), last);
    EXPECT_EQ(b.insertPath(QString(), 1), 1);
}

// A parent holding items and categories whose titles differ only by case, or are the same: the category
// found is the first one of exactly that title, and an item of that title never stands for it.
TEST_F(ImportItems, ACategoryIsFoundByItsExactTitleAmongItemsOfThatTitle)
{
    const qint32 shelf = b.insertPathBT(QStringLiteral("书架"), 1, 0);
    ASSERT_GT(shelf, 0);
    // Made through items and renames, so that the fixture does not depend on the look-up under test.
    const auto category = [&](const QString &title) {
        const qint32 id = b.insertPathBT(QStringLiteral("placeholder"), shelf, 0);
        EXPECT_TRUE(b.renamePathBT(id, title));
        return id;
    };
    const auto item = [&](const QString &title) { return b.insertText(shelf, title, QStringLiteral("正文"), 0); };
    const qint32 novelItem = item(QStringLiteral("小说"));
    const qint32 novels = category(QStringLiteral("小说"));
    const qint32 essays = category(QStringLiteral("Essays"));
    const qint32 essaysUpper = category(QStringLiteral("ESSAYS"));
    const qint32 poemsItem = item(QStringLiteral("poems"));
    const qint32 poems = category(QStringLiteral("Poems"));
    const qint32 twice = category(QStringLiteral("重名"));
    category(QStringLiteral("重名"));
    const qint32 notesItem = item(QStringLiteral("Notes"));
    b.insertPathBT(QStringLiteral("Elsewhere"), 1, 0);
    ASSERT_TRUE(novelItem > 0 && poemsItem > 0 && notesItem > 0);

    // 0 marks the cases where the title matches no category under shelf, so a new one must be
    // made.
    constexpr qint32 makesOne = 0;
    const struct
    {
        QString title;
        qint32 expected;
    } cases[] = {
        {QStringLiteral("小说"), novels}, // the item of that title comes first and is passed over
        {QStringLiteral("ESSAYS"), essaysUpper},
        {QStringLiteral("Essays"), essays},
        {QStringLiteral("Poems"), poems},
        {QStringLiteral("重名"), twice}, // the first of two
        {QStringLiteral("essays"), makesOne},
        {QStringLiteral("POEMS"), makesOne},
        {QStringLiteral("Notes"), makesOne}, // only an item has that title
        {QStringLiteral("Poems "), makesOne},
        {QStringLiteral("Elsewhere"), makesOne}, // a category of that title under another parent
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const qint32 got = b.insertPathBT(c.title, shelf, 0);
        ASSERT_GT(got, 0);
        if (c.expected != makesOne) {
            EXPECT_EQ(got, c.expected);
            continue;
        }
        // notesItem was the last row made under shelf before the loop, so a larger id shows this
        // row was newly made.
        EXPECT_GT(got, notesItem) << "a new category";
        EXPECT_TRUE(b.isPath(got));
        EXPECT_EQ(b.pidByID(got), shelf);
        EXPECT_EQ(b.getBTByID(got), c.title);
        EXPECT_EQ(b.insertPathBT(c.title, shelf, 0), got) << "and found again";
    }
    // Under shelf there are 3 items and 6 categories from the setup, including both rows titled
    // 重名, plus the 5 categories made for the makesOne cases. Elsewhere hangs under 1 and is not
    // counted.
    EXPECT_EQ(libfixture::count(b, QStringLiteral("SELECT count(*) FROM tree WHERE pid = ?"), {shelf}), 9 + 5);
}

// A second call with the same title, parent and format answers the existing id instead of adding
// another empty item.
TEST_F(ImportItems, InsertNRBTMakesAnEmptyItemOnce)
{
    const qint32 id = b.insertNRBT(QStringLiteral("new"), 1, QStringLiteral("doc"), 0);
    ASSERT_GT(id, 0);
    EXPECT_FALSE(b.isPath(id));
    EXPECT_EQ(b.gsByid(id), QStringLiteral("doc"));
    EXPECT_EQ(b.sizeByidNR(id), 0);
    EXPECT_EQ(b.insertNRBT(QStringLiteral("new"), 1, QStringLiteral("doc"), 0), id);
}

TEST_F(ImportItems, RenamePathBT)
{
    const qint32 c = b.insertPathBT(QStringLiteral("old"), 1, 0);
    // An 80-character name is stored cut to 70, and renaming an id that does not exist still
    // answers true. A default-constructed ctreebook has no library open, so its rename answers
    // false and its insert answers 0.
    EXPECT_TRUE(b.renamePathBT(c, QString(80, QChar('x'))));
    EXPECT_EQ(b.getBTByID(c), QString(70, QChar('x')));
    EXPECT_TRUE(b.renamePathBT(12345, QStringLiteral("nobody")));
    ctreebook closed;
    EXPECT_FALSE(closed.renamePathBT(1, QStringLiteral("x")));
    EXPECT_EQ(closed.insertPathBT(QStringLiteral("x"), 1, 0), 0);
}

TEST_F(ImportItems, CompressionFollowsTheFormatsFlag)
{
    // The callback maps txt to "0" and every other format to "1". The 4000-length text is
    // therefore stored uncompressed as .txt and compressed as .dat, and both read back unchanged.
    Modtree3::loadTypeCompress(
        [](const QString &type) { return type == QLatin1String("txt") ? QStringLiteral("0") : QStringLiteral("1"); });
    const QByteArray big = libfixture::textOf(4000);
    const qint32 t = b.insertFile(1, file(QStringLiteral("big.txt"), big), QString(), false);
    const qint32 d = b.insertFile(1, file(QStringLiteral("big.dat"), big), QString(), false);
    EXPECT_FALSE(b.zedByID(t));
    EXPECT_TRUE(b.zedByID(d));
    EXPECT_EQ(contentOf(b, t), big);
    EXPECT_EQ(contentOf(b, d), big);
    // The table is cleared again so that the next test starts without it, alongside the clear in
    // SetUp.
    Modtree3::clearTypeCompress();
}
