#pragma once
// The text of a file as the merge and the title tabs of the file batch processor take it (a web page's as plain
// text, any other file's decoded as the text loaders decode it), read on any thread: the windows read on a worker,
// so that a mount that stops answering holds the read and not the window. A file that cannot be looked at gives
// its errno, never an empty text that would pass for its content.
#include <QString>

namespace BatchTextRead {
struct Text
{
    QString text;
    int error = 0; // errno when the file could not be read; text is then no answer
};
// A web page (.htm, .html, .shtml) when page; its extension decides when pageByName.
Text read(const QString &path, bool pageByName);
// Whether the file's extension makes it a web page.
bool isPage(const QString &path);
} // namespace BatchTextRead
