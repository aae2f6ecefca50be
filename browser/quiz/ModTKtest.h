#pragma once
// The answer database "题库答题.mdb" in the program folder: one table of answer records per library title,
// opened and created here, and the normalisation that decides whether a typed answer is right.
#include "browser/quiz/QuestionRecord.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QString>

namespace ModTKtest {
// Full path of the answer database.
QString answerDBPath();

// True when a library title may name an answer table: not empty, not one of the database layer's own
// tables and not an SQLite name ("sqlite_…").
bool isUsableTableName(const QString &tableName);

// Opens the answer database (created when missing) and makes sure the table exists; a null database on
// any failure, with the reason in `error`. A file that is not one of our databases is never overwritten.
dao::Database openAnswerDB(const QString &tableName, QString *error = nullptr);
// Creates the answer table; False at once when it exists unless `replace`, which deletes it first. On a
// failure of the database the reason is in `error`.
bool createAnswerTable(dao::Database &db, const QString &tableName, bool replace, QString *error = nullptr);
// Compared without regard to case.
bool answerTableExists(const dao::Database &db, const QString &tableName);

// The comparison form of an answer.
QString normalizeAnswer(const QString &text);

// The day as the number yyyymmdd.
qint32 dayNumber(const QDate &day);
// Writes the record of a judged question into the table (current index "primaryKey"): one record per
// (qid, qbookid), replaced by a later answer with its day. False when nothing was written, with the reason in
// `error` ("磁盘空间不足").
bool saveAnswerRecord(dao::Recordset &table, const QuestionRecord &rec, const QDate &day = QDate::currentDate(),
                      QString *error = nullptr);
// The records of one day, ordered by qid, qbookid; a null snapshot when they cannot be read, with the reason.
dao::Snapshot answersOfDay(const dao::Database &db, const QString &tableName, qint32 day, QString *error = nullptr);
// Deletes every record of the table; answers their number, -1 on failure with the reason in `error`.
qint64 deleteAllAnswers(dao::Database &db, const QString &tableName, QString *error = nullptr);
} // namespace ModTKtest
