#pragma once
// The drags our library trees start run through here: the platform's own drag loop, or a runner that a test
// puts in its place (the offscreen platform ends every drag at once without a single drag event), which then
// delivers the drag's events to the windows itself, with the drag's own data.
#include <Qt>

#include <functional>

class QDrag;

namespace DragExec {
using Runner = std::function<Qt::DropAction(QDrag &drag)>;

// Runs the drag to its end; the action it ended with.
Qt::DropAction exec(QDrag *drag, Qt::DropActions supported, Qt::DropAction defaultAction);
// Replaces the platform's loop for the drags that follow; an empty runner gives it back.
void setRunner(Runner runner);
} // namespace DragExec
