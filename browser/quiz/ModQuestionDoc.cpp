/*
 * Reads question items from the library and turns them into question and answer documents.
 * questionsBelow and readQuestionBytes check each item's recorded size against a run-wide limit
 * before any content is read. kindOf sorts raw bytes by their leading signature, and that choice
 * drives the temp-file extension, the parser and whether the office converter is used.
 * fetchQuestionDoc writes an item to a temp file, and splitQuestionDoc later loads that path
 * again. It splits the document at the first paragraph that starts with the answer marker. One
 * split form fills a QuestionRecord for judging answers; the other only prepares printable parts.
 */
#include "browser/quiz/ModQuestionDoc.h"

#include "common/clsFilePath.h"
#include "platform/OfficeConverter.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "store/libraryLocks.h"
#include "store/libraryRecords.h"

#include <QFileInfo>

namespace ModQuestionDoc {
namespace {
// A non-table paragraph starting with this text opens the answer part; its length (3 characters)
// is cut from the front of the gathered answer text.
const QString kMarker = QStringLiteral("答案：");
// A question item larger than this is not a question.
constexpr qint64 kMaxSource = 256LL << 20;

// A function-local static, so the limit lasts for the whole run; setQuestionSizeLimit is the only
// writer.
qint64 &sizeLimit()
{
    static qint64 limit = kQuestionSizeLimit;
    return limit;
}

// A size as a person reads it: "16 MB", "1.5 MB", "4 KB", "300 字节".
QString sizeText(qint64 bytes)
{
    // One decimal unless the size is an exact multiple of the unit: 16777216 gives "16 MB",
    // 1572864 gives "1.5 MB", 4096 gives "4 KB".
    const auto scaled = [bytes](qint64 unit, const char *name) {
        return QString::number(double(bytes) / double(unit), 'f', bytes % unit == 0 ? 0 : 1) + QLatin1String(name);
    };
    if (bytes >= (1LL << 20))
        return scaled(1LL << 20, " MB");
    if (bytes >= 1024)
        return scaled(1024, " KB");
    return QStringLiteral("%1 字节").arg(bytes);
}

void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

// Spaces only, as the answer rules have always trimmed.
QString docTrimSpaces(const QString &s)
{
    // Only ASCII spaces are removed; tabs and full-width spaces stay.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

QString withoutLineEnds(QString s)
{
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

bool isMarker(const platform::DocxDocument &doc, int i)
{
    // A table never counts as a marker, even when its text starts with one.
    return !doc.isTable(i) && doc.paragraphText(i).startsWith(kMarker);
}

bool isBlank(const platform::DocxDocument &doc, int i)
{
    return !doc.isTable(i) && docTrimSpaces(withoutLineEnds(doc.paragraphText(i))).isEmpty();
}

bool startsWithAny(const QString &text, std::initializer_list<const char16_t *> markers)
{
    for (const char16_t *m : markers)
        if (text.startsWith(QString::fromUtf16(m)))
            return true;
    return false;
}
} // namespace

Kind kindOf(const QByteArray &bytes)
{
    // The zip local-file signature. Docx is tried first; the first entry's name follows the
    // 30-byte local header, and with no extra field its stored content starts at 38.
    if (bytes.startsWith("PK\x03\x04")) {
        if (platform::DocxDocument::looksLikeDocx(bytes))
            return Kind::Docx;
        // An OpenDocument package starts with its uncompressed "mimetype" entry.
        if (bytes.mid(30, 8) == "mimetype" && bytes.mid(38, 40).startsWith("application/vnd.oasis.opendocument"))
            return Kind::NeedsConversion;
        return Kind::Unreadable;
    }
    // The compound-file signature and RTF both need conversion; any other bytes, binary included,
    // fall through to Text.
    if (bytes.startsWith("\xD0\xCF\x11\xE0") || bytes.startsWith("{\\rtf"))
        return Kind::NeedsConversion;
    return Kind::Text;
}

QString extensionFor(const QByteArray &bytes)
{
    switch (kindOf(bytes)) {
    case Kind::Docx:
        return QStringLiteral("docx");
    case Kind::NeedsConversion:
        // The needs-conversion kinds are told apart again by signature: RTF, then any zip
        // (OpenDocument), else the compound-file form.
        return bytes.startsWith("{\\rtf") ? QStringLiteral("rtf")
               : bytes.startsWith("PK")   ? QStringLiteral("odt")
                                          : QStringLiteral("doc");
    case Kind::Text:
        return QStringLiteral("txt");
    case Kind::Unreadable:
        break;
    }
    return QStringLiteral("dat");
}

qint64 questionSizeLimit()
{
    return sizeLimit();
}

void setQuestionSizeLimit(qint64 bytes)
{
    // Zero or a negative value restores the default instead of disabling the check.
    sizeLimit() = bytes > 0 ? bytes : kQuestionSizeLimit;
}

QString tooLargeText(qint64 size)
{
    return QStringLiteral("内容有 %1，超过试题的上限 %2，不作为试题读取")
        .arg(sizeText(size), sizeText(questionSizeLimit()));
}

QString tooLargeNote(qint32 count)
{
    // Answers an empty string when nothing was left out, so callers can append it unconditionally.
    return count > 0 ? QStringLiteral("（另有 %1 项内容超过 %2，太大不能读取，未列入）")
                           .arg(count)
                           .arg(sizeText(questionSizeLimit()))
                     : QString();
}

readResult<std::vector<qint32>> questionsBelow(ctreebook &book, qint32 chapter, PoolWalk *walk)
{
    // The store answers a 1-based list: entry 0 is unused.
    std::vector<qint32> ids;
    // The reported count can exceed what the vector holds, so upper is clamped: a count of 5 with
    // 4 entries gives upper 3.
    const readResult<qint32> listed = libraryRecords(book).getAllNRSubID(chapter, ids, QString());
    if (listed.isFailed())
        return readResult<std::vector<qint32>>::failed(listed.reason());
    const qint32 upper = std::min(listed.value(), qint32(ids.size()) - 1);
    std::vector<qint32> out;
    qint32 tooLarge = 0;
    for (qint32 i = 1; i <= upper; ++i) {
        const qint32 id = ids[size_t(i)];
        // Non-positive ids are skipped. Items under a locked category are dropped without being
        // counted as too large.
        if (id > 0) {
            // A lock that cannot be read would leave the question out unseen: the list is not whole then.
            const readResult<QList<qint32>> locked = libraryLocks(book).lockedCategoriesAboveResult(id);
            if (locked.isFailed())
                return readResult<std::vector<qint32>>::failed(locked.reason());
            if (locked.value().isEmpty()) {
                // Only the recorded size is read: a novel is not read through to learn it is no question.
                const readResult<qint32> size = libraryRecords(book).sizeByIDNRResult(id);
                if (size.isFailed())
                    return readResult<std::vector<qint32>>::failed(size.reason());
                // An item whose size has no value is kept and is judged by its bytes when it is
                // read.
                if (size.ok() && size.value() > questionSizeLimit())
                    ++tooLarge;
                else
                    out.push_back(id);
            }
        }
        // Progress is reported after every entry, skipped ones included; a false answer ends the
        // walk as a failure, keeping the too-large count gathered so far.
        if (walk && walk->progress && !walk->progress(i, upper)) {
            walk->stopped = true;
            walk->tooLarge = tooLarge;
            return readResult<std::vector<qint32>>::failed(QStringLiteral("已中止"));
        }
    }
    if (walk)
        walk->tooLarge = tooLarge;
    // An empty pool is reported as none, not as an empty list.
    return out.empty() ? readResult<std::vector<qint32>>::none() : readResult<std::vector<qint32>>::of(out);
}

readResult<qint32> chapterOf(ctreebook &book, qint32 id)
{
    // A category is its own chapter; any other item takes its parent, and an item with no parent
    // gives none(0).
    const readResult<bool> category = libraryRecords(book).isPathResult(id);
    if (category.isFailed())
        return readResult<qint32>::failed(category.reason());
    if (category.value())
        return readResult<qint32>::of(id);
    const readResult<qint32> parent = libraryRecords(book).pidByIDResult(id);
    if (parent.isFailed())
        return readResult<qint32>::failed(parent.reason());
    return parent.ok() ? parent : readResult<qint32>::none(0);
}

bool readQuestionBytes(ctreebook &book, qint32 id, QByteArray &bytes, QString &reason)
{
    // The size check comes first, so an item over the limit is never read.
    bytes.clear();
    // Judged on the size of the very row read next: an item too large to be a question is never read.
    const readResult<qint32> size = libraryRecords(book).sizeByIDNRResult(id);
    if (size.isFailed()) {
        reason = QStringLiteral("不能读取试题内容: ") + size.reason();
        return false;
    }
    if (size.ok() && size.value() > questionSizeLimit()) {
        reason = tooLargeText(size.value());
        return false;
    }
    // A disk that failed the read is named as such: only bytes that read back wrong are damage.
    const readResult<qint32> read = libraryRecords(book).getNRResult(id, bytes);
    if (read.isFailed()) {
        reason = QStringLiteral("不能读取试题内容: ") + read.reason();
        return false;
    }
    // A read with no value, zero bytes or an empty buffer is reported as empty rather than as a
    // read failure.
    if (!read.ok() || read.value() <= 0 || bytes.isEmpty()) {
        reason = QStringLiteral("试题内容为空");
        return false;
    }
    // A row that grew past the bound since its size was read is judged by what was read.
    if (bytes.size() > questionSizeLimit()) {
        reason = tooLargeText(bytes.size());
        bytes.clear();
        return false;
    }
    return true;
}

QString fetchQuestionDoc(ctreebook &book, qint32 id, QString *error)
{
    QByteArray bytes;
    QString why;
    if (!readQuestionBytes(book, id, bytes, why)) {
        setReason(error, why);
        return QString();
    }
    clsFilePath fp;
    // The temp name carries the extension of the kind detected from the bytes.
    const QString name = fp.tmpFileName(extensionFor(bytes));
    if (name.isEmpty() || !platform::writeFileAtomic(name, bytes, &why)) {
        setReason(error,
                  why.isEmpty() ? QStringLiteral("无法写入临时文件") : QStringLiteral("无法写入临时文件：") + why);
        return QString();
    }
    return name;
}

bool parseQuestionBytes(const QByteArray &bytes, platform::DocxDocument &doc, QString *error)
{
    // Reset first, so a failed parse leaves an empty document rather than a previous one.
    doc = platform::DocxDocument();
    switch (kindOf(bytes)) {
    case Kind::Docx:
        return doc.loadBytes(bytes, error);
    case Kind::Text: {
        // A UTF-8 BOM selects UTF-8; anything else is decoded with the platform ANSI code page.
        // Line ends are unified and one trailing newline is dropped, so "a\r\nb\r\n" becomes the
        // two paragraphs "a" and "b".
        QString text = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : platform::fromAnsi(bytes);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        for (const QString &line : text.split(QLatin1Char('\n')))
            doc.appendParagraph({platform::DocxRun{line}});
        return true;
    }
    case Kind::NeedsConversion:
        setReason(error, platform::OfficeConverter::missingMessage());
        return false;
    case Kind::Unreadable:
        break;
    }
    setReason(error, QStringLiteral("不是可读取的试题文档"));
    return false;
}

bool loadQuestionDoc(const QString &path, platform::DocxDocument &doc, QString *error)
{
    doc = platform::DocxDocument();
    QByteArray bytes;
    // Bounded by the fixed 256 MB source cap, not by the adjustable question limit.
    if (!platform::readFileBounded(path, kMaxSource, bytes)) {
        setReason(error, QStringLiteral("无法读取试题文件 <%1>").arg(QFileInfo(path).fileName()));
        return false;
    }
    // Converted through the file path, and only the converter's first output document is loaded.
    if (kindOf(bytes) == Kind::NeedsConversion) {
        QStringList out;
        if (!platform::OfficeConverter::convertToDocx({path}, out, error))
            return false;
        return doc.load(out.value(0), error);
    }
    return parseQuestionBytes(bytes, doc, error);
}

QString splitQuestionDoc(const QString &source, QString &questionFile, QString &answerFile, QuestionRecord &rec,
                         QString *reason)
{
    // Every output is cleared on failure, so a caller never keeps file names or answers from a
    // half-done split.
    auto fail = [&](const QString &why) {
        rec.title.clear();
        rec.rightAnswer.clear();
        rec.hasAnswer = false;
        rec.metadata.clear();
        questionFile.clear();
        answerFile.clear();
        rec.questionFile.clear();
        rec.answerFile.clear();
        setReason(reason, why);
        return QString();
    };
    platform::DocxDocument src;
    QString why;
    if (!loadQuestionDoc(source, src, &why))
        return fail(why);
    clsFilePath fp;
    questionFile = fp.tmpFileName(QStringLiteral("docx"));
    answerFile = fp.tmpFileName(QStringLiteral("docx"));
    if (questionFile.isEmpty() || answerFile.isEmpty())
        return fail(QStringLiteral("无法建立临时文件"));

    const int n = src.paragraphCount();
    QString title;
    platform::DocxDocument q;
    int i = 0;
    // The title is the first paragraph's text even when that paragraph is itself the marker. The
    // loop leaves i at the marker's index, or at n when there is none.
    for (; i < n; ++i) {
        if (i == 0)
            title = src.paragraphText(0);
        if (isMarker(src, i))
            break;
        q.appendParagraph(src, i);
    }
    platform::DocxDocument a;
    QString answer, metadata;
    // The answer part begins with the marker paragraph itself. A "来源：" line replaces the metadata,
    // and later "题型：" or "难度：" lines are appended after "，", so a type line placed before the
    // source line is lost.
    for (int j = i; j < n; ++j) {
        const QString text = src.paragraphText(j);
        if (!src.isTable(j) && text.startsWith(QStringLiteral("来源："))) {
            metadata = text;
        } else if (!src.isTable(j) && startsWithAny(text, {u"题型：", u"难度："})) {
            metadata += QStringLiteral("，") + text;
        } else {
            answer += text;
            a.appendParagraph(src, j);
        }
    }
    if (!q.save(questionFile, &why) || !a.save(answerFile, &why))
        return fail(why);
    rec.title = title;
    // Paragraph texts are joined without separators before the marker is cut: "答案： B " then "C"
    // gives "答案： B C", then "B C", then "b c".
    rec.rightAnswer = withoutLineEnds(docTrimSpaces(answer.mid(kMarker.size())).toLower());
    // An answer counts as present only when a marker was found; with none, the answer text is
    // empty as well.
    rec.hasAnswer = i < n;
    rec.metadata = withoutLineEnds(metadata);
    rec.questionFile = questionFile;
    rec.answerFile = answerFile;
    setReason(reason, QString());
    return questionFile;
}

// Blank paragraphs are dropped from both parts, and metadata lines anywhere in the answer part are
// dropped after leading spaces are trimmed. The marker paragraph stays in the answer part.
void splitForPaper(const platform::DocxDocument &src, platform::DocxDocument &q, platform::DocxDocument &a)
{
    q = platform::DocxDocument();
    a = platform::DocxDocument();
    const int n = src.paragraphCount();
    int i = 0;
    for (; i < n; ++i) {
        if (isBlank(src, i))
            continue;
        if (isMarker(src, i))
            break;
        q.appendParagraph(src, i);
    }
    for (int j = i; j < n; ++j) {
        if (isBlank(src, j))
            continue;
        if (!src.isTable(j) && startsWithAny(docTrimSpaces(src.paragraphText(j)), {u"来源：", u"题型：", u"难度："}))
            continue;
        a.appendParagraph(src, j);
    }
}

// Writes to paths the caller chooses and fills no record; only the paper split is used here.
QString splitQuestionDoc(const QString &source, const QString &questionFile, const QString &answerFile, QString *reason)
{
    platform::DocxDocument src;
    QString why;
    if (!loadQuestionDoc(source, src, &why)) {
        setReason(reason, why);
        return QString();
    }
    platform::DocxDocument q, a;
    splitForPaper(src, q, a);
    if (!q.save(questionFile, &why) || !a.save(answerFile, &why)) {
        setReason(reason, why);
        return QString();
    }
    setReason(reason, QString());
    return questionFile;
}
} // namespace ModQuestionDoc
