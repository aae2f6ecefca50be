// Numbers written in Chinese numerals and read back, checked against tables made apart from this code:
// 1_to_99999.txt and large.txt under fixtures/numerals were generated once with the npm package nzh
// (encodeS without the short ten), with its 零 written ○ and 一十 shortened to 十 below 20 as this
// program writes them, and then checked by hand.
#include "common/clsFilePath.h"

#include "testsupport.h"

#include <gtest/gtest.h>

namespace {
struct Row
{
    QString number;
    QString chinese;
};

std::vector<Row> loadTable(const QString &name)
{
    std::vector<Row> rows;
    const QString text = QString::fromUtf8(testsupport::readFile(testsupport::fixture("numerals/" + name)));
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(u'\t');
        if (cells.size() == 2)
            rows.push_back({cells[0], cells[1]});
    }
    return rows;
}

void checkBothWays(const std::vector<Row> &rows)
{
    clsFilePath fp;
    int failures = 0;
    for (const Row &row : rows) {
        const QString written = fp.NumToChineseNum(row.number);
        const QString read = fp.ChineseNumToNum2(row.chinese);
        if (written != row.chinese || read != row.number) {
            ADD_FAILURE() << row.number.toStdString() << ": wrote " << written.toStdString() << ", expected "
                          << row.chinese.toStdString() << "; read " << row.chinese.toStdString() << " as "
                          << read.toStdString();
            if (++failures >= 20)
                return;
        }
    }
}
} // namespace

TEST(NumeralsTable, OneTo99999BothWays)
{
    const auto rows = loadTable("1_to_99999.txt");
    ASSERT_EQ(rows.size(), 99999u);
    checkBothWays(rows);
}

TEST(NumeralsTable, LargeNumbersBothWays)
{
    const auto rows = loadTable("large.txt");
    ASSERT_GE(rows.size(), 50u);
    checkBothWays(rows);
}

TEST(NumeralsTable, ReplacedInTextsLikeChapterTitles)
{
    clsFilePath fp;
    for (const Row &row : loadTable("large.txt"))
        EXPECT_EQ(fp.replaceChineseNUm("第" + row.chinese + "章"), "第" + row.number + "章")
            << row.number.toStdString();
}
