/*
 * Reads and writes internet shortcut files. load reads the file's bytes up to maxFileSize and
 * hands them to parse, which takes the first URL key found inside an [InternetShortcut] section.
 * save builds the bytes with serialize and replaces the file atomically. serialize quotes any URL
 * that the parse rules would otherwise change, so a saved URL reads back as it was saved.
 */
#include "platform/InternetShortcut.h"
#include "platform/atomicfile.h"

#include "platform/codepage.h"

#include <QList>

namespace platform {
namespace {
QString unquoted(const QString &value)
{
    // Strips one matching pair only: "\"x\"" gives x, while a value that opens with ' and closes
    // with " keeps both quotes, and a lone quote stays as it is.
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == u'"' || value.front() == u'\''))
        return value.mid(1, value.size() - 2);
    return value;
}
} // namespace

bool InternetShortcut::parse(const QByteArray &bytes)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else
        text = fromAnsi(bytes);

    bool inSection = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed(); // also drops the CR of CR LF
        if (line.startsWith(u'[')) {
            // Each header line switches the state, so a later header ends the section and a later
            // [InternetShortcut] header starts it again.
            inSection = line.compare(u"[InternetShortcut]", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed().compare(u"URL", Qt::CaseInsensitive) != 0)
            continue;
        url = unquoted(line.mid(eq + 1).trimmed().toString());
        // The first URL key ends the search; later URL keys are ignored.
        return true;
    }
    return false;
}

QByteArray InternetShortcut::serialize() const
{
    if (url.contains(u'\r') || url.contains(u'\n') || url.contains(QChar(0)))
        return {};
    // Readers trim the value and strip one pair of enclosing quotes: quote a URL that would lose either.
    const bool quote = url != url.trimmed() || unquoted(url) != url;
    // Example: " x" is written as "\" x\"", and reading it back trims outside the quotes, then
    // unquotes, giving " x" again.
    const QString value = quote ? u'"' + url + u'"' : url;
    return "[InternetShortcut]\r\nURL=" + toAnsi(value) + "\r\n";
}

bool InternetShortcut::load(const QString &file)
{
    QByteArray bytes;
    // parse runs only after a successful read, so a failed load leaves url unchanged.
    return readFileBounded(file, maxFileSize, bytes) && parse(bytes);
}

bool InternetShortcut::save(const QString &file, QString *error, bool *nameInDoubt) const
{
    if (nameInDoubt)
        *nameInDoubt = false;
    const QByteArray bytes = serialize();
    // A serialized file always holds its header, so empty bytes mean the URL was refused.
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("链接文字不能写成快捷方式");
        return false;
    }
    return writeFileAtomic(file, bytes, error, nameInDoubt);
}
} // namespace platform
