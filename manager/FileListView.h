#pragma once
// The file pane's list in its details view: a report of rows and columns over FileListModel, one line per row.
//
// Every row has the same height and the view keeps no record per row beyond its row header's size, so a batch of
// rows taken in costs the view nothing in proportion to the rows already there. It acts as the report lists of
// the program do: whole rows selected, Home and End to the first and last row, Left and Right scroll sideways,
// an edit (F2) and a typed search always go by the name.
//
// It paints its rows itself, asking which are selected of a table read from the selection once per change of it:
// the toolkit's own answer goes through each of its runs, and after rows that arrived took their places among
// selected ones there may be 75,000 runs (a paint of a screenful then took a fifth of a second). With the pane's
// own selection (FileListSelection) the table comes from its runs, and an input keeps the toolkit's part of it
// near the row it is at, which the toolkit reads.
#include <QPersistentModelIndex>
#include <QTableView>

#include <vector>

class FileListView : public QTableView
{
    Q_OBJECT

public:
    explicit FileListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void setSelectionModel(QItemSelectionModel *selectionModel) override;

    using QTableView::edit;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    // Typed letters find a name, whichever cell was clicked.
    void keyboardSearch(const QString &search) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // The rows the selection holds, by row shown (read again after a change of the selection or the rows); null
    // when a range of it holds only some columns, which the toolkit's own paint shows.
    const std::vector<char> *selectedRows();
    void forgetSelectedRows() { m_selectedKnown = false; }

    // One line of the view's font beside a small icon.
    void fitRowHeight();

    std::vector<char> m_selectedRows;
    bool m_selectedKnown = false;
    bool m_selectedWhole = true;
    std::vector<QMetaObject::Connection> m_modelWatch;
    QMetaObject::Connection m_selectionWatch;
    // The cell under the mouse, shown as such.
    QPersistentModelIndex m_hover;
};
