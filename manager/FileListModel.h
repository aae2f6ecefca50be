#pragma once
// The rows of the file pane's list: one folder's files, kept in flat arrays (a 32-byte record per row in the order
// listed, the rows' numbers in the order the header shows, and the names in one shared text). A list of 300,000
// files costs a few tens of bytes a row, and a batch taken in never makes a view walk every row again.
//
// Order: by the sorted column, ascending or descending; rows that compare equal keep the order they were listed
// in. Names and types compare as texts, sizes by the kilobytes shown, dates by the minute shown; a size or date
// that could not be read (shown blank) comes after all the others in either direction.
//
// Roles of column 0: the display text is the name, TagRole the full path, KeyRole "k<n>" and
// CollectionStampRole n for the n-th file listed (from 1), DecorationRole the type's icon (large ones when set).
#include "manager/FileListLoader.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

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
    // Takes a batch of the folder's files in, each in its place in the order shown, in at most one change of
    // the order: a search per new row, and 4 bytes moved per row after the batch's first place.
    void add(const std::vector<FileListLoader::File> &files);
    void add(const FileListLoader::File *files, size_t count);
    // Files taken in since the last clear.
    int listed() const { return static_cast<int>(m_listed); }

    // Puts the rows in the order of column and order; selections and other kept indexes follow their rows. Shows
    // the order's arrow in that column's header from then on.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // The row's name and full path ("" for a row not there).
    QString name(int row) const;
    QString path(int row) const;
    // The row of a name (-1 when none).
    int rowOfName(const QString &name) const;
    // After a rename on disk: the row shows the new name where it is.
    void setName(int row, const QString &name);
    // The icon views' large icons (32 px) instead of the small ones.
    void setLargeIcons(bool large);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // What the rows take in memory, in bytes (the records, the names and the types).
    qint64 bytesHeld() const;

private:
    // Packed: 32 bytes a row.
    struct Row
    {
        qint64 size = 0;
        qint64 modified = 0; // seconds since the epoch
        quint32 nameAt = 0;  // in m_names
        quint32 stamp = 0;   // listing position, from 1
        quint16 nameLength = 0;
        quint16 type = kUnknown; // in m_types
        quint16 icon = kUnknown; // in m_icons
        quint8 statted = 0;      // size and time were read
        quint8 unused = 0;
    };
    static constexpr quint16 kUnknown = 0xFFFF;
    struct Icons
    {
        QIcon small;
        QIcon large;
    };

    QStringView nameOf(const Row &row) const;
    // The type of a row's name and its icon, looked up once a row shows or a sort needs it.
    quint16 typeOf(const Row &row) const;
    const Icons &iconsOf(const Row &row) const;
    // Whether a goes before b in the order shown (ties by listing position: a strict total order).
    bool before(const Row &a, const Row &b) const;
    // Types of every row, for an order by type.
    void knowTypes() const;
    // The row shown at place `row` (in range).
    const Row &shownRow(int row) const { return m_rows[m_order[static_cast<size_t>(row)]]; }
    // Puts the rows in the order of `order` (old row numbers in their new places) under a layout change.
    void reorder(const std::vector<int> &order);

    QString m_folder;
    // Every row in the order listed, never moved; m_order holds their numbers in the order shown, so a batch taken
    // in moves 4 bytes a row after its first place, not the rows.
    std::vector<Row> m_rows;
    std::vector<quint32> m_order;
    QString m_names;
    quint32 m_listed = 0;
    // Filled as rows show (data() is const to the views).
    mutable std::vector<QString> m_types;
    mutable QHash<QString, quint16> m_typeIds;
    mutable std::vector<Icons> m_icons;
    mutable QHash<QString, quint16> m_iconIds;
    int m_sortColumn = NameColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_arrowShown = false;
    bool m_largeIcons = false;
};
