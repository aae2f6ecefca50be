#pragma once
// A question or a message that names many things (the files a delete would take) names only as many as a box shows
// without scrolling, and says how many there are in all.
#include <QString>
#include <QStringList>

namespace NameList {
// The names joined with ", ", as many whole ones as fill about a screenful of a box (a wide character counts
// twice); where some are left out, "<" + the list + ">等 N " + unit, else "<" + the list + ">".
QString within(const QStringList &names, const QString &unit);
// "确实要删除文件<a.txt, b>吗？"; with more files than a box shows, "确实要删除文件<a.txt, b, …>等 10000 个文件吗？".
QString deleteFilesQuestion(const QStringList &names);
} // namespace NameList
