#pragma once
// A question or a message that names many things (the files a delete would take) names only as many as a box shows
// without scrolling, and says how many there are in all.
#include <QString>
#include <QStringList>

namespace NameList {
// The name kept apart from the sentence it is put in: U+2068 (first strong isolate) before it and U+2069 (pop
// directional isolate) after it, so that no letter or direction control in it reorders the program's own words
// (a name holding U+202E would draw the rest of the sentence backwards). An isolate or override the name opens
// and does not close is closed before the end; a close of one it never opened is left out (alone it does
// nothing). A name of left-to-right letters, digits and neutral signs alone moves nothing and is kept as it is,
// so the texts of most names, and the lines of a long list of them, stay as typed.
QString isolated(const QString &name);
// The sentence with every name it quotes between "<" and ">" isolated as above (up to the last ">" before the next
// "<", so a name holding ">" stays whole); a direction control left outside the brackets is closed before the
// next "<" and at the end. A name quoted already isolated is isolated again, which changes nothing drawn.
QString isolateNames(const QString &sentence);
// The names joined with ", ", as many whole ones as fill about a screenful of a box (a wide character counts
// twice); where some are left out, "<" + the list + ">等 N " + unit, else "<" + the list + ">".
QString within(const QStringList &names, const QString &unit);
// "确实要删除文件<a.txt, b>吗？"; with more files than a box shows, "确实要删除文件<a.txt, b, …>等 10000 个文件吗？".
QString deleteFilesQuestion(const QStringList &names);
} // namespace NameList
