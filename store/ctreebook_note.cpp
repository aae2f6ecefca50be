/*
 * Forwards note, PY code and book-link storage to a libraryNotes made over this object for the
 * call. Inserts report complete() of the notes outcome, and the plain getters return the
 * partialValue() of their readResult.
 */
#include "store/ctreebook.h"

#include "store/libraryNotes.h"

bool ctreebook::insertNode1(qint32 id, const QByteArray &bytes, const QString &gs)
{
    return libraryNotes(*this).insertNode1Outcome(id, bytes, gs).complete();
}

bool ctreebook::insertNode2(qint32 id, const QString &text)
{
    return libraryNotes(*this).insertNode2Outcome(id, text).complete();
}

bool ctreebook::insertPYCode(qint32 id, const QString &code)
{
    return libraryNotes(*this).insertPYCodeOutcome(id, code).complete();
}

bool ctreebook::insertBookLink(qint32 id, qint32 linkId, qint16 n)
{
    return libraryNotes(*this).insertBookLinkOutcome(id, linkId, n).complete();
}

readResult<qint32> ctreebook::getBookLinkResult(qint32 id, qint16 n)
{
    return libraryNotes(*this).getBookLinkResult(id, n);
}

qint32 ctreebook::getBookLink(qint32 id, qint16 n)
{
    return getBookLinkResult(id, n).partialValue();
}

readResult<QString> ctreebook::getNode2Result(qint32 id)
{
    return libraryNotes(*this).getNode2Result(id);
}

QString ctreebook::getNode2(qint32 id)
{
    return getNode2Result(id).partialValue();
}

readResult<qint32> ctreebook::getNode1Result(qint32 id, QByteArray &bytes, QString &gs)
{
    return libraryNotes(*this).getNode1Result(id, bytes, gs);
}

qint32 ctreebook::getNode1(qint32 id, QByteArray &bytes, QString &gs)
{
    // getNode1 returns a qint32, while the content and gs come back through its bytes and gs
    // references.
    return getNode1Result(id, bytes, gs).partialValue();
}
