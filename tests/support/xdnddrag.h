#pragma once
// A drag from another program on a real X server, as a file manager drags files: the drag-and-drop protocol's
// messages (enter, position, drop) from a window of a connection of its own, the files offered as text/uri-list.
// A thread of its own answers the target's requests for the data and notes its answers, so that the test may
// wait for the target program meanwhile. For the tests run by support/realscreen.sh; without an X server
// connected() is false.
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace testsupport {
class XdndDrag
{
public:
    XdndDrag();
    ~XdndDrag();
    XdndDrag(const XdndDrag &) = delete;
    XdndDrag &operator=(const XdndDrag &) = delete;

    bool connected() const;
    // The largest mapped top-level window of process pid that takes drops; 0 when there is none (yet).
    uint32_t windowOf(qint64 pid);
    // Offers files over window, point by point (every step pixels, row by row from the bottom right) until the target
    // accepts them at one; that point (root coordinates) in at. False when no point of the window takes them.
    bool offerUntilTaken(uint32_t window, const QStringList &files, int step, QPoint *at);
    // Drops where the last offer was taken; the target then reads the files and says it finished.
    void drop();
    // Whether the target has said it finished the drop (and whether it took it), by now or within timeoutMs.
    bool finished(int timeoutMs) const;
    bool finishAccepted() const;
    // How often the target asked for the files.
    int dataRequests() const;

private:
    struct State;
    std::unique_ptr<State> m;
};
} // namespace testsupport
