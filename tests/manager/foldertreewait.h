// Waits for the file pane's tree: its folders are read on threads of their own and come in over turns of the
// event loop.
#pragma once

#include "manager/FilePane.h"
#include "manager/FolderTreeLoader.h"
#include "waitdeadline.h"

#include <QApplication>
#include <QEventLoop>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace foldertree {
// Turns the event loop until every folder the pane asked for is in its tree, within the tests' deadline (a tree
// that never comes fails the test, saying so).
inline void waitForFolderTree(const FilePane &pane)
{
    testsupport::waitUntil([&pane] { return !pane.readingFolders(); }, "the folder tree's readings to end");
    QApplication::processEvents();
}

// Holds every reading of the tree on its own thread until opened (or until the end of its scope). The state is
// shared with the readings' threads, which may reach the hold after the scope has ended.
class HeldReadings
{
public:
    HeldReadings() : m_state(std::make_shared<State>())
    {
        FolderTreeLoader::setBeforeListing([state = m_state](const QString &) {
            std::unique_lock lock(state->mutex);
            ++state->held;
            state->changed.notify_all();
            // The test's side has the deadline that fails; this one only lets the reading go.
            state->changed.wait_for(lock, testsupport::kWaitDeadline, [&state] { return state->open; });
        });
    }
    ~HeldReadings()
    {
        open();
        FolderTreeLoader::setBeforeListing({});
    }
    HeldReadings(const HeldReadings &) = delete;
    HeldReadings &operator=(const HeldReadings &) = delete;
    void open()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->changed.notify_all();
    }
    // Blocks until n readings are held (they reached the folder's read and wait there); false, failing the test,
    // when they do not within the deadline.
    bool waitHeld(int n)
    {
        std::unique_lock lock(m_state->mutex);
        return testsupport::waitOn(
            m_state->changed, lock, [this, n] { return m_state->held >= n; }, "the folder readings to be held");
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int held = 0;
        bool open = false;
    };
    std::shared_ptr<State> m_state;
};
} // namespace foldertree
