#pragma once
// Trimming for every name, list entry and typed text: only the blank U+0020 goes, never tabs, line ends or
// ideographic spaces, because libraries and settings files hold their texts trimmed by this one rule.
#include <QString>

namespace vb {
QString Trim(const QString &s);
QString LTrim(const QString &s);
QString RTrim(const QString &s);
} // namespace vb
