#pragma once
// A table-type recordset: one table walked in the order of a chosen index, with Seek, moves, edits and
// long-binary chunks.
//
// The current position is remembered as the index key and rowid of the current row, and every move asks the
// database again from there, so a walk stays right while rows are added or deleted under it (by this
// recordset, another recordset or another program). A handle is a reference: copies share one recordset.
#include "platform/db/Field.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace dao {
class Connection;
struct RecordsetData;

enum EditModeEnum : int {
    dbEditNone = 0,
    dbEditInProgress = 1,
    dbEditAdd = 2,
};

class Recordset
{
public:
    Recordset(); // no recordset
    Recordset(const std::shared_ptr<Connection> &conn, const QString &table);

    bool isNull() const { return !d; }
    bool isOpen() const;
    // The same recordset (not merely the same table).
    bool operator==(const Recordset &other) const { return d == other.d; }
    QString Name() const;

    QString Index() const;
    void setIndex(const QString &name);

    // op is "=", ">=", ">", "<=" or "<"; up to as many key values as the index has fields. Text keys compare
    // without case. On a miss NoMatch is true and the recordset is past the end.
    void Seek(const QString &op, const QVariantList &keys);
    void Seek(const QString &op, const QVariant &key) { Seek(op, QVariantList{key}); }
    bool NoMatch() const;

    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    bool Eof() const;
    bool Bof() const;
    qint64 RecordCount() const;
    void Requery();

    void AddNew();
    void Edit();
    void Update();
    void CancelUpdate();
    int EditMode() const;
    // Deletes the current row; there is no current row until the next move.
    void Delete();
    void Close();

    // The current row's value, or the pending one during AddNew/Edit. Boolean fields read as bool (Null as
    // False), Long as int, Date/Time as QDateTime, Text and Memo as QString, Long Binary as QByteArray;
    // Null as a null QVariant.
    QVariant value(const QString &field) const;
    // The current row's value exactly as the file holds it (no conversion to the field's type), so that a
    // copy written back with setValue stores the same bits; a Date/Time is its stored day number.
    QVariant storedValue(const QString &field) const;
    void setValue(const QString &field, const QVariant &v);
    // The first call after AddNew or Edit replaces the value, later ones append.
    void AppendChunk(const QString &field, const QByteArray &bytes);
    QByteArray GetChunk(const QString &field, qint64 offset, qint64 count) const;
    qint64 FieldSize(const QString &field) const;

    QList<Field> Fields() const;
    Field field(const QString &name) const; // throws NotFound
    // Rowid of the row the last Update stored.
    qint64 LastModified() const;

private:
    std::shared_ptr<RecordsetData> d;
};
} // namespace dao
