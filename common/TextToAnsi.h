#pragma once
// Text files in UTF-16LE or UTF-8 turned into the ANSI code page, refusing bytes that are not well-formed text
// of their encoding: converting those would lose characters, so the callers leave such a file untouched.
#include <QByteArray>
#include <QString>

#include <optional>

namespace TextToAnsi {
// UTF-16LE (after an optional FF FE) or UTF-8 (after an optional EF BB BF) converted to the ANSI code page;
// nothing when the bytes are not well-formed text of that encoding (odd length, unpaired surrogate, invalid
// UTF-8).
std::optional<QByteArray> convertToAnsi(const QByteArray &bytes, bool fromUtf8);

// A text file read as clsFilePath::loadTxtFileWithConv reads it (UTF-16LE, then UTF-8, else ANSI), with the
// bytes it was read from. Nothing for a missing, empty or unreadable file, and for a UTF-16 or UTF-8 file
// that is not well-formed.
struct LoadedText
{
    QString text;
    QByteArray bytes;
    bool ansi = true; // read in the ANSI code page, without conversion
};
std::optional<LoadedText> loadWellFormedText(const QString &file);
} // namespace TextToAnsi
