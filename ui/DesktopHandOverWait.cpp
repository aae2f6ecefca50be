#include "ui/DesktopHandOverWait.h"

#include "platform/DesktopOpener.h"
#include "ui/FilePaneDiskJob.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <utility>

namespace DesktopHandOverWait {
void install(QWidget *window, QWidget *area, std::function<void(const QString &)> say)
{
    using Work = std::function<void(const std::function<bool()> &)>;
    platform::DesktopOpener::setAwayWait([window = QPointer<QWidget>(window), area = QPointer<QWidget>(area),
                                          say = std::move(say)](const QString &waiting, Work work) {
        QWidget *modal = QApplication::activeModalWidget();
        QWidget *host = modal ? modal : window.data();
        // No window is left to keep turning (the program is ending): the work is done in place.
        if (!host) {
            work([] { return false; });
            return true;
        }
        QWidget *where = modal ? modal : (area ? area.data() : host);
        const std::function<void(const QString &)> line = window ? say : std::function<void(const QString &)>();
        FilePaneDiskJob job(host, where, line);
        // Of many steps: a stop reaches the work at once, and its question to the desktop is killed; the work
        // answers whether it ran to its end unstopped.
        const std::optional<bool> done =
            job.runSteps<bool>(waiting, QString(), [work = std::move(work)](FilePaneDiskJob::Steps &steps) {
                work([&steps] { return steps.stopped(); });
                return !steps.stopped();
            });
        const bool ran = done && *done;
        // The job's own words after a stop speak of a folder read again: a hand-over is simply not made.
        if ((job.stopped() || (done && !*done)) && line)
            line(waiting + QStringLiteral("已中止，没有交给桌面。"));
        return ran;
    });
}
} // namespace DesktopHandOverWait
