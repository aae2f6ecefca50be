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

namespace {
QColor colorOf(int32_t c)
{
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
    QAbstractItemModel *model = listView->model();
    const int n = model->rowCount(listView->rootIndex());
    for (int r = 0; r < n; ++r)
        listView->selectionModel()->select(model->index(r, 0, listView->rootIndex()),
                                           (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                               QItemSelectionModel::Rows);
    return n;
}

void selectAllListBox(QListWidget *listBox, bool selected)
{
    if (!listBox)
        return;
    for (int i = 0; i < listBox->count(); ++i)
        listBox->item(i)->setSelected(selected);
}

void removeChildNodes(QTreeWidget *, QTreeWidgetItem *node)
{
    if (!node)
        return;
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
    return platform::appPath() + files.GetFileName(fileName);
}

QString rememberedLibrary(const QString &stored)
{
    const QString path = stored.trimmed();
    if (path.isEmpty() || QFileInfo(path).isDir())
        return QString();
    const QString resolved = QFileInfo(path).isFile() ? path : resolveProgramFile(path);
    return QFileInfo(resolved).isDir() ? QString() : resolved;
}

int16_t hiWord(int32_t value)
{
    return static_cast<int16_t>(value >> 16);
}

int16_t loWord(int32_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}
} // namespace ModPublic
