// The copier on its own, as a window that only copies uses it: what a copy stored is read from the source
// library afterwards, whichever copier made it.
#include "libfixture.h"

#include "store/libraryCopier.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
class CopierAlone : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook src;
    ctreebook dst;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        openNewLibrary(src, dir, QStringLiteral("src.mdb"));
        openNewLibrary(dst, dir, QStringLiteral("dst.mdb"));
        // 2 C { 3 a.txt, 4 S { 5 b.txt } }
        addCategory(src, 2, 1, QStringLiteral("C"));
        addItem(src, 3, 2, QStringLiteral("a"), QStringLiteral("txt"), textOf(3000));
        addCategory(src, 4, 2, QStringLiteral("S"));
        addItem(src, 5, 4, QStringLiteral("b"), QStringLiteral("txt"), textOf(40));
        addCategory(dst, 2, 1, QStringLiteral("T"));
    }
};
} // namespace

TEST_F(CopierAlone, ACopyLeavesItsOutcomeOnTheSourceLibraryForTheMoveToCheck)
{
    const qint32 n = libraryCopier(src).pasteLXTo(2, 2, dst);
    EXPECT_EQ(n, 4);
    EXPECT_TRUE(src.lastWrite().complete());
    EXPECT_EQ(src.lastWrite().count(), 4);
    const qint32 top = src.lastCopyTopId();
    ASSERT_GT(top, 0);
    EXPECT_EQ(dst.BTByID(top), QStringLiteral("C"));
    EXPECT_EQ(dst.pidByID(top), 2);
    // Another copier, made later, checks the copy the first one made.
    EXPECT_TRUE(libraryCopier(src).copyReadsBack(2, dst, top));
    // The check tells a copy that lost an item from a whole one.
    exec(dst, QStringLiteral("DELETE FROM nr WHERE id = (SELECT id FROM tree WHERE bt = 'b' AND pid <> 4)"));
    EXPECT_FALSE(libraryCopier(src).copyReadsBack(2, dst, top));
}

TEST_F(CopierAlone, ARefusedCopyClearsTheLastCopyOfAnEarlierOne)
{
    ASSERT_EQ(libraryCopier(src).pasteLXTo(2, 2, dst), 4);
    ASSERT_GT(src.lastCopyTopId(), 0);
    // Into its own subtree: refused, and nothing of the earlier copy is left to mistake for this one's.
    EXPECT_EQ(libraryCopier(src).pasteLXTo(2, 4, src), 0);
    EXPECT_EQ(src.lastCopyTopId(), 0);
    EXPECT_FALSE(src.lastWrite().complete());
    EXPECT_EQ(src.lastWrite().count(), 0);
}

TEST_F(CopierAlone, AMergeThroughTheCopierCountsWhatTheTargetHolds)
{
    const qint64 before = count(dst, QStringLiteral("SELECT count(*) FROM tree"));
    EXPECT_EQ(libraryCopier(src).mergeBookTo(dst), 4);
    EXPECT_TRUE(src.lastWrite().complete());
    EXPECT_EQ(count(dst, QStringLiteral("SELECT count(*) FROM tree")), before + 4);
}
