/*
 * Keeps the list's selection as sorted runs of whole rows and works out every command on those
 * runs. select() turns the asked ranges into runs and folds them into a lasting part and a current
 * part. The result goes to become(), which tells the views about at most one gained range and one
 * lost range, then calls mirror(). mirror() quietly rewrites the toolkit's own part: with all runs
 * while they are few, otherwise with only those near m_near. Row insertions and removals in the
 * model shift all three run lists before mirror() runs again.
 */
#include "manager/FileListSelection.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>

FileListSelection::FileListSelection(QAbstractItemModel *model, QObject *parent) : QItemSelectionModel(model, parent)
{
    // Rows inserted or removed move the runs after them, as they move the toolkit's kept indexes.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        // Only top-level rows count. A change that starts after every part's last selected row
        // moves no run, so it is skipped.
        if (parent.isValid() || !reaches(first))
            return;
        for (Runs *runs : {&m_lasting, &m_current, &m_runs})
            insertRows(*runs, first, last - first + 1);
        // The toolkit's part is built again from the moved runs.
        mirror();
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &parent, int first, int last) {
        if (parent.isValid() || !reaches(first))
            return;
        for (Runs *runs : {&m_lasting, &m_current, &m_runs})
            removeRows(*runs, first, last);
        mirror();
    });
}

bool FileListSelection::reaches(int row) const
{
    // Each list is sorted, so its last run holds its highest row: one look per list is enough.
    for (const Runs *runs : {&m_lasting, &m_current, &m_runs})
        if (!runs->empty() && runs->back().second >= row)
            return true;
    return false;
}

void FileListSelection::select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    select(QItemSelection(index, index), command);
}

void FileListSelection::select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || command == QItemSelectionModel::NoUpdate)
        return;
    // Whole rows: a range of some columns selects its rows.
    Runs asked;
    asked.reserve(static_cast<size_t>(selection.size()));
    // Ranges of another model, or below a top-level row, are dropped. Only the top and bottom rows
    // of a range matter; its columns are ignored.
    for (const QItemSelectionRange &range : selection)
        if (range.isValid() && range.model() == model() && !range.parent().isValid())
            asked.emplace_back(range.top(), range.bottom());
    // Ranges may overlap or come out of order: (4,6), (1,2) and (3,3) become the one run 1..6.
    asked = normalized(std::move(asked));
    // As the toolkit's own selection does: a clear empties both parts, a change not of the current part makes
    // the current part lasting first, and a select, deselect or toggle becomes the new current part.
    if (command & QItemSelectionModel::Clear) {
        m_lasting.clear();
        m_current.clear();
    }
    if (!(command & QItemSelectionModel::Current)) {
        // A plain click after a Shift+click: the Shift range's command, say Select over 3..8, is
        // applied to the lasting part once, so a later current part can no longer take those rows
        // back.
        m_lasting = merged(m_lasting, m_current, m_currentCommand);
        m_current.clear();
    }
    // Without Select, Deselect or Toggle, the current part and its command stay as the steps above
    // left them.
    if (command & (QItemSelectionModel::Toggle | QItemSelectionModel::Select | QItemSelectionModel::Deselect)) {
        m_currentCommand = command;
        m_current = std::move(asked);
    }
    // The whole selection is worked out again from both parts each time, so a Shift range that
    // shrinks gives its rows back.
    become(merged(m_lasting, m_current, m_currentCommand));
}

void FileListSelection::clear()
{
    select(QItemSelection(), QItemSelectionModel::Clear);
    clearCurrentIndex();
}

void FileListSelection::setRuns(Runs runs)
{
    // All rows are lasting and there is no current part; with NoUpdate as the current command,
    // merged() returns the lasting part alone.
    m_lasting = runs;
    m_current.clear();
    m_currentCommand = QItemSelectionModel::NoUpdate;
    become(std::move(runs));
}

void FileListSelection::rowsReordering()
{
    // With signals blocked, the views hear nothing, and the toolkit's part lets go of its kept
    // indexes before the rows move. m_runs stays as it was until setRuns().
    const QSignalBlocker quiet(this);
    QItemSelectionModel::select(QItemSelection(), QItemSelectionModel::Clear);
}

bool FileListSelection::rowSelected(int row) const
{
    // The first run starting after the row is found; the run before it holds the row if it ends at
    // or after it. With runs (2,4) and (8,9), row 3 finds (2,4), which ends at 4 ≥ 3, so it is
    // selected; row 6 finds (2,4), which ends at 4 < 6, so it is not.
    const auto after =
        std::upper_bound(m_runs.begin(), m_runs.end(), row, [](int r, const auto &run) { return r < run.first; });
    return after != m_runs.begin() && std::prev(after)->second >= row;
}

void FileListSelection::keepNear(int row)
{
    // Nothing is done while all runs are mirrored (at most kWholeRuns), or for a row less than 500
    // from the kept one, whose window of ±1000 rows still covers it.
    if (row < 0 || m_runs.size() <= static_cast<size_t>(kWholeRuns) || std::abs(row - m_near) < kNearRows / 2)
        return;
    m_near = row;
    mirror();
}

void FileListSelection::keepNearInput(const QAbstractItemView *view, const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // The row under the pointer; indexAt() gives row -1 off the rows, which keepNear()
        // ignores.
        keepNear(view->indexAt(static_cast<const QMouseEvent *>(event)->position().toPoint()).row());
        break;
    case QEvent::KeyPress:
        keepNear(view->currentIndex().row());
        break;
    default:
        break;
    }
}

void FileListSelection::become(Runs runs)
{
    // Both differences are taken before m_runs changes: gained is what the new runs hold and the
    // old ones do not, and lost is the reverse.
    const Runs gained = minus(runs, m_runs);
    const Runs lost = minus(m_runs, runs);
    m_runs = std::move(runs);
    mirror();
    if (gained.empty() && lost.empty())
        return;
    // One range each, whatever the runs: a view repaints the rows of it in sight, and pays for no more.
    const int right = std::max(model()->columnCount() - 1, 0);
    const auto over = [&](const Runs &rows) {
        QItemSelection range;
        if (!rows.empty())
            range.append(
                QItemSelectionRange(model()->index(rows.front().first, 0), model()->index(rows.back().second, right)));
        return range;
    };
    emit selectionChanged(over(gained), over(lost));
}

void FileListSelection::mirror()
{
    const int rows = model()->rowCount();
    const int right = std::max(model()->columnCount() - 1, 0);
    int first = 0;
    int last = rows - 1;
    // With more than kWholeRuns runs, only rows within kNearRows of m_near are mirrored: m_near
    // 300 gives rows 0..1300, clipped to the model's last row.
    if (m_runs.size() > static_cast<size_t>(kWholeRuns)) {
        first = std::max(m_near - kNearRows, 0);
        last = std::min(m_near + kNearRows, rows - 1);
    }
    QItemSelection part;
    auto run =
        std::lower_bound(m_runs.begin(), m_runs.end(), first, [](const auto &r, int row) { return r.second < row; });
    for (; run != m_runs.end() && run->first <= last; ++run)
        part.append(QItemSelectionRange(model()->index(std::max(run->first, first), 0),
                                        model()->index(std::min(run->second, last), right)));
    // The toolkit's part is never empty while rows are selected: its own clearSelection() looks at it first.
    if (part.isEmpty() && !m_runs.empty() && m_runs.front().second < rows)
        part.append(
            QItemSelectionRange(model()->index(m_runs.front().first, 0), model()->index(m_runs.front().second, right)));
    // The part is cleared and refilled with signals blocked, so no view hears this rebuild as a
    // change of the selection.
    const QSignalBlocker quiet(this);
    QItemSelectionModel::select(QItemSelection(), QItemSelectionModel::Clear);
    if (!part.isEmpty())
        QItemSelectionModel::select(part, QItemSelectionModel::Select);
}

FileListSelection::Runs FileListSelection::merged(const Runs &lasting, const Runs &current,
                                                  QItemSelectionModel::SelectionFlags command)
{
    // With no current part, or a command that neither adds nor removes, the lasting part stands as
    // it is.
    if (current.empty() ||
        !(command & (QItemSelectionModel::Select | QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)))
        return lasting;
    // Deselect is tested before Toggle and Select, so it wins when the flags are combined.
    if (command & QItemSelectionModel::Deselect)
        return minus(lasting, current);
    if (command & QItemSelectionModel::Toggle)
        return unite(minus(lasting, current), minus(current, lasting));
    return unite(lasting, current);
}

FileListSelection::Runs FileListSelection::unite(const Runs &a, const Runs &b)
{
    Runs out;
    out.reserve(a.size() + b.size());
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        // Both inputs must be sorted; this is a two-way merge by first row. A run starting at most
        // one past the last run out extends it, so (1,3) and (4,6) become (1,6).
        const auto &next = j == b.size() || (i < a.size() && a[i].first <= b[j].first) ? a[i++] : b[j++];
        if (!out.empty() && next.first <= out.back().second + 1)
            out.back().second = std::max(out.back().second, next.second);
        else
            out.push_back(next);
    }
    return out;
}

FileListSelection::Runs FileListSelection::minus(const Runs &a, const Runs &b)
{
    Runs out;
    out.reserve(a.size());
    size_t j = 0;
    for (auto [first, last] : a) {
        // j only moves forward: a's runs are sorted, so b's runs ending before this run end before
        // the next one too.
        while (j < b.size() && b[j].second < first)
            ++j;
        // Each b run that meets this run cuts off what lies before it and moves first past it:
        // (1,10) minus (3,4) and (7,12) gives (1,2) and (5,6).
        for (size_t k = j; k < b.size() && b[k].first <= last && first <= last; ++k) {
            if (b[k].first > first)
                out.emplace_back(first, b[k].first - 1);
            first = std::max(first, b[k].second + 1);
        }
        if (first <= last)
            out.emplace_back(first, last);
    }
    return out;
}

FileListSelection::Runs FileListSelection::normalized(Runs runs)
{
    std::sort(runs.begin(), runs.end());
    // std::sort orders pairs by first row, then by last row; unite() with an empty list joins
    // neighbours.
    return unite(runs, {});
}

void FileListSelection::insertRows(Runs &runs, int first, int count)
{
    Runs out;
    out.reserve(runs.size() + 1);
    for (const auto &[top, bottom] : runs) {
        // Rows 5..6 inserted (first 5, count 2): run 1..3 stays, run 7..9 becomes 9..11, and run
        // 4..8 splits into 4..4 and 7..10.
        if (bottom < first) {
            out.emplace_back(top, bottom);
        } else if (top >= first) {
            out.emplace_back(top + count, bottom + count);
        } else {
            // The new rows are not selected: the run is cut around them.
            out.emplace_back(top, first - 1);
            out.emplace_back(first + count, bottom + count);
        }
    }
    runs.swap(out);
}

void FileListSelection::removeRows(Runs &runs, int first, int last)
{
    const int count = last - first + 1;
    // Rows 5..7 removed (count 3): run 2..9 leaves 2..4 and 8..9. The run 8..9 moves up to 5..6,
    // which touches 2..4, so normalized() joins them into 2..6.
    Runs out = minus(runs, {{first, last}});
    for (auto &[top, bottom] : out)
        if (top > last) {
            top -= count;
            bottom -= count;
        }
    runs = normalized(std::move(out));
}
