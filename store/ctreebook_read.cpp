/*
 * Answers per-record reads through a libraryRecords made over this object for the call: BT, parent
 * id, date, size, attributes, gs, crc and stored content. The plain getters return bare values,
 * while the *Result forms return a readResult that also tells whether the read succeeded.
 */
#include "store/ctreebook.h"

#include "store/libraryRecords.h"

QString ctreebook::BTByID(qint32 id)
{
    return libraryRecords(*this).BTByID(id);
}

QString ctreebook::getBTByID(qint32 id)
{
    return libraryRecords(*this).getBTByID(id);
}

qint32 ctreebook::pidByID(qint32 id)
{
    return libraryRecords(*this).pidByID(id);
}

QDateTime ctreebook::dateByid(qint32 id)
{
    return libraryRecords(*this).dateByid(id);
}

qint32 ctreebook::sizeByid(qint32 id)
{
    return libraryRecords(*this).sizeByid(id);
}

qint32 ctreebook::attrByid(qint32 id)
{
    return libraryRecords(*this).attrByid(id);
}

bool ctreebook::pathByid(qint32 id)
{
    return libraryRecords(*this).pathByid(id);
}

bool ctreebook::isPath(qint32 id)
{
    return libraryRecords(*this).isPath(id);
}

QString ctreebook::gsByid(qint32 id)
{
    return libraryRecords(*this).gsByid(id);
}

qint32 ctreebook::sizeByidNR(qint32 id)
{
    return libraryRecords(*this).sizeByidNR(id);
}

bool ctreebook::crcByid(qint32 id)
{
    return libraryRecords(*this).crcByid(id);
}

QString ctreebook::lxnameByid(qint32 id)
{
    return libraryRecords(*this).lxnameByid(id);
}

QString ctreebook::KeyById(qint32 id) const
{
    // KeyById is static in libraryRecords and takes only id, with no libraryRecords object over
    // this library.
    return libraryRecords::KeyById(id);
}

readResult<qint32> ctreebook::pidByIDResult(qint32 id)
{
    return libraryRecords(*this).pidByIDResult(id);
}

readResult<bool> ctreebook::isPathResult(qint32 id)
{
    // isPathResult is the form that separates a failed read from a false answer; isPath and
    // pathByid return only a bool.
    return libraryRecords(*this).isPathResult(id);
}

readResult<qint32> ctreebook::attrByIDResult(qint32 id)
{
    return libraryRecords(*this).attrByIDResult(id);
}

readResult<QString> ctreebook::BTByIDResult(qint32 id)
{
    return libraryRecords(*this).BTByIDResult(id);
}

readResult<QString> ctreebook::gsByIDResult(qint32 id)
{
    return libraryRecords(*this).gsByIDResult(id);
}

qint32 ctreebook::getNR(qint32 id, QByteArray &bytes)
{
    // getNR fills bytes and returns a qint32. getNRfull also fills gs, readed, dt, pid and crc
    // through its references.
    return libraryRecords(*this).getNR(id, bytes);
}

qint32 ctreebook::getNRfull(qint32 id, QByteArray &bytes, QString &gs, bool &readed, QDateTime &dt, qint32 &pid,
                            qint32 &crc)
{
    return libraryRecords(*this).getNRfull(id, bytes, gs, readed, dt, pid, crc);
}

readResult<qint32> ctreebook::getNRResult(qint32 id, QByteArray &bytes)
{
    return libraryRecords(*this).getNRResult(id, bytes);
}

readResult<qint32> ctreebook::getNRfullResult(qint32 id, QByteArray &bytes, QString &gs, bool &readed, QDateTime &dt,
                                              qint32 &pid, qint32 &crc)
{
    return libraryRecords(*this).getNRfullResult(id, bytes, gs, readed, dt, pid, crc);
}

bool ctreebook::getNRStored(qint32 id, contentCodec::StoredContent &row, QString &gs)
{
    return libraryRecords(*this).getNRStored(id, row, gs);
}

bool ctreebook::getNRStart(qint32 id, qint64 count, contentCodec::StoredContent &row, QString &gs, bool &whole,
                           StoredRowPlace &rest)
{
    // getNRStart fills row and gs and sets whole and rest. rest is a StoredRowPlace that
    // readStoredRow below can later read from.
    return libraryRecords(*this).getNRStart(id, count, row, gs, whole, rest);
}

bool ctreebook::readStoredRow(const StoredRowPlace &place, contentCodec::StoredContent &row, QString &why)
{
    // readStoredRow is static: it works from place alone and reports a failure reason in why, with
    // no libraryRecords object over this library.
    return libraryRecords::readStoredRow(place, row, why);
}

qint32 ctreebook::getCurrNR(QByteArray &bytes)
{
    // getCurrNR takes no id and reads from the current record.
    return libraryRecords(*this).getCurrNR(bytes);
}

bool ctreebook::zedByID(qint32 id)
{
    return libraryRecords(*this).zedByID(id);
}
