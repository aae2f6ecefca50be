// The readers on a disk that fails a read: each tells "could not be read" (with the reason the user is told)
// from "nothing there", so that a failing disk never shows as an empty category or an item without content.
#include "libfixture.h"
#include "readfault.h"
#include "recordinglist.h"

#include "platform/codepage.h"
#include "platform/iofault.h"
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/libformat.h"
#include "store/libraryRecords.h"
#include "store/libraryTextBatch.h"
#include "store/writeOutcome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

using namespace libfixture;
using platform::IoFault;

namespace {
// Tree sink that keeps each added node's key in order and accepts every node. clear() empties the
// kept keys, and it has no view.
class KeptTree : public viewsinks::TreeSink
{
public:
    QStringList keys;
    void clear() override { keys.clear(); }
    bool addNode(const QString &, const viewsinks::TreeNode &node) override
    {
        keys << node.key;
        return true;
    }
    void setTreeStyle() override {}
    QObject *view() const override { return nullptr; }
};

using readfault::ReadFault;

// One category reader under test: the name labels its SCOPED_TRACE, and read runs it on one
// record.
struct readerCase
{
    const char *name;
    // The reader's whole result on the record it is given: found, not there or failed, and its reason.
    std::function<std::pair<int, QString>(ctreebook &, qint32)> read;
};

// Reduces a readResult of any value type to its outcome as an int plus its reason, so the results
// of different readers compare as one pair, for example (unreadable, "磁盘读写错误").
template <typename T> std::pair<int, QString> shape(const readResult<T> &r)
{
    return {int(r.outcome()), r.reason()};
}

// Each lambda builds a fresh sink, so what one call lists never carries into the next call's
// result.
QList<readerCase> readers()
{
    return {
        {"tree node children",
         [](ctreebook &b, qint32 id) {
             KeptTree tree;
             return shape(b.book2TVWsub(tree, ctreebook::recordKey(id), true, viewsinks::noColour));
         }},
        {"top of the tree",
         [](ctreebook &b, qint32 id) {
             KeptTree tree;
             return shape(b.book2TVWzlx(tree, id, viewsinks::noColour));
         }},
        {"content list",
         [](ctreebook &b, qint32 id) {
             testsinks::RecordingList list;
             return shape(b.btToListView(id, list, false));
         }},
        {"item list",
         [](ctreebook &b, qint32 id) {
             testsinks::RecordingList list;
             return shape(b.FilesToListView(id, list, false));
         }},
    };
}
} // namespace

// For every reader, shelf is found and empty is notThere with an empty reason. Under a fault that
// fails the first read in the folder and every read after it, shelf becomes unreadable with the
// disk's reason, and once the scope ends it is found again.
TEST_F(ReadFault, CategoryListingsTellAFailedReadFromAnEmptyCategory)
{
    for (const readerCase &c : readers()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(b, shelf).first, int(readResult<qint32>::found));
        EXPECT_EQ(c.read(b, empty), std::make_pair(int(readResult<qint32>::notThere), QString()));
        changedElsewhere();
        {
            platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, dir.path()});
            EXPECT_EQ(c.read(b, shelf),
                      std::make_pair(int(readResult<qint32>::unreadable), QStringLiteral("磁盘读写错误")));
            // fired() shows that the disk fault was actually hit, so the unreadable outcome comes
            // from the failed read and not from some other path.
            EXPECT_TRUE(IoFault::fired());
        }
        // The disk reads again: so does the category.
        EXPECT_EQ(c.read(b, shelf).first, int(readResult<qint32>::found));
    }
}

// A category has no content row, so it gives notThere. Under the fault each reader fails with the
// disk's reason while keeping its plain answer as partialValue: 0 for getNR, -1 for the full form.
// After the fault the full read gives shelf as the parent again.
TEST_F(ReadFault, ContentReadersTellAFailedReadFromNoContent)
{
    QByteArray bytes;
    EXPECT_TRUE(b.getNRResult(book, bytes).ok());
    EXPECT_TRUE(b.getNRResult(shelf, bytes).isNotThere()) << "a category has no content row";
    QString gs;
    bool readed = false;
    QDateTime dt;
    qint32 pid = 0, crc = 0;
    changedElsewhere();
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, dir.path()});
        const readResult<qint32> plain = b.getNRResult(book, bytes);
        EXPECT_TRUE(plain.isFailed());
        EXPECT_EQ(plain.reason(), QStringLiteral("磁盘读写错误"));
        EXPECT_EQ(plain.partialValue(), 0) << "getNR's own answer stays";
        EXPECT_TRUE(bytes.isEmpty());
        const readResult<qint32> full = b.getNRfullResult(book, bytes, gs, readed, dt, pid, crc);
        EXPECT_TRUE(full.isFailed());
        EXPECT_EQ(full.partialValue(), -1);
        EXPECT_TRUE(b.pidByIDResult(book).isFailed());
    }
    const readResult<qint32> again = b.getNRfullResult(book, bytes, gs, readed, dt, pid, crc);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(pid, shelf);
    EXPECT_EQ(b.pidByIDResult(book).value(), shelf);
    EXPECT_TRUE(b.pidByIDResult(999).isNotThere());
}

// Each writer runs on the item while its read fails. It reports no work done, the disk's reason
// and not interrupted, and the content stays the original text as ANSI bytes.
TEST_F(ReadFault, TextBatchOnAnItemThatCannotBeReadSaysWhyInsteadOfNoTextOrNoContent)
{
    const struct
    {
        const char *name;
        std::function<writeOutcome(ctreebook &, qint32)> write;
    } writers[] = {
        {"replace",
         [](ctreebook &lib, qint32 id) { return lib.s_replaceStrNROutcome(id, QStringLiteral("书\\#/册")); }},
        {"leading blank lines", [](ctreebook &lib, qint32 id) { return lib.deletePreNullLineOutcome(id); }},
        {"blank rows", [](ctreebook &lib, qint32 id) { return libraryTextBatch(lib).joinRowsNR(id); }},
    };
    for (const auto &w : writers) {
        SCOPED_TRACE(w.name);
        changedElsewhere();
        {
            platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, dir.path()});
            const writeOutcome out = w.write(b, book);
            EXPECT_FALSE(out.complete());
            EXPECT_EQ(out.count(), 0);
            EXPECT_EQ(out.reason(), QStringLiteral("磁盘读写错误"));
            EXPECT_FALSE(out.interrupted()) << "a run goes on to the next item";
        }
        EXPECT_EQ(contentOf(b, book), platform::toAnsi(QStringLiteral("书的内容")));
    }
}

// The same over a category: items that could not be listed or whose format could not be read are a failure with
// the disk's reason, never "no text items" nor a run called done.
TEST_F(ReadFault, TextBatchOnACategoryThatCannotBeReadSaysWhy)
{
    // The category run, with and without subcategories: the fault comes before any item is read,
    // so nothing is counted and the item's text is unchanged.
    for (const bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "with subcategories" : "the category alone");
        changedElsewhere();
        writeOutcome out;
        {
            platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, dir.path()});
            out = sub ? libraryTextBatch(b).replaceStrLXsub(shelf, QStringLiteral("书\\#/册"))
                      : libraryTextBatch(b).replaceStrLX(shelf, QStringLiteral("书\\#/册"));
        }
        EXPECT_FALSE(out.complete());
        EXPECT_EQ(out.count(), 0);
        EXPECT_EQ(out.reason(), QStringLiteral("磁盘读写错误"));
        EXPECT_EQ(contentOf(b, book), platform::toAnsi(QStringLiteral("书的内容")));
    }
}

// Adding 1 to the stored crc makes the checksum disagree with the content, with no disk fault
// involved. The result is a failure whose reason names the item's title, and partialValue stays 0.
TEST_F(ReadFault, DamagedContentIsAFailureWithItsTitle)
{
    b.myDB().Execute(QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = ?"), {book});
    QByteArray bytes;
    const readResult<qint32> r = b.getNRResult(book, bytes);
    EXPECT_TRUE(r.isFailed());
    EXPECT_EQ(r.reason(), QStringLiteral("<一本书>的内容已损坏"));
    EXPECT_EQ(r.partialValue(), 0);
}

// Under the fault every target counts as locked, even book and shelf, which have no lock above
// them: partialValue is a non-empty list and true. After the scope, book is open again, the diary
// still needs secret, and checking secret clears it.
TEST_F(ReadFault, ALockThatCannotBeReadKeepsTheWayClosed)
{
    const qint32 secret = b.insertPathBT(QStringLiteral("保密"), 1, 0);
    const qint32 diary = b.insertText(secret, QStringLiteral("日记"), QStringLiteral("今天"), 0);
    qint32 id = secret;
    ASSERT_TRUE(b.putPasswd(QStringLiteral("口令"), id));
    ASSERT_EQ(b.lockedCategoriesAboveResult(diary).value(), QList<qint32>{secret});
    ASSERT_TRUE(b.lockedCategoriesAboveResult(book).value().isEmpty());
    changedElsewhere();
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, dir.path()});
        for (const qint32 target : {diary, book, shelf}) {
            SCOPED_TRACE(target);
            const readResult<QList<qint32>> r = b.lockedCategoriesAboveResult(target);
            EXPECT_TRUE(r.isFailed());
            EXPECT_EQ(r.reason(), QStringLiteral("磁盘读写错误"));
            EXPECT_FALSE(r.partialValue().isEmpty());
            const readResult<bool> closed = b.isBelowLockedCategory(target);
            EXPECT_TRUE(closed.isFailed());
            EXPECT_EQ(closed.reason(), QStringLiteral("磁盘读写错误"));
            EXPECT_TRUE(closed.partialValue()) << "a read fault must not open anything";
        }
        qint32 asked = secret;
        EXPECT_NE(b.getPasswd(asked), QStringLiteral("ok")) << "no password asked for on a read fault";
    }
    // The disk reads again: the open category is open again, the protected one still asks.
    EXPECT_FALSE(b.isBelowLockedCategory(book).value());
    EXPECT_EQ(b.lockedCategoriesAboveResult(diary).value(), QList<qint32>{secret});
    b.setPasswdCheckOK(secret);
    EXPECT_TRUE(b.lockedCategoriesAboveResult(diary).ok());
    EXPECT_TRUE(b.lockedCategoriesAboveResult(diary).value().isEmpty());
}

// Notes, a link and a bookmark are put on the item. On shelf each is notThere, and under the fault
// each is unreadable with the disk's reason. Afterwards the stored values come back, and 4 is the
// byte count of "note".
TEST_F(ReadFault, NotesAndBookmarksTellAFailedReadFromNone)
{
    ASSERT_TRUE(b.insertNode2(book, QStringLiteral("注解")));
    ASSERT_TRUE(b.insertNode1(book, QByteArray("note"), QStringLiteral("txt")));
    ASSERT_TRUE(b.insertBookLink(book, shelf, 1));
    ASSERT_TRUE(b.addBookmark(book, 7, QStringLiteral("书签"), false));
    QByteArray bytes;
    QString gs;
    EXPECT_TRUE(b.getNode2Result(shelf).isNotThere());
    EXPECT_TRUE(b.getNode1Result(shelf, bytes, gs).isNotThere());
    EXPECT_TRUE(b.getBookLinkResult(shelf, 1).isNotThere());
    EXPECT_TRUE(b.IDByBookmarkResult(QStringLiteral("没有")).isNotThere());
    changedElsewhere();
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, dir.path()});
        const std::vector<std::pair<const char *, std::pair<int, QString>>> shapes = {
            {"text note", shape(b.getNode2Result(book))},
            {"file note", shape(b.getNode1Result(book, bytes, gs))},
            {"link", shape(b.getBookLinkResult(book, 1))},
            {"bookmark's item", shape(b.IDByBookmarkResult(QStringLiteral("书签")))},
            {"bookmark's place", shape(b.posByBookmarkResult(QStringLiteral("书签")))},
        };
        for (const auto &[name, got] : shapes) {
            SCOPED_TRACE(name);
            EXPECT_EQ(got, std::make_pair(int(readResult<qint32>::unreadable), QStringLiteral("磁盘读写错误")));
        }
        testsinks::RecordingList list;
        EXPECT_TRUE(b.bookmarkToLVW(list).isFailed());
    }
    EXPECT_EQ(b.getNode2Result(book).value(), QStringLiteral("注解"));
    EXPECT_EQ(b.getNode1Result(book, bytes, gs).value(), 4);
    EXPECT_EQ(b.getBookLinkResult(book, 1).value(), shelf);
    EXPECT_EQ(b.posByBookmarkResult(QStringLiteral("书签")).value(), 7);
    testsinks::RecordingList list;
    EXPECT_EQ(b.bookmarkToLVW(list).value(), 1);
}

// The import stores two files, so shelf then holds at least three items: the book plus a.txt and
// b.txt. An export given an empty folder fails with its own reason, without reporting the earlier
// import, and the real export's count matches lastWrite.
TEST_F(ReadFault, WritersAnswerTheirOwnOutcomeNeverAnEarlierOne)
{
    const QString folder = dir.filePath(QStringLiteral("进"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name : {"a.txt", "b.txt"}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text");
    }
    QString path = folder;
    const writeOutcome imported = b.insertOrUpdateDirsOutcome(path, QStringLiteral("*"), shelf, false);
    EXPECT_TRUE(imported.complete());
    EXPECT_EQ(imported.count(), 2);
    // An export refused before it writes is no "all stored", whatever the import before it stored.
    QString nowhere;
    const writeOutcome refused = b.saveToFileLXOutcome(shelf, nowhere);
    EXPECT_EQ(refused.outcome(), writeOutcome::failed);
    EXPECT_EQ(refused.reason(), QStringLiteral("没有指定文件夹"));
    QString out = dir.filePath(QStringLiteral("出"));
    const writeOutcome exported = b.saveToFileLXOutcome(shelf, out);
    EXPECT_TRUE(exported.complete());
    EXPECT_EQ(exported.count(), b.lastWrite().count());
    EXPECT_GE(exported.count(), 3);
}

namespace {
// One lookup under test: present searches for something the library holds, and absent for
// something it does not.
struct lookupCase
{
    const char *name;
    // The reader's whole result when it looks for something the library holds, and for something it does not.
    std::function<std::pair<int, QString>(ctreebook &, qint32 shelf, qint32 book)> present;
    std::function<std::pair<int, QString>(ctreebook &, qint32 shelf, qint32 empty)> absent;
};

QList<lookupCase> lookups()
{
    const QString title = QStringLiteral("一本书");
    const QString nothing = QStringLiteral("没有这本");
    // The absent searches miss in different ways: an unknown title, a known title with the wrong
    // format "jpg", the id 999, an empty category, or the format of shelf, which as a category has
    // none.
    return {
        {"child by title and format",
         [=](ctreebook &b, qint32 s, qint32) { return shape(b.findPidBT(s, title, QStringLiteral("txt"))); },
         [=](ctreebook &b, qint32 s, qint32) { return shape(b.findPidBT(s, nothing, QString())); }},
        {"child item", [=](ctreebook &b, qint32 s, qint32) { return shape(b.findNrBT(s, title, QString())); },
         [=](ctreebook &b, qint32 s, qint32) { return shape(b.findNrBT(s, title, QStringLiteral("jpg"))); }},
        {"child category", [](ctreebook &b, qint32, qint32) { return shape(b.findPidPath(1, QStringLiteral("书架"))); },
         [=](ctreebook &b, qint32, qint32) { return shape(b.findPidPath(1, nothing)); }},
        {"title across parents", [=](ctreebook &b, qint32 s, qint32) { return shape(b.findbtlx2(s, title)); },
         [=](ctreebook &b, qint32 s, qint32) { return shape(b.findbtlx2(s, nothing)); }},
        {"record by path",
         [](ctreebook &b, qint32, qint32) { return shape(b.getIDByPath(QStringLiteral("书架/一本书"))); },
         [](ctreebook &b, qint32, qint32) { return shape(b.getIDByPath(QStringLiteral("书架/没有这本"))); }},
        {"children",
         [](ctreebook &b, qint32 s, qint32) {
             // A fresh vector for each call, so ids from an earlier run do not add to this one's
             // count.
             std::vector<qint32> ids;
             return shape(b.getSubID(s, ids));
         },
         [](ctreebook &b, qint32, qint32 e) {
             std::vector<qint32> ids;
             return shape(b.getSubID(e, ids));
         }},
        {"items below",
         [](ctreebook &b, qint32 s, qint32) {
             std::vector<qint32> ids;
             return shape(b.getAllNRSubID(s, ids, QString()));
         },
         [](ctreebook &b, qint32, qint32 e) {
             std::vector<qint32> ids;
             return shape(b.getAllNRSubID(e, ids, QString()));
         }},
        {"path name", [](ctreebook &b, qint32, qint32 k) { return shape(b.getPPathNameResult(k, true)); },
         [](ctreebook &b, qint32, qint32) { return shape(b.getPPathNameResult(999, true)); }},
        {"title", [](ctreebook &b, qint32, qint32 k) { return shape(b.BTByIDResult(k)); },
         [](ctreebook &b, qint32, qint32) { return shape(b.BTByIDResult(999)); }},
        {"format", [](ctreebook &b, qint32, qint32 k) { return shape(b.gsByIDResult(k)); },
         [](ctreebook &b, qint32 s, qint32) { return shape(b.gsByIDResult(s)); }},
        {"size of a category", [](ctreebook &b, qint32 s, qint32) { return shape(b.sizePidResult(s, true)); },
         [](ctreebook &b, qint32, qint32) { return shape(b.sizePidResult(999, true)); }},
    };
}
} // namespace

// The same pattern as the category readers: found, notThere with an empty reason, unreadable with
// the disk's reason under the fault, then found again. The plain forms checked at the end still
// return their values.
TEST_F(ReadFault, LookUpsTellAFailedReadFromNotFound)
{
    for (const lookupCase &c : lookups()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.present(b, shelf, book).first, int(readResult<qint32>::found));
        EXPECT_EQ(c.absent(b, shelf, empty), std::make_pair(int(readResult<qint32>::notThere), QString()));
        changedElsewhere();
        {
            platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, dir.path()});
            EXPECT_EQ(c.present(b, shelf, book),
                      std::make_pair(int(readResult<qint32>::unreadable), QStringLiteral("磁盘读写错误")));
            EXPECT_TRUE(IoFault::fired());
        }
        EXPECT_EQ(c.present(b, shelf, book).first, int(readResult<qint32>::found));
    }
    // The plain forms keep their answers: the value found, and 0 or "" for a failure as for nothing there.
    EXPECT_EQ(b.findNrBT(shelf, QStringLiteral("一本书"), QStringLiteral("txt")).value(), book);
    EXPECT_EQ(b.getPPathName(book, true), QStringLiteral("书架/一本书"));
}

// A missing table property is notThere, not a failure. Under the fault the dictionary and
// test-paper checks report a failure instead of "not that type". Setting the dictionary type
// afterwards makes the check answer true.
TEST_F(ReadFault, LibraryTypeThatCannotBeReadIsNoPlainLibrary)
{
    EXPECT_TRUE(b.getTabPropertyResult(QStringLiteral("tree"), QStringLiteral("ZelvaneLibID")).ok());
    EXPECT_TRUE(b.getTabPropertyResult(QStringLiteral("tree"), QStringLiteral("没有的属性")).isNotThere());
    const readResult<bool> plain = b.isDictionaryLibraryResult();
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain.value());
    changedElsewhere();
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, dir.path()});
        const readResult<bool> dictionary = b.isDictionaryLibraryResult();
        EXPECT_TRUE(dictionary.isFailed());
        EXPECT_EQ(dictionary.reason(), QStringLiteral("磁盘读写错误"));
        EXPECT_TRUE(b.isTestPaperLibraryResult().isFailed());
    }
    ASSERT_TRUE(b.setLibraryType(libformat::kDictionaryLibrary));
    EXPECT_TRUE(b.isDictionaryLibraryResult().value());
}

// The fault fails only the first read, the look-up. The call still returns 0 and adds no second
// row, so shelf keeps exactly one child.
TEST_F(ReadFault, AnUnreadableLookUpAddsNoSecondItemBesideTheFirst)
{
    QByteArray bytes("新的内容");
    const qint32 n = static_cast<qint32>(bytes.size());
    changedElsewhere();
    {
        // Only the look-up's read fails: the disk takes the write after it.
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, false, dir.path()});
        EXPECT_EQ(b.insertOrUpdateRec(shelf, QStringLiteral("一本书"), QStringLiteral("txt"), bytes, n, 0, false, 32),
                  0);
    }
    std::vector<qint32> ids;
    EXPECT_EQ(b.getSubID(shelf, ids).value(), 1) << "the item is there once";

    // The same for the writers that find a category or an item by its title before they make one.
    struct findOrMake
    {
        const char *name;
        std::function<qint32()> call;
    };
    const findOrMake cases[] = {
        {"insertPathBT", [&] { return b.insertPathBT(QStringLiteral("书架"), 1, 0); }},
        {"insertPath", [&] { return b.insertPath(QStringLiteral("书架"), 1); }},
        {"changeToSubPath", [&] { return b.changeToSubPath(1, QStringLiteral("书架")); }},
        {"insertNRBT", [&] { return b.insertNRBT(QStringLiteral("一本书"), shelf, QStringLiteral("txt"), 0); }},
    };
    for (const findOrMake &c : cases) {
        SCOPED_TRACE(c.name);
        // Another program's item under the root, then the look-up's read goes to the disk.
        const qint32 rootRows = b.getSubID(1, ids).value() + 1;
        changedElsewhere();
        // Cleared first, so the check after the scope sees only the reason this call left.
        b.clearLastError();
        {
            platform::IoFaultScope scope({IoFault::Read, 1, EIO, false, dir.path()});
            EXPECT_EQ(c.call(), 0);
            EXPECT_TRUE(platform::IoFault::fired());
        }
        EXPECT_FALSE(b.lastError().isEmpty()) << "the reason is kept";
        EXPECT_EQ(b.getSubID(1, ids).value(), rootRows) << "no second category beside the first";
        EXPECT_EQ(b.getSubID(shelf, ids).value(), 1) << "no second item beside the first";
    }
}

// A writer that looks before it adds (an item of that title and format, a subcategory of that title) adds
// nothing when the look-up cannot be read, and says so as a failure: adding would leave a second one beside
// the first.
TEST_F(ReadFault, WritersThatLookFirstAddNothingWhenTheLookUpFails)
{
    // Content encoded the way the library stores it. text carries the bytes, size, crc and
    // compression flag that insertOrUpdateRecOutcome takes.
    CompressZIt zip;
    const auto text = contentCodec::encode(QByteArray("new content"), true, zip);
    ASSERT_TRUE(text);
    changedElsewhere();
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, dir.path()});
        // Starts at -1 so the check below shows the writer set it to 0, not that it was left
        // alone.
        qint32 id = -1;
        const writeOutcome put = b.insertOrUpdateRecOutcome(shelf, QStringLiteral("一本书"), QStringLiteral("txt"),
                                                            text->bytes, text->size, text->crc, text->zed, 32, id);
        EXPECT_EQ(put.outcome(), writeOutcome::failed);
        // Unlike the text-batch writers, these report interrupted as well as failed.
        EXPECT_TRUE(put.interrupted());
        EXPECT_EQ(put.reason(), QStringLiteral("磁盘读写错误"));
        EXPECT_EQ(id, 0);
        qint32 sub = -1;
        const writeOutcome made = b.changeToSubPathOutcome(1, QStringLiteral("书架"), sub);
        EXPECT_EQ(made.outcome(), writeOutcome::failed);
        EXPECT_TRUE(made.interrupted());
        EXPECT_EQ(made.reason(), QStringLiteral("磁盘读写错误"));
        EXPECT_EQ(sub, 0);
        EXPECT_TRUE(IoFault::fired());
    }
    // After both failed writes, each title is still held by exactly one row.
    EXPECT_EQ(count(b, QStringLiteral("SELECT count(*) FROM tree WHERE bt = '一本书'")), 1);
    EXPECT_EQ(count(b, QStringLiteral("SELECT count(*) FROM tree WHERE bt = '书架'")), 1);
}

// A title only shown in a message names why it is missing when its read failed, never an empty name; a record that
// is not there still shows as "", as before.
TEST_F(ReadFault, AShownTitleThatCannotBeReadNamesTheCause)
{
    // shownBT gives the title, or "" for an id that does not exist. When the read fails, it gives
    // the record number and the disk's reason inside the message text, and the title returns once
    // the disk reads again.
    libraryRecords records(b);
    EXPECT_EQ(records.shownBT(book), QStringLiteral("一本书"));
    EXPECT_EQ(records.shownBT(99999), QString());
    changedElsewhere();
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, dir.path()});
        EXPECT_EQ(records.shownBT(book), QStringLiteral("记录 %1 (标题不能读取: 磁盘读写错误)").arg(book));
        EXPECT_TRUE(IoFault::fired());
    }
    EXPECT_EQ(records.shownBT(book), QStringLiteral("一本书"));
}
