#include "common/ModUI.h"

#include "platform/codepage.h"
#include "platform/iofault.h"
#include "platform/writeopen.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace {
struct LogState
{
    std::mutex mutex;
    std::unique_ptr<QFile> file;
    QString path;    // the name it was opened by, for the failure's words
    QString failure; // why it was closed on a failed write
    ModUI::LogFailureReporter reporter;
};

LogState &logState()
{
    static LogState state;
    return state;
}

void closeLocked(LogState &s)
{
    if (s.file)
        s.file->close();
    s.file.reset();
}
} // namespace

namespace ModUI {
bool openLog(const QString &path)
{
    LogState &s = logState();
    const std::lock_guard<std::mutex> lock(s.mutex);
    closeLocked(s);
    s.failure.clear();
    // By the file the name leads to: a link to a library's journal or waiters' file is neither made nor truncated.
    const int fd = platform::openForWrite(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return false;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    s.file = std::move(file);
    s.path = path;
    return true;
}

void closeLog()
{
    LogState &s = logState();
    const std::lock_guard<std::mutex> lock(s.mutex);
    closeLocked(s);
}

bool isLogOpen()
{
    LogState &s = logState();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.file != nullptr;
}

void writeLog(const QString &text)
{
    LogState &s = logState();
    LogFailureReporter tell;
    QString said;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.file)
            return;
        const QByteArray line = platform::toAnsi(text) + "\r\n";
        errno = 0;
        if (s.file->write(line) == line.size() && s.file->flush())
            return;
        // Asked at once, while errno is still the failed call's.
        const QString reason = platform::IoFault::reasonOf(*s.file);
        closeLocked(s);
        s.failure = QStringLiteral("日志文件 <") + s.path + QStringLiteral("> 不能写入: ") + reason +
                    QStringLiteral("，本次运行不再记录日志。");
        said = s.failure;
        tell = s.reporter;
    }
    // Outside the lock: a reporter that logs after all finds the log closed instead of waiting on itself.
    if (tell)
        tell(said);
}

QString logFailure()
{
    LogState &s = logState();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.failure;
}

LogFailureReporter setLogFailureReporter(LogFailureReporter reporter)
{
    LogState &s = logState();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return std::exchange(s.reporter, std::move(reporter));
}
} // namespace ModUI
