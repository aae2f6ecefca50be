#pragma once
// The practice window's record of the question on screen.
#include <QString>

struct QuestionRecord
{
    qint32 qid = 0;     // position in the question pool, 1-based
    qint32 qbookid = 0; // item id in the library
    QString title;      // first paragraph, paragraph mark included
    QString rightAnswer;
    QString yourAnswer;
    int rn = 0;             // 1 right, 0 wrong
    bool hasAnswer = false; // the document holds an answer paragraph, so a typed answer can be judged
    QString questionFile;
    QString answerFile;
    QString metadata;
};
