#pragma once
// Notes and links of an open library's records.
//
// One note row per record at most: three links (ids of other records, 0 = none), a file note (bytes as given,
// outside the content codec, with its format), a text note and a pinyin code. A writer makes the row when it
// is missing; the columns it does not set keep their defaults. A writer that fails stores nothing of its call
// and says why; an engine error's text is also kept in the library's lastError(). Without a note table every
// writer stores nothing and every reader finds nothing. No exception leaves a public member.
#include "store/readResult.h"
#include "store/writeOutcome.h"

#include <QByteArray>
#include <QString>

#include <functional>

class ctreebook;
class openLibrary;
namespace dao {
class Recordset;
} // namespace dao

class libraryNotes
{
public:
    // library must outlive the notes object.
    explicit libraryNotes(openLibrary &library);
    explicit libraryNotes(ctreebook &library);

    // Stores bytes as the file note of id and gs (as given; at most 6 characters) as its format.
    writeOutcome insertNode1Outcome(qint32 id, const QByteArray &bytes, const QString &gs);
    writeOutcome insertNode2Outcome(qint32 id, const QString &text);
    // Stores the first 10 characters of the lower-cased code.
    writeOutcome insertPYCodeOutcome(qint32 id, const QString &code);
    // Sets link number n (1 to 3) of id to linkId; nothing stored for any other n.
    writeOutcome insertBookLinkOutcome(qint32 id, qint32 linkId, qint16 n);

    // Link number n of id: not there (0) when id has no note row or n is not 1 to 3.
    readResult<qint32> getBookLinkResult(qint32 id, qint16 n);
    readResult<QString> getNode2Result(qint32 id);
    // The file note's length in bytes, with its bytes and format; not there (bytes and gs untouched) when id
    // has no note row. A note that cannot be read is a failure.
    readResult<qint32> getNode1Result(qint32 id, QByteArray &bytes, QString &gs);

private:
    openLibrary &m_lib;

    // Seeks id's note row and starts editing it, or starts a new one; set() fills the columns, then the row
    // is stored. Nothing stored when notes are unavailable or anything fails.
    writeOutcome writeNote(qint32 id, const std::function<void(dao::Recordset &)> &set);
    // Puts the note cursor on id's row; false when notes are unavailable or there is none. Throws dao::Error.
    bool seekNote(qint32 id);
};
