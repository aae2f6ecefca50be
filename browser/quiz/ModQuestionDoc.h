#pragma once
// Question documents of a question bank: an item's content read as a document and split at the answer
// marker "答案：" into a question part and an answer part, each written as a .docx file of its own.
//
// An item is recognised by its content: a .docx package is read as it is; a binary .doc, RTF or
// OpenDocument text is first converted by the office suite's converter when it is installed; anything else
// is a text, one paragraph per line.
#include "browser/quiz/QuestionRecord.h"
#include "platform/DocxDocument.h"
#include "store/readResult.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class ctreebook;

namespace ModQuestionDoc {
enum class Kind { Docx, NeedsConversion, Text, Unreadable };
// What the bytes of a question item are.
Kind kindOf(const QByteArray &bytes);
// The extension a temporary file of that content takes ("docx", "doc", "rtf", "odt", "txt").
QString extensionFor(const QByteArray &bytes);

// The largest content a question item may have, by the size its record gives: a larger one (a novel in a library
// that is no question bank) is judged by that size and never read as a question. Tests lower it to keep their
// fixtures small; 0 puts the program's own back.
constexpr qint64 kQuestionSizeLimit = 16LL << 20;
qint64 questionSizeLimit();
void setQuestionSizeLimit(qint64 bytes);
// What is said of an item left out for its size: "内容有 20.5 MB，超过试题的上限 16 MB，不作为试题读取".
QString tooLargeText(qint64 size);
// What a pool's count adds for the items left out for their size: "（另有 N 项内容超过 16 MB，不是试题，未列入）",
// "" for none.
QString tooLargeNote(qint32 count);

// A walk over a chapter's items: `progress` is called after each item with the count looked at and the total,
// and stops the walk by answering false. Afterwards it tells how many items were left out for their size and
// whether the walk was stopped (the result is then a failure: nothing taken).
struct PoolWalk
{
    std::function<bool(qint32 done, qint32 total)> progress;
    qint32 tooLarge = 0;
    bool stopped = false;
};
// The questions of a chapter: every item below it at any depth, its own first, then each sub-category's.
// Nothing below a protected category still closed in this run is taken: the window asks first; nor an item
// larger than a question can be (by its recorded size, its content unread). A failure (nothing taken) when
// the chapter's subtree cannot be listed whole, or the walk was stopped.
[[nodiscard]] readResult<std::vector<qint32>> questionsBelow(ctreebook &book, qint32 chapter, PoolWalk *walk = nullptr);
// The chapter a record stands for: the record when it is a category, else the category that holds it; a failure
// with the reason when the record cannot be read.
[[nodiscard]] readResult<qint32> chapterOf(ctreebook &book, qint32 id);

// Reads the content of question item id into `bytes`, after its recorded size says it can be a question;
// false with the reason (in the user's words) when it is too large, empty or cannot be read.
bool readQuestionBytes(ctreebook &book, qint32 id, QByteArray &bytes, QString &reason);
// Writes the item's content to a new temporary file named after its kind; "" when the item has no
// readable content (the reason in `error`).
QString fetchQuestionDoc(ctreebook &book, qint32 id, QString *error = nullptr);

// Reads a question document from a file, converting it first when it needs it. False with the reason.
bool loadQuestionDoc(const QString &path, platform::DocxDocument &doc, QString *error = nullptr);
// Reads a question from an item's bytes: a .docx package or a text. Content that needs the converter is
// refused with the converter's message: the caller converts it from a file.
bool parseQuestionBytes(const QByteArray &bytes, platform::DocxDocument &doc, QString *error = nullptr);

// The practice splitter: makes two new temporary .docx names for the parts (also set in the record), fills
// the record's title, right answer and metadata and answers the question part's name. When the question
// cannot be read or a part cannot be written it answers "", empties title, right answer, metadata and both
// names, and puts the reason in `reason`.
QString splitQuestionDoc(const QString &source, QString &questionFile, QString &answerFile, QuestionRecord &rec,
                         QString *reason = nullptr);

// The composer's splitter: writes the two parts under the given names (replacing them), leaving blank
// paragraphs and metadata lines out; answers the question part's name, "" with the reason on failure.
QString splitQuestionDoc(const QString &source, const QString &questionFile, const QString &answerFile,
                         QString *reason = nullptr);
// The composer's split of a document already read, in memory.
void splitForPaper(const platform::DocxDocument &src, platform::DocxDocument &q, platform::DocxDocument &a);
} // namespace ModQuestionDoc
