#pragma once
// The per-item facts of one open library's content table that the duplicate finder compares (id, size, format,
// CRC, compressed), read through the table's index of those facts when the file has it so the content pages are
// never touched, and the parent and title of chosen items. Every engine failure comes back as a result with its
// reason, never as an exception.
#include "store/readResult.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class ctreebook;

struct contentFact
{
    qint32 id = 0;
    qint32 size = 0;
    QString gs; // the format, blanks at its ends removed
    qint32 crc = 0;
    bool zed = false;
};

class contentFactsReader
{
public:
    explicit contentFactsReader(ctreebook &book) : m_book(book) {}

    // Hands every content row of positive size to `each`, ordered by CRC, size and id (a stored value outside
    // 32 bits or a Null as its 32-bit form or 0); `progress` (rows handed, rows in all) after every 100 rows. The
    // number of rows handed; notThere when the library has none; failed with the reason when the library is
    // not open or could not be read (the rows handed before the failure are counted).
    readResult<qint64> readAll(const std::function<void(contentFact &&)> &each,
                               const std::function<void(qint64 done, qint64 total)> &progress = {}) const;

    // (parent, title) of each of the items `ids` that the tree holds.
    readResult<QHash<qint32, QPair<qint32, QString>>> titles(const QList<qint32> &ids) const;

private:
    ctreebook &m_book;
};
