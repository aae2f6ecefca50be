/*
 * Shows the file list as a table that selects whole rows, keeps the cursor in the name column and
 * paints its own rows. Each key or viewport input goes first to the pane's selection
 * (keepNearInput), so the toolkit's part holds rows near that input before the base class reads
 * it. paintEvent() asks selectedRows() for a table of one flag per row, built once and forgotten
 * whenever the model's rows or columns change or the selection reports a change. When no such
 * table can be made, or the paint needs grid lines, right-to-left layout or a drop indicator, the
 * base class paints instead.
 */
#include "manager/FileListView.h"

#include "manager/FileListSelection.h"

#include <QEvent>
#include <QHeaderView>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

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
    // Fixed sections: every row takes the default height that fitRowHeight() sets.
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
    // The text or the icon, whichever is taller, plus 4 pixels: a 13-pixel font beside the
    // 16-pixel icon gives 20.
    verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height(), iconSize().height()) + 4);
}

void FileListView::keyPressEvent(QKeyEvent *event)
{
    // This comes before the base class handles the key, which reads the current row and the
    // selection.
    if (auto *files = qobject_cast<FileListSelection *>(selectionModel()))
        files->keepNearInput(this, event);
    QTableView::keyPressEvent(event);
}

void FileListView::changeEvent(QEvent *event)
{
    // The base class takes the new font first; the row height then follows it.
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
    // The current cell moves to the name column without touching the selection, since the base
    // search starts from the current cell.
    if (current.isValid() && current.column() != 0)
        selectionModel()->setCurrentIndex(current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
    QTableView::keyboardSearch(search);
}

QModelIndex FileListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    QAbstractItemModel *rows = model();
    // Without a model the count is 0, and Home and End give no index.
    const int count = rows ? rows->rowCount(rootIndex()) : 0;
    const QModelIndex current = currentIndex();
    switch (cursorAction) {
    case MoveHome:
        // Home and End go to the name cell of the first and last rows.
        return count > 0 ? rows->index(0, 0, rootIndex()) : QModelIndex();
    case MoveEnd:
        return count > 0 ? rows->index(count - 1, 0, rootIndex()) : QModelIndex();
    case MoveLeft:
    case MoveRight:
        // Left and Right scroll one step sideways and return the current index, so the cursor
        // stays on its cell.
        horizontalScrollBar()->triggerAction(cursorAction == MoveLeft ? QAbstractSlider::SliderSingleStepSub
                                                                      : QAbstractSlider::SliderSingleStepAdd);
        return current;
    default: {
        // Other moves keep the row the base class chose but land in the name column.
        const QModelIndex to = QTableView::moveCursor(cursorAction, modifiers);
        return to.isValid() ? to.siblingAtColumn(0) : to;
    }
    }
}

void FileListView::setModel(QAbstractItemModel *model)
{
    // Connections to the old model go first, and the table is forgotten, since it described the
    // old rows.
    for (const QMetaObject::Connection &watch : m_modelWatch)
        disconnect(watch);
    m_modelWatch.clear();
    forgetSelectedRows();
    QTableView::setModel(model);
    if (!model)
        return;
    // Any change of the rows may move the selection's rows, some without a word from the selection.
    const auto forget = [this] { forgetSelectedRows(); };
    m_modelWatch = {connect(model, &QAbstractItemModel::layoutChanged, this, forget),
                    connect(model, &QAbstractItemModel::modelReset, this, forget),
                    connect(model, &QAbstractItemModel::rowsInserted, this, forget),
                    connect(model, &QAbstractItemModel::rowsRemoved, this, forget),
                    connect(model, &QAbstractItemModel::rowsMoved, this, forget),
                    connect(model, &QAbstractItemModel::columnsInserted, this, forget),
                    connect(model, &QAbstractItemModel::columnsRemoved, this, forget)};
}

void FileListView::setSelectionModel(QItemSelectionModel *selectionModel)
{
    // Only the selection model now in use is watched; a change it reports makes the table stale.
    disconnect(m_selectionWatch);
    forgetSelectedRows();
    QTableView::setSelectionModel(selectionModel);
    if (selectionModel)
        m_selectionWatch =
            connect(selectionModel, &QItemSelectionModel::selectionChanged, this, [this] { forgetSelectedRows(); });
}

const std::vector<char> *FileListView::selectedRows()
{
    // The table is built at most once between changes; paints in between reuse it, and so does a
    // null answer.
    if (!m_selectedKnown) {
        m_selectedKnown = true;
        m_selectedWhole = true;
        QAbstractItemModel *rows = model();
        const int count = rows ? rows->rowCount(rootIndex()) : 0;
        const int columns = rows ? rows->columnCount(rootIndex()) : 0;
        // One byte per row, all zero to begin with.
        m_selectedRows.assign(static_cast<size_t>(count), 0);
        const auto mark = [&](int top, int bottom) {
            // Clipped to 0..count-1, so a run past the model's rows marks nothing beyond them.
            for (int row = std::max(top, 0); row <= std::min(bottom, count - 1); ++row)
                m_selectedRows[static_cast<size_t>(row)] = 1;
        };
        if (const auto *files = qobject_cast<const FileListSelection *>(selectionModel())) {
            // The pane's own selection: its runs, whole rows (the toolkit's part holds only some of them).
            for (const auto &[top, bottom] : files->runs())
                mark(top, bottom);
        } else if (selectionModel()) {
            // For any other selection model, ranges under another parent are skipped. The table is
            // whole only if every range covers all columns: a range over columns 2..3 of a
            // four-column model stops the build, and null is returned until the next change.
            for (const QItemSelectionRange &range : selectionModel()->selection()) {
                if (!range.isValid() || range.parent() != rootIndex())
                    continue;
                if (range.left() > 0 || range.right() < columns - 1) {
                    m_selectedWhole = false;
                    break;
                }
                mark(range.top(), range.bottom());
            }
        }
    }
    return m_selectedWhole ? &m_selectedRows : nullptr;
}

bool FileListView::viewportEvent(QEvent *event)
{
    // Mouse input on the viewport goes to the pane's selection before the base class reads the
    // selection for it.
    if (auto *files = qobject_cast<FileListSelection *>(selectionModel()))
        files->keepNearInput(this, event);
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // The cell under the pointer is kept so that the paint can draw it with State_MouseOver.
        m_hover = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hover = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void FileListView::paintEvent(QPaintEvent *event)
{
    QAbstractItemModel *rows = model();
    // The table is asked for only when there is both a model and a selection model; null leaves
    // the paint to the base class.
    const std::vector<char> *selected = rows && selectionModel() ? selectedRows() : nullptr;
    // What this paint does not draw as the toolkit's does: grid lines, right to left, a drop's indicator.
    if (!selected || showGrid() || isRightToLeft() || state() == DraggingState) {
        QTableView::paintEvent(event);
        return;
    }
    QHeaderView *across = horizontalHeader();
    QHeaderView *down = verticalHeader();
    QPainter painter(viewport());
    if (across->count() == 0 || down->count() == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // These are the rightmost and lowest pixels the sections reach in the viewport; each dirty
    // rectangle is clipped to them.
    const int rightmost = across->length() - across->offset() - 1;
    const int lowest = down->length() - down->offset() - 1;
    const int firstShown = std::max(down->visualIndexAt(0), 0);
    // visualIndexAt() gives -1 past the last row; the last row is then the last one shown.
    int lastShown = down->visualIndexAt(down->height());
    if (lastShown == -1)
        lastShown = down->count() - 1;
    const int sections = across->count();
    // A cell in two parts of the region is drawn once.
    std::vector<char> drawn(static_cast<size_t>(std::max(lastShown - firstShown + 1, 0) * sections), 0);
    const QModelIndex current = currentIndex();
    // Focus is drawn only while the view or its viewport has focus and there is a current cell.
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const bool alternate = alternatingRowColors();
    for (QRect dirty : event->region()) {
        dirty.setBottom(std::min(dirty.bottom(), lowest));
        dirty.setRight(std::min(dirty.right(), rightmost));
        if (!dirty.isValid())
            continue;
        int left = across->visualIndexAt(dirty.left());
        int right = across->visualIndexAt(dirty.right());
        // A -1 at either side of a clipped rectangle means it reaches past the sections, so the
        // span runs to the first or last one.
        if (left == -1)
            left = 0;
        if (right == -1)
            right = sections - 1;
        const int top = down->visualIndexAt(dirty.top());
        int bottom = down->visualIndexAt(dirty.bottom());
        if (bottom == -1)
            bottom = down->count() - 1;
        // A rectangle that starts below the rows, or is inverted, draws nothing.
        if (top == -1 || top > bottom)
            continue;
        for (int shown = top; shown <= bottom; ++shown) {
            // Visual positions map to logical rows and columns; hidden ones are skipped.
            const int row = down->logicalIndex(shown);
            if (down->isSectionHidden(row))
                continue;
            for (int section = left; section <= right; ++section) {
                const int bit = (shown - firstShown) * sections + section;
                // Cells outside the rows in sight, or already drawn for another rectangle, are
                // skipped.
                if (bit < 0 || bit >= static_cast<int>(drawn.size()) || drawn[static_cast<size_t>(bit)])
                    continue;
                drawn[static_cast<size_t>(bit)] = 1;
                const int column = across->logicalIndex(section);
                if (across->isSectionHidden(column))
                    continue;
                const QModelIndex index = rows->index(row, column, rootIndex());
                if (!index.isValid())
                    continue;
                QStyleOptionViewItem cell = option;
                cell.rect = QRect(columnViewportPosition(column), rowViewportPosition(row), columnWidth(column),
                                  rowHeight(row));
                // The alternate colour goes by visual position: odd visual rows get it, and even
                // ones lose any that the view's option set.
                if (alternate) {
                    if (shown & 1)
                        cell.features |= QStyleOptionViewItem::Alternate;
                    else
                        cell.features &= ~QStyleOptionViewItem::Alternate;
                }
                // A row is drawn selected only if its flag is set and the model lets the cell be
                // selected; a row past the table is drawn unselected.
                if (row < static_cast<int>(selected->size()) && (*selected)[static_cast<size_t>(row)] &&
                    (rows->flags(index) & Qt::ItemIsSelectable))
                    cell.state |= QStyle::State_Selected;
                if (index == m_hover)
                    cell.state |= QStyle::State_MouseOver;
                // In an enabled view, a cell the model disables loses State_Enabled and takes the
                // Disabled colour group; the others use the Normal group.
                if (cell.state & QStyle::State_Enabled) {
                    if (rows->flags(index) & Qt::ItemIsEnabled) {
                        cell.palette.setCurrentColorGroup(QPalette::Normal);
                    } else {
                        cell.state &= ~QStyle::State_Enabled;
                        cell.palette.setCurrentColorGroup(QPalette::Disabled);
                    }
                }
                if (focus && index == current)
                    cell.state |= QStyle::State_HasFocus;
                // The style draws the row panel (selection and hover backgrounds) first, and the
                // delegate then draws the cell's content over it.
                style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
                itemDelegateForIndex(index)->paint(&painter, cell, index);
            }
        }
    }
}
