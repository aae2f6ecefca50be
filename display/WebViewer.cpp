/*
 * Shows HTML read from local files in a QTextBrowser. navigate turns a path or file: URL into a
 * file, picks the text encoding from the bytes and sets the page with the file as base URL. Every
 * resource the page asks for comes through loadResource, which resolves it against that base,
 * serves it only when it is a local file and counts the rest. Clicked links go to followLink,
 * which scrolls for in-page anchors and navigates for local .htm and .html files.
 */
#include "display/WebViewer.h"

#include "platform/codepage.h"
#include "platform/htmltext.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {
bool isValidUtf8(const QByteArray &bytes)
{
    // The whole buffer is decoded once, and a single malformed sequence is enough to set the error
    // flag.
    QStringDecoder dec(QStringDecoder::Utf8);
    (void)dec.decode(bytes);
    return !dec.hasError();
}

// A page's text: byte-order mark, else a declared charset the system knows, else UTF-8 when the bytes are
// well-formed UTF-8, else the ANSI code page in which older pages were written.
QString decodePage(const QByteArray &bytes)
{
    // Only a leading byte-order mark lets decoderForHtml choose. A mark it cannot use falls
    // through to the declared charset.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec = QStringDecoder::decoderForHtml(bytes);
        if (dec.isValid())
            return dec.decode(bytes);
    }
    const QString charset = platform::declaredCharset(bytes);
    static const QStringList ansi = {QStringLiteral("gbk"),        QStringLiteral("gb2312"), QStringLiteral("gb18030"),
                                     QStringLiteral("cp936"),      QStringLiteral("x-gbk"),  QStringLiteral("euc-cn"),
                                     QStringLiteral("windows-936")};
    // A GB-family name, compared exactly as declaredCharset returns it, goes to the ANSI decoder
    // rather than to a Qt decoder.
    if (ansi.contains(charset))
        return platform::fromAnsi(bytes);
    // A declared utf-8 is passed over here and reaches the well-formedness check below, so a page
    // that declares utf-8 but holds malformed bytes is decoded as ANSI.
    if (!charset.isEmpty() && charset != u"utf-8" && charset != u"utf8") {
        QStringDecoder dec(charset.toLatin1().constData());
        if (dec.isValid())
            return dec.decode(bytes);
    }
    return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : platform::fromAnsi(bytes);
}

QString localPathOf(const QString &target)
{
    const QUrl url(target);
    if (url.isLocalFile())
        return url.toLocalFile();
    // A string with a scheme other than file, such as an http URL, gives an empty path, which
    // navigate treats as unreadable.
    return url.scheme().isEmpty() || target.startsWith('/') ? target : QString();
}
} // namespace

WebViewer::WebViewer(QWidget *parent) : QTextBrowser(parent)
{
    // With link opening off, a click only raises anchorClicked, so followLink decides which links
    // are followed.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    connect(this, &QTextBrowser::anchorClicked, this, &WebViewer::followLink);
}

bool WebViewer::navigate(const QString &target)
{
    if (target.isEmpty() || target == u"about:blank") {
        m_file.clear();
        clear();
        return true;
    }
    const QString path = localPathOf(target);
    QFile f(path);
    // Both clear() calls also empty m_file, so a failed call does not leave the previous page on
    // show.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        m_file.clear();
        clear();
        return false;
    }
    const QByteArray bytes = f.readAll();
    m_file = QFileInfo(path).absoluteFilePath();
    // Relative names in the page (pictures beside it) resolve against the page's own folder.
    document()->setBaseUrl(QUrl::fromLocalFile(m_file));
    setHtml(decodePage(bytes));
    return true;
}

QVariant WebViewer::loadResource(int type, const QUrl &name)
{
    const QUrl url = document()->baseUrl().resolved(name);
    Q_UNUSED(type);
    if (!url.isLocalFile()) {
        // navigate does not reset the count, so it adds up over every page shown.
        ++m_refused;
        return {};
    }
    QFile f(url.toLocalFile());
    if (!QFileInfo(f.fileName()).isFile() || !f.open(QIODevice::ReadOnly)) {
        ++m_refused;
        return {};
    }
    return f.readAll();
}

void WebViewer::followLink(const QUrl &link)
{
    // A bare #name link scrolls within the current page without reading the file again.
    if (link.hasFragment() && (link.path().isEmpty() || link.adjusted(QUrl::RemoveFragment).isEmpty())) {
        scrollToAnchor(link.fragment());
        return;
    }
    const QUrl url = document()->baseUrl().resolved(link);
    if (!url.isLocalFile())
        return;
    // The suffix is lowercased, so PAGE.HTM opens. Other local files and non-file URLs are
    // ignored, and navigate's result is not checked.
    const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
    if (suffix == u"htm" || suffix == u"html")
        navigate(url.toLocalFile());
}
