#include "manager/batch/TextSplit.h"

#include "common/clsFilePath.h"
#include "manager/batch/RenameRules.h"
#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

namespace batch {
namespace {

void say(const SplitOptions &o, const QString &text)
{
    if (o.status)
        o.status(text);
}

// The name split once into title and extension, as the renaming tabs split it; no extension, no dot.
void titleAndExt(const QString &file, QString &title, QString &ext)
{
    const RenameRules::FileName name = RenameRules::splitFileName(QFileInfo(file).fileName());
    ext = name.ext;
    title = name.title.trimmed();
}

QByteArray toAnsiText(const QByteArray &raw, bool &isText)
{
    isText = true;
    clsFilePath fp;
    if (raw.startsWith("\xFF\xFE"))
        return platform::toAnsi(
            QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData() + 2), (raw.size() - 2) / 2));
    if (raw.startsWith("\xFE\xFF")) {
        QByteArray swapped = raw.mid(2);
        for (qsizetype i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        return platform::toAnsi(
            QString::fromUtf16(reinterpret_cast<const char16_t *>(swapped.constData()), swapped.size() / 2));
    }
    if (raw.contains('\0')) {
        isText = false;
        return {};
    }
    if (raw.startsWith("\xEF\xBB\xBF"))
        return platform::toAnsi(QString::fromUtf8(raw.mid(3)));
    if (fp.binIsUTF8(raw))
        return platform::toAnsi(QString::fromUtf8(raw));
    return raw;
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

int splitFolderInner(const QString &folder, int limitK, bool descend, const SplitOptions &options, QSet<QString> &made)
{
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    const QFileInfoList subs = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    int n = 0;
    for (const QFileInfo &f : files) {
        if (f.suffix().toLower() != u"txt" || f.isSymLink())
            continue;
        say(options, QStringLiteral("处理文件 ... ") + f.filePath());
        // Size in K rounded to the nearest whole number, a half to the even one.
        const qint64 bytes = f.size();
        qint64 k = bytes / 1024;
        const qint64 rest = bytes % 1024;
        if (rest > 512 || (rest == 512 && (k % 2) == 1))
            ++k;
        if (k <= limitK)
            continue;
        if (options.ownFolder) {
            QString title, ext;
            titleAndExt(f.filePath(), title, ext);
            made.insert(QDir::cleanPath(folder + u'/' + title));
        }
        if (splitTextFile(f.filePath(), options).outcome == SplitOutcome::Split)
            ++n;
    }
    if (descend)
        for (const QFileInfo &s : subs)
            if (!s.isSymLink() && !made.contains(QDir::cleanPath(s.filePath())))
                n += splitFolderInner(s.filePath(), limitK, descend, options, made);
    return n;
}

} // namespace

QString segmentPath(const QString &file, int number, bool ownFolder)
{
    QString title, ext;
    titleAndExt(file, title, ext);
    QString folder = QFileInfo(file).path();
    if (ownFolder)
        folder += u'/' + title;
    QString name = title + u'_' + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
    if (!ext.isEmpty())
        name += u'.' + ext;
    return folder + u'/' + name;
}

SplitResult splitTextFile(const QString &file, const SplitOptions &options)
{
    SplitResult result;
    say(options, QStringLiteral("分解文件  ...... ") + file);
    const qint64 size = qint64(options.segmentK < 50 ? 500 : options.segmentK) * 1024;

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return result;
    bool isText = true;
    const QByteArray data = toAnsiText(in.readAll(), isText);
    in.close();
    if (!isText) {
        result.outcome = SplitOutcome::NotText;
        say(options, QStringLiteral("注：只处理文本文件"));
        return result;
    }
    if (data.isEmpty())
        return result;
    if (options.ownFolder)
        QDir().mkpath(QFileInfo(segmentPath(file, 1, true)).path());

    const qint64 n = data.size();
    bool allWritten = true;
    QSet<QString> folders;
    for (qint64 s = 0; s < n;) {
        qint64 end = n; // one past the segment's last byte, its break included
        if (s + size <= n) {
            qint64 k = s + size - 1;
            while (k > s && data[k] != '\n' && data[k] != '\r')
                --k;
            if (k > s) {
                end = k + 1;
                // A CR LF is one break: a cut on its CR takes the LF along, a cut on its LF already has the CR.
                if (data[k] == '\r' && k + 1 < n && data[k + 1] == '\n')
                    end = k + 2;
            }
        }
        const QString path = segmentPath(file, ++result.segments, options.ownFolder);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(data.constData() + s, end - s) != end - s || !out.flush())
            allWritten = false;
        out.close();
        folders.insert(QFileInfo(path).path());
        say(options, QStringLiteral("分解文件  ...... ") + path);
        s = end;
    }
    result.outcome = allWritten ? SplitOutcome::Split : SplitOutcome::WriteFailed;
    if (allWritten && options.deleteSource) {
        bool synced = true;
        for (const QString &f : folders)
            synced = syncFolder(f) && synced;
        if (synced) {
            QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOwner);
            result.sourceDeleted = QFile::remove(file);
        }
    }
    return result;
}

int splitFolder(const QString &folder, int limitK, bool descend, const SplitOptions &options)
{
    QSet<QString> made;
    return splitFolderInner(folder, limitK < 50 ? 50 : limitK, descend, options, made);
}

} // namespace batch
