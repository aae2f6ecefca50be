// The file pane's list as a test reads it: its rows through the list's model, found by name.
#pragma once

#include "manager/FileListSelection.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QModelIndex>
#include <QString>

namespace filelistrows {
inline int count(const QAbstractItemView *list)
{
    return list->model()->rowCount();
}

// The name the row shows (column 0).
inline QString name(const QAbstractItemView *list, int row)
{
    return list->model()->index(row, 0).data().toString();
}

// The row showing name (invalid when none).
inline QModelIndex rowOf(const QAbstractItemView *list, const QString &name)
{
    const QAbstractItemModel *rows = list->model();
    for (int i = 0; i < rows->rowCount(); ++i)
        if (rows->index(i, 0).data().toString() == name)
            return rows->index(i, 0);
    return {};
}

// As the pane reads it: its own selection's runs (the toolkit's part holds only those near the row worked on).
inline bool isSelected(const QAbstractItemView *list, int row)
{
    if (const auto *files = qobject_cast<const FileListSelection *>(list->selectionModel()))
        return files->rowSelected(row);
    return list->selectionModel()->isRowSelected(row, QModelIndex());
}
} // namespace filelistrows
