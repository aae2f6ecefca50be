#pragma once
// The rows of the file pane's list: one folder's files, kept in flat arrays (a 32-byte record per row in the order
// listed, the rows' numbers in the order the header shows, and the names side by side). A list of 300,000 files
// costs a few tens of bytes a row, and a batch taken in never makes a view walk every row again. The records and
// the names are kept in blocks that a worker shares as they are (FileListBlocks): a sort's or a measure's worker
// reads them without a copy.
//
// Order: by the sorted column, ascending or descending; rows that compare equal keep the order they were listed
// in. Names and types compare as texts, sizes by the kilobytes shown, dates by the minute shown; a size or date
// that could not be read (shown blank) comes after all the others in either direction.
//
// Roles of column 0: the display text is the name, TagRole the full path, KeyRole "k<n>" and
// CollectionStampRole n for the n-th file listed (from 1), DecorationRole the type's icon (large ones when set).
#include "manager/FileListBlocks.h"
#include "manager/FileListLoader.h"
#include "manager/FileListSelection.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QTextLayout;

class FileListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn, ColumnCount };

    explicit FileListModel(QObject *parent = nullptr);
    ~FileListModel() override;

    // The icon of a file type (lower-cased extension) at a size in pixels; asked once per type and size.
    std::function<QIcon(const QString &ext, int size)> iconSource;

    // Empties the list for the files of folder.
    void clear(const QString &folder);
    QString folder() const { return m_folder; }
    // Where a batch goes: each row in its place in the order shown, or after every row, in the order listed (an
    // insert at the end moves no kept index, so it costs the same however many rows are selected).
    enum class Arrival { InPlace, AtTheEnd };
    // Takes a batch of the folder's files in. In place: each in its place in the order shown, in at most one
    // change of the order (a search per new row, 4 bytes moved per row after the batch's first place), the rows
    // gathered at the end before it placed first. At the end: gathered there until placeGathered() or a sort.
    void add(const std::vector<FileListLoader::File> &files, Arrival arrival = Arrival::InPlace);
    void add(const FileListLoader::File *files, size_t count, Arrival arrival = Arrival::InPlace);
    // Rows gathered at the end, not yet in their places.
    int gathered() const { return m_gathered; }
    // Puts the gathered rows in their places in one change of the order, where rows added in place would be.
    void placeGathered();
    // The selection (of whole rows) that a change of the order carries over as the files it holds, instead of
    // through a kept index per selected row: a change then costs per selected row, once, and the selection's runs
    // in the new order are handed to it at once (FileListSelection::setRuns).
    void setCarriedSelection(FileListSelection *selection) { m_carried = selection; }
    // Files taken in since the last clear.
    int listed() const { return static_cast<int>(m_listed); }

    // Puts the rows in the order of column and order; selections and other kept indexes follow their rows. Shows
    // the order's arrow in that column's header from then on. All of it on this thread: sortWork() for a sort
    // whose work runs on another.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The same sort in parts, so that no part holds the window thread for long: learnTypes() finds the types of up
    // to `rows` more rows, true once every row's is known (an order by type needs them, and they are found on
    // this thread only); sortWork() places the gathered rows and gives the sort's work, which reads the rows as
    // they were then (shared, not copied) and may run on any thread; takeSorted() shows its answer, false (and
    // nothing changed) when the rows are no longer those it read. The work also lays out the new order, so that
    // taking it moves no row.
    bool learnTypes(int rows);
    struct Sorted
    {
        int column = NameColumn;
        Qt::SortOrder order = Qt::AscendingOrder;
        quint64 rowsSerial = 0;
        // The rows' places before the sort, in the new order.
        std::vector<int> places;
        // The rows' records in the new order, and the new place of each row by its place before.
        std::vector<quint32> shown;
        std::vector<int> placeOf;
    };
    std::function<Sorted()> sortWork(int column, Qt::SortOrder order);
    bool takeSorted(Sorted sorted);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // The row's name and full path ("" for a row not there).
    QString name(int row) const;
    QString path(int row) const;
    // The row of a name (-1 when none).
    int rowOfName(const QString &name) const;
    // The rows showing one of these names (sorted), as runs (first and last row) in the order shown: one pass over
    // the rows.
    std::vector<std::pair<int, int>> rowsNamed(const QStringList &sortedNames) const;
    // After a rename on disk: the row shows the new name where it is.
    void setName(int row, const QString &name);
    // The icon views' large icons (32 px) instead of the small ones.
    void setLargeIcons(bool large);
    // The font the names are shown in: from then on the width of the widest name is kept, and the height of the
    // tallest wrapped at nameWrapWidth(), measured in the batch that brings the rows, so that a view sizing every
    // item alike asks no row. A change of font measures the rows there on a worker, in batches, as the loader's
    // worker measures a fill: meanwhile the widest and the tallest name before the change are measured here at
    // once, and the measures grow (widestNameGrew) as the worker's batches come.
    void setNameFont(const QFont &font);
    // Rows are still measured in the font on the worker.
    bool measuring() const { return m_measurer.joinable() || m_unmeasuredFrom < m_rows.size(); }
    // In pixels, in that font (0 before one is set or with no rows).
    int widestName() const { return m_widestName; }
    // The width the icon views wrap a name at, in that font (nine Han characters), and the height in pixels of
    // the tallest name there (a line of Han and Latin letters at least).
    int nameWrapWidth() const { return m_wrapWidth; }
    int tallestName() const { return m_tallestName; }
    // The measure of a file's name in that font, for the loader's worker to run on each file before it is handed
    // over (FileListLoader::measure): add() then takes the measures and the window thread measures no row that
    // arrives (those measured in an earlier font go to the worker). For one thread at a time, with a font of its
    // own.
    std::function<void(FileListLoader::File &file)> nameMeasure() const;
    // A name laid out as the icon views show it: lines of at most width, broken between words, else anywhere.
    static void layOutName(QTextLayout &layout, qreal width, Qt::Alignment alignment = Qt::AlignLeft);

signals:
    // The widest or tallest name grew by a rename (rows arriving lay a view out again anyway).
    void widestNameGrew();

public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // What the rows take in memory, in bytes (the records, the names, the order and the types).
    qint64 bytesHeld() const;

private:
    // 32 bytes a row. A snapshot's reader (a sort's or a measure's worker) reads the fields that make an order and
    // the name's place; type and icon are filled in later in place (data() is const to the views): a sort by type
    // reads them once learnTypes() has found every row's, and no later change of one comes but through a copy.
    struct Row
    {
        qint64 size = 0;
        qint64 modified = 0; // seconds since the epoch
        quint32 nameAt = 0;  // in m_names
        quint32 stamp = 0;   // listing position, from 1
        quint16 nameLength = 0;
        quint16 type = kUnknown; // in m_types; kWide: in m_wideTypes
        quint16 icon = kUnknown; // in m_icons; kWide: in m_wideIcons
        quint8 statted = 0;      // size and time were read
        quint8 unused = 0;
    };
    static constexpr quint16 kUnknown = 0xFFFF;
    // A type or icon number past what a row's record holds: the row's number is kept beside, by row, so that the
    // 65,535th type and every one after it stay their own (a folder may hold a type per file).
    static constexpr quint16 kWide = 0xFFFE;
    struct Icons
    {
        QIcon small;
        QIcon large;
    };

    static constexpr size_t kBlockRows = 4096;
    static constexpr size_t kBlockChars = 1 << 17; // a name is at most 0xFFFE
    using Rows = FileListBlocks<Row, kBlockRows>;
    using Names = FileListBlocks<char16_t, kBlockChars>;

    template <class NameTexts> static QStringView nameIn(const NameTexts &names, const Row &row)
    {
        return row.nameLength == 0 ? QStringView() : QStringView(names.from(row.nameAt), row.nameLength);
    }
    QStringView nameOf(const Row &row) const { return nameIn(m_names, row); }
    // The type of a row's name and its icon (by the row's number in m_rows), looked up once a row shows or a sort
    // needs it.
    quint32 typeOf(quint32 id) const;
    const Icons &iconsOf(quint32 id) const;
    // Keeps a type or icon number in the row's field, or beside it from kWide on.
    void keepNumber(quint32 id, quint32 number, quint16 Row::*field, QHash<quint32, quint32> &wide) const;
    // Whether row a goes before row b in the order shown (ties by listing position: a strict total order).
    bool before(quint32 a, quint32 b) const;
    // The same for any order and rows: the one comparison of placing and sorting. typeCompare() compares the two
    // rows' types as texts (<0, 0, >0).
    template <class NameTexts, class TypeCompare>
    static bool before(const Row &a, const Row &b, int column, Qt::SortOrder order, const NameTexts &names,
                       const TypeCompare &typeCompare);
    // The row shown at place `row` (in range).
    const Row &shownRow(int row) const { return m_rows[m_order[static_cast<size_t>(row)]]; }
    // Where each of `added` (in the order shown) goes among the first `head` rows shown: the number of rows there
    // that go before it. Sorted, so each search gallops on from where the last one ended.
    std::vector<int> placesInHead(const std::vector<quint32> &added, int head) const;
    // Merges the last rows shown, the last ones listed, into their places among the ones before them; `added`
    // holds them in the order shown, `at` their places among the rows before them (found here when empty).
    void placeTail(const std::vector<quint32> &added, std::vector<int> at = {});
    // Merges `added` (in the order shown) into `into` (in the order shown), each after the rows equal to it.
    void mergeSorted(std::vector<quint32> &into, const std::vector<quint32> &added) const;
    // Shows `order` (row records' numbers, top to bottom) under one layout change; kept indexes go from row r
    // to newRowOf(r), the carried selection with its files.
    void changeOrder(std::vector<quint32> &order, const std::function<int(int)> &newRowOf);

    QString m_folder;
    // Counts every change of the rows, their names and their order: a sort's answer is shown only for the rows it read.
    quint64 m_rowsSerial = 0;
    // Rows (in m_rows) whose types are known, from the first: learnTypes() goes on from there.
    size_t m_typesLearned = 0;
    // Every row in the order listed, never moved; m_order holds their numbers in the order shown, so a batch taken
    // in moves 4 bytes a row after its first place, not the rows.
    Rows m_rows;
    std::vector<quint32> m_order;
    // A spare of m_order's size, kept for the next change of the order or sort's input: 1.2 MB of fresh pages
    // cost the window thread about 10 ms.
    std::vector<quint32> m_spareOrder;
    Names m_names;
    quint32 m_listed = 0;
    int m_gathered = 0;
    // The gathered rows' numbers in the order shown.
    std::vector<quint32> m_gatheredSorted;
    // Each gathered row's place among the rows before them, by its number from the first gathered one: found as
    // each batch comes (the rows before them do not move meanwhile), so that the placing at the end only merges.
    // Found again at the end when a row before them was renamed.
    std::vector<int> m_gatheredAt;
    bool m_gatheredAtKnown = true;
    QPointer<FileListSelection> m_carried;
    // Filled as rows show (data() is const to the views).
    mutable std::vector<QString> m_types;
    mutable QHash<QString, quint32> m_typeIds;
    mutable std::vector<Icons> m_icons;
    mutable QHash<QString, quint32> m_iconIds;
    // Numbers from kWide on, by the row's place in m_rows.
    mutable QHash<quint32, quint32> m_wideTypes;
    mutable QHash<quint32, quint32> m_wideIcons;
    int m_sortColumn = NameColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_arrowShown = false;
    bool m_largeIcons = false;
    QFont m_font;
    std::optional<QFontMetrics> m_nameFont;
    // Counts the fonts set: a name measured in an earlier one (FileListLoader::File::measuredIn) is measured again.
    quint32 m_fontSerial = 0;
    int m_widestName = 0;
    int m_wrapWidth = 0;
    int m_lineHeight = 0;
    int m_tallestName = 0;
    // The rows (in m_rows) of the widest and the tallest name: measured first in a new font.
    quint32 m_widestRow = 0;
    quint32 m_tallestRow = 0;
    // The worker measuring rows in this font, and its stop; rows from m_unmeasuredFrom on wait for the next one.
    std::thread m_measurer;
    std::shared_ptr<std::atomic<bool>> m_measurerStop;
    quint64 m_measureSerial = 0;
    size_t m_unmeasuredFrom = SIZE_MAX;
    size_t m_measurerFrom = 0;
    // Starts the worker on the rows from m_unmeasuredFrom on, unless one runs.
    void measureOnWorker();
    void stopMeasuring();
    // A name's width, and its height wrapped at wrap (lineHeight when it takes one line), in font.
    static std::pair<int, int> measure(const QString &name, const QFont &font, const QFontMetrics &metrics, int wrap,
                                       int lineHeight);
    // Keeps a measured name's width and height (of row id); true when it is wider or taller than the widest and
    // tallest kept.
    bool keepMeasure(int width, int height, quint32 id);
    // Measures row id's name against the widest and tallest kept; true when it is wider or taller.
    bool measureName(quint32 id);
};
