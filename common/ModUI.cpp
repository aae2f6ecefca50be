#include "common/ModUI.h"

#include "platform/codepage.h"
#include "platform/writeopen.h"

#include <QFile>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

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
    // By the file the name leads to: a link to a library's journal or waiters' file is neither made nor truncated.
    const int fd = platform::openForWrite(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return false;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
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
