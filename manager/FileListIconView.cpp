#include "manager/FileListIconView.h"

#include "manager/FileListModel.h"
#include "manager/FileListSelection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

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
        QStyleOptionViewItem item = option;
        if (files) {
            if (files->rowSelected(index.row()))
                item.state |= QStyle::State_Selected;
            else
                item.state &= ~QStyle::State_Selected;
        }
        if (!m_view->m_wrapped) {
            QStyledItemDelegate::paint(painter, item, index);
            return;
        }
        paintWrapped(painter, item, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // One size for every item (the toolkit asks one item): the grid's cell; in the list view, without a
        // grid, as wide as the widest name of the rows there, which the model keeps as they arrive.
        if (m_view->m_wrapped && m_view->gridSize().isValid())
            return m_view->gridSize();
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const auto *files = qobject_cast<const FileListModel *>(index.model());
        if (files && m_view->viewMode() == QListView::ListMode && !m_view->gridSize().isValid()) {
            const int own = option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
            size.setWidth(size.width() + std::max(0, files->widestName() - own));
        }
        return size;
    }

private:
    // The icon, then the name in lines as the model measured it, each line whole; the selection's colour behind
    // the lines, the focus frame around them.
    void paintWrapped(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const auto *files = qobject_cast<const FileListModel *>(index.model());
        const int wrap = files ? files->nameWrapWidth() : item.rect.width();
        const Cell cell = m_view->cellOf(item.rect);
        const bool large = m_view->viewMode() == QListView::IconMode;
        const bool selected = item.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (item.state & QStyle::State_Active) ? QPalette::Normal
                                                                                 : QPalette::Inactive;
        QTextLayout layout(item.text, item.font);
        FileListModel::layOutName(layout, wrap, large ? Qt::AlignHCenter : Qt::AlignLeft);
        const QRectF bounds = layout.boundingRect();
        // Lines laid out at the model's wrap width, placed in the cell's text box: centred under a large icon,
        // from the left and centred in height beside a small one.
        const qreal x = large ? cell.text.center().x() + 1 - wrap / 2.0 : cell.text.left();
        const qreal y = large ? cell.text.top() : cell.text.top() + (cell.text.height() - bounds.height()) / 2.0;
        // The box the lines' ink takes: behind it the selection's colour, around it the focus frame.
        qreal left = x + wrap;
        qreal right = x;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const qreal from = x + (large ? (wrap - line.naturalTextWidth()) / 2.0 : 0.0);
            left = std::min(left, from);
            right = std::max(right, from + line.naturalTextWidth());
        }
        const QRectF textBox(QPointF(std::min(left, right) - 1, y - 1),
                             QSizeF(std::max<qreal>(1, right - left) + 2, bounds.height() + 2));
        const QRect box = textBox.toAlignedRect() & item.rect;
        if (selected)
            painter->fillRect(box, item.palette.brush(group, QPalette::Highlight));
        const QIcon::Mode mode = !(item.state & QStyle::State_Enabled) ? QIcon::Disabled
                                 : selected                            ? QIcon::Selected
                                                                       : QIcon::Normal;
        item.icon.paint(painter, cell.icon, Qt::AlignCenter, mode, QIcon::Off);
        painter->save();
        painter->setPen(item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        layout.draw(painter, QPointF(x, y));
        painter->restore();
        if (item.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(item);
            focus.rect = box;
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = item.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            const QWidget *widget = item.widget;
            QStyle *style = widget ? widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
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
    for (const QMetaObject::Connection &c : m_watch)
        disconnect(c);
    m_watch.clear();
    QListView::setModel(model);
    if (auto *files = qobject_cast<FileListModel *>(model)) {
        files->setNameFont(font());
        m_watch.push_back(connect(files, &FileListModel::widestNameGrew, this, [this] {
            fitGrid();
            scheduleDelayedItemsLayout();
        }));
        // Rows that came may hold a longer name: the measures are the model's, kept as they came.
        m_watch.push_back(connect(files, &QAbstractItemModel::modelReset, this, [this] { fitGrid(); }));
        m_watch.push_back(connect(files, &QAbstractItemModel::rowsInserted, this, [this] { fitGrid(); }));
    }
    fitGrid();
}

void FileListIconView::setWrappedNames(bool wrapped)
{
    m_wrapped = wrapped;
    if (!wrapped)
        setGridSize(QSize());
    fitGrid();
}

FileListIconView::Cell FileListIconView::cellOf(const QRect &rect) const
{
    const auto *files = qobject_cast<const FileListModel *>(model());
    const QSize icon = iconSize();
    const int textHeight = files ? files->tallestName() : fontMetrics().height();
    Cell cell;
    if (viewMode() == QListView::IconMode) {
        cell.icon =
            QRect(rect.left() + (rect.width() - icon.width()) / 2, rect.top() + kMargin, icon.width(), icon.height());
        cell.text = QRect(rect.left() + kMargin, cell.icon.bottom() + 1 + kMargin, rect.width() - 2 * kMargin,
                          std::max(textHeight, rect.bottom() - kMargin - cell.icon.bottom() - kMargin));
    } else {
        cell.icon =
            QRect(rect.left() + kMargin, rect.top() + (rect.height() - icon.height()) / 2, icon.width(), icon.height());
        cell.text =
            QRect(cell.icon.right() + 1 + kMargin, rect.top() + kMargin,
                  std::max(1, rect.right() - kMargin - cell.icon.right() - kMargin), rect.height() - 2 * kMargin);
    }
    return cell;
}

void FileListIconView::fitGrid()
{
    if (!m_wrapped)
        return;
    const auto *files = qobject_cast<const FileListModel *>(model());
    // As wide as the widest name up to the wrap width (the lines break there), as tall as the tallest name.
    const int wrap = files && files->nameWrapWidth() > 0 ? files->nameWrapWidth() : 9 * fontMetrics().height();
    const int widest = files && files->widestName() > 0 ? files->widestName() : wrap / 2;
    const int textWidth = std::min(widest + 2, wrap + 2);
    const int textHeight = (files ? files->tallestName() : fontMetrics().height()) + 2;
    const QSize icon = iconSize();
    QSize cell;
    if (viewMode() == QListView::IconMode)
        cell = QSize(std::max(textWidth, icon.width() * 2) + 2 * kMargin,
                     kMargin + icon.height() + kMargin + textHeight + kMargin);
    else
        cell = QSize(kMargin + icon.width() + kMargin + textWidth + kMargin,
                     std::max(icon.height(), textHeight) + 2 * kMargin);
    if (cell != gridSize())
        setGridSize(cell);
}

void FileListIconView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        if (auto *files = qobject_cast<FileListModel *>(model()))
            files->setNameFont(font());
        fitGrid();
    }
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
