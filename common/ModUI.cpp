#include "common/ModUI.h"

#include "platform/codepage.h"
#include "platform/db/HeldFiles.h"

#include <QFile>

#include <memory>

namespace {
std::unique_ptr<QFile> &logFile()
{
    static std::unique_ptr<QFile> file;
    return file;
}
} // namespace

namespace ModUI {
bool openLog(const QString &path)
{
    closeLog();
    if (!dao::HeldFiles::writeRefusal(path).isEmpty())
        return false;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    logFile() = std::move(file);
    return true;
}

void closeLog()
{
    if (logFile())
        logFile()->close();
    logFile().reset();
}

bool isLogOpen()
{
    return logFile() != nullptr;
}

void writeLog(const QString &text)
{
    QFile *file = logFile().get();
    if (!file)
        return;
    file->write(platform::toAnsi(text) + "\r\n");
    file->flush();
}
} // namespace ModUI
