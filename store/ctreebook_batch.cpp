#include "store/ctreebook.h"

#include "common/vbarray.h"
#include "platform/codepage.h"
#include "platform/db/Error.h"
#include "platform/db/Transaction.h"
#include "store/storehooks.h"

namespace {
const QString kTxt = QStringLiteral("txt");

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
} // namespace

// ---- replacement ----

void ctreebook::setSrcRep(const QString &rstr)
{
    m_cStrOP->setSrcRep(rstr);
}

bool ctreebook::isTextItem(qint32 id)
{
    if (!m_openOK)
        return false;
    // A picture or any other binary item would come back from a round trip through text damaged.
    return m_cFilePath.isTxtLiked(gsByid(id));
}

bool ctreebook::s_replaceStrNR(qint32 id, const QString &rstr)
{
    if (!rstr.isEmpty())
        m_cStrOP->setSrcRep(rstr);
    if (!isTextItem(id))
        return false;
    QByteArray bytes;
    if (getNR(id, bytes) <= 0)
        return false;
    const QString text = platform::fromAnsi(bytes);
    const QString changed = m_cStrOP->replaceStrings(text);
    // Unchanged: the stored bytes stay exactly as they are.
    if (changed == text)
        return true;
    QByteArray out = platform::toAnsi(changed);
    return putNR(id, out);
}

bool ctreebook::replaceStrWith(qint32 id, const QString &rstr, bool (ctreebook::*forCategory)(qint32))
{
    if (!m_openOK)
        return false;
    m_cStrOP->setSrcRep(rstr);
    if (isPath(id))
        return (this->*forCategory)(id);
    const bool ok = s_replaceStrNR(id, QString());
    showProgress(QStringLiteral("处理 ") + BTByID(id) + (ok ? QStringLiteral(" 成功!") : QStringLiteral(" 失败!")));
    return ok;
}

bool ctreebook::replaceStrLX(qint32 id, const QString &rstr)
{
    return replaceStrWith(id, rstr, &ctreebook::replaceStrInPath);
}

bool ctreebook::replaceStrLXsub(qint32 id, const QString &rstr)
{
    return replaceStrWith(id, rstr, &ctreebook::replaceStrLXAll);
}

bool ctreebook::replaceStrInPath(qint32 id)
{
    if (!m_openOK)
        return false;
    std::vector<qint32> cats, items;
    qint32 nCats = 0, nItems = 0;
    getAllSubID(id, cats, items, nCats, nItems);
    bool answer = false;
    for (qint32 i = 1; i <= nItems; ++i) {
        if (!m_openOK)
            return false;
        const qint32 child = items[i];
        if (gsByid(child) == kTxt) {
            const QString title = BTByID(child);
            showProgress(QStringLiteral("正在处理: ") + title + QStringLiteral(" ......"));
            answer = s_replaceStrNR(child, QString());
            showProgress(QStringLiteral("处理 ") + title +
                         (answer ? QStringLiteral(" 成功!") : QStringLiteral(" 失败!")));
        }
        if (i < nItems)
            storehooks::pump();
    }
    return answer;
}

bool ctreebook::replaceStrLXAll(qint32 id)
{
    QSet<qint32> seen;
    return replaceStrLXAllWalk(id, seen);
}

bool ctreebook::replaceStrLXAllWalk(qint32 id, QSet<qint32> &seen)
{
    if (!m_openOK || seen.contains(id))
        return false;
    seen.insert(id);
    bool answer = replaceStrInPath(id);
    std::vector<qint32> cats;
    const qint32 n = getLXSubID(id, cats);
    for (qint32 i = 1; i <= n; ++i) {
        answer = replaceStrLXAllWalk(cats[i], seen);
        storehooks::pump();
    }
    return answer;
}

// ---- encodings ----

qint16 ctreebook::textEncodingOf(const QByteArray &bytes)
{
    if (m_cFilePath.binIsUnicode(bytes))
        return 1;
    if (m_cFilePath.binIsUTF8(bytes))
        return 2;
    return 0;
}

bool ctreebook::convertTextNR(qint32 id, const std::function<int(QByteArray &)> &conv)
{
    if (!isTextItem(id))
        return false;
    QByteArray bytes;
    if (getNR(id, bytes) <= 0)
        return false;
    const QByteArray before = bytes;
    const int n = conv(bytes);
    if (n <= 0 || n > bytes.size())
        return false;
    // A text already in ANSI (plain ASCII reads as UTF-8 too) converts to itself: nothing to store.
    if (bytes.left(n) == before)
        return true;
    return updateTxtNR(id, bytes, n);
}

bool ctreebook::uncode2ansi2(qint32 id)
{
    return convertTextNR(id, [this](QByteArray &b) { return m_cFilePath.unicode2ANSI(b); });
}

bool ctreebook::utf82ansi2(qint32 id)
{
    return convertTextNR(id, [this](QByteArray &b) { return m_cFilePath.UTF82ANSI(b); });
}

bool ctreebook::uncode2ansi(qint32 id)
{
    return convertTextNR(id, [this](QByteArray &b) {
        switch (textEncodingOf(b)) {
        case 1:
            return m_cFilePath.unicode2ANSI(b);
        case 2:
            return m_cFilePath.UTF82ANSI(b);
        default:
            return 0;
        }
    });
}

// ---- reading texts and web pages ----

QString ctreebook::getTextNR(qint32 id)
{
    if (!m_openOK || gsByid(id) != kTxt)
        return QString();
    QByteArray bytes;
    if (getNR(id, bytes) <= 0)
        return QString();
    return platform::fromAnsi(bytes);
}

QString ctreebook::getHtmNR(qint32 id)
{
    if (!m_openOK)
        return QString();
    const QString gs = gsByid(id);
    if (!isWebPageFormat(gs, true))
        return QString();
    QByteArray bytes;
    if (getNR(id, bytes) <= 0)
        return QString();
    // The page goes through a file so that its own charset declaration decides how it is read.
    const QString tmp = m_cFilePath.tmpFileName(gs, QString());
    if (tmp.isEmpty() || m_cFilePath.saveBinFile(tmp, bytes) == 0)
        return QString();
    return m_cFilePath.loadHtmToTxt(tmp);
}

bool ctreebook::HtmToTxt(qint32 id)
{
    if (!m_openOK || !isWebPageFormat(gsByid(id), false))
        return false;
    const QString text = getHtmNR(id);
    QByteArray bytes = platform::toAnsi(text);
    if (bytes.isEmpty())
        return false;
    try {
        // Text and format change together: a page's text under the format "html" would be shown as a page.
        std::optional<dao::Transaction> t = transactionOn(m_myDB);
        if (!updateTxtNR(id, bytes, static_cast<qint32>(bytes.size())) || !changeGS(id, kTxt))
            return false;
        if (t)
            t->commit();
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return false;
    }
}

// ---- merge ----

qint32 ctreebook::combineNR(const std::vector<qint32> &ids, qint32 n, qint32 newpid, const QString &newbt,
                            bool btasMark, bool delSrc)
{
    if (!m_openOK || n < 0 || n > vb::ubound(ids))
        return 0;
    if (btExist(newpid, newbt, kTxt) &&
        storehooks::msgBox(QStringLiteral("主题已经存在，要覆盖吗？"), storehooks::vbYesNo, QStringLiteral("提示")) !=
            storehooks::vbYes)
        return 0;
    const QString crlf2 = QStringLiteral("\r\n\r\n");
    QString merged;
    for (qint32 i = 1; i <= n; ++i) {
        const qint32 id = ids[i];
        const QString title = BTByID(id);
        showProgress(QStringLiteral("正在处理 ") + title + QStringLiteral(" ......"));
        const QString text = isWebPageFormat(gsByid(id), true) ? getHtmNR(id) : getTextNR(id);
        if (btasMark)
            merged += QStringLiteral("~~~《  ") + QString::number(i) + QStringLiteral("  》") + title + crlf2;
        merged += text + crlf2;
    }
    QByteArray bytes = platform::toAnsi(merged);
    qint32 result = 0;
    if (!bytes.isEmpty())
        result = insertOrUpdateBin(newpid, newbt, bytes, static_cast<qint32>(bytes.size()), kTxt, 32);
    showProgress(QString::number(n) + QStringLiteral("项主题被合并到 ") + newbt + QStringLiteral(" 完成。"));
    if (delSrc && result != 0) {
        for (qint32 i = 1; i <= n; ++i) {
            // The merged item may carry a source's title and id: it is the result, not a source.
            if (ids[i] != result)
                deleteNRRecWithBT(ids[i]);
        }
    }
    return result;
}

// ---- empty categories ----

bool ctreebook::delNullPath(qint32 id)
{
    // An item is not a category to empty; deleting it would lose it.
    if (!m_openOK || !isPath(id))
        return false;
    QSet<qint32> seen;
    try {
        delNullPathWalk(id, seen);
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return false;
    }
    return true;
}

void ctreebook::delNullPathWalk(qint32 id, QSet<qint32> &seen)
{
    if (seen.contains(id))
        return;
    seen.insert(id);
    std::vector<qint32> cats;
    const qint32 n = getLXSubID(id, cats);
    for (qint32 i = 1; i <= n; ++i)
        delNullPathWalk(cats[i], seen);
    // The root is the library itself: emptying a library never removes it.
    if (id == 1)
        return;
    if (countPid(id, true, true) == 0) {
        showProgress(BTByID(id) + QStringLiteral(" 已被删除！"));
        deletePath(id);
    }
}

// ---- leading blank lines ----

bool ctreebook::deletePreNullLine(qint32 id)
{
    if (!isTextItem(id))
        return false;
    QByteArray bytes;
    if (getNR(id, bytes) <= 0)
        return false;
    const qsizetype skip = leadingBlankBytes(bytes);
    if (skip >= bytes.size())
        return false;
    if (skip == 0)
        return true;
    QByteArray rest = bytes.mid(skip);
    return putNR(id, rest);
}
