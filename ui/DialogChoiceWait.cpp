#include "ui/DialogChoiceWait.h"

#include "common/clsFilePath.h"
#include "ui/FilePaneDiskJob.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>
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
        QPointer<QLabel> line;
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
            shown = [&line, host](const QString &text) {
                if (text.isEmpty()) {
                    delete line.data();
                    return;
                }
                if (!line) {
                    line = new QLabel(host);
                    line->setObjectName(QStringLiteral("DialogChoiceWaitLine"));
                    line->setAutoFillBackground(true);
                }
                line->setText(text);
                const QSize size = line->sizeHint();
                line->setGeometry(6, std::max(0, host->height() - size.height() - 10),
                                  std::min(size.width(), std::max(0, host->width() - 120)), size.height());
                line->show();
                line->raise();
            };
        }
        FilePaneDiskJob job(host, where, shown);
        const std::optional<bool> ran = job.run<bool>(waiting, [work = std::move(work)] {
            work();
            return true;
        });
        if (!ran && shown)
            shown(waiting + QStringLiteral("已中止，没有选定文件。"));
        delete line.data();
        return ran.has_value();
    });
}
} // namespace DialogChoiceWait
