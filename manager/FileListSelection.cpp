#include "manager/FileListSelection.h"

#include "manager/FileListModel.h"

FileListSelection::FileListSelection(FileListModel *model, QObject *parent)
    : QItemSelectionModel(model, parent), m_rows(model)
{}

void FileListSelection::carried()
{
    if (m_rows)
        m_rows->finishCarry();
}

void FileListSelection::select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    carried();
    QItemSelectionModel::select(index, command);
}

void FileListSelection::select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command)
{
    carried();
    QItemSelectionModel::select(selection, command);
}

void FileListSelection::clear()
{
    carried();
    QItemSelectionModel::clear();
}

void FileListSelection::reset()
{
    carried();
    QItemSelectionModel::reset();
}

void FileListSelection::clearCurrentIndex()
{
    carried();
    QItemSelectionModel::clearCurrentIndex();
}
