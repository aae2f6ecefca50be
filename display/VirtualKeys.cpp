/*
 * Translates Qt key codes and modifier flags into the Windows virtual-key numbers and shift-state
 * bits that key maps are written in. The event overload reads the key and the keypad flag from a
 * QKeyEvent and hands them to the int overload.
 */
#include "display/VirtualKeys.h"

#include <QKeyEvent>

namespace VirtualKeys {
int16_t virtualKeyOf(int key, bool keypad)
{
    // Qt's codes for A to Z, 0 to 9 and Space already equal their virtual-key numbers, so they
    // pass through unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space)
        return static_cast<int16_t>(key);
    // Function keys run in the same order in both schemes, so F3 gives 112 + 2 = 114.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<int16_t>(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    // Plus and minus get a code only when they come from the keypad; the same keys on the main row
    // return 0.
    case Qt::Key_Plus:
        return keypad ? 107 : 0;
    case Qt::Key_Minus:
        return keypad ? 109 : 0;
    default:
        return 0;
    }
}

int16_t virtualKeyOf(const QKeyEvent *event)
{
    // A null event yields 0, the same as an unmapped key.
    return event ? virtualKeyOf(event->key(), event->modifiers().testFlag(Qt::KeypadModifier)) : 0;
}

int16_t shiftStateOf(Qt::KeyboardModifiers mods)
{
    // The bits add up, so Shift with Alt gives 1 | 4 = 5; any other modifier is ignored.
    int16_t s = 0;
    if (mods & Qt::ShiftModifier)
        s |= 1;
    if (mods & Qt::ControlModifier)
        s |= 2;
    if (mods & Qt::AltModifier)
        s |= 4;
    return s;
}
} // namespace VirtualKeys
