// The text batch on its own: the caller answers the replace question of a merge, and the store asks nobody
// else.
#include "libfixture.h"

#include "store/libraryTextBatch.h"
#include "store/storehooks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
class TextBatchAlone : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook book;
    int hookAsked = 0;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        openNewLibrary(book, dir);
        // 2 c { 3 A.txt, 4 B.txt }
        addCategory(book, 2, 1, QStringLiteral("c"));
        addItem(book, 3, 2, QStringLiteral("A"), QStringLiteral("txt"), QByteArray("a"));
        addItem(book, 4, 2, QStringLiteral("B"), QStringLiteral("txt"), QByteArray("b"));
        // Were the store to ask through the windows' hook, it would be counted here, and answered Yes.
        storehooks::setMessageBox([this](const QString &, int, const QString &) {
            ++hookAsked;
            return storehooks::vbYes;
        });
    }
    void TearDown() override { storehooks::setMessageBox(nullptr); }
};
} // namespace

TEST_F(TextBatchAlone, TheCallerAnswersWhetherAnExistingTextIsReplaced)
{
    const std::vector<qint32> ids = {0, 3, 4};
    struct answerCase
    {
        const char *name;
        bool hasAnswer;
        bool answer;
        bool replaced;
    };
    for (const answerCase &c :
         {answerCase{"no answer given", false, false, false}, answerCase{"answered no", true, false, false},
          answerCase{"answered yes", true, true, true}}) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        std::function<bool()> mayReplace;
        if (c.hasAnswer) {
            mayReplace = [&asked, &c] {
                ++asked;
                return c.answer;
            };
        }
        qint32 merged = 0;
        const writeOutcome done =
            libraryTextBatch(book).combineNR(ids, 2, 2, QStringLiteral("A"), false, false, mayReplace, merged);
        // Keeping the existing document is no failure: nothing was asked to be stored.
        EXPECT_TRUE(done.complete());
        EXPECT_EQ(done.count(), c.replaced ? 1 : 0);
        EXPECT_EQ(asked, c.hasAnswer ? 1 : 0);
        EXPECT_EQ(merged, c.replaced ? 3 : 0);
        EXPECT_EQ(contentOf(book, 3), c.replaced ? QByteArray("a\r\n\r\nb\r\n\r\n") : QByteArray("a"));
    }
    EXPECT_EQ(hookAsked, 0);
}

TEST_F(TextBatchAlone, ANewTitleIsStoredWithoutAQuestion)
{
    int asked = 0;
    qint32 merged = 0;
    libraryTextBatch(book).combineNR(
        {0, 3, 4}, 2, 2, QStringLiteral("AB"), false, false,
        [&] {
            ++asked;
            return false;
        },
        merged);
    ASSERT_GT(merged, 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(contentOf(book, merged), QByteArray("a\r\n\r\nb\r\n\r\n"));
    EXPECT_EQ(hookAsked, 0);
}
