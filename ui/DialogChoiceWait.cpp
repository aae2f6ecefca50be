#include "ui/DialogChoiceWait.h"

#include "common/clsFilePath.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/WaitLineBesideStop.h"

#include <QApplication>
#include <QPointer>
#include <QStatusBar>
#include <QWidget>

#include <optional>
#include <utility>

namespace DialogChoiceWait {
void install(QWidget *window, QWidget *area, std::function<void(const QString &)> say)
{
    clsFilePath::setChoiceWait([main = QPointer<QWidget>(window), area = QPointer<QWidget>(area), say = std::move(say)](
                                   QWidget *asking, const QString &waiting, std::function<void()> work) {
        QWidget *host = asking ? asking->window() : nullptr;
        if (!host)
            host = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : main.data();
        // No window is left to keep turning (the program is ending): the look is waited for in place.
        if (!host) {
            work();
            return true;
        }
        const bool isMain = host == main.data();
        QWidget *where = isMain && area ? area.data() : host;
        // Another window says the wait in its status bar, or, without one, in a line of its own at its bottom left,
        // beside the 中止 at its right.
        const WaitLineBesideStop line(host);
        std::function<void(const QString &)> shown = say;
        if (QStatusBar *bar = isMain ? nullptr : host->findChild<QStatusBar *>()) {
            shown = [bar = QPointer<QStatusBar>(bar)](const QString &text) {
                if (!bar)
                    return;
                bar->showMessage(text);
                // A status line paints, and runs no message.
                bar->repaint();
            };
        } else if (!isMain) {
            shown = line.say();
        }
        FilePaneDiskJob job(host, where, shown);
        const std::optional<bool> ran = job.run<bool>(waiting, [work = std::move(work)] {
            work();
            return true;
        });
        if (!ran && shown)
            shown(waiting + QStringLiteral("已中止，没有选定文件。"));
        return ran.has_value();
    });
}
} // namespace DialogChoiceWait
