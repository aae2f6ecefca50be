#pragma once
// The file pane's list in its icon views (large icons, small icons, list): the rows of FileListModel with the
// selection of the details view (FileListSelection), both shared.
//
// Every name shows whole: in the list, on one line as wide as the widest name; in the grids (setWrappedNames),
// wrapped under the large icon or beside the small one, in cells as wide and tall as the widest and tallest name
// the model measured as the rows came.
//
// What the view costs is what is in sight: every item has the size of one, from the model's measures (the
// toolkit then asks the model for no item's size as rows arrive and lays them out by arithmetic), a
// change of the selection repaints the items in sight instead of working out the place of every item it holds, an item
// shows as selected by the pane's selection, and a Shift+click or Shift+arrow selects the rows from the anchor to the
// row it reaches, found at its two ends, not by every item between.
#include <QListView>

#include <vector>

class FileListIconView : public QListView
{
    Q_OBJECT

public:
    explicit FileListIconView(QWidget *parent = nullptr);
    // Has a FileListModel keep the widest name in this view's font.
    void setModel(QAbstractItemModel *model) override;
    // The grids: each name wrapped in a cell fitted to the model's names (under the icon in the icon mode, beside
    // it in the list mode); off, the list's one line and no grid.
    void setWrappedNames(bool wrapped);
    bool wrappedNames() const { return m_wrapped; }

protected:
    void changeEvent(QEvent *event) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Items;
    // The cell of the grids for the model's names now, set when it changed.
    void fitGrid();
    // Where a wrapped item's icon and text go in its cell.
    struct Cell
    {
        QRect icon;
        QRect text;
    };
    Cell cellOf(const QRect &rect) const;
    static constexpr int kMargin = 3;

    bool m_wrapped = false;
    std::vector<QMetaObject::Connection> m_watch;
};
