#pragma once
// What a drop brings (a box, a question, an import or an export) runs after the drop: the drop handler answers
// the drag's source at once (its accepted action decided on the dropped data alone) and posts the rest here. A
// box shown inside a drop would run its modal loop before the platform answered the source, and a close (a
// signal, the window manager) during that box would destroy the window the platform answers through.
#include <QObject>

#include <functional>
#include <memory>

class QMimeData;

namespace DropJob {
// A copy of what the drop carries that the windows read (files, text, an image, a library node), which stays
// readable after the drop has returned: the platform's data goes with the drop.
std::shared_ptr<const QMimeData> copyOf(const QMimeData *data);
// Runs job with such a copy from the event loop once the event being handled has returned; when it comes up
// inside a long command or a wait, after the end of that one (ui/LongCommand::afterCommand). Dropped when
// context is gone by then.
void post(QObject *context, const QMimeData *data, std::function<void(const QMimeData &)> job);
} // namespace DropJob
