#pragma once
// Shows a question part or a paper inside a window's own text pane: the document's paragraphs as read-only
// rich text with their fonts, sizes, bold, italic, underline, colours and stored pictures.
#include "platform/DocxDocument.h"

#include <QString>

class QTextDocument;
class QTextEdit;

namespace DocxRender {
// Replaces the text document's content with the document's paragraphs.
void render(const platform::DocxDocument &doc, QTextDocument *out);
// Reads the .docx file and shows it in the pane; false with the reason (the pane is then emptied).
bool renderFile(const QString &path, QTextEdit *pane, QString *error = nullptr);
} // namespace DocxRender
