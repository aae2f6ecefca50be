// File-name sorting: the exchange sort's order for equal keys, the keys of each sort, the date sorts.
#include "common/clsFilePath.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {
// Names in folders of their own, so that titles are what the sorts see.
vb::Array1<QString> names(const QStringList &titles, const QString &ext = ".txt")
{
    vb::Array1<QString> out{QString()};
    for (const QString &t : titles)
        out.push_back("/书/" + t + ext);
    return out;
}

QStringList titles(const vb::Array1<QString> &list)
{
    QStringList out;
    for (size_t i = 1; i < list.size(); ++i)
        out << QFileInfo(list[i]).completeBaseName();
    return out;
}

void setWriteTime(const QString &file, const QDateTime &t)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}
} // namespace

TEST(SortFnames, EqualKeysEndInTheExchangeSortsOrder)
{
    clsFilePath fp;
    // Keys 2, 2, 1: the later 2 ends before the earlier one.
    vb::Array1<QString> list{"", "/x/2.txt", "/y/2.txt", "/z/1.txt"};
    fp.sortfnamesByChnStr(list, 3);
    EXPECT_EQ(list, (vb::Array1<QString>{"", "/z/1.txt", "/y/2.txt", "/x/2.txt"}));

    auto byNum = names({"a1", "b1", "c0", "d1"});
    fp.sortfnamesByNum(byNum, 4);
    EXPECT_EQ(titles(byNum), QStringList({"c0", "b1", "a1", "d1"}));
}

TEST(SortFnames, KeysOfEachSort)
{
    clsFilePath fp;
    struct Case
    {
        const char *what;
        void (clsFilePath::*sort)(vb::Array1<QString> &, int32_t);
        QStringList in;
        QStringList out;
    };
    const Case cases[] = {
        {"last number", &clsFilePath::sortfnamesByNum, {"a10", "a9", "b", "a2"}, {"b", "a2", "a9", "a10"}},
        {"last run of digits",
         &clsFilePath::sortfnamesByNum,
         {"第12章3节", "第1章2节", "x99999999999"},
         {"x99999999999", "第1章2节", "第12章3节"}},
        {"code units", &clsFilePath::sortfnamesByChnStr, {"B", "a", "A"}, {"A", "B", "a"}},
        {"code units of Chinese", &clsFilePath::sortfnamesByChnStr, {"中", "阿", "b"}, {"b", "中", "阿"}},
        {"case ignored", &clsFilePath::sortfnamesByStr, {"B", "a", "A"}, {"a", "A", "B"}},
        {"pinyin, Latin first",
         &clsFilePath::sortfnamesByStr,
         {"中国", "北京", "Zoo", "阿", "abc", "安"},
         {"abc", "Zoo", "阿", "安", "北京", "中国"}},
        {"width ignored",
         &clsFilePath::sortfnamesByStr,
         {"ｂｅｔａ", "alpha", "BETA", "Beta"},
         {"alpha", "ｂｅｔａ", "BETA", "Beta"}},
    };
    for (const Case &c : cases) {
        auto list = names(c.in);
        (fp.*c.sort)(list, static_cast<int32_t>(c.in.size()));
        EXPECT_EQ(titles(list), c.out) << c.what;
    }
}

TEST(SortFnames, WholeNumberSortAndWhereItStops)
{
    clsFilePath fp;
    auto list = names({"1-2", "13", "5"});
    fp.sortfnames3(list, 3, "-");
    EXPECT_EQ(titles(list), QStringList({"5", "13", "1-2"})) << "1-2 reads as 102";

    // A title that is no number ends the sort with the exchanges made so far.
    list = names({"3", "1", "abc", "0"});
    fp.sortfnames3(list, 4, "");
    EXPECT_EQ(titles(list), QStringList({"1", "3", "abc", "0"}));
}

TEST(SortFnames, CountBeyondTheArrayStopsThere)
{
    clsFilePath fp;
    auto list = names({"c", "b", "a"});
    fp.sortfnamesByChnStr(list, 5);
    EXPECT_EQ(titles(list), QStringList({"a", "c", "b"}));

    auto one = names({"z"});
    fp.sortfnamesByStr(one, 1);
    fp.sortfnamesByStr(one, 0);
    EXPECT_EQ(titles(one), QStringList({"z"}));
    vb::Array1<QString> empty;
    fp.sortfnamesByStr(empty, 0);
    EXPECT_TRUE(empty.empty());
}

TEST(SortFnames, WriteDateWithEqualSecondsAndAMissingFile)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b.txt"), c = dir.filePath("c.txt");
    const QDateTime t(QDate(2020, 1, 1), QTime(10, 0, 0, 100));
    for (const QString &f : {a, b, c})
        testsupport::writeFile(f, "x");
    setWriteTime(a, t);
    setWriteTime(b, t.addYears(-1));
    setWriteTime(c, t.addMSecs(800)); // the same second as a
    vb::Array1<QString> list{"", a, b, c, dir.filePath("missing.txt")};

    clsFilePath fp;
    EXPECT_TRUE(fp.sortfnamesByWriteDate(list, 4));
    EXPECT_EQ(titles(list), QStringList({"missing", "b", "c", "a"}));

    vb::Array1<QString> none{""};
    EXPECT_TRUE(fp.sortfnamesByWriteDate(none, 0));
    vb::Array1<QString> short_{"", b, a};
    EXPECT_FALSE(fp.sortfnamesByWriteDate(short_, 3));
    EXPECT_EQ(short_, (vb::Array1<QString>{"", b, a}));
}

TEST(SortFnames, CreateDate)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.txt"), second = dir.filePath("second.txt");
    testsupport::writeFile(first, "1");
    testsupport::writeFile(second, "2");
    // File systems with whole-second creation times need the second file a second later.
    if (QFileInfo(first).birthTime().isValid() && QFileInfo(second).birthTime() <= QFileInfo(first).birthTime()) {
        QThread::msleep(1100);
        QFile::remove(second);
        testsupport::writeFile(second, "2");
    }
    // Written later than `second`: only a sort by creation keeps `first` ahead.
    setWriteTime(first, QDateTime::currentDateTime().addSecs(60));
    vb::Array1<QString> list{"", second, first, dir.filePath("gone.txt")};

    clsFilePath fp;
    EXPECT_TRUE(fp.sortfnamesByCreateDate(list, 3));
    // Without creation times on the file system the write time stands in.
    const QStringList expected = QFileInfo(first).birthTime().isValid() ? QStringList({"gone", "first", "second"})
                                                                        : QStringList({"gone", "second", "first"});
    EXPECT_EQ(titles(list), expected);
}

namespace {
// The exchange sort the sorts were before: its order, equal keys included, is what they must still give.
QStringList sortFnamesByExchanges(QStringList titles, const std::function<qint64(const QString &)> &key)
{
    for (qsizetype i = 0; i < titles.size(); ++i)
        for (qsizetype j = i + 1; j < titles.size(); ++j)
            if (key(titles[j]) < key(titles[i]))
                titles.swapItemsAt(i, j);
    return titles;
}
} // namespace

// Titles whose last numbers repeat, in orders where the exchanges move equal keys past each other: the sort by
// number leaves each as the exchange sort did, equal keys in its order, on a table of small cases and on larger
// lists of few distinct keys.
TEST(SortFnames, TheOrderOfEqualKeysIsTheExchangeSortsOnManyLists)
{
    const auto lastNumber = [](const QString &title) {
        return static_cast<qint64>(title.section(QLatin1Char('_'), 1).toInt());
    };
    std::vector<QStringList> lists = {
        {"a_2", "b_2", "c_1"},
        {"a_2", "b_2", "c_2", "d_1", "e_1"},
        {"a_3", "b_2", "c_3", "d_1", "e_2"},
        {"a_5", "b_4", "c_3", "d_2", "e_1", "f_1", "g_2", "h_3"},
        {"a_1", "b_1", "c_1"},
        {"a_2", "b_1", "c_2", "d_1", "e_2", "f_1"},
    };
    // Larger lists with many equal keys, from a fixed seed so that a failure repeats.
    std::mt19937 random(85);
    for (const int size : {40, 300})
        for (const int distinct : {2, 5, 30}) {
            QStringList list;
            for (int i = 0; i < size; ++i)
                list << QStringLiteral("t%1_%2").arg(i).arg(random() % distinct);
            lists.push_back(list);
        }
    clsFilePath fp;
    for (const QStringList &list : lists) {
        auto sorted = names(list);
        fp.sortfnamesByNum(sorted, static_cast<int32_t>(list.size()));
        ASSERT_EQ(titles(sorted), sortFnamesByExchanges(list, lastNumber)) << list.join(' ').left(200).toStdString();
    }
}
