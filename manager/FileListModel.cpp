#include "manager/FileListModel.h"

#include "common/clsFilePath.h"
#include "common/gui/FileTypeByName.h"
#include "common/gui/WrappedLineImages.h"
#include "ui/Modtree3_listviews.h"
#include "ui/mListviewDefs.h"

#include <QDateTime>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace {
struct FileListColumn
{
    const char *caption;
    const char *tag; // the kind of sort a report list's column takes
    Qt::Alignment alignment;
};
const FileListColumn kFileListColumns[] = {
    {"名称", "str", Qt::AlignLeft},
    {"大小(K)", "num", Qt::AlignRight},
    {"类型", "str", Qt::AlignLeft},
    {"日期", "date", Qt::AlignLeft},
};

// The kilobytes the size column shows (rounded up), and the minute the date column shows: what a row is sorted
// by, so that two rows showing the same text are equal.
qint64 shownKilobytes(qint64 bytes)
{
    return bytes <= 0 ? 0 : (bytes + 1023) / 1024;
}

qint64 shownMinute(qint64 seconds)
{
    return seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
}

template <class T> int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

FileListModel::FileListModel(QObject *parent) : QAbstractTableModel(parent)
{
    static_assert(sizeof(Row) == 32, "a row's record stays 32 bytes");
}

FileListModel::~FileListModel()
{
    stopMeasuring();
}

void FileListModel::clear(const QString &folder)
{
    beginResetModel();
    ++m_rowsSerial;
    m_typesLearned = 0;
    m_folder = folder;
    stopMeasuring();
    m_unmeasuredFrom = SIZE_MAX;
    // Given back, not only emptied: the last folder may have held 300,000 rows.
    m_rows.clear();
    std::vector<quint32>().swap(m_order);
    std::vector<quint32>().swap(m_spareOrder);
    m_names.clear();
    m_widestName = 0;
    m_tallestName = m_lineHeight;
    m_listed = 0;
    m_gathered = 0;
    std::vector<quint32>().swap(m_gatheredSorted);
    std::vector<int>().swap(m_gatheredAt);
    m_gatheredAtKnown = true;
    std::vector<QString>().swap(m_types);
    m_typeIds.clear();
    std::vector<Icons>().swap(m_icons);
    m_iconIds.clear();
    m_wideTypes.clear();
    m_wideIcons.clear();
    endResetModel();
}

quint32 FileListModel::typeOf(quint32 id) const
{
    const Row &row = m_rows[id];
    if (row.type == kWide)
        return m_wideTypes.value(id);
    if (row.type != kUnknown)
        return row.type;
    const QString text = FileTypeByName::describe(nameOf(row).toString());
    auto found = m_typeIds.constFind(text);
    if (found == m_typeIds.constEnd()) {
        found = m_typeIds.insert(text, static_cast<quint32>(m_types.size()));
        m_types.push_back(text);
    }
    // The row's own cache: the type follows from the name alone.
    keepNumber(id, *found, &Row::type, m_wideTypes);
    return *found;
}

void FileListModel::keepNumber(quint32 id, quint32 number, quint16 Row::*field, QHash<quint32, quint32> &wide) const
{
    if (number >= kWide)
        wide.insert(id, number);
    // In place, shared or not: no snapshot's reader reads a field not yet filled in (see Row).
    const_cast<Row &>(m_rows[id]).*field = static_cast<quint16>(std::min<quint32>(number, kWide));
}

const FileListModel::Icons &FileListModel::iconsOf(quint32 id) const
{
    const Row &row = m_rows[id];
    quint32 number = row.icon == kWide ? m_wideIcons.value(id) : row.icon;
    if (row.icon == kUnknown) {
        const QString ext = clsFilePath().getFileExtName(nameOf(row).toString());
        auto found = m_iconIds.constFind(ext);
        if (found == m_iconIds.constEnd()) {
            Icons icons;
            if (iconSource) {
                icons.small = iconSource(ext, 16);
                icons.large = iconSource(ext, 32);
            }
            found = m_iconIds.insert(ext, static_cast<quint32>(m_icons.size()));
            m_icons.push_back(icons);
        }
        number = *found;
        keepNumber(id, number, &Row::icon, m_wideIcons);
    }
    return m_icons[number];
}

template <class NameTexts, class TypeCompare>
bool FileListModel::before(const Row &a, const Row &b, int column, Qt::SortOrder order, const NameTexts &names,
                           const TypeCompare &typeCompare)
{
    int c = 0;
    switch (column) {
    case NameColumn:
        c = nameIn(names, a).compare(nameIn(names, b));
        break;
    case TypeColumn:
        c = typeCompare();
        break;
    case SizeColumn:
    case DateColumn:
        // A blank cell goes after the others whichever the direction.
        if (a.statted != b.statted)
            return a.statted != 0;
        if (!a.statted)
            return false;
        c = column == SizeColumn ? threeWay(shownKilobytes(a.size), shownKilobytes(b.size))
                                 : threeWay(shownMinute(a.modified), shownMinute(b.modified));
        break;
    default:
        return false;
    }
    return order == Qt::DescendingOrder ? c > 0 : c < 0;
}

bool FileListModel::before(quint32 a, quint32 b) const
{
    return before(m_rows[a], m_rows[b], m_sortColumn, m_sortOrder, m_names, [this, a, b] {
        // Both found before either text is read: finding one may add to the texts.
        const quint32 ta = typeOf(a);
        const quint32 tb = typeOf(b);
        return ta == tb ? 0 : m_types[ta].compare(m_types[tb]);
    });
}

void FileListModel::add(const std::vector<FileListLoader::File> &files, Arrival arrival)
{
    add(files.data(), files.size(), arrival);
}

void FileListModel::add(const FileListLoader::File *files, size_t count, Arrival arrival)
{
    if (count == 0)
        return;
    if (arrival == Arrival::InPlace)
        placeGathered();
    ++m_rowsSerial;
    const quint32 first = static_cast<quint32>(m_rows.size());
    for (size_t i = 0; i < count; ++i) {
        const FileListLoader::File &file = files[i];
        Row row;
        // A name on disk is at most 255 bytes.
        const QStringView name = QStringView(file.name).left(0xFFFE);
        row.nameLength = static_cast<quint16>(name.size());
        row.nameAt = static_cast<quint32>(m_names.appendTogether(name.utf16(), name.size()));
        row.stamp = ++m_listed;
        row.statted = file.statted ? 1 : 0;
        row.size = file.statted ? file.size : 0;
        row.modified = file.statted ? file.modified : 0;
        const auto id = static_cast<quint32>(m_rows.size());
        m_rows.push_back(row);
        // Measured on the worker that read it, else here; in an earlier font, on the measuring worker.
        if (file.nameWidth < 0)
            measureName(id);
        else if (file.measuredIn == m_fontSerial)
            keepMeasure(file.nameWidth, file.nameHeight, id);
        else
            m_unmeasuredFrom = std::min<size_t>(m_unmeasuredFrom, id);
    }
    measureOnWorker();
    const int n = static_cast<int>(m_order.size());
    const int k = static_cast<int>(count);
    // The new rows' numbers in m_rows, in the order shown; equal rows keep the order they were listed in, also
    // against the rows already there.
    std::vector<quint32> added(count);
    std::iota(added.begin(), added.end(), first);
    const auto less = [this](quint32 a, quint32 b) { return before(a, b); };
    std::stable_sort(added.begin(), added.end(), less);
    if (arrival == Arrival::AtTheEnd) {
        beginInsertRows(QModelIndex(), n, n + k - 1);
        for (quint32 i = 0; i < count; ++i)
            m_order.push_back(first + i);
        endInsertRows();
        // Their order is kept apart meanwhile (4 bytes a gathered row moved per batch, nothing in the views), so
        // that the placing at the end only merges.
        mergeSorted(m_gatheredSorted, added);
        if (m_gatheredAtKnown) {
            const std::vector<int> at = placesInHead(added, n - m_gathered);
            const quint32 base = first - static_cast<quint32>(m_gathered);
            m_gatheredAt.resize(static_cast<size_t>(m_gathered + k));
            for (int j = 0; j < k; ++j)
                m_gatheredAt[added[static_cast<size_t>(j)] - base] = at[static_cast<size_t>(j)];
        }
        m_gathered += k;
        return;
    }
    const auto place = std::upper_bound(m_order.begin(), m_order.end(), added.front(), less);
    if (place == std::upper_bound(place, m_order.end(), added.back(), less)) {
        // One place: the batch goes in as it is.
        const int at = static_cast<int>(place - m_order.begin());
        beginInsertRows(QModelIndex(), at, at + k - 1);
        m_order.insert(m_order.begin() + at, added.begin(), added.end());
        endInsertRows();
        return;
    }
    // Rows for many places: inserted one run at a time, each insert would move every row after it in the views'
    // own tables. They are announced at the end, then merged into their places in one change of the order, which
    // moves only the row numbers after the first place and touches nothing per row in the views.
    beginInsertRows(QModelIndex(), n, n + k - 1);
    m_order.insert(m_order.end(), added.begin(), added.end());
    endInsertRows();
    placeTail(added);
}

void FileListModel::mergeSorted(std::vector<quint32> &into, const std::vector<quint32> &added) const
{
    // From the back, each new row after the rows equal to it (listed earlier): a search below where the last
    // one went, then one move of the rows after it.
    const auto less = [this](quint32 a, quint32 b) { return before(a, b); };
    const size_t old = into.size();
    into.resize(old + added.size());
    size_t end = old;
    for (size_t j = added.size(); j-- > 0;) {
        const size_t place = static_cast<size_t>(
            std::upper_bound(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(end), added[j], less) -
            into.begin());
        std::move_backward(into.begin() + static_cast<std::ptrdiff_t>(place),
                           into.begin() + static_cast<std::ptrdiff_t>(end),
                           into.begin() + static_cast<std::ptrdiff_t>(end + j + 1));
        into[place + j] = added[j];
        end = place;
    }
}

void FileListModel::placeGathered()
{
    if (m_gathered == 0)
        return;
    std::vector<quint32> sorted;
    sorted.swap(m_gatheredSorted);
    std::vector<int> at;
    if (m_gatheredAtKnown) {
        const quint32 base = static_cast<quint32>(m_rows.size()) - static_cast<quint32>(m_gathered);
        at.reserve(sorted.size());
        for (const quint32 id : sorted)
            at.push_back(m_gatheredAt[id - base]);
    }
    m_gathered = 0;
    std::vector<int>().swap(m_gatheredAt);
    m_gatheredAtKnown = true;
    placeTail(sorted, std::move(at));
}

std::vector<int> FileListModel::placesInHead(const std::vector<quint32> &added, int head) const
{
    // A merge of two long runs costs about a comparison per row, not a full search each.
    const auto less = [this](quint32 a, quint32 b) { return before(a, b); };
    std::vector<int> at(added.size());
    const auto end = m_order.begin() + head;
    auto from = m_order.begin();
    for (size_t i = 0; i < added.size(); ++i) {
        std::ptrdiff_t step = 1;
        auto to = from;
        while (to != end && !less(added[i], *to)) {
            from = to + 1;
            to = end - from > step ? from + step : end;
            step *= 2;
        }
        from = std::upper_bound(from, to, added[i], less);
        at[i] = static_cast<int>(from - m_order.begin());
    }
    return at;
}

void FileListModel::placeTail(const std::vector<quint32> &added, std::vector<int> at)
{
    const int k = static_cast<int>(added.size());
    const int n = static_cast<int>(m_order.size()) - k;
    // The tail holds the last rows listed, in the order listed: where each of them stands in `added`.
    const quint32 base = static_cast<quint32>(m_rows.size()) - static_cast<quint32>(k);
    std::vector<int> sortedAt(static_cast<size_t>(k));
    for (int j = 0; j < k; ++j)
        sortedAt[added[static_cast<size_t>(j)] - base] = j;
    if (at.size() != added.size())
        at = placesInHead(added, n);
    bool same = at.front() == n;
    for (int j = 0; j < k && same; ++j)
        same = m_order[static_cast<size_t>(n + j)] == added[static_cast<size_t>(j)];
    if (same)
        return;
    // From the back: the rows from the j-th new row's place on move down by the j + 1 new rows before them.
    std::vector<quint32> order;
    order.swap(m_spareOrder);
    order.assign(m_order.begin(), m_order.end());
    int end = n;
    for (int j = k - 1; j >= 0; --j) {
        const int place = at[static_cast<size_t>(j)];
        std::move_backward(order.begin() + place, order.begin() + end, order.begin() + end + j + 1);
        order[static_cast<size_t>(place + j)] = added[static_cast<size_t>(j)];
        end = place;
    }
    changeOrder(order, [&](int row) {
        if (row < n)
            return row + static_cast<int>(std::upper_bound(at.begin(), at.end(), row) - at.begin());
        const int j = sortedAt[m_order[static_cast<size_t>(row)] - base];
        return at[static_cast<size_t>(j)] + j;
    });
    // The order before, for the next change.
    m_spareOrder.swap(order);
}

void FileListModel::changeOrder(std::vector<quint32> &order, const std::function<int(int)> &newRowOf)
{
    // The carried selection's files, by their records: its runs, not a kept index per selected row (a bit a row:
    // no fresh pages worth counting).
    std::vector<bool> selected;
    const bool carry = m_carried && m_carried->model() == this && m_carried->anySelected();
    if (carry) {
        selected.assign(m_rows.size(), false);
        for (const auto &[top, bottom] : m_carried->runs())
            for (int row = top; row <= bottom; ++row)
                selected[m_order[static_cast<size_t>(row)]] = true;
        m_carried->rowsReordering();
    }
    ++m_rowsSerial;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList kept = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(kept.size());
    for (const QModelIndex &index : kept)
        moved << createIndex(newRowOf(index.row()), index.column());
    changePersistentIndexList(kept, moved);
    m_order.swap(order);
    FileListSelection::Runs runs;
    if (carry) {
        const int rows = rowCount();
        for (int row = 0; row < rows;) {
            if (!selected[m_order[static_cast<size_t>(row)]]) {
                ++row;
                continue;
            }
            int last = row;
            while (last + 1 < rows && selected[m_order[static_cast<size_t>(last + 1)]])
                ++last;
            runs.emplace_back(row, last);
            row = last + 1;
        }
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // After the toolkit's selection has heard of the new order: it takes its part of the runs from there on.
    if (carry)
        m_carried->setRuns(std::move(runs));
}

void FileListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    if (column == TypeColumn)
        learnTypes(rowCount());
    takeSorted(sortWork(column, order)());
}

bool FileListModel::learnTypes(int rows)
{
    // Only rows that came after the last look, or whose name changed, are left without one.
    const size_t end = std::min(m_rows.size(), m_typesLearned + static_cast<size_t>(std::max(rows, 0)));
    for (; m_typesLearned < end; ++m_typesLearned)
        typeOf(static_cast<quint32>(m_typesLearned));
    return m_typesLearned == m_rows.size();
}

std::function<FileListModel::Sorted()> FileListModel::sortWork(int column, Qt::SortOrder order)
{
    // The gathered rows first take the places of the order they came in, so that rows equal for the new order
    // keep the order they would have had, added in place.
    placeGathered();
    // What the work reads, as it is now: the records and the names shared, not copied (the order alone, 4 bytes a
    // row, into a buffer kept for it).
    struct Input
    {
        Rows::Snapshot rows;
        Names::Snapshot names;
        std::vector<quint32> shown;
        // An order by type only: the numbers from kWide on, and the types' texts.
        QHash<quint32, quint32> wideTypes;
        std::vector<QString> types;
    };
    auto input = std::make_shared<Input>();
    if (column == TypeColumn) {
        // Every row's type is in its record from here on.
        learnTypes(rowCount());
        input->wideTypes = m_wideTypes;
        input->types = m_types;
    }
    input->rows = m_rows.snapshot();
    input->names = m_names.snapshot();
    input->shown.swap(m_spareOrder);
    input->shown.assign(m_order.begin(), m_order.end());
    Sorted sorted;
    sorted.column = column;
    sorted.order = order;
    sorted.rowsSerial = m_rowsSerial;
    return [input, sorted]() mutable {
        const Input &in = *input;
        const auto typeOfRow = [&in](quint32 id) {
            const quint16 type = in.rows[id].type;
            return type == kWide ? in.wideTypes.value(id) : quint32(type);
        };
        const size_t n = in.shown.size();
        sorted.places.resize(n);
        std::iota(sorted.places.begin(), sorted.places.end(), 0);
        // Rows equal for this order keep the order they had.
        std::stable_sort(sorted.places.begin(), sorted.places.end(), [&](int a, int b) {
            const quint32 ia = in.shown[static_cast<size_t>(a)];
            const quint32 ib = in.shown[static_cast<size_t>(b)];
            return before(in.rows[ia], in.rows[ib], sorted.column, sorted.order, in.names, [&] {
                const quint32 ta = typeOfRow(ia);
                const quint32 tb = typeOfRow(ib);
                return ta == tb ? 0 : in.types[ta].compare(in.types[tb]);
            });
        });
        sorted.shown.resize(n);
        sorted.placeOf.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const auto from = static_cast<size_t>(sorted.places[i]);
            sorted.shown[i] = in.shown[from];
            sorted.placeOf[from] = static_cast<int>(i);
        }
        // Let go of here, not on the window thread, and before the answer is handed over: the window thread may
        // change the rows then without a copy.
        input.reset();
        return std::move(sorted);
    };
}

bool FileListModel::takeSorted(Sorted sorted)
{
    const size_t n = m_order.size();
    if (sorted.rowsSerial != m_rowsSerial || sorted.places.size() != n || sorted.shown.size() != n ||
        sorted.placeOf.size() != n || sorted.column < 0 || sorted.column >= ColumnCount)
        return false;
    m_sortColumn = sorted.column;
    m_sortOrder = sorted.order;
    m_arrowShown = true;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    bool same = true;
    for (size_t i = 0; i < n && same; ++i)
        same = sorted.places[i] == static_cast<int>(i);
    if (!same) {
        changeOrder(sorted.shown, [&placeOf = sorted.placeOf](int row) { return placeOf[static_cast<size_t>(row)]; });
        // The order before, for the next change.
        m_spareOrder.swap(sorted.shown);
    }
    return true;
}

QString FileListModel::name(int row) const
{
    return row >= 0 && row < rowCount() ? nameOf(shownRow(row)).toString() : QString();
}

QString FileListModel::path(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    QString folder = m_folder;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/') + nameOf(shownRow(row)).toString();
}

int FileListModel::rowOfName(const QString &name) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (nameOf(shownRow(i)) == name)
            return i;
    return -1;
}

std::vector<std::pair<int, int>> FileListModel::rowsNamed(const QStringList &sortedNames) const
{
    std::vector<std::pair<int, int>> runs;
    if (sortedNames.isEmpty())
        return runs;
    const auto less = [](QStringView a, QStringView b) { return a.compare(b) < 0; };
    const auto named = [&](int row) {
        return std::binary_search(sortedNames.begin(), sortedNames.end(), nameOf(shownRow(row)), less);
    };
    const int rows = rowCount();
    for (int row = 0; row < rows;) {
        if (!named(row)) {
            ++row;
            continue;
        }
        int last = row;
        while (last + 1 < rows && named(last + 1))
            ++last;
        runs.emplace_back(row, last);
        row = last + 1;
    }
    return runs;
}

void FileListModel::setName(int row, const QString &name)
{
    if (row < 0 || row >= rowCount())
        return;
    ++m_rowsSerial;
    const quint32 id = m_order[static_cast<size_t>(row)];
    // Its own copy when a worker reads it.
    Row &r = m_rows.changed(id);
    // Its type is found again (learnTypes() goes on from the first row without one).
    m_typesLearned = std::min(m_typesLearned, static_cast<size_t>(id));
    const QStringView kept = QStringView(name).left(0xFFFE);
    r.nameLength = static_cast<quint16>(kept.size());
    r.nameAt = static_cast<quint32>(m_names.appendTogether(kept.utf16(), kept.size()));
    r.type = kUnknown;
    r.icon = kUnknown;
    const bool wider = measureName(id);
    if (m_gathered > 0 && row < rowCount() - m_gathered)
        // A row the gathered ones go among has another name: their places are found again at the end.
        m_gatheredAtKnown = false;
    if (row >= rowCount() - m_gathered) {
        // A gathered row is placed by its new name.
        std::erase(m_gatheredSorted, id);
        mergeSorted(m_gatheredSorted, {id});
    }
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    if (wider)
        emit widestNameGrew();
}

std::pair<int, int> FileListModel::measure(const QString &name, const QFont &font, const QFontMetrics &metrics,
                                           int wrap, int lineHeight)
{
    const int width = metrics.horizontalAdvance(name);
    if (width <= wrap)
        return {width, lineHeight};
    // Laid out only when it takes more than one line.
    QTextLayout layout(name, font);
    layOutName(layout, wrap);
    return {width, std::max(lineHeight, static_cast<int>(std::ceil(layout.boundingRect().height())))};
}

bool FileListModel::keepMeasure(int width, int height, quint32 id)
{
    bool grew = false;
    if (width > m_widestName) {
        m_widestName = width;
        m_widestRow = id;
        grew = true;
    }
    if (height > m_tallestName) {
        m_tallestName = height;
        m_tallestRow = id;
        grew = true;
    }
    return grew;
}

bool FileListModel::measureName(quint32 id)
{
    // A name whose every character were the font's widest would still be narrower than both the widest and the
    // wrap: not measured.
    if (!m_nameFont || id >= m_rows.size())
        return false;
    const QStringView name = nameOf(m_rows[id]);
    const qint64 bound = static_cast<qint64>(name.size()) * m_nameFont->maxWidth();
    if (bound <= m_widestName && bound <= m_wrapWidth)
        return false;
    const auto [width, height] = measure(name.toString(), m_font, *m_nameFont, m_wrapWidth, m_lineHeight);
    return keepMeasure(width, height, id);
}

std::function<void(FileListLoader::File &file)> FileListModel::nameMeasure() const
{
    if (!m_nameFont)
        return {};
    // Its font and metrics are made on the thread that runs it, at its first name.
    struct Own
    {
        QFont font;
        std::optional<QFontMetrics> metrics;
    };
    // A font that shares nothing with the views' (whose lookups change their font's private data); each worker
    // then makes its own copy of it.
    return [font = wrappedLineOwnFont(m_font), wrap = m_wrapWidth, lineHeight = m_lineHeight, serial = m_fontSerial,
            own = std::shared_ptr<Own>()](FileListLoader::File &file) mutable {
        if (!own) {
            own = std::make_shared<Own>();
            own->font = wrappedLineOwnFont(font);
            own->metrics.emplace(own->font);
        }
        const auto [width, height] = measure(file.name, own->font, *own->metrics, wrap, lineHeight);
        file.nameWidth = width;
        file.nameHeight = height;
        file.measuredIn = serial;
    };
}

void FileListModel::layOutName(QTextLayout &layout, qreal width, Qt::Alignment alignment)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

void FileListModel::setNameFont(const QFont &font)
{
    if (m_nameFont && font == m_font)
        return;
    m_font = font;
    m_nameFont.emplace(font);
    m_wrapWidth = 9 * m_nameFont->horizontalAdvance(QChar(0x4E2D));
    // A line's height where a Han character comes from another font than a Latin letter.
    QTextLayout line(QStringLiteral("中Ag"), font);
    layOutName(line, m_wrapWidth);
    m_lineHeight = static_cast<int>(std::ceil(line.boundingRect().height()));
    ++m_fontSerial;
    stopMeasuring();
    m_widestName = 0;
    m_tallestName = m_lineHeight;
    if (m_rows.empty())
        return;
    // The names that were the widest and the tallest are so again, or nearly, in most fonts: measured here, the
    // view's items fit them at once, and grow as the worker finds wider or taller ones.
    const quint32 widest = m_widestRow;
    const quint32 tallest = m_tallestRow;
    measureName(widest);
    measureName(tallest);
    m_unmeasuredFrom = 0;
    measureOnWorker();
}

void FileListModel::stopMeasuring()
{
    if (!m_measurer.joinable())
        return;
    // It stops at its next name (a few microseconds), and its answers still on their way are dropped by serial.
    m_measurerStop->store(true);
    m_measurer.join();
    ++m_measureSerial;
    // Its rows are measured again by the next one.
    m_unmeasuredFrom = std::min(m_unmeasuredFrom, m_measurerFrom);
}

void FileListModel::measureOnWorker()
{
    if (m_measurer.joinable() || m_unmeasuredFrom >= m_rows.size() || !m_nameFont)
        return;
    // The rows and names as they are now, shared; rows that come later in an earlier font wait for the next one.
    const size_t from = m_unmeasuredFrom;
    m_measurerFrom = from;
    m_unmeasuredFrom = SIZE_MAX;
    m_measurerStop = std::make_shared<std::atomic<bool>>(false);
    const quint64 serial = ++m_measureSerial;
    m_measurer = std::thread([this, from, serial, stop = m_measurerStop, rows = m_rows.snapshot(),
                              names = m_names.snapshot(), measure = nameMeasure()]() mutable {
        // A batch's widest and tallest names, handed to the window thread as each batch ends.
        constexpr size_t kBatch = 2048;
        FileListLoader::File file;
        for (size_t at = from; at < rows.size() && !stop->load();) {
            const size_t end = std::min(rows.size(), at + kBatch);
            int width = 0;
            int height = 0;
            quint32 widest = 0;
            quint32 tallest = 0;
            for (; at < end && !stop->load(); ++at) {
                file.name = nameIn(names, rows[at]).toString();
                measure(file);
                if (file.nameWidth > width) {
                    width = file.nameWidth;
                    widest = static_cast<quint32>(at);
                }
                if (file.nameHeight > height) {
                    height = file.nameHeight;
                    tallest = static_cast<quint32>(at);
                }
            }
            const bool last = at >= rows.size();
            // The model outlives the call: its destructor ends this thread first, and takes the calls not yet
            // made with it.
            QMetaObject::invokeMethod(
                this,
                [this, serial, width, height, widest, tallest, last] {
                    if (serial != m_measureSerial)
                        return;
                    bool grew = keepMeasure(width, 0, widest);
                    grew = keepMeasure(0, height, tallest) || grew;
                    if (last) {
                        m_measurer.join();
                        // Rows that came meanwhile measured in an earlier font.
                        measureOnWorker();
                    }
                    if (grew)
                        emit widestNameGrew();
                },
                Qt::QueuedConnection);
        }
    });
}

void FileListModel::setLargeIcons(bool large)
{
    if (m_largeIcons == large)
        return;
    m_largeIcons = large;
    if (!m_order.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_order.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const quint32 id = m_order[static_cast<size_t>(index.row())];
    const Row &row = m_rows[id];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case NameColumn:
            return nameOf(row).toString();
        case SizeColumn:
            // A size or a time that could not be read is left blank, never shown as 0.
            return row.statted ? clsFilePath().lenKstr(row.size, true) : QString();
        case TypeColumn:
            return m_types[typeOf(id)];
        case DateColumn:
            return row.statted ? QDateTime::fromSecsSinceEpoch(row.modified).toString(QStringLiteral("yyyy/M/d H:mm"))
                               : QString();
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        if (column == SizeColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    case Qt::DecorationRole:
        if (column != NameColumn)
            return {};
        return m_largeIcons ? iconsOf(id).large : iconsOf(id).small;
    case mListviewDefs::TagRole:
        return column == NameColumn ? QVariant(path(index.row())) : QVariant();
    case mListviewDefs::KeyRole:
        return column == NameColumn ? QVariant(QStringLiteral("k%1").arg(row.stamp)) : QVariant();
    case mListviewDefs::CollectionStampRole:
        return column == NameColumn ? QVariant(static_cast<int>(row.stamp)) : QVariant();
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    const FileListColumn &column = kFileListColumns[section];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(column.caption);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(column.alignment | Qt::AlignVCenter));
    case Qt::DecorationRole:
        // The arrow of the order, in the sorted column, once the user has sorted.
        if (m_arrowShown && section == m_sortColumn)
            return Modtree3::headerArrowIcon(m_sortOrder == Qt::AscendingOrder);
        return {};
    case mListviewDefs::TagRole:
        return QString::fromLatin1(column.tag);
    default:
        return {};
    }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only the name is edited in place (a rename on disk).
    if (index.column() == NameColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

qint64 FileListModel::bytesHeld() const
{
    qint64 bytes = static_cast<qint64>(m_rows.bytesHeld() + m_names.bytesHeld() +
                                       (m_order.capacity() + m_spareOrder.capacity()) * sizeof(quint32));
    for (const QString &t : m_types)
        bytes += t.capacity() * 2;
    return bytes;
}
