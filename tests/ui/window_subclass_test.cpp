// Window subclassing over event filters: the wheel reaches the attached handlers, latest first, and the
// first-attached handler's MsgResponse decides whether and when the window handles it itself.
#include "ui/GSubclass.h"
#include "ui/ISubclass.h"
#include "ui/MSubclass.h"
#include "ui/ModSubclassError.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <new>

namespace {
// Records the order in which handlers and the window see each event; every test clears it before
// sending the event.
QStringList g_log;

class WheelWindow : public QWidget
{
protected:
    // Logs "window" when the widget's own wheel handling runs; accepting the event keeps it from
    // passing on to a parent.
    void wheelEvent(QWheelEvent *e) override
    {
        g_log << QStringLiteral("window");
        e->accept();
    }
};

class Handler : public ISubclass
{
public:
    Handler(QString name, int32_t response) : m_name(std::move(name)), m_response(response) {}
    // The tests expect 0 to keep the window from running, 1 to run it after the handlers, and 2 to
    // run it just before the first-attached handler.
    int32_t MsgResponse() const override { return m_response; }
    int32_t WindowProc(QWidget *, int32_t iMsg, int32_t wParam, int32_t) override
    {
        g_log << m_name;
        lastMsg = iMsg;
        // wParam carries the delta in its high 16 bits and the key flags in its low 16; the
        // int16_t cast restores the sign, so a high word of 0xFF88 gives -120.
        lastDelta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
        lastKeys = wParam & 0xFFFF;
        return 0;
    }
    int32_t lastMsg = 0;
    int lastDelta = 0;
    int lastKeys = 0;

private:
    QString m_name;
    int32_t m_response;
};

// Sends a vertical wheel event synchronously at local point (5,5), so the log is complete when the
// call returns.
void wheel(QWidget *w, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWheelEvent e(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}
} // namespace

TEST(WindowSubclass, WheelReachesTheHandlerWithDeltaAndKeys)
{
    WheelWindow w;
    Handler h(QStringLiteral("h"), 1);
    MSubclass::AttachMessage(&h, &w, MSubclass::WM_MOUSEWHEEL);
    g_log.clear();
    wheel(&w, -120, Qt::ControlModifier);
    // 522 is the value the test expects for WM_MOUSEWHEEL.
    EXPECT_EQ(h.lastMsg, 522);
    EXPECT_EQ(h.lastDelta, -120);
    // The Ctrl modifier arrives as MK_CONTROL in the low word.
    EXPECT_EQ(h.lastKeys, MSubclass::MK_CONTROL);
    // The message just handled is still reported after dispatch.
    EXPECT_EQ(MSubclass::CurrentMessage(), 522);
    EXPECT_EQ(g_log, (QStringList{QStringLiteral("h"), QStringLiteral("window")}));
    MSubclass::DetachMessage(&h, &w, MSubclass::WM_MOUSEWHEEL);
}

TEST(WindowSubclass, MsgResponseOfTheFirstHandlerDecidesWhenTheWindowRuns)
{
    struct Case
    {
        int32_t response;
        QStringList expected;
    };
    // The later-attached "second" always runs first; the first handler's response decides whether
    // the window runs after it, before it, or not at all.
    const Case cases[] = {
        {0, {QStringLiteral("second"), QStringLiteral("first")}},
        {1, {QStringLiteral("second"), QStringLiteral("first"), QStringLiteral("window")}},
        {2, {QStringLiteral("second"), QStringLiteral("window"), QStringLiteral("first")}},
    };
    for (const Case &c : cases) {
        WheelWindow w;
        Handler first(QStringLiteral("first"), c.response);
        Handler second(QStringLiteral("second"), 0); // only the first-attached handler's answer counts
        MSubclass::AttachMessage(&first, &w, MSubclass::WM_MOUSEWHEEL);
        MSubclass::AttachMessage(&second, &w, MSubclass::WM_MOUSEWHEEL);
        g_log.clear();
        wheel(&w, 120);
        EXPECT_EQ(g_log, c.expected) << "MsgResponse " << c.response;
        // Handlers are detached in reverse order of attaching.
        MSubclass::DetachMessage(&second, &w, MSubclass::WM_MOUSEWHEEL);
        MSubclass::DetachMessage(&first, &w, MSubclass::WM_MOUSEWHEEL);
    }
}

TEST(WindowSubclass, AttachingTwiceIsRefusedAnotherMessageCounts)
{
    QWidget w;
    Handler h(QStringLiteral("h"), 1);
    MSubclass::AttachMessage(&h, &w, MSubclass::WM_MOUSEWHEEL);
    ModSubclassError::clear();
    MSubclass::AttachMessage(&h, &w, MSubclass::WM_MOUSEWHEEL);
    // A repeated attach of the same handler and message sets this error number and adds nothing.
    EXPECT_EQ(ModSubclassError::lastNumber(), static_cast<int32_t>(0x80040000u + 13082u));
    EXPECT_EQ(MSubclass::handlerCount(&w, 522), 1);
    EXPECT_EQ(MSubclass::attachmentCount(&w), 1);
    // The same handler on a different message id counts as a separate attachment.
    MSubclass::AttachMessage(&h, &w, 123);
    EXPECT_EQ(MSubclass::attachmentCount(&w), 2);
    MSubclass::DetachMessage(&h, &w, 123);
    MSubclass::DetachMessage(&h, &w, 522);
    EXPECT_EQ(MSubclass::attachmentCount(&w), 0);

    ModSubclassError::clear();
    MSubclass::AttachMessage(&h, nullptr, 522);
    // A null window is refused, and the refusal is reported through the error description.
    EXPECT_EQ(ModSubclassError::lastDescription(), QStringLiteral("窗口不合法"));
}

TEST(WindowSubclass, DetachingTheMiddleHandlerKeepsTheOrder)
{
    WheelWindow w;
    Handler a(QStringLiteral("a"), 1), b(QStringLiteral("b"), 1), c(QStringLiteral("c"), 1);
    for (Handler *h : {&a, &b, &c})
        MSubclass::AttachMessage(h, &w, 522);
    MSubclass::DetachMessage(&b, &w, 522);
    g_log.clear();
    wheel(&w, 120);
    // With b removed, the remaining handlers still run latest first, then the window.
    EXPECT_EQ(g_log, (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("window")}));
    MSubclass::DetachMessage(&b, &w, 522); // not attached: nothing
    // The failed detach of b leaves a and c attached.
    EXPECT_EQ(MSubclass::handlerCount(&w, 522), 2);
    MSubclass::DetachMessage(&a, &w, 522);
    MSubclass::DetachMessage(&c, &w, 522);
    g_log.clear();
    wheel(&w, 120);
    // With every handler detached, only the window's own handling runs.
    EXPECT_EQ(g_log, QStringList{QStringLiteral("window")});
}

TEST(WindowSubclass, ADestroyedWindowForgetsItsHandlers)
{
    Handler h(QStringLiteral("h"), 1);
    // The window lives in storage of the test's own, so its address stays a valid key after it is destroyed.
    alignas(WheelWindow) unsigned char storage[sizeof(WheelWindow)];
    auto *w = new (storage) WheelWindow;
    QWidget *address = w;
    MSubclass::AttachMessage(&h, address, 522);
    // The destructor runs explicitly while the storage still exists, so the address can still be
    // queried afterwards.
    w->~WheelWindow();
    // Destroying the window is enough to drop its attachments, with no detach needed.
    EXPECT_EQ(MSubclass::attachmentCount(address), 0);
    MSubclass::DetachMessage(&h, address, 522); // the window is gone: nothing happens
}

TEST(WindowSubclass, CallOldWindowProcRunsTheWindowsOwnHandling)
{
    WheelWindow w;
    Handler h(QStringLiteral("h"), 0);
    // A window that is not subclassed gets 0 back, and its handler does not run.
    EXPECT_EQ(MSubclass::CallOldWindowProc(&w, 522, 120 << 16, 0), 0); // not subclassed
    MSubclass::AttachMessage(&h, &w, 522);
    g_log.clear();
    // The high word 0xFF88 is a delta of -120; the call returns 1 and runs only the window's own
    // handling, bypassing the attached handler.
    EXPECT_EQ(MSubclass::CallOldWindowProc(&w, 522, static_cast<int32_t>(0xFF880000u), 0), 1);
    EXPECT_EQ(g_log, QStringList{QStringLiteral("window")});
    MSubclass::DetachMessage(&h, &w, 522);
}

TEST(WindowSubclass, TheObjectFaceForwardsToTheModule)
{
    WheelWindow w;
    Handler h(QStringLiteral("h"), 0);
    // Calls made through the object reach the same module state as the static MSubclass calls.
    GSubclass g;
    g.AttachMessage(&h, &w, 522);
    g_log.clear();
    wheel(&w, 120);
    EXPECT_EQ(g_log, QStringList{QStringLiteral("h")}); // MsgResponse 0: the window never sees it
    EXPECT_EQ(g.CurrentMessage(), 522);
    EXPECT_EQ(g.CallOldWindowProc(&w, 522, 120 << 16, 0), 1);
    g.DetachMessage(&h, &w, 522);
    // A detach through the object also clears the count the module reports.
    EXPECT_EQ(MSubclass::attachmentCount(&w), 0);
}
