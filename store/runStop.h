#pragma once
// The stop of a run that makes a file on a worker while a window waits for it, decided once against the run's point
// of no return (the rename that puts the file at its name): a stop asked before that point keeps the run from ever
// taking the name, and the run then removes what it made; a stop that comes after it is answered as such, and the
// window says that the file may stand. The worker and the window share one, each on its own thread.
#include <atomic>

class runStop
{
public:
    // The window: true when the run will put nothing at its name (the stop came first); false when the run had
    // already passed its point of no return.
    bool ask()
    {
        int running = kRunning;
        return m_state.compare_exchange_strong(running, kStopped) || running == kStopped;
    }
    // The worker, right before its point of no return: true when it may go on (and a later stop no longer keeps
    // the name from it); false when it was stopped.
    bool pass()
    {
        int running = kRunning;
        return m_state.compare_exchange_strong(running, kPassed) || running == kPassed;
    }
    // The worker, between its steps: a stop was asked.
    bool asked() const { return m_state.load() == kStopped; }

private:
    static constexpr int kRunning = 0;
    static constexpr int kStopped = 1;
    static constexpr int kPassed = 2;
    std::atomic<int> m_state{kRunning};
};
