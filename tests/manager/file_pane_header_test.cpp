// The file list's column headers, clicked with the mouse: every click reverses the order, whichever column, and
// the header's mark ("up" ascending, "down" descending) stands on the clicked column and agrees with the rows.
#include "filelistwait.h"
#include "filepanewindow.h"
#include "manager/FilePane.h"
#include "support/tempdir.h"
#include "support/testsupport.h"
#include "ui/Modtree3_listviews.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {
// The icon the file list's header shows on a column.
QIcon fileListHeaderIcon(const QAbstractItemView *list, int column)
{
    return list->model()->headerData(column, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
}

// What a header icon shows, as an image.
QImage headerMark(const QIcon &icon)
{
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage();
}

struct HeaderPaneWindow : FilePaneControls
{
    explicit HeaderPaneWindow(const QString &folder) : FilePaneControls(QSize(900, 360), 25)
    {
        // As at start: the details view, ascending by 名称.
        pane->fillFolderTree(folder);
        tree->setCurrentItem(tree->topLevelItem(0));
        pane->refreshFileList();
        filelistwait::untilListed(*pane);
        pane->setFileListView(3);
        pane->sortAscending();
        window->show();
        QApplication::processEvents();
    }
    void clickHeader(int column)
    {
        QHeaderView *header = list->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
};

class FilePaneHeader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Names, sizes (kilobytes: 3, 1, 10, 0; "10" sorts before "3" as text) and dates in three other orders.
        const struct
        {
            const char *name;
            int bytes;
            int day;
        } files[] = {{"a.txt", 3000, 2}, {"b.txt", 1, 4}, {"c.txt", 10000, 1}, {"d.txt", 0, 3}};
        for (const auto &f : files) {
            const QString path = dir.filePath(QString::fromLatin1(f.name));
            testsupport::writeFile(path, QByteArray(f.bytes, 'x'));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                file.setFileTime(QDateTime(QDate(2024, 5, f.day), QTime(8, 30)), QFileDevice::FileModificationTime));
        }
    }
    testsupport::TempDir dir;
};
} // namespace

TEST_F(FilePaneHeader, EachClickReversesTheOrderAndTheMarkFollows)
{
    const QStringList byName = {"a.txt", "b.txt", "c.txt", "d.txt"};
    const QStringList bySize = {"d.txt", "b.txt", "a.txt", "c.txt"};
    const QStringList byDate = {"c.txt", "a.txt", "d.txt", "b.txt"};
    const auto reversed = [](QStringList l) {
        std::reverse(l.begin(), l.end());
        return l;
    };
    const struct Step
    {
        int column;
        bool ascending;
        QStringList rows;
    } runs[][4] = {
        // 大小(K) right after the start: down, up, down; then 日期 reverses again (up by date).
        {{1, false, reversed(bySize)}, {1, true, bySize}, {1, false, reversed(bySize)}, {3, true, byDate}},
        // 名称, already ascending at start: the first click reverses it.
        {{0, false, reversed(byName)}, {0, true, byName}, {0, false, reversed(byName)}, {1, true, bySize}},
        // 类型 (all alike: the rows keep their order) and then 日期 after an even number of clicks.
        {{2, false, byName}, {2, true, byName}, {3, false, reversed(byDate)}, {3, true, byDate}},
    };
    const QImage up = headerMark(Modtree3::headerArrowIcon(true));
    const QImage down = headerMark(Modtree3::headerArrowIcon(false));
    int run = 0;
    for (const auto &steps : runs) {
        SCOPED_TRACE(run++);
        HeaderPaneWindow w(dir.path());
        ASSERT_EQ(w.names(), byName);
        int click = 0;
        for (const Step &step : steps) {
            SCOPED_TRACE(testing::Message() << "click " << ++click << " on column " << step.column);
            w.clickHeader(step.column);
            EXPECT_EQ(w.names(), step.rows);
            for (int c = 0; c < w.list->model()->columnCount(); ++c) {
                const QImage mark = headerMark(fileListHeaderIcon(w.list, c));
                if (c == step.column)
                    EXPECT_EQ(mark, step.ascending ? up : down);
                else
                    EXPECT_TRUE(mark.isNull()) << "a mark on column " << c;
            }
            EXPECT_EQ(w.list->horizontalHeader()->sortIndicatorSection(), step.column);
            EXPECT_EQ(w.list->horizontalHeader()->sortIndicatorOrder(),
                      step.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
        // The order chosen by the clicks holds through a refresh, and the menu's 升序 sets it from there.
        const QStringList before = w.names();
        w.pane->refreshFileList();
        filelistwait::untilListed(*w.pane);
        EXPECT_EQ(w.names(), before);
        w.pane->sortDescending();
        w.clickHeader(steps[3].column);
        EXPECT_EQ(headerMark(fileListHeaderIcon(w.list, steps[3].column)), up);
    }
}
