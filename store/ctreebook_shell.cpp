#include "store/ctreebook.h"

#include "platform/apppath.h"
#include "platform/safefilename.h"
#include "store/pathentry.h"

#include <QFile>

void ctreebook::showShell(qint32 id, bool useBTName)
{
    if (!m_open.m_openOK)
        return;
    const QString t = BTByID(id);
    QByteArray bytes;
    // A category's content row holds its password, never content.
    if (isPath(id) || getNR(id, bytes) <= 0 || bytes.isEmpty()) {
        // Damaged content has been reported by the reader already.
        if (isPath(id) || sizeByidNR(id) <= 0)
            m_open.showProgress(QStringLiteral("showShell: <") + t + QStringLiteral("> 没有内容, 不打开"));
        return;
    }
    const QString name = m_open.m_cFilePath.tmpFileName(gsByid(id), useBTName ? t : QString());
    const QString tmp = platform::tmpDir();
    if (name.isEmpty() || tmp.isEmpty()) {
        m_open.showProgress(QStringLiteral("showShell: 无法建立临时文件"));
        return;
    }
    // A folder of its own per item: two items of one title never share a file, and a file still open in a
    // program is not replaced by another item's content.
    const QString folder = m_open.m_cFilePath.getFilePathName(name) + QString::number(id);
    const QString file = folder + QLatin1Char('/') + m_open.m_cFilePath.GetFileName(name);
    const bool placeOk = pathentry::makeFolder(folder, 0700) && platform::isInsideFolder(tmp, file);
    const pathentry::kind there = placeOk ? pathentry::at(file) : pathentry::kind::other;
    if (there != pathentry::kind::none && there != pathentry::kind::file) {
        m_open.showProgress(QStringLiteral("showShell: 无法写入临时文件 <") + file + QLatin1Char('>'));
        return;
    }
    if (m_open.m_cFilePath.saveBinFile(file, bytes) != 1) {
        m_open.showProgress(QStringLiteral("showShell: 无法写入临时文件 <") + file + QLatin1Char('>'));
        return;
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_open.m_cFilePath.shellShowFile(file, folder);
}
