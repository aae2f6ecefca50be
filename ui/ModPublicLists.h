#pragma once
// Small helpers for lists, trees, labels, fonts, program files and message parameters.
#include "common/FontRecord.h"

#include <QFont>
#include <QString>

#include <cstdint>
#include <vector>

class QAbstractItemView;
class QLabel;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ModPublic {
// Selects (or clears) every row in one change of the selection, however long the list; answers the number of
// rows, 0 for an empty list.
int32_t selectAllListItems(QAbstractItemView *listView, bool selected);
void selectAllListBox(QListWidget *listBox, bool selected);
// Adds the rows (ascending, each at most once) to the selection in one change, a run of neighbours as one range.
void selectListRows(QAbstractItemView *listView, const std::vector<int> &rows);

// Removes every child of the node, first to last; the node stays.
void removeChildNodes(QTreeWidget *treeView, QTreeWidgetItem *node);
// The selected node's parent is collapsed, selected and scrolled to; False at the top level.
bool gotoParentNode(QTreeWidget *treeView);
// The selection moves to the next sibling of the selected node's parent (or the parent itself when it is the
// last); False at the top level.
bool gotoNextParentNode(QTreeWidget *treeView);
// The node at (x, y) in the tree's viewport, by its 1-based position in the tree read top-down; -1 for none.
int32_t nodeIndexAt(QTreeWidget *treeView, int x, int y);
// The tree node key of a record: the id followed by "id".
QString nodeKeyOfId(int32_t id);
// A coloured tree is drawn without connecting lines.
void setTreeBackColor(QTreeWidget *treeView, int32_t colour);
// The colour set, or the system window colour when none was.
int32_t getTreeBackColor(QTreeWidget *treeView);

void setLabelBackColor(QLabel *label, int32_t colour);
// Name, size, bold, strikethrough, underline and italic (not the colour, which callers set).
void applyFontRecord(QFont &font, const FontRecord &record);

// fileName when that file exists, else the program folder followed by its bare name.
QString resolveProgramFile(const QString &fileName);
// The library a settings file remembers, resolved as resolveProgramFile does; "" when it names none: an empty
// value, or a folder (earlier runs wrote the program folder when no library had been named).
QString rememberedLibrary(const QString &stored);

// The high and low 16 bits of a message parameter, signed.
int16_t hiWord(int32_t value);
int16_t loWord(int32_t value);
} // namespace ModPublic
