#include "platform/htmltext.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QVariant>

namespace platform {
namespace {
// A document that refuses every resource: a page may name local files or remote addresses in <img>,
// <link> or style sheets, and reading its text must touch none of them.
class InertDocument : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};
} // namespace

QString htmlToText(const QString &html)
{
    InertDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

QString declaredCharset(const QByteArray &bytes)
{
    static const QRegularExpression meta(QStringLiteral(R"(<meta\b[^>]*?charset\s*=\s*["']?\s*([A-Za-z0-9_.:\-]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = meta.match(QString::fromLatin1(bytes.left(4096)));
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}
} // namespace platform
