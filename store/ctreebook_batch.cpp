/*
 * Routes text batch operations on library records to a libraryTextBatch built over this object for
 * the call. The bool forms reduce the batch's writeOutcome to complete(), while the *Outcome forms
 * hand that writeOutcome back whole for callers who need more than success or failure. combineNR
 * sits on combineNROutcome, which supplies the callback that confirms overwriting.
 */
#include "store/ctreebook.h"

#include "store/libraryTextBatch.h"
#include "store/storehooks.h"

void ctreebook::setSrcRep(const QString &rstr)
{
    // setSrcRep returns nothing, so whatever the batch does with rstr gives the caller no result.
    libraryTextBatch(*this).setSrcRep(rstr);
}

bool ctreebook::s_replaceStrNR(qint32 id, const QString &rstr)
{
    return libraryTextBatch(*this).s_replaceStrNR(id, rstr).complete();
}

bool ctreebook::replaceStrLX(qint32 id, const QString &rstr)
{
    return libraryTextBatch(*this).replaceStrLX(id, rstr).complete();
}

bool ctreebook::replaceStrLXsub(qint32 id, const QString &rstr)
{
    return libraryTextBatch(*this).replaceStrLXsub(id, rstr).complete();
}

bool ctreebook::uncode2ansi2(qint32 id)
{
    return libraryTextBatch(*this).uncode2ansi2(id).complete();
}

bool ctreebook::utf82ansi2(qint32 id)
{
    return libraryTextBatch(*this).utf82ansi2(id).complete();
}

bool ctreebook::uncode2ansi(qint32 id)
{
    return libraryTextBatch(*this).uncode2ansi(id).complete();
}

QString ctreebook::getTextNR(qint32 id)
{
    // getTextNR and getHtmNR return the batch's QString as it comes, with no outcome to reduce.
    return libraryTextBatch(*this).getTextNR(id);
}

QString ctreebook::getHtmNR(qint32 id)
{
    return libraryTextBatch(*this).getHtmNR(id);
}

bool ctreebook::HtmToTxt(qint32 id)
{
    return libraryTextBatch(*this).HtmToTxt(id).complete();
}

qint32 ctreebook::combineNR(const std::vector<qint32> &ids, qint32 n, qint32 newpid, const QString &newbt,
                            bool btasMark, bool delSrc, QStringList *notMerged, QStringList *notDeleted)
{
    // mergedId starts at 0 and the outcome is dropped, so a caller gets 0 unless the batch writes
    // a merged id; notMerged and notDeleted are passed on as given.
    qint32 mergedId = 0;
    combineNROutcome(ids, n, newpid, newbt, btasMark, delSrc, mergedId, notMerged, notDeleted);
    return mergedId;
}

writeOutcome ctreebook::combineNROutcome(const std::vector<qint32> &ids, qint32 n, qint32 newpid, const QString &newbt,
                                         bool btasMark, bool delSrc, qint32 &mergedId, QStringList *notMerged,
                                         QStringList *notDeleted)
{
    // Callers of the library object answer the replace question through the windows' message-box hook.
    const auto mayReplace = [] {
        // The batch calls this lambda when it needs an answer, and each call shows a Yes/No
        // message box; only a vbYes return counts as leave to overwrite, and any other return
        // refuses.
        return storehooks::msgBox(QStringLiteral("主题已经存在，要覆盖吗？"), storehooks::vbYesNo,
                                  QStringLiteral("提示")) == storehooks::vbYes;
    };
    return libraryTextBatch(*this).combineNR(ids, n, newpid, newbt, btasMark, delSrc, mayReplace, mergedId, notMerged,
                                             notDeleted);
}

bool ctreebook::delNullPath(qint32 id)
{
    return libraryTextBatch(*this).delNullPath(id).complete();
}

bool ctreebook::deletePreNullLine(qint32 id)
{
    return libraryTextBatch(*this).deletePreNullLine(id).complete();
}

// The *Outcome forms below skip complete(), so callers see the batch's full writeOutcome for the
// same operations the bool forms above perform.
writeOutcome ctreebook::s_replaceStrNROutcome(qint32 id, const QString &rstr)
{
    return libraryTextBatch(*this).s_replaceStrNR(id, rstr);
}

writeOutcome ctreebook::uncode2ansi2Outcome(qint32 id)
{
    return libraryTextBatch(*this).uncode2ansi2(id);
}

writeOutcome ctreebook::utf82ansi2Outcome(qint32 id)
{
    return libraryTextBatch(*this).utf82ansi2(id);
}

writeOutcome ctreebook::HtmToTxtOutcome(qint32 id)
{
    return libraryTextBatch(*this).HtmToTxt(id);
}

writeOutcome ctreebook::delNullPathOutcome(qint32 id)
{
    return libraryTextBatch(*this).delNullPath(id);
}

writeOutcome ctreebook::deletePreNullLineOutcome(qint32 id)
{
    return libraryTextBatch(*this).deletePreNullLine(id);
}

writeOutcome ctreebook::replaceStrLXOutcome(qint32 id, const QString &rstr)
{
    return libraryTextBatch(*this).replaceStrLX(id, rstr);
}

writeOutcome ctreebook::replaceStrLXsubOutcome(qint32 id, const QString &rstr)
{
    return libraryTextBatch(*this).replaceStrLXsub(id, rstr);
}
