#pragma once
// The threads that read folders for the file pane (its tree and its list), counted together: a read that hangs in
// the system keeps its thread until the system answers, and nothing can end it, so each click on a folder of a
// hung mount would leave one more. At most kMax run at once; a read asked beyond that waits for one to end.
#include <QObject>

#include <functional>

class ListingThreads
{
public:
    static constexpr int kMax = 6;

    // Runs work on a thread of its own when fewer than kMax run now: true. False when kMax run (nothing started,
    // *error 0) or when the system gave no thread (*error its errno).
    static bool start(std::function<void()> work, int *error = nullptr);
    // Listing threads running now, those whose answers were dropped included.
    static int running();
    // Once after the next listing thread ends, on the window thread: fn, unless context is gone by then.
    static void whenOneEnds(QObject *context, std::function<void()> fn);
};
