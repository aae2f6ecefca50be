#pragma once
// The file pane's list in its icon views (large icons, small icons, list): the rows of FileListModel with the
// selection of the details view (FileListSelection), both shared.
//
// What the view costs is what is in sight: every item has the size of one, as wide as the widest name kept by
// the model (the toolkit then asks the model for no item's size as rows arrive and lays them out by arithmetic), a
// change of the selection repaints the items in sight instead of working out the place of every item it holds, an item
// shows as selected by the pane's selection, and a Shift+click or Shift+arrow selects the rows from the anchor to the
// row it reaches, found at its two ends, not by every item between.
#include <QListView>

class FileListIconView : public QListView
{
    Q_OBJECT

public:
    explicit FileListIconView(QWidget *parent = nullptr);
    // Has a FileListModel keep the widest name in this view's font.
    void setModel(QAbstractItemModel *model) override;

protected:
    void changeEvent(QEvent *event) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Items;
};
