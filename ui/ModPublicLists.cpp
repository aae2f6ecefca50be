/*
 * Thin helpers over Qt item views, tree widgets and labels. The selection helpers hand the
 * selection model whole ranges rather than single rows. Tree navigation shares moveTo, which
 * collapses, selects and scrolls to its target. Colours travel as integers with red in the low
 * byte, converted by colorOf and colorRefOf, and the file helpers fall back to the program folder
 * for files not found where named.
 */
#include "ui/ModPublicLists.h"

#include "common/clsFilePath.h"
#include "platform/apppath.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {
QColor colorOf(int32_t c)
{
    // Example: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF; colorRefOf packs the same bytes
    // back.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

int32_t colorRefOf(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void moveTo(QTreeWidget *tree, QTreeWidgetItem *item)
{
    item->setExpanded(false);
    tree->setCurrentItem(item);
    item->setSelected(true);
    tree->scrollToItem(item);
}
} // namespace

namespace ModPublic {
int32_t selectAllListItems(QAbstractItemView *listView, bool selected)
{
    if (!listView || !listView->model() || !listView->selectionModel())
        return 0;
    const QAbstractItemModel *model = listView->model();
    const QModelIndex root = listView->rootIndex();
    const int n = model->rowCount(root);
    if (n == 0)
        return 0;
    // One range for the whole list: selected row by row, the selection model compares and merges every range
    // it holds at each row, and views that ask it about the selection (a header painting) go through them all.
    const QItemSelection all(model->index(0, 0, root),
                             model->index(n - 1, std::max(0, model->columnCount(root) - 1), root));
    listView->selectionModel()->select(all, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                QItemSelectionModel::Rows);
    return n;
}

void selectAllListBox(QListWidget *listBox, bool selected)
{
    selectAllListItems(listBox, selected);
}

void selectListRows(QAbstractItemView *listView, const std::vector<int> &rows)
{
    if (!listView || !listView->model() || !listView->selectionModel() || rows.empty())
        return;
    const QAbstractItemModel *model = listView->model();
    const QModelIndex root = listView->rootIndex();
    const int lastColumn = std::max(0, model->columnCount(root) - 1);
    QItemSelection ranges;
    // Example: rows {2, 3, 4, 7} become the ranges 2–4 and 7–7; Select adds them without clearing
    // rows already selected.
    for (size_t first = 0; first < rows.size();) {
        size_t last = first;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
            ++last;
        ranges.append(
            QItemSelectionRange(model->index(rows[first], 0, root), model->index(rows[last], lastColumn, root)));
        first = last + 1;
    }
    listView->selectionModel()->select(ranges, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void removeChildNodes(QTreeWidget *, QTreeWidgetItem *node)
{
    if (!node)
        return;
    // takeChildren detaches every child before any is deleted, so the node never holds a freed
    // item; qDeleteAll then frees each child along with its own subtree.
    const QList<QTreeWidgetItem *> children = node->takeChildren();
    qDeleteAll(children);
}

bool gotoParentNode(QTreeWidget *treeView)
{
    if (!treeView || !treeView->currentItem() || !treeView->currentItem()->parent())
        return false;
    moveTo(treeView, treeView->currentItem()->parent());
    return true;
}

bool gotoNextParentNode(QTreeWidget *treeView)
{
    if (!treeView || !treeView->currentItem())
        return false;
    QTreeWidgetItem *parent = treeView->currentItem()->parent();
    if (!parent)
        return false;
    QTreeWidgetItem *grand = parent->parent();
    // A top-level parent has no grandparent, so its position and sibling count come from the tree
    // itself. Example: a parent at index 2 of 3 siblings has no next sibling, so the selection
    // lands on the parent, and true is answered in both cases.
    const int at = grand ? grand->indexOfChild(parent) : treeView->indexOfTopLevelItem(parent);
    const int siblings = grand ? grand->childCount() : treeView->topLevelItemCount();
    QTreeWidgetItem *next =
        at + 1 < siblings ? (grand ? grand->child(at + 1) : treeView->topLevelItem(at + 1)) : parent;
    moveTo(treeView, next);
    return true;
}

int32_t nodeIndexAt(QTreeWidget *treeView, int x, int y)
{
    if (!treeView)
        return -1;
    QTreeWidgetItem *hit = treeView->itemAt(x, y);
    if (!hit)
        return -1;
    int32_t index = 0;
    // Counts from 1 in the iterator's order, each parent before its children, so the cost grows
    // with the number of items above the hit.
    for (QTreeWidgetItemIterator it(treeView); *it; ++it) {
        ++index;
        if (*it == hit)
            return index;
    }
    return -1;
}

QString nodeKeyOfId(int32_t id)
{
    return QString::number(id) + QStringLiteral("id");
}

void setTreeBackColor(QTreeWidget *treeView, int32_t colour)
{
    if (!treeView)
        return;
    QPalette pal = treeView->palette();
    pal.setColor(QPalette::Base, colorOf(colour));
    treeView->setPalette(pal);
    // Trees here are drawn without connecting lines whatever their colour, so there is no line style to drop.
    treeView->setProperty("BackColor", colour);
}

int32_t getTreeBackColor(QTreeWidget *treeView)
{
    if (!treeView)
        return 0;
    const QVariant set = treeView->property("BackColor");
    if (set.isValid())
        return set.toInt();
    // No colour was set through setTreeBackColor: the application's Base colour, packed red-low
    // like the stored values.
    return colorRefOf(QApplication::palette().color(QPalette::Base));
}

void setLabelBackColor(QLabel *label, int32_t colour)
{
    if (!label)
        return;
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, colorOf(colour));
    label->setPalette(pal);
    label->setAutoFillBackground(true);
}

void applyFontRecord(QFont &font, const FontRecord &record)
{
    font.setFamily(record.Name);
    // A size of 0 or less keeps the font's current size; the family is set even when empty.
    if (record.Size > 0)
        font.setPointSizeF(record.Size);
    font.setBold(record.Bold != 0);
    font.setStrikeOut(record.Strikethrough != 0);
    font.setUnderline(record.Underline != 0);
    font.setItalic(record.Italic != 0);
}

QString resolveProgramFile(const QString &fileName)
{
    clsFilePath files;
    if (files.fileExist(fileName))
        return fileName;
    // The stored folder is dropped: a missing "D:/old/lib.db" becomes lib.db in the program
    // folder.
    return platform::appPath() + files.GetFileName(fileName);
}

QString rememberedLibrary(const QString &stored)
{
    const QString path = stored.trimmed();
    // A folder is refused both before and after resolving, since the fallback path could also name
    // a folder.
    if (path.isEmpty() || QFileInfo(path).isDir())
        return QString();
    const QString resolved = QFileInfo(path).isFile() ? path : resolveProgramFile(path);
    return QFileInfo(resolved).isDir() ? QString() : resolved;
}

int16_t hiWord(int32_t value)
{
    // The arithmetic shift keeps the sign: 0x8001FFFF gives -32767 here and -1 from loWord.
    return static_cast<int16_t>(value >> 16);
}

int16_t loWord(int32_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}
} // namespace ModPublic
