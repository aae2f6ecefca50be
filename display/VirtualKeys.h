#pragma once
// Qt keys as the Windows virtual-key codes and shift states the windows' key maps are written in.
#include <Qt>

#include <cstdint>

class QKeyEvent;

namespace VirtualKeys {
// Letters and digits are their upper-case characters, F1 is 112, the arrows 37 to 40; the keypad's + and −
// are 107 and 109 (given keypad, which the key event carries). 0 for a key without a code here.
int16_t virtualKeyOf(int key, bool keypad = false);
int16_t virtualKeyOf(const QKeyEvent *event);
// Bit 1 Shift, 2 Ctrl, 4 Alt.
int16_t shiftStateOf(Qt::KeyboardModifiers mods);
} // namespace VirtualKeys
