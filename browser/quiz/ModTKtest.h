#pragma once
// The answer database "题库答题.mdb" in the program folder (kept by the store's answerDatabase), and the
// normalisation that decides whether a typed answer is right.
#include "browser/quiz/QuestionRecord.h"
#include "store/answerDatabase.h"

#include <QDate>
#include <QString>

namespace ModTKtest {
// Full path of the answer database.
QString answerDBPath();

// The comparison form of an answer.
QString normalizeAnswer(const QString &text);

// The day as the number yyyymmdd.
qint32 dayNumber(const QDate &day);
// The answer record of a judged question.
answerRecord recordOf(const QuestionRecord &rec);
} // namespace ModTKtest
