#include "store/libraryTextBatch.h"

#include "store/ctreebook.h"
#include "store/libraryImporter.h"
#include "store/libraryLocks.h"
#include "store/libraryRecords.h"
#include "store/libraryTreeEditor.h"
#include "store/libraryWriteBatch.h"
#include "store/writeOutcome.h"

#include "common/TextToAnsi.h"
#include "common/vbarray.h"
#include "platform/codepage.h"
#include "platform/db/Error.h"
#include "platform/db/Transaction.h"
#include "store/Modtree3.h"
#include "store/storehooks.h"

namespace {
const QString kTxt = QStringLiteral("txt");
const QString kNotText = QStringLiteral("不是文本");
const QString kNoContent = QStringLiteral("内容为空或无法读取");
const QString kNotOpen = QStringLiteral("书库未打开");
const QString kNoTextItems = QStringLiteral("没有文本书项");

bool isWebPageFormat(const QString &gs, bool withShtml)
{
    return gs == QLatin1String("htm") || gs == QLatin1String("html") || (withShtml && gs == QLatin1String("shtml"));
}

// Leading blanks of a stored text, in its ANSI bytes: LF, CR, blank and the full-width blank (A1 A1). TAB
// is not one of them. Working on the bytes keeps the rest exactly as stored.
qsizetype leadingBlankBytes(const QByteArray &bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes.at(i);
        if (c == '\n' || c == '\r' || c == ' ') {
            ++i;
        } else if (c == '\xA1' && i + 1 < bytes.size() && bytes.at(i + 1) == '\xA1') {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

// The plain text of a stored page; the page goes through a file so that its own charset declaration decides
// how it is read. False when that file could not be written.
bool pageTextOf(clsFilePath &files, const QString &gs, const QByteArray &bytes, QString &text)
{
    text.clear();
    if (bytes.isEmpty())
        return true;
    const QString tmp = files.tmpFileName(gs, QString());
    if (tmp.isEmpty() || files.saveBinFile(tmp, bytes) == 0)
        return false;
    text = files.loadHtmToTxt(tmp);
    return true;
}
} // namespace

libraryTextBatch::libraryTextBatch(openLibrary &library) : m_lib(library)
{}

libraryTextBatch::libraryTextBatch(ctreebook &library) : libraryTextBatch(library.openLib())
{}

// ---- replacement ----

void libraryTextBatch::setSrcRep(const QString &rstr)
{
    m_lib.m_cStrOP->setSrcRep(rstr);
}

writeOutcome libraryTextBatch::readText(qint32 id, QByteArray &bytes)
{
    if (!m_lib.m_openOK)
        return writeOutcome::refused(kNotText);
    // A format or content that cannot be read is a failure with its reason, not an item that is no text or has
    // no content; the run goes on. A binary item would come back from a round trip through text damaged.
    const readResult<QString> format = libraryRecords(m_lib).gsByIDResult(id);
    if (format.isFailed())
        return writeOutcome::of(0, true, format.reason(), false);
    if (!m_lib.m_cFilePath.isTxtLiked(format.value()))
        return writeOutcome::refused(kNotText);
    const readResult<qint32> read = libraryRecords(m_lib).getNRResult(id, bytes);
    if (read.isFailed())
        return writeOutcome::of(0, true, read.reason(), false);
    if (read.value() <= 0)
        return writeOutcome::refused(kNoContent);
    return writeOutcome::of(0, false);
}

writeOutcome libraryTextBatch::storeText(qint32 id, QByteArray &bytes)
{
    if (bytes.isEmpty())
        return writeOutcome::refused(kNoContent);
    m_lib.clearLastError();
    const bool stored = m_lib.updateTxtNR(id, bytes, static_cast<qint32>(std::min<qint64>(bytes.size(), INT32_MAX)));
    return m_lib.outcomeOfLastError(stored, 1, kNoContent);
}

writeOutcome libraryTextBatch::s_replaceStrNR(qint32 id, const QString &rstr)
{
    if (!rstr.isEmpty())
        m_lib.m_cStrOP->setSrcRep(rstr);
    QByteArray bytes;
    const writeOutcome read = readText(id, bytes);
    if (!read.complete())
        return read;
    const QString text = platform::fromAnsi(bytes);
    const QString changed = m_lib.m_cStrOP->replaceStrings(text);
    // Unchanged: the stored bytes stay exactly as they are.
    if (changed == text)
        return writeOutcome::of(0, false);
    QByteArray out = platform::toAnsi(changed);
    return storeText(id, out);
}

void libraryTextBatch::runTally::add(const writeOutcome &one)
{
    any = true;
    if (batch && one.count() > 0) {
        pending += one.count();
        batch->rowStored();
    } else {
        stored += one.count();
    }
    if (one.complete())
        return;
    // The first reason is the one the user reads; an engine failure anywhere says the run was stopped short.
    if (!failed)
        reason = one.reason();
    failed = true;
    interrupted = interrupted || one.interrupted();
}

void libraryTextBatch::runTally::told(const QString &title, const writeOutcome &one)
{
    if (!one.complete()) {
        say(QStringLiteral("处理 ") + title + QStringLiteral(" 失败: ") + one.reason());
        return;
    }
    // A text is done for the user only once what it stored has committed; one that needed no change waits
    // too, so that the lines keep the order of the texts.
    if (batch && (pending > 0 || !waiting.empty()))
        waiting.emplace_back(title, one.count() > 0);
    else
        say(QStringLiteral("处理 ") + title + QStringLiteral(" 成功!"));
}

void libraryTextBatch::runTally::tellWaiting(const QString &why, bool inDoubt)
{
    // A batch whose commit failed at its sync may be in the file all the same: its texts are not told failed.
    for (const auto &[title, wrote] : std::exchange(waiting, {})) {
        if (why.isEmpty() || !wrote)
            say(QStringLiteral("处理 ") + title + QStringLiteral(" 成功!"));
        else if (inDoubt)
            say(writeOutcome::unknown(1, why).told(QString(), QString(),
                                                   QStringLiteral("处理 ") + title + QStringLiteral(" 的结果")));
        else
            say(QStringLiteral("处理 ") + title + QStringLiteral(" 失败: ") + why);
    }
}

void libraryTextBatch::runTally::settle(bool now)
{
    if (!batch || pending == 0 || (!now && !batch->due()))
        return;
    if (batch->commit()) {
        stored += pending;
        tellWaiting();
    } else {
        if (!failed)
            reason = batch->error();
        failed = true;
        interrupted = true;
        if (batch->inDoubt() > 0)
            inDoubt += pending;
        tellWaiting(batch->error(), batch->inDoubt() > 0);
    }
    pending = 0;
}

void libraryTextBatch::runTally::finish()
{
    if (!batch)
        return;
    if (interrupted) {
        // The text that failed may have left the open batch half written: none of it stands.
        batch->rollback();
        pending = 0;
        tellWaiting(reason);
    } else {
        settle(true);
        tellWaiting(); // texts that stored nothing since the last commit
    }
    batch = nullptr;
}

writeOutcome libraryTextBatch::runTally::outcome(const QString &nothingDone) const
{
    if (!any && !failed)
        return writeOutcome::refused(nothingDone);
    return writeOutcome::of(stored, failed, reason, interrupted).withInDoubt(inDoubt);
}

writeOutcome libraryTextBatch::replaceStrWith(qint32 id, const QString &rstr,
                                              void (libraryTextBatch::*forCategory)(qint32, runTally &))
{
    if (!m_lib.m_openOK)
        return writeOutcome::refused(kNotOpen);
    m_lib.m_cStrOP->setSrcRep(rstr);
    m_runOpening = m_lib.generation();
    const readResult<bool> category = libraryRecords(m_lib).isPathResult(id);
    if (category.isFailed())
        return writeOutcome::of(0, true, category.reason());
    if (category.value()) {
        // The texts are committed in batches, not each on its own.
        libraryWriteBatch batch(m_lib.m_myDB);
        runTally tally;
        tally.batch = &batch;
        tally.say = [this](const QString &line) { m_lib.showProgress(line); };
        (this->*forCategory)(id, tally);
        tally.finish();
        return tally.outcome(kNoTextItems);
    }
    const writeOutcome done = s_replaceStrNR(id, QString());
    m_lib.showProgress(QStringLiteral("处理 ") + libraryRecords(m_lib).BTByID(id) +
                       (done.complete() ? QStringLiteral(" 成功!") : QStringLiteral(" 失败!")));
    return done;
}

writeOutcome libraryTextBatch::replaceStrLX(qint32 id, const QString &rstr)
{
    return replaceStrWith(id, rstr, &libraryTextBatch::replaceStrInPath);
}

writeOutcome libraryTextBatch::replaceStrLXsub(qint32 id, const QString &rstr)
{
    return replaceStrWith(id, rstr, &libraryTextBatch::replaceStrLXAll);
}

bool libraryTextBatch::runHolds(runTally &tally)
{
    const QString why = m_lib.changedSince(m_runOpening);
    if (why.isEmpty())
        return true;
    tally.add(writeOutcome::of(0, true, why, true));
    return false;
}

void libraryTextBatch::replaceStrInPath(qint32 id, runTally &tally)
{
    if (!m_lib.m_openOK) {
        tally.add(writeOutcome::of(0, true, kNotOpen));
        return;
    }
    std::vector<qint32> cats, items;
    qint32 nCats = 0, nItems = 0;
    const readResult<qint32> listed = libraryRecords(m_lib).getAllSubID(id, cats, items, nCats, nItems);
    // A category whose children could not be listed is left as it is, and the run ends saying why rather
    // than "no text items": a later step must not decide on a list that is not whole.
    if (listed.isFailed()) {
        tally.add(writeOutcome::of(0, true, listed.reason(), true));
        return;
    }
    for (qint32 i = 1; i <= nItems; ++i) {
        if (!runHolds(tally))
            return;
        const qint32 child = items[i];
        const readResult<QString> format = libraryRecords(m_lib).gsByIDResult(child);
        if (format.isFailed()) {
            tally.add(writeOutcome::of(0, true, format.reason(), false));
            m_lib.showProgress(QStringLiteral("处理 ") + libraryRecords(m_lib).BTByID(child) +
                               QStringLiteral(" 失败: ") + format.reason());
        } else if (format.value() == kTxt) {
            const QString title = libraryRecords(m_lib).BTByID(child);
            m_lib.showProgress(QStringLiteral("正在处理: ") + title + QStringLiteral(" ......"));
            // A listener of the line may have let messages run.
            if (!runHolds(tally))
                return;
            const writeOutcome done = s_replaceStrNR(child, QString());
            tally.add(done);
            tally.told(title, done);
            tally.settle();
            // A failure of the library or the disk ends the run; a text refused only is left as it is.
            if (tally.interrupted)
                return;
        }
        if (i < nItems)
            storehooks::pump();
    }
}

void libraryTextBatch::replaceStrLXAll(qint32 id, runTally &tally)
{
    // A category's own text items, then each child category's subtree in ascending id order; window
    // messages run after each subtree. The stack is the walk's own.
    struct frame
    {
        qint32 id;
        std::vector<qint32> cats;
        qint32 nCats = 0;
        qint32 next = 1;
    };
    if (!m_lib.m_openOK) {
        tally.add(writeOutcome::of(0, true, kNotOpen));
        return;
    }
    QSet<qint32> seen{id};
    std::vector<frame> stack;
    const auto enter = [&](qint32 cat) {
        frame f{cat, {}};
        replaceStrInPath(cat, tally);
        if (tally.interrupted)
            return;
        const readResult<qint32> listed = libraryRecords(m_lib).getLXSubID(cat, f.cats);
        if (listed.isFailed()) {
            tally.add(writeOutcome::of(0, true, listed.reason(), true));
            return;
        }
        f.nCats = listed.value();
        stack.push_back(std::move(f));
    };
    enter(id);
    while (!stack.empty() && !tally.interrupted) {
        frame &top = stack.back();
        if (top.next <= top.nCats) {
            const qint32 child = top.cats[static_cast<size_t>(top.next++)];
            if (!runHolds(tally))
                return;
            // A category met again (a loop in the parent links) was done the first time.
            if (seen.contains(child)) {
                storehooks::pump();
                continue;
            }
            if (static_cast<int>(stack.size()) > ctreebook::maxTreeDepth) {
                m_lib.reportTooDeep(top.id);
                top.next = top.nCats + 1;
                tally.add(writeOutcome::refused(QStringLiteral("书类层次太深")));
                continue;
            }
            seen.insert(child);
            enter(child);
            continue;
        }
        stack.pop_back();
        if (!stack.empty())
            storehooks::pump();
    }
}

// ---- encodings ----

qint16 libraryTextBatch::textEncodingOf(const QByteArray &bytes)
{
    if (m_lib.m_cFilePath.binIsUnicode(bytes))
        return 1;
    if (m_lib.m_cFilePath.binIsUTF8(bytes))
        return 2;
    return 0;
}

writeOutcome libraryTextBatch::convertTextNR(qint32 id, const std::function<int(QByteArray &)> &conv,
                                             const QString &notWhole)
{
    QByteArray bytes;
    const writeOutcome read = readText(id, bytes);
    if (!read.complete())
        return read;
    const QByteArray before = bytes;
    const int n = conv(bytes);
    // Decided on the very bytes read above: a failed read never got here.
    if (n < 0 && !notWhole.isEmpty())
        return writeOutcome::refused(notWhole);
    if (n <= 0 || n > bytes.size())
        return writeOutcome::refused(QStringLiteral("文本编码无法转换"));
    // A text already in ANSI (plain ASCII reads as UTF-8 too) converts to itself: nothing to store.
    if (bytes.left(n) == before)
        return writeOutcome::of(0, false);
    bytes.truncate(n);
    return storeText(id, bytes);
}

QString libraryTextBatch::notWholeText(bool fromUtf8)
{
    return fromUtf8 ? QStringLiteral("不是完整的UTF-8文本, 内容未改动")
                    : QStringLiteral("不是完整的Unicode文本, 内容未改动");
}

writeOutcome libraryTextBatch::convertWholeText(qint32 id, bool fromUtf8)
{
    // Bytes that are not whole text of the encoding would lose characters: whoever asks, they stay as they are.
    const auto whole = [fromUtf8](QByteArray &b) {
        const std::optional<QByteArray> converted = TextToAnsi::convertToAnsi(b, fromUtf8);
        if (!converted)
            return -1;
        b = *converted;
        return static_cast<int>(b.size());
    };
    return convertTextNR(id, whole, notWholeText(fromUtf8));
}

writeOutcome libraryTextBatch::uncode2ansi2(qint32 id)
{
    return convertWholeText(id, false);
}

writeOutcome libraryTextBatch::utf82ansi2(qint32 id)
{
    return convertWholeText(id, true);
}

writeOutcome libraryTextBatch::uncode2ansi(qint32 id)
{
    return convertTextNR(id, [this](QByteArray &b) {
        switch (textEncodingOf(b)) {
        case 1:
            return m_lib.m_cFilePath.unicode2ANSI(b);
        case 2:
            return m_lib.m_cFilePath.UTF82ANSI(b);
        default:
            return 0;
        }
    });
}

// ---- reading texts and web pages ----

QString libraryTextBatch::getTextNR(qint32 id)
{
    return getTextNRResult(id).partialValue();
}

readResult<QString> libraryTextBatch::getTextNRResult(qint32 id)
{
    if (!m_lib.m_openOK)
        return readResult<QString>::none();
    const readResult<QString> gs = libraryRecords(m_lib).gsByIDResult(id);
    if (gs.isFailed())
        return readResult<QString>::failed(gs.reason());
    if (!gs.ok() || gs.value() != kTxt)
        return readResult<QString>::none();
    QByteArray bytes;
    const readResult<qint32> read = libraryRecords(m_lib).getNRResult(id, bytes);
    if (read.isFailed())
        return readResult<QString>::failed(read.reason());
    if (!read.ok() || read.value() <= 0)
        return readResult<QString>::none();
    return readResult<QString>::of(platform::fromAnsi(bytes));
}

QString libraryTextBatch::getHtmNR(qint32 id)
{
    return getHtmNRResult(id).partialValue();
}

readResult<QString> libraryTextBatch::getHtmNRResult(qint32 id)
{
    if (!m_lib.m_openOK)
        return readResult<QString>::none();
    const readResult<QString> gs = libraryRecords(m_lib).gsByIDResult(id);
    if (gs.isFailed())
        return readResult<QString>::failed(gs.reason());
    if (!gs.ok() || !isWebPageFormat(gs.value(), true))
        return readResult<QString>::none();
    QByteArray bytes;
    const readResult<qint32> read = libraryRecords(m_lib).getNRResult(id, bytes);
    if (read.isFailed())
        return readResult<QString>::failed(read.reason());
    if (!read.ok() || read.value() <= 0)
        return readResult<QString>::none();
    QString text;
    pageTextOf(m_lib.m_cFilePath, gs.value(), bytes, text);
    return readResult<QString>::of(text);
}

writeOutcome libraryTextBatch::HtmToTxt(qint32 id)
{
    if (!m_lib.m_openOK)
        return writeOutcome::refused(QStringLiteral("不是网页"));
    // A format or a page that could not be read is neither "no page" nor "no content": nothing is written.
    const readResult<QString> gs = libraryRecords(m_lib).gsByIDResult(id);
    if (gs.isFailed())
        return writeOutcome::of(0, true, gs.reason());
    if (!gs.ok() || !isWebPageFormat(gs.value(), false))
        return writeOutcome::refused(QStringLiteral("不是网页"));
    const readResult<QString> page = getHtmNRResult(id);
    if (page.isFailed())
        return writeOutcome::of(0, true, page.reason());
    const QString text = page.partialValue();
    QByteArray bytes = platform::toAnsi(text);
    if (bytes.isEmpty())
        return writeOutcome::refused(kNoContent);
    try {
        // Text and format change together: a page's text under the format "html" would be shown as a page.
        std::optional<dao::Transaction> t = openLibrary::transactionOn(m_lib.m_myDB);
        const writeOutcome stored = storeText(id, bytes);
        if (!stored.complete())
            return stored;
        const writeOutcome format = libraryTreeEditor(m_lib).changeGS(id, kTxt);
        if (!format.complete())
            return format;
        if (t)
            t->commit();
        return stored;
    } catch (const dao::Error &e) {
        return m_lib.failedWrite(e);
    }
}

// ---- merge ----

writeOutcome libraryTextBatch::combineNR(const std::vector<qint32> &ids, qint32 n, qint32 newpid, const QString &newbt,
                                         bool btasMark, bool delSrc, const std::function<bool()> &mayReplace,
                                         qint32 &mergedId, QStringList *notMerged, QStringList *notDeleted)
{
    mergedId = 0;
    if (notMerged)
        notMerged->clear();
    if (notDeleted)
        notDeleted->clear();
    if (!m_lib.m_openOK)
        return writeOutcome::refused(kNotOpen);
    if (n < 0 || n > vb::ubound(ids))
        return writeOutcome::refused(QStringLiteral("没有要合并的文档"));
    // The question and every line let messages run, which may close the library or open another on this
    // object: from then on the ids name records of no file the merge began on, and nothing more is done.
    const quint64 opening = m_lib.generation();
    const auto stopped = [this, opening](qint64 stored) -> std::optional<writeOutcome> {
        const QString why = m_lib.changedSince(opening);
        if (why.isEmpty())
            return std::nullopt;
        m_lib.showProgress(QStringLiteral("合并没有完成: ") + why);
        return writeOutcome::of(stored, true, why);
    };
    // The user keeping the existing document asked for nothing to be stored; a look that could not be read
    // stores nothing either: the document may be there, and the user was not asked.
    const readResult<bool> exists = libraryRecords(m_lib).btExist(newpid, newbt, kTxt);
    if (exists.isFailed()) {
        m_lib.m_lastError = exists.reason();
        m_lib.showProgress(QStringLiteral("合并没有完成: ") + exists.reason());
        return writeOutcome::of(0, true, exists.reason());
    }
    if (exists.value() && (!mayReplace || !mayReplace()))
        return writeOutcome::of(0, false);
    if (const auto changed = stopped(0))
        return *changed;
    const QString crlf2 = QStringLiteral("\r\n\r\n");
    QString merged;
    // A source whose content did not go into the merged text (damaged, unreadable, not a text) is only headed
    // there; deleting it would lose it, so it stays where it is and is named.
    std::vector<bool> contained(static_cast<size_t>(n) + 1, false);
    QStringList left;
    for (qint32 i = 1; i <= n; ++i) {
        const qint32 id = ids[i];
        const QString title = libraryRecords(m_lib).BTByID(id);
        m_lib.showProgress(QStringLiteral("正在处理 ") + title + QStringLiteral(" ......"));
        if (const auto changed = stopped(0))
            return *changed;
        const readResult<QString> format = libraryRecords(m_lib).gsByIDResult(id);
        const QString gs = format.partialValue();
        QString text;
        QString why;
        if (format.isFailed()) {
            why = format.reason();
        } else if (gs == kTxt || isWebPageFormat(gs, true)) {
            QByteArray bytes;
            QString rowGs;
            bool readed = false;
            QDateTime dt;
            qint32 pid = 0;
            qint32 crc = 0;
            if (libraryRecords(m_lib).getNRfull(id, bytes, rowGs, readed, dt, pid, crc) < 0)
                why = QStringLiteral("内容已损坏或无法读取");
            else if (gs == kTxt)
                text = platform::fromAnsi(bytes);
            else if (!pageTextOf(m_lib.m_cFilePath, gs, bytes, text))
                why = QStringLiteral("网页无法转成文本");
        } else {
            why = QStringLiteral("不是文本或网页，内容不能合并");
        }
        if (why.isEmpty())
            contained[static_cast<size_t>(i)] = true;
        else
            left << title + QStringLiteral(": ") + why;
        if (btasMark)
            merged += QStringLiteral("~~~《  ") + QString::number(i) + QStringLiteral("  》") + title + crlf2;
        merged += text + crlf2;
    }
    QByteArray bytes = platform::toAnsi(merged);
    m_lib.clearLastError();
    qint32 result = 0;
    if (!bytes.isEmpty())
        result = m_lib.importer().insertOrUpdateBin(newpid, newbt, bytes, static_cast<qint32>(bytes.size()), kTxt, 32);
    const writeOutcome stored = m_lib.outcomeOfLastError(result != 0, 1, QStringLiteral("合并的文档无法保存"));
    for (const QString &line : left)
        m_lib.showProgress(line + (delSrc ? QStringLiteral("，未删除。") : QStringLiteral("。")));
    m_lib.showProgress(QString::number(n) + QStringLiteral("项主题被合并到 ") + newbt + QStringLiteral(" 完成。"));
    if (notMerged)
        *notMerged = left;
    if (result == 0)
        return stored;
    mergedId = result;
    QString lastWhy;
    if (delSrc) {
        for (qint32 i = 1; i <= n; ++i) {
            // The merged document is in its file; the sources stay where they are, none deleted in another.
            if (const auto changed = stopped(1))
                return *changed;
            // The merged item may carry a source's title and id: it is the result, not a source.
            if (ids[i] == result || !contained[static_cast<size_t>(i)])
                continue;
            // A delete that fails (a full disk) leaves the source whole where it was; the caller names it.
            const writeOutcome deleted = libraryTreeEditor(m_lib).deleteNRRecWithBT(ids[i]);
            if (deleted.complete())
                continue;
            const QString title = libraryRecords(m_lib).BTByID(ids[i]);
            const QString line = title + QStringLiteral(": ") + deleted.reason();
            // One whose delete failed at its commit's sync may be gone: never said to be left where it was.
            m_lib.showProgress(deleted.told(QString(), line + QStringLiteral("，未删除。"),
                                            QStringLiteral("<") + title + u'>', QStringLiteral("删除")));
            if (notDeleted)
                *notDeleted << line;
            lastWhy = deleted.reason();
        }
        // lastError() tells why the last failed delete failed, not that a later one went through.
        m_lib.m_lastError = lastWhy;
    }
    // The merged document is stored; a source left where it was makes the merge one done in part.
    if (!lastWhy.isEmpty())
        return writeOutcome::of(1, true, lastWhy, false);
    return writeOutcome::of(1, false);
}

// ---- empty categories ----

writeOutcome libraryTextBatch::delNullPath(qint32 id)
{
    // An item is not a category to empty; deleting it would lose it.
    if (!m_lib.m_openOK)
        return writeOutcome::refused(kNotOpen);
    const readResult<bool> category = libraryRecords(m_lib).isPathResult(id);
    if (category.isFailed())
        return writeOutcome::of(0, true, category.reason());
    if (!category.value())
        return writeOutcome::refused(QStringLiteral("不是书类"));
    qint64 deleted = 0;
    QString failure;
    try {
        const readResult<QList<qint32>> locked = libraryLocks(m_lib).lockedCategoriesAboveResult(id);
        if (locked.isFailed())
            return writeOutcome::of(0, true, locked.reason());
        if (!locked.value().isEmpty())
            return writeOutcome::refused(QStringLiteral("受密码保护"));
        delNullPathWalk(id, deleted, failure);
    } catch (const dao::Error &e) {
        m_lib.noteWriteError(e);
        return writeOutcome::of(deleted, true, e.description());
    }
    return writeOutcome::of(deleted, !failure.isEmpty(), failure);
}

void libraryTextBatch::delNullPathWalk(qint32 id, qint64 &deleted, QString &failure)
{
    // Bottom-up with a stack of its own, so empty subcategories go first, each with its own line. The items
    // of each subtree are counted on the way up: a category is empty when none lies below it. A subtree that
    // could not be walked to its end (too deep, a loop, a read that failed) is never taken for empty.
    struct frame
    {
        qint32 id;
        std::vector<qint32> cats;
        qint32 nCats = 0;
        qint32 next = 1;
        qint64 items = 0;
        bool complete = true;
    };
    QSet<qint32> seen{id};
    std::vector<frame> stack;
    // A read that fails keeps the category and every category above it, and the walk says why.
    const auto unread = [&](frame &f, const QString &why) {
        f.complete = false;
        m_lib.showProgress(libraryRecords(m_lib).BTByID(f.id) + QStringLiteral(" 无法读取: ") + why);
        if (failure.isEmpty())
            failure = why;
    };
    const auto enter = [&](qint32 cat) {
        frame f{cat, {}};
        const readResult<qint32> cats = libraryRecords(m_lib).getLXSubID(cat, f.cats);
        if (cats.isFailed()) {
            // A list that is not whole is not walked: a subcategory left out of it is not known to be empty.
            unread(f, cats.reason());
        } else {
            f.nCats = cats.value();
        }
        const readResult<qint32> items = libraryRecords(m_lib).countPid(cat, false, true);
        if (items.isFailed())
            unread(f, items.reason());
        else
            f.items = items.value();
        stack.push_back(std::move(f));
    };
    // Every line lets messages run, which may close the library or open another on this object: the ids
    // walked then name records of another file, and nothing more is deleted.
    const quint64 opening = m_lib.generation();
    enter(id);
    for (;;) {
        if (const QString why = m_lib.changedSince(opening); !why.isEmpty()) {
            failure = why;
            m_lib.showProgress(QStringLiteral("删除空书类没有完成: ") + why);
            return;
        }
        frame &top = stack.back();
        if (top.next <= top.nCats) {
            const qint32 child = top.cats[static_cast<size_t>(top.next++)];
            if (seen.contains(child)) {
                top.complete = false;
                continue;
            }
            if (static_cast<int>(stack.size()) > ctreebook::maxTreeDepth) {
                m_lib.reportTooDeep(top.id);
                top.next = top.nCats + 1;
                top.complete = false;
                continue;
            }
            seen.insert(child);
            // A protected category not opened in this run stays, and so do its parents: the user was not
            // let into it, so nothing in it is examined or removed.
            if (m_lib.isLockedCategory(child)) {
                top.complete = false;
                continue;
            }
            enter(child);
            continue;
        }
        const frame done = std::move(top);
        stack.pop_back();
        // The root is the library itself: emptying a library never removes it.
        if (done.complete && done.items == 0 && done.id != 1) {
            const QString title = libraryRecords(m_lib).BTByID(done.id);
            const writeOutcome gone = libraryTreeEditor(m_lib).deletePath(done.id);
            deleted += gone.count();
            if (gone.complete()) {
                m_lib.showProgress(title + QStringLiteral(" 已被删除！"));
            } else {
                m_lib.showProgress(title + QStringLiteral(" 删除失败: ") + gone.reason());
                if (failure.isEmpty())
                    failure = gone.reason();
            }
        }
        if (stack.empty())
            return;
        stack.back().items += std::max<qint64>(done.items, 0);
        stack.back().complete = stack.back().complete && done.complete;
    }
}

// ---- blank rows ----

writeOutcome libraryTextBatch::joinRowsNR(qint32 id)
{
    QByteArray bytes;
    const writeOutcome read = readText(id, bytes);
    if (!read.complete())
        return read;
    const QString text = platform::fromAnsi(bytes);
    const QString joined = Modtree3::joinRows(text);
    if (joined == text)
        return writeOutcome::of(0, false);
    QByteArray out = platform::toAnsi(joined);
    return storeText(id, out);
}

// ---- leading blank lines ----

writeOutcome libraryTextBatch::deletePreNullLine(qint32 id)
{
    QByteArray bytes;
    const writeOutcome read = readText(id, bytes);
    if (!read.complete())
        return read;
    const qsizetype skip = leadingBlankBytes(bytes);
    if (skip >= bytes.size())
        return writeOutcome::refused(QStringLiteral("除空行外没有内容"));
    if (skip == 0)
        return writeOutcome::of(0, false);
    QByteArray rest = bytes.mid(skip);
    return storeText(id, rest);
}
