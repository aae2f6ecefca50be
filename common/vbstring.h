#pragma once
// The text trimming of the original program's runtime: only the blank U+0020 is trimmed, never tabs, line
// ends or ideographic spaces (names and lists were stored trimmed that way).
#include <QString>

namespace vb {
QString Trim(const QString &s);
QString LTrim(const QString &s);
QString RTrim(const QString &s);
} // namespace vb
