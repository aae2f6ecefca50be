/*
 * Runs folder reads on detached threads whose number is capped by one shared atomic count, and
 * calls waiters back on the window thread when any read ends. start reserves a slot before making
 * its thread, so concurrent callers never pass kMax. Each finished thread gives its slot back and
 * then posts wakeListingWaiters to the application object.
 */
#include "manager/ListingThreads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {
std::atomic<int> g_listingThreads{0};

struct ListingWaiter
{
    QPointer<QObject> context;
    std::function<void()> fn;
};

// Touched on the window thread only.
std::vector<ListingWaiter> &listingWaiters()
{
    static std::vector<ListingWaiter> waiters;
    return waiters;
}

void wakeListingWaiters()
{
    std::vector<ListingWaiter> waiters;
    // Taken out before the calls, so a callback that registers again waits for the next thread's
    // end, not this one.
    waiters.swap(listingWaiters());
    for (ListingWaiter &w : waiters)
        if (w.context)
            w.fn();
}
} // namespace

bool ListingThreads::start(std::function<void()> work, int *error)
{
    if (error)
        *error = 0;
    int now = g_listingThreads.load();
    // A failed exchange reloads now. With 5 running and two callers racing, one takes the sixth
    // slot; the other sees 6 and returns false.
    do {
        if (now >= kMax)
            return false;
    } while (!g_listingThreads.compare_exchange_weak(now, now + 1));
    try {
        std::thread([work = std::move(work)] {
            work();
            --g_listingThreads;
            // The application outlives no detached thread's answer: without one (at exit) nobody waits.
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [] { wakeListingWaiters(); }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error &e) {
        // Gives back the slot reserved above, since no thread runs to release it.
        --g_listingThreads;
        if (error)
            *error = e.code().value();
        return false;
    }
    return true;
}

int ListingThreads::running()
{
    return g_listingThreads.load();
}

void ListingThreads::whenOneEnds(QObject *context, std::function<void()> fn)
{
    listingWaiters().push_back({context, std::move(fn)});
}
