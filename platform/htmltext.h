#pragma once
// HTML to plain text, for loading web pages as texts.
#include <QString>

namespace platform {
// The plain text of an HTML document as a reader sees it: markup, scripts and style sheets dropped,
// paragraphs and line breaks as "\n". No resource is loaded (no image, style sheet or frame is fetched,
// not even from disk) and no script runs. Needs a QGuiApplication.
QString htmlToText(const QString &html);
} // namespace platform
