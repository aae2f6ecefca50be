#include "store/ctreebook.h"

#include "platform/apppath.h"
#include "platform/safefilename.h"
#include "store/libraryRecords.h"
#include "store/pathentry.h"

#include <QFile>

void ctreebook::showShell(qint32 id, bool useBTName)
{
    if (!m_open.m_openOK)
        return;
    const readResult<QString> opened = showShellResult(id, useBTName);
    if (opened.isFailed())
        m_open.showProgress(QStringLiteral("showShell: ") + opened.reason());
    else if (opened.isNotThere())
        m_open.showProgress(QStringLiteral("showShell: <") + libraryRecords(m_open).shownBT(id) +
                            QStringLiteral("> 没有内容, 不打开"));
}

readResult<QString> ctreebook::showShellResult(qint32 id, bool useBTName)
{
    if (!m_open.m_openOK)
        return readResult<QString>::failed(QStringLiteral("书库未打开"));
    libraryRecords records(m_open);
    // A category's content row holds its password, never content; a kind that cannot be read is no item.
    const readResult<bool> category = records.isPathResult(id);
    if (category.isFailed())
        return readResult<QString>::failed(category.reason());
    if (category.isNotThere() || category.value())
        return readResult<QString>::none();
    // The file takes its type and (with useBTName) its name from the record: both read, or nothing goes out.
    const readResult<QString> title = records.BTByIDResult(id);
    if (title.isFailed())
        return readResult<QString>::failed(title.reason());
    const readResult<QString> format = records.gsByIDResult(id);
    if (format.isFailed())
        return readResult<QString>::failed(format.reason());
    QByteArray bytes;
    // Damaged content has been reported by the reader already; its reason goes back as well.
    const readResult<qint32> read = records.getNRResult(id, bytes);
    if (read.isFailed())
        return readResult<QString>::failed(read.reason());
    if (!read.ok() || bytes.isEmpty())
        return readResult<QString>::none();
    const QString t = title.value();
    const QString name = m_open.m_cFilePath.tmpFileName(format.partialValue(), useBTName ? t : QString());
    const QString tmp = platform::tmpDir();
    if (name.isEmpty() || tmp.isEmpty())
        return readResult<QString>::failed(QStringLiteral("无法建立临时文件"));
    // A folder of its own per item: two items of one title never share a file, and a file still open in a
    // program is not replaced by another item's content.
    const QString folder = m_open.m_cFilePath.getFilePathName(name) + QString::number(id);
    const QString file = folder + QLatin1Char('/') + m_open.m_cFilePath.GetFileName(name);
    const bool placeOk = pathentry::makeFolder(folder, 0700) && platform::isInsideFolder(tmp, file);
    const pathentry::kind there = placeOk ? pathentry::at(file) : pathentry::kind::other;
    if (there != pathentry::kind::none && there != pathentry::kind::file)
        return readResult<QString>::failed(QStringLiteral("无法写入临时文件 <") + file + QLatin1Char('>'));
    if (m_open.m_cFilePath.saveBinFile(file, bytes) != 1)
        return readResult<QString>::failed(QStringLiteral("无法写入临时文件 <") + file + QLatin1Char('>'));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_open.m_cFilePath.shellShowFile(file, folder);
    return readResult<QString>::of(file);
}
