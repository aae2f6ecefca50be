#include "manager/FileListView.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

FileListView::FileListView(QWidget *parent) : QTableView(parent)
{
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setIconSize(QSize(16, 16));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(true);
    fitRowHeight();
}

void FileListView::fitRowHeight()
{
    verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height(), iconSize().height()) + 4);
}

void FileListView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitRowHeight();
}

bool FileListView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Whatever cell the current one is, a rename edits the name.
    return QTableView::edit(index.isValid() ? index.siblingAtColumn(0) : index, trigger, event);
}

void FileListView::keyboardSearch(const QString &search)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.column() != 0)
        selectionModel()->setCurrentIndex(current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
    QTableView::keyboardSearch(search);
}

QModelIndex FileListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    QAbstractItemModel *rows = model();
    const int count = rows ? rows->rowCount(rootIndex()) : 0;
    const QModelIndex current = currentIndex();
    switch (cursorAction) {
    case MoveHome:
        return count > 0 ? rows->index(0, 0, rootIndex()) : QModelIndex();
    case MoveEnd:
        return count > 0 ? rows->index(count - 1, 0, rootIndex()) : QModelIndex();
    case MoveLeft:
    case MoveRight:
        horizontalScrollBar()->triggerAction(cursorAction == MoveLeft ? QAbstractSlider::SliderSingleStepSub
                                                                      : QAbstractSlider::SliderSingleStepAdd);
        return current;
    default: {
        const QModelIndex to = QTableView::moveCursor(cursorAction, modifiers);
        return to.isValid() ? to.siblingAtColumn(0) : to;
    }
    }
}
