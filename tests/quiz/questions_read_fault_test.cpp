// The questions of a chapter (the test paper's pool and the practice's) with each read failed in turn, once and
// from then on: the whole list or a failure with the reason, never part of the chapter taken for all of it, and
// never a question of a protected category still closed.
#include "browser/quiz/ModQuestionDoc.h"
#include "platform/iofault.h"
#include "quizlibrary.h"
#include "readfaultrows.h"

#include <algorithm>

using platform::IoFault;

namespace {
class QuestionsReadFault : public quizlibrary::QuizTest
{
};
} // namespace

TEST_F(QuestionsReadFault, AChapterListsEveryQuestionOrSaysItCouldNotBeRead)
{
    const qint32 top = chapter(QStringLiteral("第一章"));
    const qint32 inner = chapter(QStringLiteral("第一节"), top);
    const qint32 closed = chapter(QStringLiteral("保密节"), top);
    std::vector<qint32> open;
    for (int i = 1; i <= 3; ++i)
        open.push_back(book.insertText(top, QStringLiteral("题%1").arg(i), QStringLiteral("问\n答"), 0));
    for (int i = 4; i <= 5; ++i)
        open.push_back(book.insertText(inner, QStringLiteral("题%1").arg(i), QStringLiteral("问\n答"), 0));
    const qint32 hidden = book.insertText(closed, QStringLiteral("密题"), QStringLiteral("问\n答"), 0);
    lock({closed});
    std::sort(open.begin(), open.end());
    readfaultrows::eachRead([&](int nth, bool sticky) {
        readfaultrows::changedElsewhere(path);
        readResult<std::vector<qint32>> got;
        int seen = 0;
        {
            platform::IoFaultScope scope(readfaultrows::readFault(nth, sticky, path));
            got = ModQuestionDoc::questionsBelow(book, top);
            seen = IoFault::seen();
        }
        std::vector<qint32> ids = got.value();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), hidden), 0) << "a closed category's question taken";
        if (got.isFailed()) {
            EXPECT_NE(nth, 0);
            EXPECT_EQ(got.reason(), QStringLiteral("磁盘读写错误"));
            EXPECT_TRUE(ids.empty()) << "nothing of a chapter that could not be listed";
        } else {
            std::sort(ids.begin(), ids.end());
            EXPECT_EQ(ids, open);
        }
        return seen;
    });
}
