#pragma once
// An object face over MSubclass for callers that prefer an object to the module's procedures; it keeps no
// state of its own.
#include <cstdint>

class ISubclass;
class QWidget;

class GSubclass
{
public:
    void AttachMessage(ISubclass *iwp, QWidget *hwnd, int32_t iMsg);
    void DetachMessage(ISubclass *iwp, QWidget *hwnd, int32_t iMsg);
    int32_t CurrentMessage() const;
    int32_t CallOldWindowProc(QWidget *hwnd, int32_t iMsg, int32_t wParam, int32_t lParam);
};
