/*
 * Sends each drag to the runner set by a test, or else to QDrag::exec.
 */
#include "ui/DragExec.h"

#include <QDrag>

#include <utility>

namespace DragExec {
namespace {
Runner &runner()
{
    static Runner r;
    return r;
}
} // namespace

Qt::DropAction exec(QDrag *drag, Qt::DropActions supported, Qt::DropAction defaultAction)
{
    if (runner()) {
        const Qt::DropAction done = runner()(*drag);
        // After a runner the drag is deleted from the event loop once the caller has returned.
        drag->deleteLater();
        return done;
    }
    return drag->exec(supported, defaultAction);
}

void setRunner(Runner r)
{
    runner() = std::move(r);
}
} // namespace DragExec
