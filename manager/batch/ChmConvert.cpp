#include "manager/batch/ChmConvert.h"

#include "common/clsFilePath.h"
#include "manager/batch/ArchiveExtract.h"
#include "platform/apppath.h"
#include "platform/renamenoreplace.h"
#include "platform/safefilename.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chm_lib.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace batch {
namespace {

int collectUnit(chmFile *, chmUnitInfo *ui, void *context)
{
    static_cast<std::vector<chmUnitInfo> *>(context)->push_back(*ui);
    return CHM_ENUMERATOR_CONTINUE;
}

// Moves every file under `from` into the same place under `to`; a file already there is kept.
int moveTree(const QString &from, const QString &to, QStringList &skipped)
{
    int moved = 0;
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(from).relativeFilePath(path);
        const QString dest = to + u'/' + rel;
        if (!QDir().mkpath(QFileInfo(dest).path()))
            continue;
        int r = platform::renameNoReplace(path, dest);
        if (r == EXDEV) {
            r = QFileInfo::exists(dest) ? EEXIST : (QFile::copy(path, dest) ? 0 : EIO);
        }
        if (r == 0)
            ++moved;
        else if (r != EEXIST)
            skipped << rel + QStringLiteral("：不能移入结果目录");
    }
    return moved;
}

} // namespace

ChmResult convertChmToHtm(const QString &chmPath, const QString &resultFolder, const std::function<void()> &pump)
{
    ChmResult result;
    const QFileInfo chmInfo(chmPath);
    QString folder = resultFolder.trimmed();
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        folder = chmInfo.absolutePath();
    // Named by the file's title as every batch tab names it: "my.guide.chm" gives "my_guide".
    const QString output = folder + u'/' + clsFilePath().getFileTitleName(chmInfo.fileName(), false);

    const qint64 chmSize = chmInfo.size();
    std::unique_ptr<chmFile, decltype(&chm_close)> chm(chm_open(QFile::encodeName(chmPath).constData()), &chm_close);
    if (!chm || !chmInfo.isFile()) {
        result.error = QStringLiteral("不能读取 chm 文件");
        return result;
    }
    std::vector<chmUnitInfo> units;
    if (chm_enumerate(chm.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, &collectUnit, &units) == 0) {
        result.error = QStringLiteral("chm 文件已损坏");
        return result;
    }

    const QString tmp = platform::tmpDir();
    if (tmp.isEmpty()) {
        result.error = QStringLiteral("不能建立临时目录");
        return result;
    }
    QTemporaryDir work(tmp + QStringLiteral("chm-XXXXXX"));
    if (!work.isValid()) {
        result.error = QStringLiteral("不能建立临时目录");
        return result;
    }

    std::vector<unsigned char> buffer(64 * 1024);
    for (chmUnitInfo &ui : units) {
        if (pump)
            pump();
        ui.path[CHM_MAX_PATHLEN] = '\0';
        const QString name = QString::fromUtf8(ui.path);
        // Names inside a .chm are rooted at "/": one leading slash is the file's own root, not the disk's.
        const QString rel = safeEntryPath(name.startsWith(u'/') ? name.mid(1) : name);
        if (rel.isEmpty()) {
            result.skipped << name + QStringLiteral("：路径越出目标目录");
            continue;
        }
        // The lengths come from the file itself: an uncompressed entry must lie within the file, and a
        // compressed one cannot plausibly unpack to more than a fixed multiple of it.
        const bool plain = ui.space == CHM_UNCOMPRESSED;
        if ((plain && ui.length > quint64(chmSize)) || ui.length > quint64(chmSize) * kChmMaxExpansion) {
            result.error = name + QStringLiteral("：长度超出文件");
            return result;
        }
        const QString dest = work.path() + u'/' + rel;
        if (!QDir().mkpath(QFileInfo(dest).path())) {
            result.skipped << name + QStringLiteral("：目录不能建立");
            continue;
        }
        QFile out(dest);
        if (!out.open(QIODevice::WriteOnly)) {
            result.skipped << name + QStringLiteral("：不能写入");
            continue;
        }
        for (quint64 at = 0; at < ui.length;) {
            const LONGINT64 want = LONGINT64(std::min<quint64>(buffer.size(), ui.length - at));
            const LONGINT64 got = chm_retrieve_object(chm.get(), &ui, buffer.data(), at, want);
            if (got <= 0) {
                result.error = name + QStringLiteral("：chm 文件已损坏");
                return result;
            }
            if (out.write(reinterpret_cast<const char *>(buffer.data()), got) != got) {
                result.error = name + QStringLiteral("：不能写入");
                return result;
            }
            at += quint64(got);
        }
        out.close();
    }

    if (!QDir().mkpath(output)) {
        result.error = QStringLiteral("结果目录不能建立");
        return result;
    }
    result.files = moveTree(work.path(), output, result.skipped);
    result.ok = true;
    return result;
}

} // namespace batch
