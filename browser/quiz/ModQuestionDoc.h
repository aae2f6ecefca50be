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

#include <vector>

class ctreebook;

namespace ModQuestionDoc {
enum class Kind { Docx, NeedsConversion, Text, Unreadable };
// What the bytes of a question item are.
Kind kindOf(const QByteArray &bytes);
// The extension a temporary file of that content takes ("docx", "doc", "rtf", "odt", "txt").
QString extensionFor(const QByteArray &bytes);

// The questions of a chapter: every item below it at any depth, its own first, then each sub-category's.
// Nothing below a protected category still closed in this run is taken: the window asks first. A failure
// (nothing taken) when the chapter's subtree cannot be listed whole.
[[nodiscard]] readResult<std::vector<qint32>> questionsBelow(ctreebook &book, qint32 chapter);
// The chapter a record stands for: the record when it is a category, else the category that holds it; a failure
// with the reason when the record cannot be read.
[[nodiscard]] readResult<qint32> chapterOf(ctreebook &book, qint32 id);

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
