// The delete rules over real libraries: which pairs each rule deletes, byte confirmation against equal CRCs,
// one file listed twice, the category rule's refusals, stopping, and that no content is ever lost.
#include "dupfixture.h"

#include "manager/tools/DupRules.h"
#include "manager/tools/DupSearch.h"

#include <QFile>
#include <QRandomGenerator>

using namespace dupfixture;

namespace {
// Repeats seed up to n bytes and cuts there, so different seeds of equal n give contents of equal
// size but different bytes; text("x") is 600 x's.
QByteArray text(const char *seed, int n = 600)
{
    QByteArray b;
    while (b.size() < n)
        b += seed;
    b.truncate(n);
    return b;
}

// Holds the libraries, result and pairs that search fills and run changes, and records every hook
// call so a test can check statuses, questions and removed rows.
class DupRulesTest : public ::testing::Test
{
protected:
    void search(const QStringList &paths)
    {
        DupSearchHooks hooks;
        hooks.status = [this](const QString &t, int panel) { panels[panel] << t; };
        // Fills libs and result from the paths, then derives the pair list from result; status
        // texts are collected by panel.
        DupSearch::search(paths, libs, result, hooks);
        pairs.fill(result);
    }
    DupRunResult run(DupRule rule, qint32 libNo = 0, std::vector<int> selected = {}, int focus = -1)
    {
        DupRuleHooks hooks;
        hooks.status = [this](const QString &t, int panel) {
            panels[panel] << t;
            // With stopAfterStatus at n, the n-th status text raises the stop flag, as a stop
            // clicked mid-run would.
            if (stopAfterStatus > 0 && --stopAfterStatus == 0)
                stopFlag = true;
        };
        hooks.removed = [this](int pos) { removedAt << pos; };
        hooks.unlock = [this](ctreebook &, qint32 id) {
            // A record in lockedIds gets an empty password step, which these tests treat as a
            // refused password; every other record opens.
            return lockedIds.contains(id) ? ModPublic::PasswordStep{} : ModPublic::PasswordStep::open();
        };
        hooks.confirm = [this](const QString &t, const QString &caption) {
            questions << caption + QStringLiteral("|") + t;
            // Each question is recorded as caption|text, and confirmAnswer goes back as the user's
            // reply.
            return confirmAnswer;
        };
        return DupRules::run(rule, pairs, libs, libNo, selected, focus, stopFlag, hooks);
    }
    // The ids (by library file) that still hold content, read through a fresh object.
    static QList<qint32> idsIn(const QString &path)
    {
        ctreebook b;
        EXPECT_TRUE(b.openDB(path));
        std::vector<qint32> ids;
        const qint32 n = b.getAllNRID(ids, QString()).value();
        QList<qint32> out;
        // getAllNRID fills ids from index 1 and returns the count, so index 0 is skipped.
        for (qint32 i = 1; i <= n; ++i)
            out << ids[size_t(i)];
        return out;
    }
    static QSet<QByteArray> contentsIn(const QString &path)
    {
        ctreebook b;
        EXPECT_TRUE(b.openDB(path));
        std::vector<qint32> ids;
        const qint32 n = b.getAllNRID(ids, QString()).value();
        QSet<QByteArray> out;
        for (qint32 i = 1; i <= n; ++i) {
            QByteArray bytes;
            b.getNR(ids[size_t(i)], bytes);
            out << bytes;
        }
        return out;
    }

    QTemporaryDir dir;
    DupLibraries libs;
    DupResult result;
    DupPairs pairs;
    // Passed by reference to every run, so a stop raised in one run is still set when the next one
    // begins.
    bool stopFlag = false;
    int stopAfterStatus = 0;
    bool confirmAnswer = true;
    QSet<qint32> lockedIds;
    QStringList questions;
    QList<int> removedAt;
    QMap<int, QStringList> panels;
};
} // namespace

// Four pairs of equal content that differ in title, format or both; each rule deletes the duplicates of the
// pairs its columns allow, and never an original.
TEST_F(DupRulesTest, EachRuleDeletesTheDuplicatesItsColumnsAllow)
{
    // Each content pairs a with one record of b: x with equal title and format, y differing in
    // title, z in format, w in both.
    const QByteArray x = text("x"), y = text("y"), z = text("z"), w = text("w");
    struct Case
    {
        DupRule rule;
        QList<qint32> keptInB;
    };
    // keptInB lists the b records whose pairs the rule's columns reject; SameSize and All delete
    // all four duplicates.
    const QList<Case> cases = {
        {DupRule::SameSize, {}},
        {DupRule::SameSizeTitle, {21, 23}},
        {DupRule::SameSizeFormat, {22, 23}},
        {DupRule::SameSizeTitleFormat, {21, 22, 23}},
        {DupRule::All, {}},
    };
    int round = 0;
    for (const Case &c : cases) {
        const QString sub = QStringLiteral("r%1").arg(++round);
        // A fresh pair of libraries in each round, since every run changes them.
        ASSERT_TRUE(QDir(dir.path()).mkpath(sub));
        const QString a = makeLibrary(dir.filePath(sub + QStringLiteral("/a.mdb")),
                                      {{10, 2, QStringLiteral("甲"), QStringLiteral("txt"), x},
                                       {11, 2, QStringLiteral("乙"), QStringLiteral("txt"), y},
                                       {12, 2, QStringLiteral("丙"), QStringLiteral("txt"), z},
                                       {13, 2, QStringLiteral("戊"), QStringLiteral("txt"), w}});
        const QString b = makeLibrary(dir.filePath(sub + QStringLiteral("/b.mdb")),
                                      {{20, 2, QStringLiteral("甲"), QStringLiteral("txt"), x},
                                       {21, 2, QStringLiteral("别名"), QStringLiteral("txt"), y},
                                       {22, 2, QStringLiteral("丙"), QStringLiteral("doc"), z},
                                       {23, 2, QStringLiteral("丁"), QStringLiteral("doc"), w}});
        search({a, b});
        ASSERT_EQ(pairs.count(), 4);
        const DupRunResult r = run(c.rule);
        // libs lets go of its objects before the files are reopened for checking.
        libs.clear();
        EXPECT_EQ(idsIn(a), (QList<qint32>{10, 11, 12, 13})) << round;
        EXPECT_EQ(idsIn(b), c.keptInB) << round;
        EXPECT_EQ(r.deleted, 4 - c.keptInB.size()) << round;
        EXPECT_EQ(r.left, c.keptInB.size()) << round;
        EXPECT_EQ(pairs.count(), c.keptInB.size()) << round;
        EXPECT_EQ(panels[1].last(), QStringLiteral("删除完成。"));
        EXPECT_EQ(panels[2].last(), QStringLiteral("共删除%1条记录.").arg(r.deleted));
        EXPECT_EQ(panels[3].last(), QStringLiteral("共剩余%1条记录.").arg(r.left));
    }
}

// Two different contents of equal size made to share a CRC: they pair up, and no rule deletes either.
TEST_F(DupRulesTest, EqualCrcWithDifferentBytesSurvivesEveryRule)
{
    const QByteArray original = text("original text ");
    // The original is padded with four zero bytes, and the other text is forged to the padded
    // content's stored CRC, so the two share size and CRC but not bytes.
    const QByteArray forged = forgeCrc(text("other words!! "), storedCrc(original + QByteArray("\0\0\0\0", 4)));
    const QByteArray padded = original + QByteArray("\0\0\0\0", 4);
    ASSERT_EQ(forged.size(), padded.size());
    ASSERT_NE(forged, padded);
    ASSERT_EQ(storedCrc(forged), storedCrc(padded));

    const QString a = makeLibrary(dir.filePath(QStringLiteral("a.mdb")),
                                  {{10, 2, QStringLiteral("同名"), QStringLiteral("txt"), padded}});
    const QString b = makeLibrary(dir.filePath(QStringLiteral("b.mdb")),
                                  {{20, 2, QStringLiteral("同名"), QStringLiteral("txt"), forged}});
    search({a, b});
    ASSERT_EQ(pairs.count(), 1);
    for (DupRule rule : {DupRule::Selected, DupRule::SameSize, DupRule::SameSizeTitle, DupRule::SameSizeFormat,
                         DupRule::SameSizeTitleFormat, DupRule::All, DupRule::Parent}) {
        // Pair 0 is both selected and in focus, so Selected and the category rule reach it too;
        // every rule compares bytes before deleting and keeps the pair.
        const DupRunResult r = run(rule, 0, {0}, 0);
        EXPECT_EQ(r.deleted, 0);
        EXPECT_EQ(r.kept, 1);
        EXPECT_EQ(pairs.count(), 1) << "the pair stays in the lists";
    }
    EXPECT_TRUE(questions.isEmpty()) << "the category question comes only after the bytes matched";
    libs.clear();
    EXPECT_EQ(contentsIn(a), QSet<QByteArray>{padded});
    EXPECT_EQ(contentsIn(b), QSet<QByteArray>{forged});
}

// One file listed twice, by its own path or through a link: "删除全部" loses nothing.
TEST_F(DupRulesTest, OneFileListedTwiceLosesNothing)
{
    const QString a = makeLibrary(dir.filePath(QStringLiteral("a.mdb")),
                                  {{10, 2, QStringLiteral("甲"), QStringLiteral("txt"), text("a")},
                                   {11, 2, QStringLiteral("乙"), QStringLiteral("txt"), text("b")},
                                   {12, 2, QStringLiteral("乙2"), QStringLiteral("txt"), text("b")}});
    const QString link = dir.filePath(QStringLiteral("link.mdb"));
    ASSERT_TRUE(QFile::link(a, link));
    // The second entry names the same file, once by its path and once through a symbolic link;
    // records 11 and 12 are a true pair within the file, so one goes and the content stays.
    for (const QString &again : {a, link}) {
        search({a, again});
        run(DupRule::All);
        libs.clear();
        EXPECT_EQ(contentsIn(a), (QSet<QByteArray>{text("a"), text("b")})) << again.toStdString();
    }
    // Even a pair made of one record under two library objects of the file is never deleted.
    auto one = std::make_shared<ctreebook>(), two = std::make_shared<ctreebook>();
    ASSERT_TRUE(one->openDB(a));
    ASSERT_TRUE(two->openDB(link));
    libs = {one, two};
    DupResult self;
    // Two items naming record 10, one through each library object, make a group as though the file
    // held two copies of it.
    self.items = {DupItem{10, 2, QStringLiteral("甲"), 0, 600, QStringLiteral("txt"), false, 1},
                  DupItem{10, 2, QStringLiteral("甲"), 0, 600, QStringLiteral("txt"), false, 2}};
    self.groups = {{0, 1}};
    pairs.fill(self);
    const DupRunResult r = run(DupRule::All);
    EXPECT_EQ(r.deleted, 0);
    EXPECT_EQ(r.kept, 1);
    libs.clear();
    one.reset();
    two.reset();
    // Record 12 went in the rounds above, and 10 survives because the self-pair is kept.
    EXPECT_EQ(idsIn(a), (QList<qint32>{10, 11}));
}

// After "删除全部" over three libraries every distinct content is still in one of them, exactly once.
TEST_F(DupRulesTest, DeletingAllKeepsOneCopyOfEveryContent)
{
    // A fixed seed, so the random choice of contents is the same on every run.
    QRandomGenerator rng(33);
    QList<QByteArray> contents;
    // Twelve contents with sizes 300 + 7i, so no two share a size.
    for (int i = 0; i < 12; ++i)
        contents << text(QByteArray::number(i).append('#').constData(), 300 + i * 7);
    QStringList paths;
    QSet<QByteArray> all;
    for (int lib = 0; lib < 3; ++lib) {
        QList<Row> rows;
        for (int i = 0; i < 15; ++i) {
            const QByteArray &c = contents[int(rng.bounded(contents.size()))];
            rows << Row{100 + i, 2, QStringLiteral("t%1").arg(i), QStringLiteral("txt"), c};
            all << c;
        }
        paths << makeLibrary(dir.filePath(QStringLiteral("l%1.mdb").arg(lib)), rows);
    }
    search(paths);
    const DupRunResult r = run(DupRule::All);
    EXPECT_EQ(r.left, 0);
    libs.clear();
    QList<QByteArray> left;
    for (const QString &p : paths) {
        ctreebook b;
        ASSERT_TRUE(b.openDB(p));
        std::vector<qint32> ids;
        const qint32 n = b.getAllNRID(ids, QString()).value();
        for (qint32 i = 1; i <= n; ++i) {
            QByteArray bytes;
            b.getNR(ids[size_t(i)], bytes);
            left << bytes;
        }
    }
    EXPECT_EQ(QSet<QByteArray>(left.begin(), left.end()), all);
    // Equal sets with equal counts mean each content is stored exactly once.
    EXPECT_EQ(left.size(), all.size()) << "one copy each";
}

TEST_F(DupRulesTest, ThePerLibraryRuleDeletesOnlyDuplicatesInThatLibrary)
{
    const QString a = makeLibrary(dir.filePath(QStringLiteral("a.mdb")),
                                  {{10, 2, QStringLiteral("甲"), QStringLiteral("txt"), text("x")}});
    const QString b = makeLibrary(dir.filePath(QStringLiteral("b.mdb")),
                                  {{20, 2, QStringLiteral("甲"), QStringLiteral("txt"), text("x")},
                                   {21, 2, QStringLiteral("乙"), QStringLiteral("txt"), text("y")}});
    const QString c = makeLibrary(dir.filePath(QStringLiteral("c.mdb")),
                                  {{30, 2, QStringLiteral("甲"), QStringLiteral("txt"), text("x")},
                                   {31, 2, QStringLiteral("乙"), QStringLiteral("txt"), text("y")}});
    search({a, b, c});
    ASSERT_EQ(pairs.count(), 3); // a10>b20, a10>c30, b21>c31
    pairs.swap(2);               // now c31>b21: its duplicate lies in library 2
    // Library number 3 limits the run to pairs whose duplicate lies in library 3; of the three
    // only a10>c30 does, so 30 is the record deleted.
    const DupRunResult r = run(DupRule::SameSizeFormat, 3);
    EXPECT_EQ(r.deleted, 1);
    libs.clear();
    EXPECT_EQ(idsIn(c), QList<qint32>{31});
    EXPECT_EQ(idsIn(b), (QList<qint32>{20, 21}));
}

TEST_F(DupRulesTest, SelectedGoneAndLockedPairs)
{
    const QString a = makeLibrary(dir.filePath(QStringLiteral("a.mdb")),
                                  {{10, 2, QStringLiteral("甲"), QStringLiteral("txt"), text("x")},
                                   {11, 2, QStringLiteral("乙"), QStringLiteral("txt"), text("y")},
                                   {12, 2, QStringLiteral("丙"), QStringLiteral("txt"), text("z")}});
    const QString b = makeLibrary(dir.filePath(QStringLiteral("b.mdb")),
                                  {{20, 2, QStringLiteral("甲"), QStringLiteral("txt"), text("x")},
                                   {21, 2, QStringLiteral("乙"), QStringLiteral("txt"), text("y")},
                                   {22, 2, QStringLiteral("丙"), QStringLiteral("txt"), text("z")}});
    search({a, b});
    ASSERT_EQ(pairs.count(), 3);
    // Pair of 21 is already gone from its library; 22 lies behind a refused password.
    {
        ctreebook other;
        ASSERT_TRUE(other.openDB(b));
        // Deleted behind the rules' back through a second object, so the run meets a pair whose
        // duplicate is already gone.
        ASSERT_TRUE(other.deleteNRRecWithBT(21));
    }
    lockedIds << 22;
    std::vector<int> all{0, 1, 2};
    const DupRunResult r = run(DupRule::Selected, 0, all);
    EXPECT_EQ(r.deleted, 2) << "the gone duplicate leaves the lists and counts";
    EXPECT_EQ(r.kept, 1);
    ASSERT_EQ(pairs.count(), 1);
    // Only the pair whose duplicate is locked remains.
    EXPECT_EQ(pairs.at(0).dup.id, 22);
    libs.clear();
    EXPECT_EQ(idsIn(b), QList<qint32>{22});
}

TEST_F(DupRulesTest, TheCategoryRuleRefusesRootAndTheOriginalsCategoryAndAsksFirst)
{
    QList<Row> rowsA{{10, 1, QStringLiteral("根下"), QStringLiteral("txt"), text("r")},
                     {11, 2, QStringLiteral("甲"), QStringLiteral("txt"), text("s")},
                     {12, 2, QStringLiteral("甲2"), QStringLiteral("txt"), text("s")}};
    const QString a = makeLibrary(dir.filePath(QStringLiteral("a.mdb")), rowsA);
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(a));
        // Category 3 under 1 holds 13, whose content matches 21 in b, so 13 is an original in
        // another library and category than 21.
        libfixture::addCategory(b, 3, 1, QStringLiteral("别类"));
        libfixture::addItem(b, 13, 3, QStringLiteral("乙"), QStringLiteral("txt"), text("t"));
    }
    const QString b = makeLibrary(dir.filePath(QStringLiteral("b.mdb")),
                                  {{20, 1, QStringLiteral("根下"), QStringLiteral("txt"), text("r")},
                                   {21, 2, QStringLiteral("乙"), QStringLiteral("txt"), text("t")}});
    search({a, b});
    // Pairs in CRC order; find each by its duplicate.
    const auto pos = [this](qint32 dupId) {
        for (int i = 0; i < pairs.count(); ++i)
            if (pairs.at(i).dup.id == dupId)
                return i;
        return -1;
    };
    ASSERT_EQ(pairs.count(), 3);

    // Parent is the root.
    DupRunResult r = run(DupRule::Parent, 0, {}, pos(20));
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(panels[1].last().startsWith(QStringLiteral("删除失败：")));
    // The duplicate's category holds its own original (11 and 12 both in category 2 of a).
    r = run(DupRule::Parent, 0, {}, pos(12));
    EXPECT_TRUE(r.failed);
    // No row with the focus.
    r = run(DupRule::Parent, 0, {}, -1);
    EXPECT_TRUE(r.failed);
    // None of the three refusals asked a question first.
    EXPECT_TRUE(questions.isEmpty());

    // Category 2 of b holds 21, whose original 13 lies in a: asked, answered No, then Yes.
    confirmAnswer = false;
    r = run(DupRule::Parent, 0, {}, pos(21));
    EXPECT_EQ(r.deleted, 0);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QStringLiteral("警告！|确实要删除<文学>吗？"));
    confirmAnswer = true;
    r = run(DupRule::Parent, 0, {}, pos(21));
    EXPECT_EQ(r.deleted, 1);
    EXPECT_EQ(pairs.count(), 2);
    libs.clear();
    EXPECT_EQ(idsIn(b), QList<qint32>{20});
    // Only b changed: a keeps every record, the originals included.
    EXPECT_EQ(idsIn(a), (QList<qint32>{10, 11, 12, 13}));
}

TEST_F(DupRulesTest, StopEndsARunAfterThePairInHand)
{
    QList<Row> rowsA, rowsB;
    // Five pairs of equal title and content, one per seed.
    for (int i = 0; i < 5; ++i) {
        rowsA << Row{10 + i, 2, QStringLiteral("甲"), QStringLiteral("txt"), text(QByteArray::number(i).constData())};
        rowsB << Row{20 + i, 2, QStringLiteral("甲"), QStringLiteral("txt"), text(QByteArray::number(i).constData())};
    }
    search({makeLibrary(dir.filePath(QStringLiteral("a.mdb")), rowsA),
            makeLibrary(dir.filePath(QStringLiteral("b.mdb")), rowsB)});
    ASSERT_EQ(pairs.count(), 5);
    stopAfterStatus = 1; // the stop arrives while the first pair is being deleted
    const DupRunResult r = run(DupRule::All);
    EXPECT_EQ(r.deleted, 1);
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(panels[3].last(), QStringLiteral("共剩余4条记录."));
    ASSERT_TRUE(stopFlag);
    EXPECT_EQ(run(DupRule::All).deleted, 4) << "every rule resets the flag when it starts";
}
