/*
 * Keeps each installed hook in a function-local static that stays empty until its setter fills it.
 * Each caller uses the hook when one is set and otherwise falls back to a default answer, silence
 * or the platform's pump.
 */
#include "store/storehooks.h"

#include "platform/pump.h"

namespace storehooks {
namespace {
MessageBoxFn &messageBoxFn()
{
    static MessageBoxFn fn;
    return fn;
}
BeepFn &beepFn()
{
    static BeepFn fn;
    return fn;
}
PumpFn &pumpFn()
{
    static PumpFn fn;
    return fn;
}
} // namespace

void setMessageBox(MessageBoxFn fn)
{
    messageBoxFn() = std::move(fn);
}

void setBeep(BeepFn fn)
{
    beepFn() = std::move(fn);
}

void setPump(PumpFn fn)
{
    pumpFn() = std::move(fn);
}

int msgBox(const QString &prompt, int buttons, const QString &title)
{
    // Only the low three bits choose the buttons, so vbYesNo | vbQuestion (36) still counts as
    // Yes/No when no hook is set.
    if (messageBoxFn())
        return messageBoxFn()(prompt, buttons, title);
    // Nobody to ask: the safe answer, which for a Yes/No question is No.
    return (buttons & 7) == vbYesNo ? vbNo : vbOK;
}

void beep()
{
    if (beepFn())
        beepFn()();
}

void pump()
{
    if (pumpFn())
        pumpFn()();
    else
        platform::pumpMessages();
}

namespace {
int &interval()
{
    static int ms = 100;
    return ms;
}
} // namespace

int pumpInterval()
{
    return interval();
}

void setPumpInterval(int ms)
{
    // A negative interval falls back to 100 ms; 0 is kept.
    interval() = ms < 0 ? 100 : ms;
}
} // namespace storehooks
