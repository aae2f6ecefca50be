#pragma once
// The file pane's list in its details view: a report of rows and columns over FileListModel, one line per row.
//
// Every row has the same height and the view keeps no record per row beyond its row header's size, so a batch of
// rows taken in costs the view nothing in proportion to the rows already there. It acts as the report lists of
// the program do: whole rows selected, Home and End to the first and last row, Left and Right scroll sideways,
// an edit (F2) and a typed search always go by the name.
#include <QTableView>

class FileListView : public QTableView
{
    Q_OBJECT

public:
    explicit FileListView(QWidget *parent = nullptr);

    using QTableView::edit;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    // Typed letters find a name, whichever cell was clicked.
    void keyboardSearch(const QString &search) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent *event) override;

private:
    // One line of the view's font beside a small icon.
    void fitRowHeight();
};
