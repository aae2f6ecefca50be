#pragma once
// What a handler of window messages implements (see MSubclass.h).
//
// MsgResponse, read from the first handler attached for a message, says when the window's own handling
// runs: 0 never (the first handler's result is the message's result), 1 after all handlers, 2 just
// before the first handler.
#include <cstdint>

class QWidget;

class ISubclass
{
public:
    virtual ~ISubclass() = default;
    virtual int32_t MsgResponse() const { return 0; }
    virtual void setMsgResponse(int32_t) {}
    // The message with its parameters as the window would have them; for the mouse wheel (522) wParam
    // holds the signed wheel distance in its high 16 bits (120 a notch, away from the user positive) and
    // the key state in its low 16 bits, lParam the screen position (y high, x low).
    virtual int32_t WindowProc(QWidget *hwnd, int32_t iMsg, int32_t wParam, int32_t lParam)
    {
        (void)hwnd;
        (void)iMsg;
        (void)wParam;
        (void)lParam;
        return 0;
    }
};
