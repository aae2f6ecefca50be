#pragma once
// What the store asks of the user interface without depending on it: message boxes, the beep and letting
// pending messages run. The programs install the real ones at start-up; tests script them. Until something
// is installed a message box answers its default button, the beep is silent and pumping runs Qt's events.
#include <QString>

#include <functional>

namespace storehooks {
// Buttons, icons and answers as the message-box calls of the store give them.
enum : int {
    vbOKOnly = 0,
    vbYesNo = 4,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbOK = 1,
    vbYes = 6,
    vbNo = 7,
};

using MessageBoxFn = std::function<int(const QString &prompt, int buttons, const QString &title)>;
using BeepFn = std::function<void()>;
using PumpFn = std::function<void()>;

void setMessageBox(MessageBoxFn fn);
void setBeep(BeepFn fn);
void setPump(PumpFn fn);

int msgBox(const QString &prompt, int buttons = vbOKOnly, const QString &title = QString());
void beep();
void pump();
// How often long reading work (the content search) lets messages run, in ms; 0 before every item. 100
// unless set (tests set it).
int pumpInterval();
void setPumpInterval(int ms);
} // namespace storehooks
