// Sorting report lists by text, number and date columns in both orders, with the selection read back in
// display order and in the order the rows were added.
#include "ui/ModLstviewSort.h"
#include "ui/Modtree3_listviews.h"
#include "ui/mListviewDefs.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <random>

namespace {
// Builds an 8 × 8 pixmap filled with one colour, so a test can tell which header icon is set by
// reading the centre pixel (4, 4) and comparing colours.
QIcon icon(Qt::GlobalColor c)
{
    QPixmap p(8, 8);
    p.fill(c);
    return QIcon(p);
}

// A list with columns 标题 (str), 大小 (num), 日期 (date) and 备注 (no tag); rows keyed k1.. in order.
struct List
{
    QTreeWidget list;
    // Each header cell gets a TagRole string that picks how its column compares: "str", "num",
    // "date", or "" for column 3, which UntaggedColumn shows is left unsorted. The green and red
    // icons are set before any click, and NoHeaderIcons shows a click does nothing without them.
    // Keys go on column 0 under KeyRole in insertion order, so k1 is the first row passed in.
    explicit List(const QList<QStringList> &rows)
    {
        list.setColumnCount(4);
        list.setHeaderLabels(
            {QStringLiteral("标题"), QStringLiteral("大小"), QStringLiteral("日期"), QStringLiteral("备注")});
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        const char *tags[] = {"str", "num", "date", ""};
        for (int c = 0; c < 4; ++c)
            list.headerItem()->setData(c, mListviewDefs::TagRole, QString::fromLatin1(tags[c]));
        Modtree3::setColumnHeaderIcons(&list, icon(Qt::green), icon(Qt::red));
        int n = 0;
        for (const QStringList &r : rows) {
            auto *it = new QTreeWidgetItem(&list, r);
            // The pre-increment makes the first row k1, so a key's number is the row's 1-based
            // position in insertion order.
            it->setData(0, mListviewDefs::KeyRole, QStringLiteral("k%1").arg(++n));
        }
    }
    // Reads top-level rows in their current display order, which is the order a sort leaves them
    // in.
    QStringList column(int c) const
    {
        QStringList out;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            out << list.topLevelItem(i)->text(c);
        return out;
    }
    // Clicking the same column again reverses the order, as TextSorts and the selection tests
    // show.
    void click(int column) { Modtree3::columnClickSort(&list, column); }
};

// vb::Array1 results are read from index 1 up to n, so index 0 is skipped and n must be the count
// the getter returned.
template <class T> QList<T> entries(const vb::Array1<T> &a, int n)
{
    QList<T> out;
    for (int i = 1; i <= n; ++i)
        out << a[static_cast<std::size_t>(i)];
    return out;
}
} // namespace

// B, a, b, 中 is code-unit order: 'B' is 0x42, 'a' is 0x61, 'b' is 0x62 and 中 is 0x4E2D. The sort
// is neither case-folded nor locale-aware.
TEST(ListviewSort, TextSortsByCodeUnitsAndTogglesWithTheHeaderIcon)
{
    List l({{QStringLiteral("b")}, {QStringLiteral("B")}, {QStringLiteral("a")}, {QStringLiteral("中")}});
    l.click(0);
    EXPECT_EQ(l.column(0), (QStringList{"B", "a", "b", QStringLiteral("中")}));
    EXPECT_EQ(l.list.headerItem()->icon(0).pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::green));
    l.click(0);
    EXPECT_EQ(l.column(0), (QStringList{QStringLiteral("中"), "b", "a", "B"}));
    EXPECT_EQ(l.list.headerItem()->icon(0).pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::red));
}

TEST(ListviewSort, NumbersByValueAndNonNumbersAfterThemInBothOrders)
{
    // "1,234" lands after both "10" rows, so the comma is read as grouping and the value is 1234.
    // The blank and "abc" stay below every number in both directions, and they swap with each
    // other when the order flips.
    List l({{"a", "10"}, {"b", "abc"}, {"c", "9"}, {"d", ""}, {"e", "-1.5"}, {"f", "1,234"}, {"g", "10"}});
    l.click(1);
    EXPECT_EQ(l.column(1), (QStringList{"-1.5", "9", "10", "10", "1,234", "", "abc"}));
    // Rows a and g both hold 10. They stay a then g in both directions, so equal values are never
    // reversed.
    EXPECT_EQ(l.column(0).mid(2, 2), (QStringList{"a", "g"})); // equal values keep their order
    l.click(1);
    EXPECT_EQ(l.column(1), (QStringList{"1,234", "10", "10", "9", "-1.5", "abc", ""}));
    EXPECT_EQ(l.column(0).mid(1, 2), (QStringList{"a", "g"}));
}

TEST(ListviewSort, DatesByMomentTwoTextsOfOneMomentAreEqual)
{
    // a and d name the same moment in two spellings, so they keep their row order in both
    // directions. The text 不是日期 is no date and stays last both ways.
    List l({{"a", "", "2024-03-01 08:00:00"},
            {"b", "", "2023-12-31"},
            {"c", "", QStringLiteral("不是日期")},
            {"d", "", "2024/3/1 8:00:00"},
            {"e", "", "2024-01-15 23:59:59"}});
    l.click(2);
    EXPECT_EQ(l.column(0), (QStringList{"b", "e", "a", "d", "c"}));
    l.click(2);
    EXPECT_EQ(l.column(0), (QStringList{"a", "d", "e", "b", "c"}));
}

TEST(ListviewSort, ComparatorIsAStrictWeakOrderOnMixedCells)
{
    // The cells mix numbers, words, a blank, duplicates and one date in two spellings. The loops
    // check each pair and triple of these.
    const QStringList cells{"3", "x", "", "2024-01-01", "3.0", "-7", "x", "2024/1/1", "abc", "1e2"};
    std::vector<QTreeWidgetItem> items;
    for (const QString &c : cells)
        items.emplace_back(QStringList{c});
    // Every kind is tried with both values of desc on loose items that belong to no tree. The loop
    // runs 10³ comparisons per combination.
    for (int32_t kind : {1, 2, 3}) {
        for (int32_t desc : {0, 1}) {
            const ModLstviewSort::SortParams p{0, kind, desc};
            for (const auto &a : items) {
                // An item compared with itself must give 0.
                EXPECT_EQ(ModLstviewSort::compareListItems(&a, &a, p), 0);
                for (const auto &b : items) {
                    const int ab = ModLstviewSort::compareListItems(&a, &b, p);
                    const int ba = ModLstviewSort::compareListItems(&b, &a, p);
                    // This needs exact negation, not just the opposite sign, so the two calls must
                    // return values of the same size.
                    EXPECT_EQ(ab, -ba) << a.text(0).toStdString() << " / " << b.text(0).toStdString();
                    // Checks transitivity: if a is before b and b is before c, then a must be
                    // before c.
                    for (const auto &c : items)
                        if (ab < 0 && ModLstviewSort::compareListItems(&b, &c, p) < 0) {
                            EXPECT_LT(ModLstviewSort::compareListItems(&a, &c, p), 0);
                        }
                }
            }
        }
    }
}

TEST(ListviewSort, UntaggedColumnChangesItsIconButNotTheOrder)
{
    List l({{"b", "", "", "2"}, {"a", "", "", "1"}});
    // The untagged column still gets a header icon, but rows 2 and 1 are not moved.
    l.click(3);
    EXPECT_EQ(l.column(3), (QStringList{"2", "1"}));
    EXPECT_FALSE(l.list.headerItem()->icon(3).isNull());
}

TEST(ListviewSort, NoHeaderIconsMeansNoSort)
{
    List l({{"b"}, {"a"}});
    // Null icons turn the click into a no-op.
    Modtree3::setColumnHeaderIcons(&l.list, QIcon(), QIcon());
    l.click(0);
    EXPECT_EQ(l.column(0), (QStringList{"b", "a"}));
}

TEST(ListviewSort, SelectionInDisplayOrderAndInInsertionOrder)
{
    // The rows get keys c=k1, a=k2, d=k3 and b=k4. Selecting c, a and b gives the display a, b, c,
    // d after the ascending click.
    List l({{"c", "3"}, {"a", "1"}, {"d", "4"}, {"b", "2"}});
    for (int i : {0, 1, 3})
        l.list.topLevelItem(i)->setSelected(true); // c, a, b
    l.click(0);
    ASSERT_EQ(l.column(0), (QStringList{"a", "b", "c", "d"}));
    // The sort keeps the selection.
    EXPECT_TRUE(l.list.topLevelItem(0)->isSelected());
    EXPECT_FALSE(l.list.topLevelItem(3)->isSelected());

    vb::Array1<QString> texts, keys, displayKeys;
    vb::Array1<int32_t> indexes, displayIndexes;
    // The Modtree3 getters differ by result. Texts come back in display order (a, b, c). Keys come
    // back in insertion order (k1, k2, k4). Indexes are 1-based insertion positions (c=1, a=2,
    // b=4). The mListviewDefs getters go in display order but report insertion indexes (2, 4, 1)
    // and keys (k2, k4, k1). itemAtIndex(1) is the first displayed row, and
    // itemAtCollectionIndex(1) is the first row added.
    int n = Modtree3::getSelectedTexts(&l.list, texts);
    EXPECT_EQ(entries(texts, n), (QList<QString>{"a", "b", "c"}));
    n = Modtree3::getSelectedKeys(&l.list, keys);
    EXPECT_EQ(entries(keys, n), (QList<QString>{"k1", "k2", "k4"}));
    n = Modtree3::getSelectedIndexes(&l.list, indexes);
    EXPECT_EQ(entries(indexes, n), (QList<int32_t>{1, 2, 4}));
    n = mListviewDefs::getSelectedIndices(&l.list, displayIndexes);
    EXPECT_EQ(entries(displayIndexes, n), (QList<int32_t>{2, 4, 1}));
    n = mListviewDefs::getSelectedKeys(&l.list, displayKeys);
    EXPECT_EQ(entries(displayKeys, n), (QList<QString>{"k2", "k4", "k1"}));
    EXPECT_EQ(mListviewDefs::itemAtIndex(&l.list, 1)->text(0), QStringLiteral("a"));
    EXPECT_EQ(mListviewDefs::itemAtCollectionIndex(&l.list, 1)->text(0), QStringLiteral("c"));

    // A row added after the sort comes last in insertion order, wherever a later sort puts it.
    auto *late = new QTreeWidgetItem(&l.list, QStringList{QStringLiteral("0"), QStringLiteral("0")});
    // The constructor's numbering ran only once, so the late row's key is set by hand.
    late->setData(0, mListviewDefs::KeyRole, QStringLiteral("k5"));
    late->setSelected(true);
    l.click(0); // same column: now descending
    n = Modtree3::getSelectedKeys(&l.list, keys);
    EXPECT_EQ(entries(keys, n), (QList<QString>{"k1", "k2", "k4", "k5"}));
    n = Modtree3::getSelectedTexts(&l.list, texts);
    // Descending gives the display d, c, b, a, 0, because '0' (0x30) is below 'a'. Of these, the
    // selected texts read c, b, a, 0.
    EXPECT_EQ(entries(texts, n), (QList<QString>{"c", "b", "a", "0"}));
}

TEST(ListviewSort, NoSelectionGivesCountZero)
{
    List l({{"a"}, {"b"}});
    vb::Array1<QString> keys;
    vb::Array1<int32_t> idx;
    EXPECT_EQ(Modtree3::getSelectedKeys(&l.list, keys), 0);
    EXPECT_EQ(mListviewDefs::getSelectedIndices(&l.list, idx), 0);
    // With the start at -1, LVNI_ALL returns 0, so these positions are 0-based. With nothing
    // selected, LVNI_SELECTED returns -1.
    EXPECT_EQ(mListviewDefs::getNextItem(&l.list, -1, mListviewDefs::LVNI_SELECTED), -1);
    EXPECT_EQ(mListviewDefs::getNextItem(&l.list, -1, mListviewDefs::LVNI_ALL), 0);
    EXPECT_EQ(mListviewDefs::mapIdToIndex(&l.list, mListviewDefs::mapIndexToId(&l.list, 1)), 1);
}

TEST(ListviewSort, LargeShuffledListSortsStably)
{
    // The fixed seed makes the rows the same on every run. Sizes of 0 to 49 across 2000 rows force
    // many ties, and stability shows as rising ids within each tie because ids follow insertion.
    std::mt19937 rng(7);
    QList<QStringList> rows;
    for (int i = 0; i < 2000; ++i)
        rows << QStringList{QString::number(i), QString::number(rng() % 50)};
    List l(rows);
    l.click(1);
    const QStringList sizes = l.column(1);
    const QStringList ids = l.column(0);
    for (int i = 1; i < sizes.size(); ++i) {
        ASSERT_LE(sizes[i - 1].toInt(), sizes[i].toInt());
        if (sizes[i - 1] == sizes[i]) {
            ASSERT_LT(ids[i - 1].toInt(), ids[i].toInt());
        }
    }
}

// A sort of a long list takes every row out and puts it back in one change each: the selected rows, the current
// row and the rows' order come back, and the selection is one range per run of selected rows.
TEST(ListviewSort, ALongListKeepsItsSelectionAndCurrentRowInOneRangePerRun)
{
    QList<QStringList> rows;
    for (int i = 0; i < 60; ++i)
        rows << QStringList{QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i),
                            QStringLiteral("2024-1-%1").arg(1 + i % 28)};
    List l(rows);
    // Rows 10-29 selected, the current one among them: after a descending sort they are rows 30-49.
    for (int i = 10; i < 30; ++i)
        l.list.topLevelItem(i)->setSelected(true);
    // NoUpdate makes row 15 current without touching the selection.
    l.list.setCurrentItem(l.list.topLevelItem(15), 0, QItemSelectionModel::NoUpdate);
    l.click(1);
    // The second click on the same column gives descending order. Values 10 to 29 then sit at
    // positions 59 − 29 = 30 through 59 − 10 = 49.
    l.click(1);
    ASSERT_EQ(l.list.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    ASSERT_EQ(l.list.topLevelItem(0)->text(1), QStringLiteral("59"));
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(l.list.topLevelItem(i)->isSelected(), i >= 30 && i < 50) << i;
    // The twenty selected rows are contiguous, so the model holds exactly one range.
    EXPECT_EQ(l.list.selectionModel()->selection().size(), 1);
    ASSERT_NE(l.list.currentItem(), nullptr);
    EXPECT_EQ(l.list.currentItem()->text(1), QStringLiteral("15"));

    // By date: the days repeat, so equal days keep their order (stable) and the selected rows are scattered.
    l.click(2);
    QStringList days = l.column(2);
    for (int i = 1; i < days.size(); ++i) {
        // The "M" and "d" formats accept the unpadded days written by the rows above.
        const QDate a = QDate::fromString(days[i - 1], QStringLiteral("yyyy-M-d"));
        const QDate b = QDate::fromString(days[i], QStringLiteral("yyyy-M-d"));
        ASSERT_TRUE(a <= b) << i;
        if (a == b) {
            EXPECT_GT(l.list.topLevelItem(i - 1)->text(1).toInt(), l.list.topLevelItem(i)->text(1).toInt()) << i;
        }
    }
    int selected = 0;
    for (int i = 0; i < 60; ++i) {
        const int n = l.list.topLevelItem(i)->text(1).toInt();
        // The selection follows the items, not the positions they held before the sort.
        EXPECT_EQ(l.list.topLevelItem(i)->isSelected(), n >= 10 && n < 30) << n;
        selected += l.list.topLevelItem(i)->isSelected() ? 1 : 0;
    }
    EXPECT_EQ(selected, 20);
    EXPECT_EQ(l.list.selectedItems().size(), 20);
}
