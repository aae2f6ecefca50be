// A long operation that lets messages run, while a handler closes the library object or opens another file
// on it: the operation stops with the reason, writes nothing into the other file, and counts only what the
// file it started on holds.
#include "libfixture.h"
#include "platform/batchclock.h"
#include "recordinglist.h"
#include "store/libraryCopier.h"
#include "store/librarySearch.h"
#include "store/storehooks.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>

#include <functional>

namespace {
// reopenSame: the very file the operation began on, opened again on the object (a name compared alone would
// take it for the same library, though the open batch went with the close).
enum class heldIntrusion { close, openOther, reopenSame };

const char *heldIntrusionName(heldIntrusion what)
{
    switch (what) {
    case heldIntrusion::close:
        return "closed";
    case heldIntrusion::openOther:
        return "another opened";
    case heldIntrusion::reopenSame:
        return "the same file opened again";
    }
    return "";
}

QString heldReason(heldIntrusion what)
{
    return what == heldIntrusion::close ? QStringLiteral("书库已关闭") : QStringLiteral("书库已更换");
}

QByteArray heldFileDigest(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

qint64 heldCount(const QString &path, const QString &sql)
{
    ctreebook r;
    EXPECT_TRUE(r.openDBReadOnly(path)) << path.toStdString();
    return libfixture::count(r, sql);
}

class LibraryHeldStill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        pathA = dir.filePath(QStringLiteral("a.mdb"));
        pathB = dir.filePath(QStringLiteral("b.mdb"));
        for (const QString &p : {pathA, pathB}) {
            ctreebook maker;
            ASSERT_TRUE(maker.createBookMDB(p));
        }
        {
            // The other library has a category of the same id as the ones the operations work under.
            ctreebook other;
            ASSERT_TRUE(other.openDB(pathB));
            ASSERT_EQ(other.insertPathBT(QStringLiteral("另一书库的书类1"), 1, 0), 2);
            ASSERT_GT(other.insertText(2, QStringLiteral("另一书库的书"), QStringLiteral("apple"), 0), 0);
        }
        storehooks::setPumpInterval(0);
    }
    void TearDown() override
    {
        storehooks::setMessageBox(nullptr);
        storehooks::setPump(nullptr);
        storehooks::setPumpInterval(100);
    }

    // Does `what` to b, now.
    void intrude(heldIntrusion what)
    {
        const QString started = b.myDBName();
        if (what == heldIntrusion::close)
            b.closeDB();
        else
            ASSERT_TRUE(b.openDB(what == heldIntrusion::openOther ? pathB : started));
    }
    // From now on the nth status line or message pump (counted together) does `what` to b.
    void intrudeAt(int n, heldIntrusion what)
    {
        const auto step = [this, n, what] {
            if (++events == n)
                intrude(what);
        };
        QObject::connect(&b, &ctreebook::showmsg, [this, step](qintptr &, const QString &text, bool &) {
            lines << text;
            step();
        });
        storehooks::setPump(step);
    }
    // b afresh on pathA with no listener, and from now on the nth line or pump does `what`; answers the other
    // library's digest before.
    QByteArray openAIntrudingAt(int n, heldIntrusion what)
    {
        EXPECT_TRUE(b.openDB(pathA));
        QObject::disconnect(&b, &ctreebook::showmsg, nullptr, nullptr);
        events = 0;
        lines.clear();
        const QByteArray otherBefore = heldFileDigest(pathB);
        intrudeAt(n, what);
        return otherBefore;
    }
    // From now on the nth status line that starts with `start` does `what` to b.
    void intrudeAtLine(const QString &start, int n, heldIntrusion what)
    {
        QObject::disconnect(&b, &ctreebook::showmsg, nullptr, nullptr);
        events = 0;
        lines.clear();
        QObject::connect(&b, &ctreebook::showmsg, [this, start, n, what](qintptr &, const QString &text, bool &) {
            lines << text;
            if (text.startsWith(start) && ++events == n)
                intrude(what);
        });
    }
    // A fresh library file at pathA, its records made by fill.
    void remakeA(const std::function<void(ctreebook &)> &fill)
    {
        QFile::remove(pathA);
        ctreebook a;
        ASSERT_TRUE(a.createBookMDB(pathA));
        ASSERT_TRUE(a.openDB(pathA));
        fill(a);
    }
    void expectOtherUntouched(const QByteArray &before)
    {
        b.closeDB();
        EXPECT_EQ(heldFileDigest(pathB), before) << "nothing is written into the library opened meanwhile";
    }

    QTemporaryDir dir;
    QString pathA, pathB;
    ctreebook b;
    QStringList lines;
    int events = 0;
};

TEST_F(LibraryHeldStill, AFolderImportStopsAndCountsOnlyTheFilesItsOwnLibraryHolds)
{
    // 600 files: batches commit every 500 files (the batch clock stands still), and messages run between them;
    // every file's status line may let them run as well, inside a batch.
    platform::setBatchClock([] { return qint64(0); });
    const QString folder = dir.filePath(QStringLiteral("books"));
    for (int i = 0; i < 600; ++i)
        testsupport::writeFile(folder + QStringLiteral("/b%1.txt").arg(i, 3, 10, QLatin1Char('0')), "text");
    for (const heldIntrusion what : {heldIntrusion::close, heldIntrusion::openOther}) {
        for (const int at : {30, 400}) {
            SCOPED_TRACE(std::string(heldIntrusionName(what)) + " at " + std::to_string(at));
            QFile::remove(pathA);
            {
                ctreebook maker;
                ASSERT_TRUE(maker.createBookMDB(pathA));
            }
            const QByteArray otherBefore = openAIntrudingAt(at, what);

            QString path = folder;
            const writeOutcome done = b.insertOrUpdateDirsOutcome(path, QStringLiteral("*"), 1, false);
            EXPECT_FALSE(done.complete());
            EXPECT_EQ(done.reason(), heldReason(what));
            EXPECT_LT(done.count(), 600);
            EXPECT_TRUE(lines.contains(
                QStringLiteral("导入没有完成: %1, 已存入 %2 个文件。").arg(heldReason(what)).arg(done.count())))
                << lines.filter(QStringLiteral("导入没有")).join(QLatin1Char('\n')).toStdString();
            expectOtherUntouched(otherBefore);
            // What it reports is what the file holds: the rows of a batch the close rolled back are not counted.
            EXPECT_EQ(heldCount(pathA, QStringLiteral("SELECT count(*) FROM tree WHERE path = 0")), done.count());
            EXPECT_EQ(heldCount(pathA, QStringLiteral("SELECT count(*) FROM nr")), done.count());
        }
    }
}

TEST_F(LibraryHeldStill, AContentSearchListsNothingOfTheLibraryOpenedMeanwhile)
{
    {
        ctreebook a;
        ASSERT_TRUE(a.openDB(pathA));
        const qint32 shelf = a.insertPathBT(QStringLiteral("书架"), 1, 0);
        ASSERT_EQ(shelf, 2);
        for (int i = 0; i < 20; ++i)
            ASSERT_GT(a.insertText(shelf, QStringLiteral("甲%1").arg(i), QStringLiteral("an apple"), 0), 0);
    }
    for (const heldIntrusion what : {heldIntrusion::close, heldIntrusion::openOther}) {
        SCOPED_TRACE(heldIntrusionName(what));
        const QByteArray otherBefore = openAIntrudingAt(5, what);

        testsinks::RecordingList list;
        const qint32 listed = librarySearch(b).searchKeyToLVWNR(QStringLiteral("apple"), list, 1, QString()).value();
        EXPECT_EQ(listed, static_cast<qint32>(list.rows.size()));
        EXPECT_LT(listed, 20) << "the search stopped";
        for (const viewsinks::ListRow &row : list.rows)
            EXPECT_TRUE(row.text.startsWith(QStringLiteral("甲"))) << row.text.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("内容搜索已停止: ") + heldReason(what)))
            << lines.join(QLatin1Char('\n')).toStdString();
        expectOtherUntouched(otherBefore);
    }
}

TEST_F(LibraryHeldStill, ACopyStopsWhenItsSourceOrTargetChangesAndCountsWhatTheTargetHolds)
{
    // Source C: a category of 30 items; target A. The copy's lines run on C's object, so the intruder acts on
    // the target A (b), or on the source.
    const QString pathC = dir.filePath(QStringLiteral("c.mdb"));
    {
        ctreebook src;
        ASSERT_TRUE(src.createBookMDB(pathC));
        ASSERT_TRUE(src.openDB(pathC));
        const qint32 shelf = src.insertPathBT(QStringLiteral("书架"), 1, 0);
        for (int i = 0; i < 30; ++i)
            ASSERT_GT(src.insertText(shelf, QStringLiteral("乙%1").arg(i), QStringLiteral("text"), 0), 0);
    }
    struct heldCopyCase
    {
        const char *name;
        heldIntrusion what;
        bool onTarget;
    };
    const heldCopyCase cases[] = {
        {"target closed", heldIntrusion::close, true},
        {"another opened on the target", heldIntrusion::openOther, true},
        {"source closed", heldIntrusion::close, false},
        {"another opened on the source", heldIntrusion::openOther, false},
    };
    for (const heldCopyCase &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pathA);
        {
            ctreebook maker;
            ASSERT_TRUE(maker.createBookMDB(pathA));
        }
        const QByteArray otherBefore = heldFileDigest(pathB);
        ctreebook source;
        ASSERT_TRUE(source.openDB(pathC));
        ASSERT_TRUE(b.openDB(pathA));
        ctreebook &intruded = c.onTarget ? b : source;
        int shown = 0;
        QStringList said;
        QObject::connect(&source, &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) {
            said << text;
            if (++shown != 10)
                return;
            if (c.what == heldIntrusion::close)
                intruded.closeDB();
            else
                ASSERT_TRUE(intruded.openDB(pathB));
        });
        const writeOutcome done = libraryCopier(source).pasteLXToOutcome(2, 1, b);
        EXPECT_FALSE(done.complete());
        EXPECT_EQ(done.reason(), heldReason(c.what));
        source.closeDB();
        expectOtherUntouched(otherBefore);
        // A target closed under the copy lost its open batch with the close; a source closed under it leaves
        // the target to commit what it took.
        EXPECT_EQ(heldCount(pathA, QStringLiteral("SELECT count(*) FROM tree")) - 1, done.count())
            << said.join(QLatin1Char('\n')).toStdString();
        if (c.onTarget)
            EXPECT_EQ(done.count(), 0);
        else
            EXPECT_GT(done.count(), 0);
    }
}

TEST_F(LibraryHeldStill, ATextBatchAndAnExportStopAtTheChange)
{
    for (const heldIntrusion what : {heldIntrusion::close, heldIntrusion::openOther}) {
        SCOPED_TRACE(heldIntrusionName(what));
        QFile::remove(pathA);
        {
            ctreebook a;
            ASSERT_TRUE(a.createBookMDB(pathA));
            ASSERT_TRUE(a.openDB(pathA));
            ASSERT_EQ(a.insertPathBT(QStringLiteral("书架"), 1, 0), 2);
            for (int i = 0; i < 10; ++i)
                ASSERT_GT(a.insertText(2, QStringLiteral("丙%1").arg(i), QStringLiteral("apple"), 0), 0);
        }
        {
            const QByteArray otherBefore = openAIntrudingAt(3, what);
            const writeOutcome done = b.replaceStrLXsubOutcome(2, QStringLiteral("apple\\#/pear"));
            EXPECT_FALSE(done.complete());
            EXPECT_EQ(done.reason(), heldReason(what));
            expectOtherUntouched(otherBefore);
            ctreebook r;
            ASSERT_TRUE(r.openDBReadOnly(pathA));
            qint64 rewritten = 0;
            for (qint32 id = 3; id <= 12; ++id)
                rewritten += libfixture::contentOf(r, id) == QByteArray("pear") ? 1 : 0;
            EXPECT_EQ(rewritten, done.count());
            EXPECT_LT(rewritten, 10);
        }
        {
            const QByteArray otherBefore = openAIntrudingAt(3, what);
            QString out = dir.filePath(QStringLiteral("out-%1").arg(static_cast<int>(what)));
            const writeOutcome done = b.saveToFileLXOutcome(2, out);
            // The rows are read a step ahead of the lines, which may all come once the last was read: then
            // every file is the started-on library's. A change while rows are still read stops the export.
            if (!done.complete()) {
                EXPECT_EQ(done.reason(), heldReason(what));
                EXPECT_TRUE(lines.contains(QStringLiteral("导出没有完成: ") + heldReason(what)))
                    << lines.join(QLatin1Char('\n')).toStdString();
            }
            b.closeDB();
            ctreebook r;
            ASSERT_TRUE(r.openDBReadOnly(pathA));
            int exported = 0;
            for (int i = 0; i < 10; ++i) {
                QFile f(out + QStringLiteral("/书架/丙%1.txt").arg(i));
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                ++exported;
                EXPECT_EQ(f.readAll(), libfixture::contentOf(r, 3 + i));
            }
            EXPECT_EQ(exported, done.count());
            expectOtherUntouched(otherBefore);
            // Nothing of the other library's category went to the disk.
            EXPECT_FALSE(QFile::exists(out + QStringLiteral("/另一书库的书类1")));
        }
    }
}
TEST_F(LibraryHeldStill, AMergeStoresItsTextOnlyInItsOwnLibraryAndDeletesNoSourceOnceItChanged)
{
    struct heldMergeCase
    {
        const char *name;
        heldIntrusion what;
        const char *line; // the change comes at this line's first showing
        bool merged;      // the merged text was stored before the change
    };
    const heldMergeCase cases[] = {
        {"closed while reading", heldIntrusion::close, "正在处理 丁1", false},
        {"another opened while reading", heldIntrusion::openOther, "正在处理 丁1", false},
        {"closed after storing", heldIntrusion::close, "5项主题被合并到", true},
        {"another opened after storing", heldIntrusion::openOther, "5项主题被合并到", true},
    };
    const std::vector<qint32> ids{0, 3, 4, 5, 6, 7};
    for (const heldMergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        remakeA([](ctreebook &a) {
            ASSERT_EQ(a.insertPathBT(QStringLiteral("书架"), 1, 0), 2);
            for (int i = 0; i < 5; ++i)
                ASSERT_EQ(a.insertText(2, QStringLiteral("丁%1").arg(i), QStringLiteral("part %1").arg(i), 0), 3 + i);
        });
        ASSERT_TRUE(b.openDB(pathA));
        const QByteArray otherBefore = heldFileDigest(pathB);
        intrudeAtLine(QString::fromUtf8(c.line), 1, c.what);
        qint32 mergedId = 0;
        const writeOutcome done =
            b.combineNROutcome(ids, 5, 2, QStringLiteral("合并"), true, true, mergedId, nullptr, nullptr);
        EXPECT_FALSE(done.complete());
        EXPECT_TRUE(done.interrupted());
        EXPECT_EQ(done.reason(), heldReason(c.what));
        EXPECT_TRUE(lines.contains(QStringLiteral("合并没有完成: ") + heldReason(c.what)))
            << lines.join(QLatin1Char('\n')).toStdString();
        expectOtherUntouched(otherBefore);
        // The merged text is in its own library when it was stored, and every source is still there.
        EXPECT_EQ(done.count(), c.merged ? 1 : 0);
        EXPECT_EQ(mergedId != 0, c.merged);
        EXPECT_EQ(heldCount(pathA, QStringLiteral("SELECT count(*) FROM tree WHERE bt = '合并'")), done.count());
        EXPECT_EQ(heldCount(pathA, QStringLiteral("SELECT count(*) FROM tree WHERE bt LIKE '丁%'")), 5);
    }
}

TEST_F(LibraryHeldStill, AMergeAskedToReplaceStoresNothingWhenTheLibraryChangedDuringTheQuestion)
{
    // The other library holds a text of that title under the same id as well.
    ASSERT_TRUE(b.openDB(pathB));
    ASSERT_EQ(b.insertText(2, QStringLiteral("合并"), QStringLiteral("other"), 0), 4);
    b.closeDB();
    for (const heldIntrusion what : {heldIntrusion::close, heldIntrusion::openOther}) {
        SCOPED_TRACE(heldIntrusionName(what));
        remakeA([](ctreebook &a) {
            ASSERT_EQ(a.insertPathBT(QStringLiteral("书架"), 1, 0), 2);
            ASSERT_EQ(a.insertText(2, QStringLiteral("丁0"), QStringLiteral("part 0"), 0), 3);
            ASSERT_EQ(a.insertText(2, QStringLiteral("合并"), QStringLiteral("kept"), 0), 4);
        });
        ASSERT_TRUE(b.openDB(pathA));
        QObject::disconnect(&b, &ctreebook::showmsg, nullptr, nullptr);
        const QByteArray otherBefore = heldFileDigest(pathB);
        storehooks::setMessageBox([&](const QString &, int, const QString &) {
            intrude(what);
            return static_cast<int>(storehooks::vbYes);
        });
        qint32 mergedId = 0;
        const writeOutcome done =
            b.combineNROutcome({0, 3}, 1, 2, QStringLiteral("合并"), false, true, mergedId, nullptr, nullptr);
        storehooks::setMessageBox(nullptr);
        EXPECT_FALSE(done.complete());
        EXPECT_EQ(done.reason(), heldReason(what));
        EXPECT_EQ(mergedId, 0);
        expectOtherUntouched(otherBefore);
        ctreebook r;
        ASSERT_TRUE(r.openDBReadOnly(pathA));
        EXPECT_EQ(libfixture::contentOf(r, 4), QByteArray("kept"));
        EXPECT_EQ(libfixture::contentOf(r, 3), QByteArray("part 0"));
        // Nothing of the other library was touched through it either.
        r.closeDB();
        ASSERT_TRUE(r.openDBReadOnly(pathB));
        EXPECT_EQ(libfixture::contentOf(r, 4), QByteArray("other"));
    }
}

TEST_F(LibraryHeldStill, TheEmptyCategoryWalkDeletesNoRecordOfTheLibraryOpenedMeanwhile)
{
    // The other library has empty categories under the very ids the walk deletes next.
    {
        ctreebook other;
        ASSERT_TRUE(other.openDB(pathB));
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(other.insertPathBT(QStringLiteral("另一书库的空书类%1").arg(i), 2, 0), 4 + i);
    }
    for (const heldIntrusion what : {heldIntrusion::close, heldIntrusion::openOther}) {
        for (const int at : {1, 3}) {
            SCOPED_TRACE(std::string(heldIntrusionName(what)) + " at deletion " + std::to_string(at));
            remakeA([](ctreebook &a) {
                ASSERT_EQ(a.insertPathBT(QStringLiteral("空书架"), 1, 0), 2);
                for (int i = 0; i < 5; ++i)
                    ASSERT_EQ(a.insertPathBT(QStringLiteral("空%1").arg(i), 2, 0), 3 + i);
            });
            const qint64 before = heldCount(pathA, QStringLiteral("SELECT count(*) FROM tree"));
            ASSERT_TRUE(b.openDB(pathA));
            const QByteArray otherBefore = heldFileDigest(pathB);
            intrudeAtLine(QStringLiteral("空"), at, what);
            const writeOutcome done = b.delNullPathOutcome(2);
            EXPECT_FALSE(done.complete());
            EXPECT_TRUE(done.interrupted());
            EXPECT_EQ(done.reason(), heldReason(what));
            EXPECT_EQ(done.count(), at);
            expectOtherUntouched(otherBefore);
            EXPECT_EQ(before - heldCount(pathA, QStringLiteral("SELECT count(*) FROM tree")), done.count());
        }
    }
}

TEST_F(LibraryHeldStill, AFileListImportCountsTheFilesItsOwnFileHoldsWhateverIsOpenedMeanwhile)
{
    // 220 files: the import commits every 200 files (the batch clock stands still), so a change at file 210 finds
    // a batch committed and one open.
    platform::setBatchClock([] { return qint64(0); });
    QStringList files;
    for (int i = 0; i < 220; ++i) {
        files << dir.filePath(QStringLiteral("list/f%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        testsupport::writeFile(files.last(), "text");
    }
    for (const heldIntrusion what : {heldIntrusion::close, heldIntrusion::openOther, heldIntrusion::reopenSame}) {
        for (const qsizetype at : {qsizetype{1}, qsizetype{210}}) {
            SCOPED_TRACE(std::string(heldIntrusionName(what)) + " before file " + std::to_string(at));
            remakeA([](ctreebook &) {});
            ASSERT_TRUE(b.openDB(pathA));
            QObject::disconnect(&b, &ctreebook::showmsg, nullptr, nullptr);
            const QByteArray otherBefore = heldFileDigest(pathB);
            qint64 reported = 0;
            // The window's status line before each file is where its messages run.
            const writeOutcome done = b.insertFilesOutcome(
                1, files, false,
                [&](qsizetype i) {
                    if (i == at)
                        intrude(what);
                    return true;
                },
                [&](const std::vector<ctreebook::importedFile> &made) {
                    reported += static_cast<qint64>(made.size());
                });
            EXPECT_FALSE(done.complete());
            EXPECT_TRUE(done.interrupted());
            EXPECT_EQ(done.reason(), heldReason(what));
            EXPECT_EQ(done.count(), reported);
            EXPECT_LT(done.count(), 220);
            expectOtherUntouched(otherBefore);
            EXPECT_EQ(heldCount(pathA, QStringLiteral("SELECT count(*) FROM tree WHERE path = 0")), done.count());
            EXPECT_EQ(heldCount(pathA, QStringLiteral("SELECT count(*) FROM nr")), done.count());
        }
    }
}

TEST_F(LibraryHeldStill, AWholeLibraryCopyStopsAndLeavesNoCopyWhenItsLibraryChanged)
{
    remakeA([](ctreebook &a) {
        ASSERT_EQ(a.insertPathBT(QStringLiteral("书架"), 1, 0), 2);
        for (int i = 0; i < 5; ++i)
            ASSERT_GT(a.insertText(2, QStringLiteral("戊%1").arg(i), QStringLiteral("text"), 0), 0);
    });
    // Its lines and pumps counted together: the first line, a pump between the tables, the last pump.
    for (const heldIntrusion what : {heldIntrusion::close, heldIntrusion::openOther}) {
        for (const int at : {1, 3, 8}) {
            SCOPED_TRACE(std::string(heldIntrusionName(what)) + " at " + std::to_string(at));
            const QString copy = dir.filePath(QStringLiteral("copy-%1-%2.mdb").arg(static_cast<int>(what)).arg(at));
            const QByteArray otherBefore = openAIntrudingAt(at, what);
            const writeOutcome done = b.dupicateDBOutcome(copy, QString(), QString());
            storehooks::setPump(nullptr);
            EXPECT_FALSE(done.complete());
            EXPECT_EQ(done.reason(), heldReason(what)) << lines.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(done.count(), 0);
            EXPECT_FALSE(QFile::exists(copy)) << "a copy cut short takes no library's name";
            expectOtherUntouched(otherBefore);
        }
    }
}

// A read mark over a damaged subtree deeper than the walk goes says so on its status line, which lets messages
// run: once its library was closed or another opened there, nothing more is marked, in either file.
TEST_F(LibraryHeldStill, AReadMarkStopsAtItsStatusLineOnceItsLibraryChanged)
{
    // A chain of categories 10,002 deep from id 2, then category 3 beside it with an item (the other library
    // has an item of id 3): the walk reports the chain's depth before it reaches 3.
    remakeA([](ctreebook &a) {
        libfixture::exec(a, QStringLiteral("INSERT INTO tree(id, pid, bt, path, size, attr) "
                                           "WITH RECURSIVE c(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM c WHERE "
                                           "i < 10010) SELECT i, CASE WHEN i = 10 THEN 2 ELSE i - 1 END, 'L' || i, "
                                           "1, 0, 16 FROM c"));
        libfixture::exec(a, QStringLiteral("INSERT INTO tree(id, pid, bt, path, size, attr) VALUES "
                                           "(2, 1, '链', 1, 0, 16), (3, 1, '旁', 1, 0, 16)"));
        ASSERT_GT(a.insertText(3, QStringLiteral("旁书"), QStringLiteral("text"), 0), 0);
    });
    // Another library opened there is the case that could take marks; each walk to the limit takes seconds.
    for (const heldIntrusion what : {heldIntrusion::openOther}) {
        SCOPED_TRACE(heldIntrusionName(what));
        ASSERT_TRUE(b.openDB(pathA));
        const QByteArray otherBefore = heldFileDigest(pathB);
        intrudeAtLine(QStringLiteral("书库已损坏"), 1, what);
        const writeOutcome done = b.changeReadedOutcome(1, true);
        EXPECT_FALSE(done.complete());
        EXPECT_TRUE(done.interrupted());
        EXPECT_EQ(done.reason(), heldReason(what)) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(done.count(), 0);
        expectOtherUntouched(otherBefore);
        // All or nothing: the marks made before the change went with it.
        EXPECT_EQ(heldCount(pathA, QStringLiteral("SELECT count(*) FROM tree WHERE readed")), 0);
    }
}
} // namespace
