// Large arrays handed back are the memory of the next one of about their size, and only when nothing else
// holds them.
#include "platform/largebuffers.h"

#include <gtest/gtest.h>

namespace {
constexpr qsizetype kMB = 1024 * 1024;

// An array of `size` bytes from a clean slate: nothing kept from before.
QByteArray freshLarge(qsizetype size)
{
    platform::dropStaleLargeByteArray(0);
    return platform::largeByteArray(size);
}

TEST(LargeBuffers, AnArrayHandedBackIsTheNextOneOfAboutItsSize)
{
    QByteArray first = freshLarge(40 * kMB);
    ASSERT_EQ(first.size(), 40 * kMB);
    const char *memory = first.constData();
    first.fill('x', 100);
    EXPECT_TRUE(platform::recycleLargeByteArray(std::move(first)).isNull());
    // A little smaller: the same memory, at the size asked for.
    const QByteArray next = platform::largeByteArray(38 * kMB);
    EXPECT_EQ(next.constData(), memory);
    EXPECT_EQ(next.size(), 38 * kMB);
    // Taken: the one after is new memory.
    const QByteArray third = platform::largeByteArray(38 * kMB);
    EXPECT_NE(third.constData(), memory);
    EXPECT_EQ(third.size(), 38 * kMB);
}

TEST(LargeBuffers, OnlyAnArrayNobodyElseHoldsIsKept)
{
    struct Case
    {
        const char *what;
        qsizetype size;
        bool shared;
        bool kept;
    } const cases[] = {
        {"large, held by nobody else", 32 * kMB, false, true},
        {"large, still shared", 32 * kMB, true, false},
        {"small enough for the heap", 2 * kMB, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = freshLarge(c.size);
        const char *memory = bytes.constData();
        QByteArray other = c.shared ? bytes : QByteArray();
        const QByteArray back = platform::recycleLargeByteArray(std::move(bytes));
        // What is not kept comes back whole to be let go by the caller.
        EXPECT_EQ(back.isNull(), c.kept);
        if (!c.kept) {
            EXPECT_EQ(back.constData(), memory);
        }
        const QByteArray next = platform::largeByteArray(c.size);
        EXPECT_EQ(next.constData() == memory, c.kept);
        // A shared array's bytes are never written over through another.
        if (c.shared) {
            EXPECT_EQ(other.constData(), memory);
        }
    }
}

TEST(LargeBuffers, AKeptArrayServesNoMuchSmallerOneAndGoesWhenStale)
{
    // The kept array is known by what was left in it: memory mapped anew starts cleared.
    const auto marked = [](QByteArray &bytes, char mark) {
        bytes.fill(mark, 4096);
        return bytes.constData();
    };
    QByteArray big = freshLarge(64 * kMB);
    const char *memory = marked(big, 'b');
    ASSERT_TRUE(platform::recycleLargeByteArray(std::move(big)).isNull());
    // Less than half its size: not worth holding the rest.
    EXPECT_NE(platform::largeByteArray(20 * kMB).constData(), memory);
    // Not stale yet: still there to be taken.
    EXPECT_TRUE(platform::dropStaleLargeByteArray(3600 * 1000));
    QByteArray taken = platform::largeByteArray(48 * kMB);
    EXPECT_EQ(taken.constData(), memory);
    EXPECT_EQ(taken.at(0), 'b');
    // One handed back while another is kept takes its place and gives the other back to be let go.
    QByteArray other = platform::largeByteArray(48 * kMB);
    const char *otherMemory = marked(other, 'o');
    ASSERT_TRUE(platform::recycleLargeByteArray(std::move(other)).isNull());
    const QByteArray displaced = platform::recycleLargeByteArray(std::move(taken));
    EXPECT_EQ(displaced.constData(), otherMemory);
    // Stale: gone, and the next array is not what it held.
    EXPECT_FALSE(platform::dropStaleLargeByteArray(0));
    const QByteArray after = platform::largeByteArray(48 * kMB);
    ASSERT_EQ(after.size(), 48 * kMB);
    EXPECT_NE(after.at(0), 'b');
}
} // namespace
