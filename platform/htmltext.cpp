#include "platform/htmltext.h"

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
} // namespace platform
