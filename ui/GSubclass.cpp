/*
 * Each method passes its arguments unchanged to the MSubclass procedure of the same name and
 * returns its result, so the object adds nothing between its caller and the module.
 */
#include "ui/GSubclass.h"

#include "ui/MSubclass.h"

void GSubclass::AttachMessage(ISubclass *iwp, QWidget *hwnd, int32_t iMsg)
{
    MSubclass::AttachMessage(iwp, hwnd, iMsg);
}

void GSubclass::DetachMessage(ISubclass *iwp, QWidget *hwnd, int32_t iMsg)
{
    MSubclass::DetachMessage(iwp, hwnd, iMsg);
}

int32_t GSubclass::CurrentMessage() const
{
    return MSubclass::CurrentMessage();
}

int32_t GSubclass::CallOldWindowProc(QWidget *hwnd, int32_t iMsg, int32_t wParam, int32_t lParam)
{
    return MSubclass::CallOldWindowProc(hwnd, iMsg, wParam, lParam);
}
