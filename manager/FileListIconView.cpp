#include "manager/FileListIconView.h"

#include "manager/FileListModel.h"
#include "manager/FileListSelection.h"

#include <QKeyEvent>
#include <QStyledItemDelegate>

#include <algorithm>

// Paints an item as selected when the pane's selection holds its row: the toolkit's own answer comes from its
// part of the selection, which holds only the runs near the row the user works on.
class FileListIconView::Items : public QStyledItemDelegate
{
public:
    explicit Items(FileListIconView *view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *files = qobject_cast<const FileListSelection *>(m_view->selectionModel());
        if (!files) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        if (files->rowSelected(index.row()))
            item.state |= QStyle::State_Selected;
        else
            item.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, item, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // One size for every item (the toolkit asks one item): in the list view, without a grid, as wide as the
        // widest name of the rows there, which the model keeps as they arrive.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const auto *files = qobject_cast<const FileListModel *>(index.model());
        if (files && m_view->viewMode() == QListView::ListMode && !m_view->gridSize().isValid()) {
            const int own = option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
            size.setWidth(size.width() + std::max(0, files->widestName() - own));
        }
        return size;
    }

private:
    FileListIconView *m_view;
};

FileListIconView::FileListIconView(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setItemDelegate(new Items(this));
}

QRegion FileListIconView::visualRegionForSelection(const QItemSelection &selection) const
{
    // The toolkit works out the place of each item of the selection: beyond a screenful, every item in sight
    // is repainted instead.
    qint64 items = 0;
    for (const QItemSelectionRange &range : selection)
        items += static_cast<qint64>(range.height());
    if (items > 256)
        return QRegion(viewport()->rect());
    return QListView::visualRegionForSelection(selection);
}

void FileListIconView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    // A rubber band and a single click select what they cover, as the toolkit does; a Shift+click or Shift+arrow
    // gives the two ends (the anchor's and the reached item's centres): the rows between them, in the order
    // shown, which is the items' order.
    if (state() == DragSelectingState || (rect.width() == 1 && rect.height() == 1) || !model() || !selectionModel()) {
        QListView::setSelection(rect, command);
        return;
    }
    // Built from its two points, so maybe not normalised: its corners are the two ends.
    const QModelIndex from = indexAt(rect.topLeft());
    const QModelIndex to = indexAt(rect.bottomRight());
    if (!from.isValid() || !to.isValid()) {
        QListView::setSelection(rect, command);
        return;
    }
    const int top = std::min(from.row(), to.row());
    const int bottom = std::max(from.row(), to.row());
    selectionModel()->select(QItemSelection(model()->index(top, modelColumn(), rootIndex()),
                                            model()->index(bottom, modelColumn(), rootIndex())),
                             command);
}

void FileListIconView::setModel(QAbstractItemModel *model)
{
    if (auto *files = qobject_cast<FileListModel *>(this->model()))
        disconnect(files, &FileListModel::widestNameGrew, this, nullptr);
    QListView::setModel(model);
    if (auto *files = qobject_cast<FileListModel *>(model)) {
        files->setNameFont(font());
        connect(files, &FileListModel::widestNameGrew, this, [this] { scheduleDelayedItemsLayout(); });
    }
}

void FileListIconView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        if (auto *files = qobject_cast<FileListModel *>(model()))
            files->setNameFont(font());
}

bool FileListIconView::viewportEvent(QEvent *event)
{
    if (auto *files = qobject_cast<FileListSelection *>(selectionModel()))
        files->keepNearInput(this, event);
    return QListView::viewportEvent(event);
}

void FileListIconView::keyPressEvent(QKeyEvent *event)
{
    if (auto *files = qobject_cast<FileListSelection *>(selectionModel()))
        files->keepNearInput(this, event);
    QListView::keyPressEvent(event);
}
