#pragma once
// Batch text operations on an open library: replacement rules, encoding conversions, web pages to text,
// merging texts, removing empty categories and leading blank lines.
//
// A stored text is ANSI bytes: it is decoded, changed as a string, encoded and stored back in its own content
// row (updateTxtNR / putNR); the tree row stays as it was. Rewrites of one item refuse formats outside the
// text class (the web-page conversion: htm and html only), and a rewrite that changes nothing stores nothing,
// so bytes the code page cannot decode survive it. Progress goes out through the library's showmsg; the
// replacement rules are the library's (setCStrReplace). The rewrites of one item answer what they stored
// (complete with 0 records when nothing needed changing; a refusal is "nothing stored", not interrupted; an
// engine failure says its reason). No exception leaves a public member.
#include "store/readResult.h"
#include "store/writeOutcome.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class libraryWriteBatch;

class ctreebook;
class openLibrary;

class libraryTextBatch
{
public:
    // library must outlive the batch object.
    explicit libraryTextBatch(openLibrary &library);
    explicit libraryTextBatch(ctreebook &library);

    // Loads rstr as the replacement rules.
    void setSrcRep(const QString &rstr);
    // Applies the rules (rstr first loaded when not "") to text item id and stores it; complete also when no
    // rule changed anything (nothing stored then).
    writeOutcome s_replaceStrNR(qint32 id, const QString &rstr);
    // Loads rstr (also ""); a category: the "txt" items directly under it; an item: that item. The texts
    // rewritten; when one was not, the first reason (the others go on); nothing stored, not interrupted, for a
    // category without text items.
    writeOutcome replaceStrLX(qint32 id, const QString &rstr);
    // The same, a category with all its subcategories.
    writeOutcome replaceStrLXsub(qint32 id, const QString &rstr);
    // UTF-16 (…utf82ansi2: UTF-8) text of item id converted to ANSI and stored. Bytes that are not whole text of
    // that encoding are refused with notWholeText and left as they are.
    writeOutcome uncode2ansi2(qint32 id);
    writeOutcome utf82ansi2(qint32 id);
    // Why uncode2ansi2 (…utf82ansi2: fromUtf8) refused: "不是完整的…文本, 内容未改动".
    static QString notWholeText(bool fromUtf8);
    // Either, as the text's encoding says; nothing stored for any other text.
    writeOutcome uncode2ansi(qint32 id);
    // The text of a "txt" item; "" for another format, an empty item or a failure.
    ZELVANE_PLAIN_READER QString getTextNR(qint32 id);
    // getTextNR in the whole shape: none for another format or no content, a failure when a read failed.
    [[nodiscard]] readResult<QString> getTextNRResult(qint32 id);
    // The plain text of an "htm", "html" or "shtml" item; "" otherwise.
    ZELVANE_PLAIN_READER QString getHtmNR(qint32 id);
    // getHtmNR in the whole shape, as getTextNRResult.
    [[nodiscard]] readResult<QString> getHtmNRResult(qint32 id);
    // Makes an "htm" or "html" item a "txt" item holding its plain text; the title stays.
    writeOutcome HtmToTxt(qint32 id);
    // Merges the texts of ids(1..n) into the text item newbt under newpid, each part headed
    // "~~~《  i  》title" when btasMark. When a text item newbt is there already, mayReplace is asked first;
    // without one, or when it answers false, nothing is stored. With delSrc the sources whose content is in the
    // stored merged text are deleted afterwards, never the merged item itself. notMerged gets "title: why" for
    // each source whose content could not go in (damaged, not a text); those are never deleted. notDeleted gets
    // "title: why" for each source whose delete failed (it stays where it was). mergedId gets the merged item's
    // id, 0 when nothing was stored. The outcome: the merged item (1 record); in part, with the last delete's
    // reason, when a source could not be deleted; complete with nothing stored when mayReplace declined. A close
    // or another open of the library meanwhile (at the question or a line) stops it with that reason: nothing
    // stored when it came before the merged text was, else that text alone (interrupted), no source deleted.
    writeOutcome combineNR(const std::vector<qint32> &ids, qint32 n, qint32 newpid, const QString &newbt, bool btasMark,
                           bool delSrc, const std::function<bool()> &mayReplace, qint32 &mergedId,
                           QStringList *notMerged = nullptr, QStringList *notDeleted = nullptr);
    // Deletes, bottom-up, every category at or below category id that holds no item anywhere below it; never the
    // root, nor a protected one not opened in this run (nor its parents). Nothing for an item or inside such
    // one. The count is of the categories deleted; a delete that failed is told with its reason. A close or another
    // open of the library meanwhile stops the walk with that reason (interrupted).
    writeOutcome delNullPath(qint32 id);
    // Removes the leading CR, LF, blanks and full-width blanks of text item id; nothing stored when nothing
    // else is left (the item keeps its content).
    writeOutcome deletePreNullLine(qint32 id);
    // Modtree3::joinRows applied to text item id and stored back; complete also when nothing changed (nothing
    // stored then).
    writeOutcome joinRowsNR(qint32 id);

private:
    openLibrary &m_lib;

    // What a run of rewrites stored: the sum of the texts stored, the first reason one was not. With a batch,
    // the texts count once their batch has committed; a failure of the library or the disk ends the run and
    // rolls back the open batch.
    struct runTally
    {
        qint64 stored = 0;
        bool any = false;
        bool failed = false;
        bool interrupted = false;
        QString reason;
        libraryWriteBatch *batch = nullptr;
        qint64 pending = 0; // stored in the open batch
        qint64 inDoubt = 0; // in a batch whose commit failed at its sync: perhaps stored
        // The texts done since the open batch began, each with whether it stored anything: told "成功" once
        // their batch has committed, and those that stored told failed when it was rolled back.
        std::vector<std::pair<QString, bool>> waiting;
        std::function<void(const QString &line)> say;
        void add(const writeOutcome &one);
        // Tells the line of a text done: at once, or with its batch.
        void told(const QString &title, const writeOutcome &one);
        // Commits the open batch when it is due (now: at once).
        void settle(bool now = false);
        // Ends the run: commits the open batch, or rolls it back after a failure.
        void finish();
        // Tells the waiting texts' lines: the batch committed, or (why) was rolled back, or (inDoubt) its commit
        // failed at its sync and nobody can say.
        void tellWaiting(const QString &why = QString(), bool inDoubt = false);
        // nothingDone is the refusal when the run met nothing to rewrite.
        writeOutcome outcome(const QString &nothingDone) const;
    };
    // The opening of the library a run began on (replaceStrWith); once it changed the run writes nothing more.
    quint64 m_runOpening = 0;
    // False, with the reason told to tally, once the library was closed or reopened since the run began.
    bool runHolds(runTally &tally);
    void replaceStrLXAll(qint32 id, runTally &tally);
    void replaceStrInPath(qint32 id, runTally &tally);
    // replaceStrLX and replaceStrLXsub: the rules rstr on item id (reported), or forCategory on category id.
    writeOutcome replaceStrWith(qint32 id, const QString &rstr,
                                void (libraryTextBatch::*forCategory)(qint32, runTally &));
    // 1 UTF-16, 2 UTF-8, 0 neither.
    qint16 textEncodingOf(const QByteArray &bytes);
    // Converts item id's bytes with conv (which answers the new length, or -1 for bytes refused with notWhole)
    // and stores them when they changed.
    writeOutcome convertTextNR(qint32 id, const std::function<int(QByteArray &)> &conv, const QString &notWhole = {});
    writeOutcome convertWholeText(qint32 id, bool fromUtf8);
    // Stores bytes as item id's text (1 record), or says why not.
    writeOutcome storeText(qint32 id, QByteArray &bytes);
    // The stored text of item id when it is of the text class; otherwise why it is left alone.
    writeOutcome readText(qint32 id, QByteArray &bytes);
    // Stops with the reason in failure once the library was closed or reopened meanwhile.
    void delNullPathWalk(qint32 id, qint64 &deleted, QString &failure);
};
