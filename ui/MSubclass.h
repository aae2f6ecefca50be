#pragma once
// Lets an object receive chosen messages of a window of this program before or after the window's own
// handling, with several handlers per window and per message. Over Qt a window's messages are its events,
// caught by an event filter; the mouse wheel (522) is the message the windows attach for.
//
// Handlers are held without ownership: a handler detaches before it is destroyed. A window destroyed while
// handlers are attached simply forgets them. Refusals (a null window, a window of another thread, a
// handler attached twice for one message) are reported to ModSubclassError and change nothing.
#include <cstdint>

class ISubclass;
class QWidget;

namespace MSubclass {
constexpr int32_t WM_DESTROY = 2;
constexpr int32_t WM_MOUSEWHEEL = 522;

// Key state bits in the low word of the wheel's wParam.
constexpr int32_t MK_LBUTTON = 0x1;
constexpr int32_t MK_RBUTTON = 0x2;
constexpr int32_t MK_SHIFT = 0x4;
constexpr int32_t MK_CONTROL = 0x8;
constexpr int32_t MK_MBUTTON = 0x10;

void AttachMessage(ISubclass *iwp, QWidget *hwnd, int32_t iMsg);
void DetachMessage(ISubclass *iwp, QWidget *hwnd, int32_t iMsg);
// The message last handed to a handler; kept until the next one.
int32_t CurrentMessage();
// Runs the window's own handling of the message; 1 when the window handled it, 0 otherwise and for a
// window without attachments or a message this component does not carry.
int32_t CallOldWindowProc(QWidget *hwnd, int32_t iMsg, int32_t wParam, int32_t lParam);

// Number of (handler, message) attachments on the window, and of handlers for one message.
int attachmentCount(const QWidget *hwnd);
int handlerCount(const QWidget *hwnd, int32_t iMsg);
} // namespace MSubclass
