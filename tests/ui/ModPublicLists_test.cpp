// List, tree, font, file and message-parameter helpers.
#include "platform/apppath.h"
#include "testsupport.h"
#include "ui/ModPublicLists.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <vector>

#include <gtest/gtest.h>

TEST(ListHelpers, SelectAllRows)
{
    QListWidget empty;
    // The return value is the number of rows the helper went through, so an empty list gives 0 and
    // three rows give 3 both when selecting and when clearing.
    EXPECT_EQ(ModPublic::selectAllListItems(&empty, true), 0);
    QTreeWidget list;
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int i = 0; i < 3; ++i)
        new QTreeWidgetItem(&list, {QString::number(i)});
    EXPECT_EQ(ModPublic::selectAllListItems(&list, true), 3);
    EXPECT_EQ(list.selectedItems().size(), 3);
    EXPECT_EQ(ModPublic::selectAllListItems(&list, false), 3);
    EXPECT_TRUE(list.selectedItems().isEmpty());
    QListWidget box;
    box.setSelectionMode(QAbstractItemView::MultiSelection);
    box.addItems({"a", "b"});
    // selectAllListBox is the QListWidget form of the helper, and all items of a multi-selection
    // box end up selected.
    ModPublic::selectAllListBox(&box, true);
    EXPECT_EQ(box.selectedItems().size(), 2);
}

// A selection made by the helpers is one range per run of neighbouring rows, whatever the list's length: the
// selection model and the views go through its ranges at every change and every paint of the header.
TEST(ListHelpers, SelectionsAreOneRangePerRunOfRows)
{
    QTreeWidget list;
    list.setColumnCount(3);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int i = 0; i < 40; ++i)
        new QTreeWidgetItem(&list, {QString::number(i), QStringLiteral("b"), QStringLiteral("c")});
    // Reading each item's own flag checks which rows are selected without depending on how the
    // selection model stores its ranges.
    const auto selectedRows = [&list] {
        std::vector<int> rows;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            if (list.topLevelItem(i)->isSelected())
                rows.push_back(i);
        return rows;
    };

    EXPECT_EQ(ModPublic::selectAllListItems(&list, true), 40);
    EXPECT_EQ(selectedRows().size(), 40u);
    // All 40 rows come back as a single range in the selection model, not as 40 separate ones.
    EXPECT_EQ(list.selectionModel()->selection().size(), 1);
    EXPECT_EQ(list.selectedItems().size(), 40);
    EXPECT_EQ(ModPublic::selectAllListItems(&list, false), 40);
    EXPECT_TRUE(selectedRows().empty());

    // Each case gives the rows to select and the number of ranges expected, since neighbouring
    // rows merge into one range: {0, 1, 5, 6, 7, 39} gives 0–1, 5–7 and 39 (three ranges), {0, 2,
    // 4} gives three, and no rows gives none.
    const struct
    {
        std::vector<int> rows;
        int ranges;
    } cases[] = {
        {{}, 0}, {{7}, 1}, {{0, 1, 2, 3}, 1}, {{0, 2, 4}, 3}, {{0, 1, 5, 6, 7, 39}, 3}, {{38, 39}, 1},
    };
    for (const auto &c : cases) {
        // Each case starts from an empty selection, because selectListRows adds to what is already
        // selected rather than replacing it.
        list.clearSelection();
        ModPublic::selectListRows(&list, c.rows);
        EXPECT_EQ(selectedRows(), c.rows);
        EXPECT_EQ(list.selectionModel()->selection().size(), c.ranges) << c.rows.size();
        // Every column of a selected row is selected, as a click on the row selects it.
        for (const int r : c.rows)
            EXPECT_TRUE(list.selectionModel()->isSelected(list.model()->index(r, 2)));
    }
    // Rows are added to what is selected already.
    list.clearSelection();
    // Row 10 is selected before the call so the result can show that it is kept, and selectedRows
    // lists rows in order, which gives 3, 4, 10.
    list.topLevelItem(10)->setSelected(true);
    ModPublic::selectListRows(&list, {3, 4});
    EXPECT_EQ(selectedRows(), (std::vector<int>{3, 4, 10}));
}

class TreeHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // a ─ a1 ─ a1x
        //   └ a2
        // b
        a = new QTreeWidgetItem(&tree, {"a"});
        a1 = new QTreeWidgetItem(a, {"a1"});
        a1x = new QTreeWidgetItem(a1, {"a1x"});
        a2 = new QTreeWidgetItem(a, {"a2"});
        b = new QTreeWidgetItem(&tree, {"b"});
        // Everything is expanded so that collapsing a1 when moving to its parent can be observed,
        // and so every item has a place on screen for the hit test.
        tree.expandAll();
    }
    QTreeWidget tree;
    QTreeWidgetItem *a, *a1, *a1x, *a2, *b;
};

TEST_F(TreeHelpers, ParentAndNextParent)
{
    tree.setCurrentItem(a1x);
    // Going from a1x to its parent makes a1 current and also collapses it.
    EXPECT_TRUE(ModPublic::gotoParentNode(&tree));
    EXPECT_EQ(tree.currentItem(), a1);
    EXPECT_FALSE(a1->isExpanded());
    tree.setCurrentItem(a1x);
    EXPECT_TRUE(ModPublic::gotoNextParentNode(&tree)); // a1's next sibling
    EXPECT_EQ(tree.currentItem(), a2);
    tree.setCurrentItem(a2);
    EXPECT_TRUE(ModPublic::gotoNextParentNode(&tree)); // a is followed by b
    EXPECT_EQ(tree.currentItem(), b);
    tree.setCurrentItem(a1);
    tree.setCurrentItem(a1x);
    a1->setExpanded(true);
    // b is a top-level item with no parent, so both helpers return false and the current item does
    // not move.
    tree.setCurrentItem(b);
    EXPECT_FALSE(ModPublic::gotoParentNode(&tree));
    EXPECT_FALSE(ModPublic::gotoNextParentNode(&tree));
    EXPECT_EQ(tree.currentItem(), b);
    // The last child's parent, when that parent is itself the last sibling, is the target.
    auto *b1 = new QTreeWidgetItem(b, {"b1"});
    tree.setCurrentItem(b1);
    EXPECT_TRUE(ModPublic::gotoNextParentNode(&tree));
    EXPECT_EQ(tree.currentItem(), b);
}

TEST_F(TreeHelpers, RemoveChildrenKeepsTheNode)
{
    // The three items under a (a1, a1x and a2) are removed, while a and b remain the two top-level
    // items.
    ModPublic::removeChildNodes(&tree, a);
    EXPECT_EQ(a->childCount(), 0);
    EXPECT_EQ(tree.topLevelItemCount(), 2);
}

TEST_F(TreeHelpers, NodeIndexAtAPoint)
{
    tree.resize(200, 200);
    tree.show();
    const QRect r = tree.visualItemRect(a2);
    EXPECT_EQ(ModPublic::nodeIndexAt(&tree, r.center().x(), r.center().y()), 4);
    // With five rows in a 200-pixel-high view, a point near the bottom hits no item and gives -1.
    EXPECT_EQ(ModPublic::nodeIndexAt(&tree, 5, 190), -1);
}

TEST_F(TreeHelpers, BackColourDefaultsToTheWindowColour)
{
    const QColor base = QApplication::palette().color(QPalette::Base);
    // The colour is packed with red in the low byte, green in the next and blue in the third, so
    // 0x0000FF set below reads back as pure red on the Base role.
    EXPECT_EQ(ModPublic::getTreeBackColor(&tree), base.red() | base.green() << 8 | base.blue() << 16);
    ModPublic::setTreeBackColor(&tree, 0x0000FF);
    EXPECT_EQ(ModPublic::getTreeBackColor(&tree), 0x0000FF);
    EXPECT_EQ(tree.palette().color(QPalette::Base), QColor(255, 0, 0));
}

TEST(SmallHelpers, KeysWordsFontsAndFiles)
{
    EXPECT_EQ(ModPublic::nodeKeyOfId(123), "123id");
    // hiWord takes the top 16 bits as a signed value, so 0xFF88 gives -120, and loWord of
    // 0x1234FFFF likewise gives -1.
    EXPECT_EQ(ModPublic::hiWord(int32_t(0xFF880000u)), -120);
    EXPECT_EQ(ModPublic::loWord(8), 8);
    EXPECT_EQ(ModPublic::loWord(int32_t(0x1234FFFFu)), -1);
    EXPECT_EQ(ModPublic::hiWord(0x00780008), 120);

    QFont font;
    // In this record, -1 turns a style on and 0 leaves it off, which is why the font comes out
    // bold, underlined and struck out but not italic.
    ModPublic::applyFontRecord(font, {"Noto Sans CJK SC", 14.25f, -1, 0, -1, -1, 255});
    EXPECT_EQ(font.family(), "Noto Sans CJK SC");
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 14.25);
    EXPECT_TRUE(font.bold() && font.underline() && font.strikeOut());
    EXPECT_FALSE(font.italic());

    QLabel label;
    ModPublic::setLabelBackColor(&label, 0x00FF00);
    EXPECT_EQ(label.palette().color(QPalette::Window), QColor(0, 255, 0));

    QTemporaryDir dir;
    // The program folder points at the temporary folder so the fallback path is known, and it is
    // reset at the end so later tests do not inherit it.
    platform::setAppPath(dir.path());
    testsupport::writeFile(dir.filePath("here.txt"), "x");
    EXPECT_EQ(ModPublic::resolveProgramFile(dir.filePath("here.txt")), dir.filePath("here.txt"));
    // A file that does not exist falls back to the program folder joined with the file's name.
    EXPECT_EQ(ModPublic::resolveProgramFile("/gone/away/txtrep.txt"), platform::appPath() + "txtrep.txt");
    platform::setAppPath(QString());
}
