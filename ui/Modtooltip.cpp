/*
 * Keeps every tooltip window in one process-wide list, and the window created most recently is the
 * current one. createTooltipWindow appends a window and makes it current, addTooltip configures
 * and extends only that window, and the two destroy calls delete either all windows or those of
 * one owner. Entries are QPointers, so a window deleted elsewhere reads as null instead of
 * dangling. A creation fails when a test asked for it or when no QApplication runs; the failure is
 * still appended as null and leaves no current window.
 */
#include "ui/Modtooltip.h"

#include "common/MessageBox.h"
#include "ui/TooltipWindow.h"

#include <QApplication>
#include <QPointer>

#include <vector>

namespace {
struct TooltipList
{
    bool exists = false;
    std::vector<QPointer<TooltipWindow>> windows; // a failed creation keeps its place as null
    QPointer<TooltipWindow> current;
    bool failNext = false;
};

TooltipList &tooltips()
{
    static TooltipList list;
    return list;
}

// Reads a COLORREF with red in the low byte: 0x0000FF gives red 255, 0xFF0000 gives blue 255.
QColor tipColorOf(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
} // namespace

namespace Modtooltip {
void createTooltipWindow(QWidget *ownerWindow, bool balloon)
{
    TooltipList &list = tooltips();
    TooltipWindow *window = nullptr;
    // The test flag is used up by this call even when the missing QApplication would have failed
    // it anyway.
    const bool fail = list.failNext || !qobject_cast<QApplication *>(QCoreApplication::instance());
    list.failNext = false;
    if (!fail)
        window = new TooltipWindow(ownerWindow, balloon);
    if (!window)
        MessageBox::show(ownerWindow, QStringLiteral("错误！无法建立工具提示窗口！"),
                         MessageBox::vbOKOnly | MessageBox::vbCritical, QStringLiteral("错误"));
    list.current = window;
    list.windows.push_back(window);
    list.exists = true;
}

void addTooltip(QWidget *control, const QString &text, uint32_t backColour, uint32_t textColour, int32_t maxWidth,
                int32_t initialDelay, int32_t autoPopDelay, bool centred)
{
    TooltipWindow *window = tooltips().current;
    if (!window || !control)
        return;
    window->setMaxTipWidth(maxWidth);
    window->setInitialDelay(initialDelay);
    window->setAutoPopDelay(autoPopDelay);
    window->setTipTextColor(tipColorOf(textColour));
    window->setTipBkColor(tipColorOf(backColour));
    window->addTool(control, text, centred);
}

void destroyTooltipWindows()
{
    TooltipList &list = tooltips();
    if (!list.exists)
        return;
    // Deleting a null pointer does nothing, so failed creations and windows already destroyed
    // along with their owner are passed over.
    for (QPointer<TooltipWindow> &w : list.windows)
        delete w.data();
    list.windows.clear();
    list.current = nullptr;
    list.exists = false;
}

void destroyTooltipWindowsOf(QWidget *ownerWindow)
{
    TooltipList &list = tooltips();
    std::vector<QPointer<TooltipWindow>> kept;
    // Null entries, meaning failed creations or windows already gone, are dropped here, not kept.
    for (QPointer<TooltipWindow> &w : list.windows) {
        if (w && w->parentWidget() == ownerWindow)
            delete w.data();
        else if (w)
            kept.push_back(w);
    }
    list.windows = std::move(kept);
    // A deleted current window reads as null through its QPointer, and that is what triggers the
    // fallback to the last window kept.
    if (!list.current)
        list.current = list.windows.empty() ? nullptr : list.windows.back();
    list.exists = !list.windows.empty();
}

TooltipWindow *currentTooltipWindow()
{
    return tooltips().current;
}

int tooltipWindowCount()
{
    return int(tooltips().windows.size());
}

void failNextCreation()
{
    tooltips().failNext = true;
}
} // namespace Modtooltip
