#pragma once
// The answer database "题库答题.mdb" in the program folder: one table of answer records per library title, made
// here when missing, and the records of one table written, listed by day and cleared. Every engine failure comes
// back as a result with its reason, never as an exception.
#include "store/readResult.h"
#include "store/writeOutcome.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>

// One record of an answered question.
struct answerRecord
{
    qint32 id = 0;      // numbered by the database
    qint32 qid = 0;     // position in the question pool
    qint32 qbookid = 0; // item id in the library
    QString rightAnswer;
    QString yourAnswer;
    int rn = 0;       // 1 right, 0 wrong
    qint32 adate = 0; // the day, yyyymmdd
};

class answerDatabase
{
public:
    answerDatabase();
    ~answerDatabase();
    answerDatabase(const answerDatabase &) = delete;
    answerDatabase &operator=(const answerDatabase &) = delete;

    // Full path of the answer database.
    static QString path();
    // True when a library title may name an answer table: not empty, not one of the database layer's own
    // tables and not an SQLite name ("sqlite_…").
    static bool isUsableTableName(const QString &tableName);
    // The day as the number yyyymmdd.
    static qint32 dayNumber(const QDate &day);

    // Opens the answer database (made when missing, under a hidden name that takes its own only once the file is
    // whole and on the disk) and the table `tableName` in it (made when missing), whose records the members
    // below read and write. Failed with the reason; nothing is open then. A file that is not one of our
    // databases is never overwritten.
    readResult<bool> open(const QString &tableName);
    bool isOpen() const;
    QString tableName() const;
    void close();

    // Makes the answer table `tableName` in the open database. Complete with count 1 when made, with count 0 when
    // it was there already and not `replace`d; `replace` deletes it first (and with it its records).
    writeOutcome createTable(const QString &tableName, bool replace);
    // Compared without regard to case.
    readResult<bool> hasTable(const QString &tableName) const;

    // Writes the record of a judged question: one record per (qid, qbookid), replaced by a later answer with its
    // day. Complete with count 1, or nothing stored with the reason ("磁盘空间不足").
    writeOutcome save(const answerRecord &rec, const QDate &day = QDate::currentDate());
    // The records of one day, ordered by qid, qbookid; failed with the reason, holding those read before the
    // failure.
    readResult<QList<answerRecord>> answersOfDay(qint32 day) const;
    // Deletes every record of the table; the count deleted.
    writeOutcome deleteAll();

private:
    struct data;
    std::unique_ptr<data> d;
};
