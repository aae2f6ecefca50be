#pragma once
// HTML to plain text, for loading web pages as texts.
#include <QByteArray>
#include <QString>

namespace platform {
// The plain text of an HTML document as a reader sees it: markup, scripts and style sheets dropped,
// paragraphs and line breaks as "\n". No resource is loaded (no image, style sheet or frame is fetched,
// not even from disk) and no script runs. Needs a QGuiApplication.
QString htmlToText(const QString &html);

// The charset a page declares in a <meta> tag near its start, lower-cased ("" when none). Both forms count:
// <meta charset="gbk"> and <meta http-equiv="Content-Type" content="text/html; charset=gbk">.
QString declaredCharset(const QByteArray &bytes);
} // namespace platform
