#pragma once
// The file pane's selection (both list views share it): whole rows, kept as runs of rows (first and last row),
// 8 bytes a run. After rows arrived among selected ones, 150,000 selected rows may lie in 75,000 runs; the
// toolkit's own selection keeps two kept indexes per run, each one a cost in every change of the rows and when it
// is let go of (a click after such a fill took a tenth of a second doing that), so it holds only the runs near
// the row the user works on (keepNear), and all of them only while they are few.
//
// Every change goes through select(), as the toolkit's views ask for it (Clear, Select, Deselect, Toggle, and the
// current part that a Shift+click or Shift+arrow replaces), and is worked out on the runs; the views then hear
// selectionChanged with at most one range that gained rows and one that lost some (each over the rows between
// the first and the last such row). Readers of the selection ask runs() or rowSelected(), never the toolkit's
// part. A change of the rows' order is the model's to carry over (FileListModel::changeOrder): it hands the runs
// the files make in the new order to setRuns().
#include <QItemSelectionModel>

class QAbstractItemView;
class QEvent;

#include <utility>
#include <vector>

class FileListSelection : public QItemSelectionModel
{
    Q_OBJECT

public:
    // Rows first and last, sorted, neither overlapping nor touching.
    using Runs = std::vector<std::pair<int, int>>;

    explicit FileListSelection(QAbstractItemModel *model, QObject *parent = nullptr);

    void select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;
    void clear() override;

    // The rows selected.
    const Runs &runs() const { return m_runs; }
    bool rowSelected(int row) const;
    bool anySelected() const { return !m_runs.empty(); }
    // The selection becomes these rows, all of them lasting (a Shift+click after it keeps them).
    void setRuns(Runs runs);
    // The rows of a change of their order: the toolkit's part lets go of its kept indexes first, quietly, so that
    // the change moves none of them; setRuns() then says where the files went.
    void rowsReordering();

    // The toolkit's part holds the runs within this many rows of the row the user works on, once there are
    // more than kWholeRuns of them (a view reads its part when a press, a release or a key comes).
    static constexpr int kNearRows = 1000;
    static constexpr int kWholeRuns = 512;
    // Before the toolkit's view reads its part for an input at this row (the row under the mouse, the current).
    void keepNear(int row);
    // keepNear for an input a view is about to take: a mouse's row, or the current row for a key.
    void keepNearInput(const QAbstractItemView *view, const QEvent *event);

    static Runs unite(const Runs &a, const Runs &b);
    static Runs minus(const Runs &a, const Runs &b);
    // Sorts rows given as runs in any order and joins those that overlap or touch.
    static Runs normalized(Runs runs);

private:
    // The selection after a command on the lasting and current parts (as the toolkit's own merge does).
    static Runs merged(const Runs &lasting, const Runs &current, QItemSelectionModel::SelectionFlags command);
    // Makes the selection `runs`, tells the views what changed and puts the toolkit's part in step.
    void become(Runs runs);
    void mirror();
    // Whether a part of the selection holds this row or one after it.
    bool reaches(int row) const;
    static void insertRows(Runs &runs, int first, int count);
    static void removeRows(Runs &runs, int first, int last);

    Runs m_lasting;
    Runs m_current;
    QItemSelectionModel::SelectionFlags m_currentCommand = QItemSelectionModel::NoUpdate;
    Runs m_runs;
    // The row the toolkit's part is kept near.
    int m_near = 0;
};
