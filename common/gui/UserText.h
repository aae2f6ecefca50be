#pragma once
// Titles, names, paths and file text come from users and libraries: they are shown as typed, never read as
// markup, wherever Qt would otherwise guess rich text from a leading tag ("<sub>", "<img src=...>").
#include <QString>

class QLabel;

namespace UserText {
// The label shows its text as plain text from now on; returns the label, for use where it is made.
QLabel *plain(QLabel *label);
// A tooltip that shows text as typed: text that Qt would take for markup is escaped, other text is kept as is.
QString toolTip(const QString &text);
} // namespace UserText
