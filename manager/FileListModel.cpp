#include "manager/FileListModel.h"

#include "common/clsFilePath.h"
#include "common/gui/FileTypeByName.h"
#include "ui/Modtree3_listviews.h"
#include "ui/mListviewDefs.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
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

FileListModel::~FileListModel() = default;

void FileListModel::clear(const QString &folder)
{
    beginResetModel();
    m_folder = folder;
    // Given back, not only emptied: the last folder may have held 300,000 rows.
    std::vector<Row>().swap(m_rows);
    std::vector<quint32>().swap(m_order);
    m_names = QString();
    m_listed = 0;
    std::vector<QString>().swap(m_types);
    m_typeIds.clear();
    std::vector<Icons>().swap(m_icons);
    m_iconIds.clear();
    endResetModel();
}

QStringView FileListModel::nameOf(const Row &row) const
{
    return QStringView(m_names).mid(row.nameAt, row.nameLength);
}

quint16 FileListModel::typeOf(const Row &row) const
{
    if (row.type != kUnknown)
        return row.type;
    const QString text = FileTypeByName::describe(nameOf(row).toString());
    auto found = m_typeIds.constFind(text);
    if (found == m_typeIds.constEnd()) {
        found = m_typeIds.insert(text, static_cast<quint16>(m_types.size()));
        m_types.push_back(text);
    }
    // The row's own cache: the type follows from the name alone.
    const_cast<Row &>(row).type = *found;
    return *found;
}

const FileListModel::Icons &FileListModel::iconsOf(const Row &row) const
{
    if (row.icon == kUnknown) {
        const QString ext = clsFilePath().getFileExtName(nameOf(row).toString());
        auto found = m_iconIds.constFind(ext);
        if (found == m_iconIds.constEnd()) {
            Icons icons;
            if (iconSource) {
                icons.small = iconSource(ext, 16);
                icons.large = iconSource(ext, 32);
            }
            found = m_iconIds.insert(ext, static_cast<quint16>(m_icons.size()));
            m_icons.push_back(icons);
        }
        const_cast<Row &>(row).icon = *found;
    }
    return m_icons[row.icon];
}

void FileListModel::knowTypes() const
{
    for (const Row &row : m_rows)
        typeOf(row);
}

bool FileListModel::before(const Row &a, const Row &b) const
{
    int c = 0;
    switch (m_sortColumn) {
    case NameColumn:
        c = nameOf(a).compare(nameOf(b));
        break;
    case TypeColumn: {
        const quint16 ta = typeOf(a);
        const quint16 tb = typeOf(b);
        c = ta == tb ? 0 : m_types[ta].compare(m_types[tb]);
        break;
    }
    case SizeColumn:
    case DateColumn:
        // A blank cell goes after the others whichever the direction.
        if (a.statted != b.statted)
            return a.statted != 0;
        if (!a.statted)
            return false;
        c = m_sortColumn == SizeColumn ? threeWay(shownKilobytes(a.size), shownKilobytes(b.size))
                                       : threeWay(shownMinute(a.modified), shownMinute(b.modified));
        break;
    default:
        return false;
    }
    return m_sortOrder == Qt::DescendingOrder ? c > 0 : c < 0;
}

void FileListModel::add(const std::vector<FileListLoader::File> &files)
{
    add(files.data(), files.size());
}

void FileListModel::add(const FileListLoader::File *files, size_t count)
{
    if (count == 0)
        return;
    const quint32 first = static_cast<quint32>(m_rows.size());
    for (size_t i = 0; i < count; ++i) {
        const FileListLoader::File &file = files[i];
        Row row;
        row.nameAt = static_cast<quint32>(m_names.size());
        // A name on disk is at most 255 bytes.
        const QString name = file.name.left(0xFFFE);
        row.nameLength = static_cast<quint16>(name.size());
        m_names.append(name);
        row.stamp = ++m_listed;
        row.statted = file.statted ? 1 : 0;
        row.size = file.statted ? file.size : 0;
        row.modified = file.statted ? file.modified : 0;
        m_rows.push_back(row);
    }
    // The new rows' numbers in m_rows, in the order shown; equal rows keep the order they were listed in, also
    // against the rows already there.
    std::vector<quint32> added(count);
    std::iota(added.begin(), added.end(), first);
    const auto less = [this](quint32 a, quint32 b) { return before(m_rows[a], m_rows[b]); };
    std::stable_sort(added.begin(), added.end(), less);
    // The place of each new row among the rows shown: sorted, so each search starts where the last one ended.
    std::vector<int> at(added.size());
    auto from = m_order.begin();
    for (size_t i = 0; i < added.size(); ++i) {
        from = std::upper_bound(from, m_order.end(), added[i], less);
        at[i] = static_cast<int>(from - m_order.begin());
    }

    const int n = static_cast<int>(m_order.size());
    const int k = static_cast<int>(added.size());
    if (at.front() == at.back()) {
        // One place: the batch goes in as it is.
        beginInsertRows(QModelIndex(), at.front(), at.front() + k - 1);
        m_order.insert(m_order.begin() + at.front(), added.begin(), added.end());
        endInsertRows();
        return;
    }
    // Rows for many places: inserted one run at a time, each insert would move every row after it in the views'
    // own tables. They are announced at the end, then merged into their places in one change of the order, which
    // moves only the row numbers after the first place and touches nothing per row in the views.
    beginInsertRows(QModelIndex(), n, n + k - 1);
    m_order.insert(m_order.end(), added.begin(), added.end());
    endInsertRows();

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Kept indexes (a selection, the current row) move by the new rows placed before them.
    const QModelIndexList kept = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(kept.size());
    for (const QModelIndex &index : kept) {
        const int row = index.row();
        const int to = row < n ? row + static_cast<int>(std::upper_bound(at.begin(), at.end(), row) - at.begin())
                               : at[static_cast<size_t>(row - n)] + (row - n);
        moved << createIndex(to, index.column());
    }
    changePersistentIndexList(kept, moved);
    // From the back: the rows from the j-th new row's place on move down by the j + 1 new rows before them.
    int end = n;
    for (int j = k - 1; j >= 0; --j) {
        const int place = at[static_cast<size_t>(j)];
        std::move_backward(m_order.begin() + place, m_order.begin() + end, m_order.begin() + end + j + 1);
        m_order[static_cast<size_t>(place + j)] = added[static_cast<size_t>(j)];
        end = place;
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::reorder(const std::vector<int> &order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> placeOf(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        placeOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
    const QModelIndexList kept = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(kept.size());
    for (const QModelIndex &index : kept)
        moved << createIndex(placeOf[static_cast<size_t>(index.row())], index.column());
    changePersistentIndexList(kept, moved);
    std::vector<quint32> rows;
    rows.reserve(order.size());
    for (const int from : order)
        rows.push_back(m_order[static_cast<size_t>(from)]);
    m_order.swap(rows);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    m_arrowShown = true;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (column == TypeColumn)
        knowTypes();
    std::vector<int> sorted(m_order.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    // Rows equal for this order keep the order they had.
    std::stable_sort(sorted.begin(), sorted.end(), [this](int a, int b) { return before(shownRow(a), shownRow(b)); });
    bool same = true;
    for (size_t i = 0; i < sorted.size() && same; ++i)
        same = sorted[i] == static_cast<int>(i);
    if (!same)
        reorder(sorted);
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

void FileListModel::setName(int row, const QString &name)
{
    if (row < 0 || row >= rowCount())
        return;
    Row &r = m_rows[m_order[static_cast<size_t>(row)]];
    const QString kept = name.left(0xFFFE);
    r.nameAt = static_cast<quint32>(m_names.size());
    r.nameLength = static_cast<quint16>(kept.size());
    m_names.append(kept);
    r.type = kUnknown;
    r.icon = kUnknown;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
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
    const Row &row = shownRow(index.row());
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
            return m_types[typeOf(row)];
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
        return m_largeIcons ? iconsOf(row).large : iconsOf(row).small;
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
    qint64 bytes = static_cast<qint64>(m_rows.capacity() * sizeof(Row) + m_order.capacity() * sizeof(quint32)) +
                   m_names.capacity() * 2;
    for (const QString &t : m_types)
        bytes += t.capacity() * 2;
    return bytes;
}
