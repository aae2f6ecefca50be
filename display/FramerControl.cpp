#include "display/FramerControl.h"

#include "common/clsFilePath.h"
#include "platform/apppath.h"
#include "platform/safefilename.h"

#include <QFile>
#include <QFileInfo>

FramerControl::FramerControl(QWidget *parent) : QWidget(parent)
{
    hide();
}

bool FramerControl::Open(const QString &file, bool readOnly, int32_t itemId, bool *declined)
{
    if (declined)
        *declined = false;
    Close();
    if (!QFileInfo(file).isFile())
        return false;
    // Our own temporary copies are never executable, and writable only when the document may be edited; a
    // user's own file keeps its permissions.
    if (platform::isInsideFolder(platform::tmpDir(), file))
        QFile::setPermissions(file,
                              readOnly ? QFileDevice::ReadOwner : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    clsFilePath fp;
    const double shell = fp.shellShowFile(file, QString(), window());
    if (shell <= 32) {
        if (declined)
            *declined = shell == 0;
        return false;
    }
    m_file = QFileInfo(file).absoluteFilePath();
    m_itemId = itemId;
    m_readOnly = readOnly;
    emit documentOpened();
    return true;
}

void FramerControl::Close()
{
    m_file.clear();
    m_itemId = 0;
    m_readOnly = false;
}
