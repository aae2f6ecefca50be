// Rewriting stored texts in place: replacement rules, encodings, web pages, leading blanks, blank rows.
#include "libfixture.h"

#include "common/ModPublic.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "store/Modtree3.h"
#include "store/storehooks.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
// Each test gets a new library in its own temporary folder. Every text the book sends through
// showmsg is appended to lines in the order it was sent, so tests can check the per-item reports
// either by content or through last().
class BatchText : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook book;
    QStringList lines;

    void SetUp() override
    {
        // Reset before the library is opened, so each test starts from the same file-type table
        // whatever an earlier test left in it.
        ModPublic::resetFileTypeTable();
        ASSERT_TRUE(dir.isValid());
        openNewLibrary(book, dir);
        // Only the message text is recorded; the qintptr and bool arguments of the signal are
        // ignored.
        QObject::connect(&book, &ctreebook::showmsg, [this](qintptr &, const QString &text, bool &) { lines << text; });
    }
};
} // namespace

TEST_F(BatchText, RulesRewriteExactlyTheMatchingTextItems)
{
    // 2 top { 3 t1.txt, 4 page.htm, 5 doc.doc, 6 odd.txt, 7 sub { 8 t2.txt, 9 deep { 10 t3.txt, 11 pic.jpg } } }
    addCategory(book, 2, 1, QStringLiteral("top"));
    // t1 is stored in the ANSI code page, so the rule for 苹果 has to match its encoded bytes for t1
    // to come out as 梨.
    addItem(book, 3, 2, QStringLiteral("t1"), QStringLiteral("txt"),
            platform::toAnsi(QStringLiteral("苹果 and apple")));
    // The page, the .doc and the picture (ids 4, 5 and 11) all contain "apple", but none is a text
    // item, so each must keep its stored bytes unchanged.
    addItem(book, 4, 2, QStringLiteral("page"), QStringLiteral("htm"), QByteArray("<p>apple</p>"));
    addItem(book, 5, 2, QStringLiteral("doc"), QStringLiteral("doc"), QByteArray("apple\x00\xff", 7));
    // No match, stored uncompressed although rewrites compress: a store of the same text would change the row.
    addTreeRow(book, 6, 2, QStringLiteral("odd"), false, 400);
    // odd contains neither "apple" nor 苹果. Its stored row is raw and uncompressed, so an unneeded
    // store would show up as a byte difference in the comparison below.
    addContentRow(book, 6, QStringLiteral("txt"), textOf(400, "pear \x81\x20\xfe end "), false);
    addCategory(book, 7, 2, QStringLiteral("sub"));
    addItem(book, 8, 7, QStringLiteral("t2"), QStringLiteral("txt"), textOf(600, "an apple a day "));
    addCategory(book, 9, 7, QStringLiteral("deep"));
    addItem(book, 10, 9, QStringLiteral("t3"), QStringLiteral("txt"), QByteArray("apple"));
    addItem(book, 11, 9, QStringLiteral("pic"), QStringLiteral("jpg"), QByteArray("apple\x89PNG", 8));

    // Raw stored rows are taken before any rewrite, so "untouched" can be checked byte for byte
    // rather than through the decoded text.
    QMap<qint32, QByteArray> before;
    for (qint32 id : {3, 4, 5, 6, 8, 10, 11})
        before[id] = storedBytesOf(book, id);

    // Rules are separated by CRLF, and each rule is "find\#/replace". Here apple becomes pear and
    // 苹果 becomes 梨.
    const QString rules = QStringLiteral("apple\\#/pear\r\n苹果\\#/梨");
    // Only the direct children of category 2 are handled: t1 and odd are reported as processed,
    // and t2 under sub must be left alone. odd counts as a success even though nothing in it
    // matched.
    EXPECT_TRUE(book.replaceStrLX(2, rules));
    // Only the text items directly under the category.
    EXPECT_EQ(contentOf(book, 3), platform::toAnsi(QStringLiteral("梨 and pear")));
    EXPECT_EQ(storedBytesOf(book, 8), before[8]);
    EXPECT_TRUE(lines.contains(QStringLiteral("处理 t1 成功!")));
    EXPECT_TRUE(lines.contains(QStringLiteral("处理 odd 成功!")));

    // The subtree form reaches t2 under sub and t3 two levels down. The non-text items and odd are
    // still not rewritten.
    EXPECT_TRUE(book.replaceStrLXsub(2, rules));
    // Each "apple" replaced by "pear" removes one byte, so this content gets shorter, yet the tree
    // row's size checked below stays at 600.
    EXPECT_EQ(contentOf(book, 8), textOf(600, "an apple a day ").replace("apple", "pear"));
    EXPECT_EQ(contentOf(book, 10), QByteArray("pear"));
    for (qint32 id : {4, 5, 6, 11}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(storedBytesOf(book, id), before[id]);
    }
    // The tree row keeps the size it had.
    EXPECT_EQ(book.sizeByid(8), 600);
}

TEST_F(BatchText, SingleItemRewritesRefuseItemsThatAreNotText)
{
    // The picture starts with "apple", so only its type, not its content, can make the five
    // single-item calls below refuse.
    addItem(book, 2, 1, QStringLiteral("pic"), QStringLiteral("jpg"), QByteArray("apple\x89PNG\x00\xff", 10));
    addItem(book, 3, 1, QStringLiteral("t"), QStringLiteral("txt"), QByteArray("an apple"));
    const QByteArray pic = storedBytesOf(book, 2);
    // Rules are set ahead of time for s_replaceStrNR, which is called with an empty second
    // argument.
    book.setSrcRep(QStringLiteral("apple\\#/pear"));
    EXPECT_FALSE(book.s_replaceStrNR(2, QString()));
    EXPECT_FALSE(book.deletePreNullLine(2));
    EXPECT_FALSE(book.uncode2ansi(2));
    EXPECT_FALSE(Modtree3::joinRowsNR(book, 2));
    EXPECT_FALSE(book.replaceStrLX(2, QStringLiteral("apple\\#/pear")));
    // A refused item is reported by its title with 失败, and the check that follows shows nothing
    // was stored.
    EXPECT_EQ(lines.last(), QStringLiteral("处理 pic 失败!"));
    EXPECT_EQ(storedBytesOf(book, 2), pic);

    // The same call on a text item succeeds, and "an apple" becomes "an pear".
    EXPECT_TRUE(book.replaceStrLX(3, QStringLiteral("apple\\#/pear")));
    EXPECT_EQ(lines.last(), QStringLiteral("处理 t 成功!"));
    EXPECT_EQ(contentOf(book, 3), QByteArray("an pear"));
    // A category without text items has nothing to answer for.
    addCategory(book, 4, 1, QStringLiteral("empty"));
    // A category with no text items under it gives false.
    EXPECT_FALSE(book.replaceStrLX(4, QString()));
}

TEST_F(BatchText, UnicodeTextsBecomeAnsi)
{
    const QString text = QStringLiteral("中文 text");
    // This builds a UTF-16 buffer: the FF FE byte-order mark, then the text's raw 16-bit code
    // units at two bytes per character (text.size() * 2).
    QByteArray utf16("\xff\xfe", 2);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    addItem(book, 2, 1, QStringLiteral("u16"), QStringLiteral("txt"), utf16);
    addItem(book, 3, 1, QStringLiteral("u8"), QStringLiteral("txt"), text.toUtf8());
    addItem(book, 4, 1, QStringLiteral("u16b"), QStringLiteral("txt"), utf16);
    addItem(book, 5, 1, QStringLiteral("u8b"), QStringLiteral("txt"), QByteArray("\xef\xbb\xbf") + text.toUtf8());
    addItem(book, 6, 1, QStringLiteral("ansi"), QStringLiteral("txt"), platform::toAnsi(text));

    // Each encoding has its own call: uncode2ansi2 for the marked UTF-16 and utf82ansi2 for
    // unmarked UTF-8. uncode2ansi takes both marked forms, as items 4 and 5 show.
    EXPECT_TRUE(book.uncode2ansi2(2));
    EXPECT_TRUE(book.utf82ansi2(3));
    EXPECT_TRUE(book.uncode2ansi(4));
    EXPECT_TRUE(book.uncode2ansi(5));
    for (qint32 id : {2, 3, 4, 5}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(contentOf(book, id), platform::toAnsi(text));
    }
    const QByteArray ansi = storedBytesOf(book, 6);
    // Text that is already ANSI is refused and left byte for byte unchanged.
    EXPECT_FALSE(book.uncode2ansi(6));
    EXPECT_EQ(storedBytesOf(book, 6), ansi);
}

TEST_F(BatchText, WebPagesBecomeText)
{
    // The page declares UTF-8, holds a non-ASCII paragraph that must come out as 中文, and has a
    // script whose code must not come out as text.
    const QByteArray page("<html><head><meta charset=\"utf-8\"><title>x</title></head><body><p>Hello</p>"
                          "<p>\xe4\xb8\xad\xe6\x96\x87</p><script>bad()</script></body></html>");
    addItem(book, 2, 1, QStringLiteral("page"), QStringLiteral("html"), page);
    addItem(book, 3, 1, QStringLiteral("t"), QStringLiteral("txt"), QByteArray("plain"));
    // The expected text comes from the book's own page-to-text reader, so HtmToTxt is checked
    // against getHtmNR rather than against a literal string.
    const QString expected = book.getHtmNR(2);
    EXPECT_TRUE(expected.contains(QStringLiteral("Hello")));
    EXPECT_TRUE(expected.contains(QStringLiteral("中文")));
    EXPECT_FALSE(expected.contains(QStringLiteral("bad()")));

    // The conversion stores the ANSI form of that text and sets the type to txt. It also updates
    // the size to the ANSI byte count and keeps the title.
    EXPECT_TRUE(book.HtmToTxt(2));
    EXPECT_EQ(book.gsByid(2), QStringLiteral("txt"));
    EXPECT_EQ(contentOf(book, 2), platform::toAnsi(expected));
    EXPECT_EQ(book.sizeByidNR(2), platform::toAnsi(expected).size());
    EXPECT_EQ(book.BTByID(2), QStringLiteral("page"));

    const QByteArray t = storedBytesOf(book, 3);
    // A txt item is not a page, so it is refused, and its bytes and type stay the same.
    EXPECT_FALSE(book.HtmToTxt(3));
    EXPECT_EQ(storedBytesOf(book, 3), t);
    EXPECT_EQ(book.gsByid(3), QStringLiteral("txt"));
}

TEST_F(BatchText, MergeKeepsItsTargetWhenSourcesAreDeleted)
{
    addCategory(book, 2, 1, QStringLiteral("c"));
    addItem(book, 3, 2, QStringLiteral("A"), QStringLiteral("txt"), QByteArray("a"));
    addItem(book, 4, 2, QStringLiteral("B"), QStringLiteral("txt"), QByteArray("b"));
    addItem(book, 5, 2, QStringLiteral("C"), QStringLiteral("shtml"), QByteArray("<b>c</b>"));
    addItem(book, 6, 2, QStringLiteral("D"), QStringLiteral("doc"), QByteArray("d"));
    // The ids are read from index 1. The second argument of combineNR is how many of them to take:
    // 4 means A, B, C and D, and 3 means only A, B and C, which is why D survives the deleting
    // merge.
    std::vector<qint32> ids = {0, 3, 4, 5, 6};
    int asked = 0;
    int answer = storehooks::vbNo;
    // This stands in for the overwrite question. It counts each time it is asked, checks the
    // prompt and title, and returns whatever answer currently holds.
    storehooks::setMessageBox([&](const QString &prompt, int, const QString &title) {
        ++asked;
        EXPECT_EQ(prompt, QStringLiteral("主题已经存在，要覆盖吗？"));
        EXPECT_EQ(title, QStringLiteral("提示"));
        return answer;
    });

    // Without titles, into a new item.
    const qint32 merged = book.combineNR(ids, 4, 2, QStringLiteral("all"), false, false);
    ASSERT_GT(merged, 0);
    // Each source adds its text and a blank line. C's markup is reduced to "c", and D adds an
    // empty text, hence the two trailing pairs of CRLF.
    EXPECT_EQ(contentOf(book, merged), QByteArray("a\r\n\r\nb\r\n\r\nc\r\n\r\n\r\n\r\n"));
    EXPECT_EQ(lines.last(), QStringLiteral("4项主题被合并到 all 完成。"));
    // Merging into a new title never asks.
    EXPECT_EQ(asked, 0);

    // Under an existing title, answered No: nothing happens.
    const int linesBefore = lines.size();
    // The target title A already exists, so the question is asked. Answering No returns 0, reports
    // nothing and leaves A's content alone.
    EXPECT_EQ(book.combineNR(ids, 3, 2, QStringLiteral("A"), true, true), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(lines.size(), linesBefore);
    EXPECT_EQ(contentOf(book, 3), QByteArray("a"));

    // Answered Yes, with titles, sources deleted: the merge target is one of them and stays.
    answer = storehooks::vbYes;
    // Answering Yes returns the id of the existing item A. Each source gets a "~~~《  n  》title"
    // header, B and C are deleted, A stays because it is the target, and D was never among the
    // three.
    EXPECT_EQ(book.combineNR(ids, 3, 2, QStringLiteral("A"), true, true), 3);
    EXPECT_EQ(book.getTextNR(3), QStringLiteral("~~~《  1  》A\r\n\r\na\r\n\r\n~~~《  2  》B\r\n\r\nb\r\n\r\n"
                                                "~~~《  3  》C\r\n\r\nc\r\n\r\n"));
    EXPECT_FALSE(book.BTByID(3).isEmpty());
    EXPECT_TRUE(book.BTByID(4).isEmpty());
    EXPECT_TRUE(book.BTByID(5).isEmpty());
    EXPECT_FALSE(book.BTByID(6).isEmpty());
    // The hook captures locals by reference, so it is cleared before they go out of scope.
    storehooks::setMessageBox(nullptr);
}

TEST_F(BatchText, EmptyCategoriesGoBottomUpButNeverItemsOrTheRoot)
{
    // 2 keep { 3 item, 4 empty }, 5 hollow { 6 e1, 7 e2 { 8 e3 } }
    addCategory(book, 2, 1, QStringLiteral("keep"));
    addItem(book, 3, 2, QStringLiteral("item"), QStringLiteral("txt"), QByteArray("x"));
    addCategory(book, 4, 2, QStringLiteral("empty"));
    addCategory(book, 5, 1, QStringLiteral("hollow"));
    addCategory(book, 6, 5, QStringLiteral("e1"));
    addCategory(book, 7, 5, QStringLiteral("e2"));
    addCategory(book, 8, 7, QStringLiteral("e3"));

    // Starting at keep, only its empty child goes; keep itself stays because it still holds an
    // item.
    EXPECT_TRUE(book.delNullPath(2));
    EXPECT_EQ(lines, QStringList{QStringLiteral("empty 已被删除！")});
    EXPECT_EQ(book.BTByID(2), QStringLiteral("keep"));

    lines.clear();
    // An item id is refused: it removes nothing and reports nothing.
    EXPECT_FALSE(book.delNullPath(3));
    EXPECT_EQ(book.BTByID(3), QStringLiteral("item"));
    EXPECT_TRUE(lines.isEmpty());

    EXPECT_TRUE(book.delNullPath(5));
    // The removal runs bottom up: e3 goes before its parent e2, and hollow goes last, once all its
    // children are gone.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("e1 已被删除！"), QStringLiteral("e3 已被删除！"),
                                  QStringLiteral("e2 已被删除！"), QStringLiteral("hollow 已被删除！")}));

    // The root of a library without items loses its empty categories, never itself.
    ctreebook bare;
    // A second library in the same folder, so this root holds only one empty category.
    openNewLibrary(bare, dir, QStringLiteral("bare.mdb"));
    addCategory(bare, 2, 1, QStringLiteral("nothing"));
    EXPECT_TRUE(bare.delNullPath(1));
    EXPECT_EQ(count(bare, QStringLiteral("SELECT count(*) FROM tree")), 1);
    // Exactly one tree row is left, and it is the root (id 1).
    EXPECT_EQ(count(bare, QStringLiteral("SELECT count(*) FROM tree WHERE id=1")), 1);
}

TEST_F(BatchText, EmptyCategoriesBehindAPasswordNotGivenStay)
{
    // 2 top { 3 locked (protected) { 4 inner }, 5 open { 6 e } }
    addCategory(book, 2, 1, QStringLiteral("top"));
    addCategory(book, 3, 2, QStringLiteral("locked"));
    addCategory(book, 4, 3, QStringLiteral("inner"));
    addCategory(book, 5, 2, QStringLiteral("open"));
    addCategory(book, 6, 5, QStringLiteral("e"));
    // putPasswd takes the id through a variable rather than a literal.
    qint32 id = 3;
    ASSERT_TRUE(book.putPasswd(QStringLiteral("pw"), id));
    // Closing and reopening means the password does not count as given.
    const QString path = dir.filePath(QStringLiteral("lib.mdb"));
    book.closeDB();
    ASSERT_TRUE(book.openDB(path));

    // Only the open branch is emptied. top stays because locked is still under it, and locked and
    // inner are skipped because the password was not given.
    EXPECT_TRUE(book.delNullPath(2));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("e 已被删除！"), QStringLiteral("open 已被删除！")}));
    EXPECT_EQ(book.BTByID(2), QStringLiteral("top"));
    EXPECT_EQ(book.BTByID(3), QStringLiteral("locked"));
    EXPECT_EQ(book.BTByID(4), QStringLiteral("inner"));
    // Started inside the protected category, nothing is removed either.
    EXPECT_FALSE(book.delNullPath(4));
    EXPECT_EQ(book.BTByID(4), QStringLiteral("inner"));

    // Once its password was given, it is emptied like any other.
    book.setPasswdCheckOK(3);
    lines.clear();
    EXPECT_TRUE(book.delNullPath(2));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("inner 已被删除！"), QStringLiteral("locked 已被删除！"),
                                  QStringLiteral("top 已被删除！")}));
}

TEST_F(BatchText, LeadingBlanksAndBlankRows)
{
    struct Case
    {
        QByteArray stored;
        bool answer;
        QByteArray after;
    };
    // Worked cases: (1) the leading CRLF, the spaces and the \xa1\xa1 pair are stripped, but the
    // trailing blank and CRLF stay; (2) a leading tab is kept and the call still answers true; (3)
    // an all-blank text is refused and left unchanged; (4) stripping stops at 0x81, so the 0x20
    // after it is not taken as a blank.
    const Case cases[] = {
        {QByteArray("\r\n  \xa1\xa1text \r\n"), true, QByteArray("text \r\n")},
        {QByteArray("\ttab first"), true, QByteArray("\ttab first")},
        {QByteArray("\r\n \xa1\xa1\n"), false, QByteArray("\r\n \xa1\xa1\n")},
        {QByteArray("\n\x81\x20 kept"), true, QByteArray("\x81\x20 kept")},
    };
    qint32 id = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        addItem(book, id, 1, QStringLiteral("t%1").arg(id), QStringLiteral("txt"), c.stored);
        EXPECT_EQ(book.deletePreNullLine(id), c.answer);
        EXPECT_EQ(contentOf(book, id), c.after);
        ++id;
    }

    // A row of three spaces is dropped, but a row of 20 spaces is kept, and a final CRLF is added
    // after "b".
    EXPECT_EQ(
        Modtree3::joinRows(QStringLiteral("a\r\n   \r\n") + QString(20, QLatin1Char(' ')) + QStringLiteral("\r\nb")),
        QStringLiteral("a\r\n") + QString(20, QLatin1Char(' ')) + QStringLiteral("\r\nb\r\n"));
    addItem(book, 20, 1, QStringLiteral("rows"), QStringLiteral("txt"), QByteArray("a\r\n \r\n\r\nb\r\n"));
    // In the stored text, the one-space row and the empty row are both removed.
    EXPECT_TRUE(Modtree3::joinRowsNR(book, 20));
    EXPECT_EQ(contentOf(book, 20), QByteArray("a\r\nb\r\n"));
    const QByteArray joined = storedBytesOf(book, 20);
    EXPECT_TRUE(Modtree3::joinRowsNR(book, 20)); // already joined: nothing stored
    EXPECT_EQ(storedBytesOf(book, 20), joined);
}

// The rules over a category's subtree commit the texts in batches: a few disk syncs for hundreds of texts, and
// the count is of the texts the library holds rewritten.
TEST_F(BatchText, RulesOverASubtreeCommitInBatches)
{
    // The 300 texts alternate between top and sub, so the subtree walk has to reach both levels.
    constexpr int kTexts = 300;
    addCategory(book, 2, 1, QStringLiteral("top"));
    addCategory(book, 3, 2, QStringLiteral("sub"));
    for (int i = 0; i < kTexts; ++i)
        addItem(book, 10 + i, i % 2 == 0 ? 2 : 3, QStringLiteral("t%1").arg(i), QStringLiteral("txt"),
                "apple " + QByteArray::number(i));
    int syncs = 0;
    writeOutcome done;
    {
        // An error of 0 fails nothing; the scope only lets IoFault::seen() count the syncs made
        // under the library's folder.
        platform::IoFaultScope count({platform::IoFault::Sync, 0, 0, true, dir.path()});
        done = book.replaceStrLXsubOutcome(2, QStringLiteral("apple\\#/pear"));
        syncs = platform::IoFault::seen();
    }
    EXPECT_TRUE(done.complete()) << done.reason().toStdString();
    // The count covers every text rewritten, across all batches.
    EXPECT_EQ(done.count(), kTexts);
    // A batch is due at a few hundred texts or half a second, whichever comes first: a slow machine makes more.
    EXPECT_LT(syncs, kTexts / 10) << "one sync per text before";
    for (int i = 0; i < kTexts; ++i)
        EXPECT_EQ(contentOf(book, 10 + i), "pear " + QByteArray::number(i));
}

// A batch whose commit fails tells each of its texts what became of it: failed at a write, none of it stands; at
// the commit's sync it may stand, and is said in the one in-doubt form, never as failed.
TEST_F(BatchText, ATextOfABatchWhoseCommitFailsIsToldFailedOrInDoubt)
{
    struct Case
    {
        const char *name;
        platform::IoFault::Op op;
        int error;
        bool inDoubt;
    };
    // A write that fails (no space) means nothing stood. A sync that fails (I/O error) leaves the
    // result in doubt.
    const Case cases[] = {{"write", platform::IoFault::Write, ENOSPC, false},
                          {"sync", platform::IoFault::Sync, EIO, true}};
    addCategory(book, 2, 1, QStringLiteral("top"));
    addItem(book, 3, 2, QStringLiteral("t1"), QStringLiteral("txt"), QByteArray("an apple"));
    addItem(book, 4, 2, QStringLiteral("t2"), QStringLiteral("txt"), QByteArray("two apples"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        writeOutcome outcome;
        {
            // The fault hits the first operation of that kind and every one after it.
            platform::IoFaultScope scope({c.op, 1, c.error, true, dir.path()});
            outcome = book.replaceStrLXOutcome(2, QStringLiteral("apple\\#/pear"));
        }
        EXPECT_FALSE(outcome.complete());
        EXPECT_EQ(outcome.mayHaveStood(), c.inDoubt) << outcome.reason().toStdString();
        // Each title's expected message is built from the outcome's own reason, in the failed form
        // or the in-doubt form.
        for (const char *title : {"t1", "t2"}) {
            const QString name = QString::fromLatin1(title);
            const QString inDoubt = outcome.reason() + QStringLiteral("，处理 ") + name +
                                    QStringLiteral(" 的结果是否已保存不能确定，请重新打开书库查看。");
            const QString failed = QStringLiteral("处理 ") + name + QStringLiteral(" 失败: ") + outcome.reason();
            EXPECT_TRUE(lines.contains(c.inDoubt ? inDoubt : failed)) << lines.join(QLatin1Char('\n')).toStdString();
        }
        // In the in-doubt case, no line may use 失败 for any item.
        if (c.inDoubt) {
            EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("失败")))
                << lines.join(QLatin1Char('\n')).toStdString();
        }
    }
}
