/*
 * Implements the paths-and-names group of clsFilePath: string work on '/'-separated paths, plus a
 * few lookups through QFileInfo, QDir and QProcess. No member shown here reads or writes the
 * object's fields, so calls need no order. Several members count positions from 1, as their
 * callers do, and subtract 1 only when indexing a QString.
 */
#include "common/clsFilePath.h"
#include "common/vbstring.h"

#include "common/vbnum.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cmath>

clsFilePath::clsFilePath() = default;
clsFilePath::~clsFilePath() = default;

namespace {
const QChar kSep = QLatin1Char('/');

// Besides ASCII punctuation, the full-width comma and the ideographic full stop also end a word.
bool isWordSeparator(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'\r':
    case u'\n':
    case u',':
    case u'.':
    case u';':
    case u':':
    case u'，':
    case u'。':
        return true;
    default:
        return false;
    }
}
} // namespace

QString clsFilePath::GetFileName(const QString &path)
{
    qsizetype i = path.size();
    if (i == 0)
        return QString();
    // A trailing separator belongs to the answer: "/a/b/" gives "b/".
    if (path.at(i - 1) == kSep)
        --i;
    while (i > 0 && path.at(i - 1) != kSep)
        --i;
    return path.mid(i);
}

QString clsFilePath::getFileExtName(const QString &file)
{
    // With no '/', lastIndexOf gives -1 and the whole text is the name; ".bashrc" answers
    // "bashrc".
    const QString name = file.mid(file.lastIndexOf(kSep) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    return name.mid(dot + 1).toLower();
}

QString clsFilePath::getFilePathName(const QString &file)
{
    const qsizetype i = file.lastIndexOf(kSep);
    // "a" answers "", "/x" answers "/".
    return i < 0 ? QString() : file.left(i + 1);
}

QString clsFilePath::getFileTitleName(const QString &file, bool killnum)
{
    QString s = vb::Trim(file);
    const qsizetype n = s.size();
    // 1-based: the title runs from `start` up to, not including, `end`.
    qsizetype end = n + 1;
    qsizetype start = 1;
    // For "a.b.txt" (n = 7): the dot at 2 is not past n - 5 = 2, so it becomes "_"; the dot at 4
    // sets end = 4; the title is "a_b".
    for (qsizetype i = 1; i <= n; ++i) {
        const QChar c = s.at(i - 1);
        if (c == QLatin1Char('.')) {
            if (i > n - 5)
                end = i;
            else
                s[i - 1] = QLatin1Char('_');
        } else if (c == kSep) {
            // Only the name's own dots can end it: a dot in a folder name near the end ("/v1.0/ab") must
            // not cut a title that starts after it.
            start = i + 1;
            end = n + 1;
        }
    }
    QString title = vb::LTrim(s.mid(start - 1, end - start));
    if (killnum) {
        const qsizetype u = title.indexOf(QLatin1Char('_'));
        if (u >= 0 && vb::IsNumeric(title.left(u)))
            title = title.mid(u + 1);
    }
    return title;
}

QString clsFilePath::justPath(const QString &path)
{
    qsizetype n = path.size();
    while (n > 0 && path.at(n - 1) == kSep)
        --n;
    return path.left(n);
}

QString clsFilePath::parentPath(const QString &folder)
{
    const QString folderPath = justPath(folder);
    if (folderPath.isEmpty())
        return QString();
    const QFileInfo info(folderPath);
    if (!info.isDir())
        return QString();
    // cleanPath resolves "." and ".." in the text, so "/usr/lib/.." is treated as "/usr".
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    const qsizetype i = absolute.lastIndexOf(kSep);
    if (absolute == QStringLiteral("/") || i < 0)
        return QString();
    // A folder directly under the root, such as "/usr", has its separator at index 0 and answers
    // "/".
    return i == 0 ? QStringLiteral("/") : absolute.left(i);
}

QString clsFilePath::getFnameDrivePath(const QString &)
{
    return QString();
}

QString clsFilePath::SystemDirectory()
{
    return QString();
}

QString clsFilePath::WindowsDirectory()
{
    return QString();
}

double clsFilePath::execCmd(const QString &cmdLine)
{
    // splitCommand honours quotes, so "\"my prog\" -x" starts the program "my prog" with the
    // argument "-x".
    QStringList args = QProcess::splitCommand(cmdLine);
    if (args.isEmpty())
        return 0;
    const QString program = args.takeFirst();
    qint64 pid = 0;
    // An empty working folder makes the new process start in this process's current folder.
    if (!QProcess::startDetached(program, args, QString(), &pid))
        return 0;
    return static_cast<double>(pid);
}

QString clsFilePath::getWordByPos(const QString &text, int &pos)
{
    const QString t = vb::Trim(text);
    const qsizetype n = t.size();
    qsizetype p = pos;
    if (p > n)
        p = n;
    if (p <= 0)
        p = 1;
    // Walks back to just after a separator: for "ab cd" and pos 4, p stops at 3, so the word
    // starts at 4 and is "cd". A pos on the blank (3) also gives "cd".
    while (p > 0 && p <= n && !isWordSeparator(t.at(p - 1)))
        --p;
    if (p > n) // only for the empty text, where p is 1
        p = 0;
    const qsizetype first = p + 1;
    pos = static_cast<int>(first);
    qsizetype last = first;
    while (last <= n && !isWordSeparator(t.at(last - 1)))
        ++last;
    return t.mid(first - 1, last - first);
}

QString clsFilePath::hzsFirstCode(const QString &)
{
    return QString();
}

int clsFilePath::uboundL(const std::vector<int32_t> &values)
{
    return vb::ubound(values);
}

int clsFilePath::uboundB(const QByteArray &bytes)
{
    // An empty array and a one-byte array both answer 0.
    return bytes.isEmpty() ? 0 : static_cast<int>(bytes.size() - 1);
}

QString clsFilePath::cutAtNull(const QString &text)
{
    const qsizetype i = text.indexOf(QChar(0));
    return i < 0 ? text : text.left(i);
}

QString clsFilePath::padRight(const QString &text, int width)
{
    // leftJustified never shortens, so a text longer than width comes back whole.
    return text.size() >= width ? text : text.leftJustified(width, QLatin1Char(' '));
}
