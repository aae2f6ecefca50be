// A question item's bytes, as practice and the paper composer read them: parsed, split at the answer marker,
// shown, and written back. What is written is read again with the same number of blocks.
#include "fuzztarget.h"

#include "browser/quiz/DocxRender.h"
#include "browser/quiz/ModQuestionDoc.h"

#include <QTextDocument>

FUZZ_TARGET(docx)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    platform::DocxDocument doc;
    QString error;
    if (!ModQuestionDoc::parseQuestionBytes(bytes, doc, &error))
        return 0;
    for (int i = 0; i < doc.paragraphCount(); ++i) {
        (void)doc.paragraphText(i);
        (void)doc.runs(i);
    }
    platform::DocxDocument question, answer;
    ModQuestionDoc::splitForPaper(doc, question, answer);
    QTextDocument shown;
    DocxRender::render(question, &shown);

    const QByteArray again = doc.toBytes(&error);
    if (!again.isEmpty()) {
        platform::DocxDocument back;
        if (!back.loadBytes(again, &error) || back.paragraphCount() != doc.paragraphCount())
            __builtin_trap();
    }
    return 0;
}
