/*
 * Plays the source side of an XDND drag over an X connection of its own. The constructor connects,
 * creates a hidden input-only source window, interns the protocol's atoms, takes ownership of
 * XdndSelection and starts a reader thread. The reader answers the target's selection requests
 * with the uri list or the offered targets, and records XdndStatus and XdndFinished replies in
 * State under its mutex, waking waiters through the condition variable. A test calls windowOf to
 * find the target, offerUntilTaken to send enter and positions until one is accepted, then drop,
 * then finished to wait for the reply. The destructor ends the reader by sending its own window a
 * private message before joining it.
 */
#include "xdnddrag.h"

#include <QUrl>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define ZELVANE_XDND_XCB 1
#endif

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {
#ifdef ZELVANE_XDND_XCB
namespace {
// The protocol version this source speaks; Qt takes versions up to 5.
constexpr uint32_t kXdndVersion = 5;

// Interns name on the server, creating the atom when absent since only_if_exists is 0, and frees
// the reply; a failed request yields XCB_ATOM_NONE rather than ending construction.
xcb_atom_t xdndAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}
} // namespace

// Shared by the test thread and the reader thread: the flags and counters from statuses on are
// written by the reader and read by the test under lock.
struct XdndDrag::State
{
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t source = 0;
    xcb_window_t target = 0;
    // Interned once in the constructor; stop is a private message type that the destructor sends
    // to the source window to end the reader.
    xcb_atom_t aware = 0, enter = 0, position = 0, status = 0, leave = 0, dropped = 0, finishedAtom = 0, selection = 0,
               copy = 0, uriList = 0, targets = 0, clientList = 0, wmPid = 0, stop = 0;
    // The offered files as text/uri-list, one encoded file URL per line with CRLF after each,
    // rebuilt on every offer.
    QByteArray uris;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    // Counts XdndStatus replies, so a waiter can tell a new answer from one it saw before sending
    // its position; accepted holds the accept bit of the latest reply.
    int statuses = 0;
    bool accepted = false;
    bool finished = false;
    bool finishAccepted = false;
    // Selection requests answered, whatever their target, so a test can see whether the target
    // read the data.
    int requests = 0;
    std::thread reader;

    // A 32-bit client message sent with no event mask goes, by the X protocol, to the client that
    // created window to; the flush sends it at once instead of with later requests.
    void send(xcb_window_t to, xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4)
    {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = to;
        e.type = type;
        e.data.data32[0] = d0;
        e.data.data32[1] = d1;
        e.data.data32[2] = d2;
        e.data.data32[3] = d3;
        e.data.data32[4] = d4;
        xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&e));
        xcb_flush(c);
    }

    // The target's request for the data: the files, or the list of what is offered.
    void answer(const xcb_selection_request_event_t *r)
    {
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = r->time;
        n.requestor = r->requestor;
        n.selection = r->selection;
        n.target = r->target;
        // A requestor that names no property gets the reply in a property named after the target,
        // as ICCCM allows for old clients.
        n.property = r->property ? r->property : r->target;
        // text/uri-list is sent as 8-bit data, TARGETS as a list of two atoms naming what may be
        // asked; any other target is refused by replying with property None.
        if (r->target == uriList) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, n.property, uriList, 8,
                                static_cast<uint32_t>(uris.size()), uris.constData());
        } else if (r->target == targets) {
            const xcb_atom_t offered[] = {targets, uriList};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, n.property, XCB_ATOM_ATOM, 32, 2, offered);
        } else {
            n.property = XCB_ATOM_NONE;
        }
        // The notify goes out for a refusal too, so the requestor never waits for an answer that
        // does not come.
        xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&n));
        xcb_flush(c);
    }

    // Runs on the reader thread until the stop message arrives or the connection breaks, when
    // xcb_wait_for_event returns null.
    void read()
    {
        while (xcb_generic_event_t *e = xcb_wait_for_event(c)) {
            // The top bit marks events delivered through SendEvent, as every client message here
            // is; masking it keeps the type comparable.
            const uint8_t type = e->response_type & 0x7f;
            bool stopNow = false;
            if (type == XCB_SELECTION_REQUEST) {
                answer(reinterpret_cast<xcb_selection_request_event_t *>(e));
                const std::lock_guard<std::mutex> hold(lock);
                // The count rises only after the reply has been sent and flushed, so a test that
                // sees it knows the data went out.
                ++requests;
            } else if (type == XCB_CLIENT_MESSAGE) {
                auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
                const std::lock_guard<std::mutex> hold(lock);
                if (m->type == status) {
                    ++statuses;
                    // Bit 0 of the second data word is the target's accept flag in both XdndStatus
                    // and XdndFinished.
                    accepted = (m->data.data32[1] & 1) != 0;
                } else if (m->type == finishedAtom) {
                    finished = true;
                    finishAccepted = (m->data.data32[1] & 1) != 0;
                } else if (m->type == stop) {
                    stopNow = true;
                }
            }
            std::free(e);
            // Every event wakes all waiters; each rechecks its own predicate under the lock.
            changed.notify_all();
            // Returning only after the event is freed and the waiters are woken lets the
            // destructor's join finish.
            if (stopNow)
                return;
        }
    }

    // Evaluates done under lock; true as soon as it holds, false when timeoutMs ran out with it
    // still false.
    template <typename Pred> bool waitFor(Pred done, int timeoutMs) const
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), done);
    }

    std::vector<xcb_window_t> windowList(xcb_window_t of, xcb_atom_t property, xcb_atom_t type)
    {
        std::vector<xcb_window_t> out;
        // Reads up to 4096 32-bit units of a list property; empty when there is no reply or the
        // value is not 32-bit.
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, of, property, type, 0, 4096), nullptr);
        if (r && r->format == 32) {
            const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
            // The value length is in bytes, so dividing by four gives the count of 32-bit items.
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return out;
    }
};

XdndDrag::XdndDrag() : m(std::make_unique<State>())
{
    int screenNumber = 0;
    m->c = xcb_connect(nullptr, &screenNumber);
    // On failure m->c stays null, which every other method checks, turning it into a no-op or a
    // false result.
    if (!m->c || xcb_connection_has_error(m->c)) {
        if (m->c)
            xcb_disconnect(m->c);
        m->c = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m->c));
    // Steps to the screen that the display name chose, so root is that screen's root window.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    m->root = screens.data->root;
    m->source = xcb_generate_id(m->c);
    // A 1x1 input-only window off screen: it is never mapped and only gives the messages a source
    // id and owns the selection.
    xcb_create_window(m->c, XCB_COPY_FROM_PARENT, m->source, m->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    m->aware = xdndAtom(m->c, "XdndAware");
    m->enter = xdndAtom(m->c, "XdndEnter");
    m->position = xdndAtom(m->c, "XdndPosition");
    m->status = xdndAtom(m->c, "XdndStatus");
    m->leave = xdndAtom(m->c, "XdndLeave");
    m->dropped = xdndAtom(m->c, "XdndDrop");
    m->finishedAtom = xdndAtom(m->c, "XdndFinished");
    m->selection = xdndAtom(m->c, "XdndSelection");
    m->copy = xdndAtom(m->c, "XdndActionCopy");
    m->uriList = xdndAtom(m->c, "text/uri-list");
    m->targets = xdndAtom(m->c, "TARGETS");
    m->clientList = xdndAtom(m->c, "_NET_CLIENT_LIST");
    m->wmPid = xdndAtom(m->c, "_NET_WM_PID");
    m->stop = xdndAtom(m->c, "ZELVANE_XDND_STOP");
    // Owning XdndSelection is what brings the target's conversion requests to this connection as
    // SelectionRequest events.
    xcb_set_selection_owner(m->c, m->source, m->selection, XCB_CURRENT_TIME);
    xcb_flush(m->c);
    // The thread gets the raw State pointer; it stays valid because the destructor joins the
    // thread before m is freed.
    m->reader = std::thread([state = m.get()] { state->read(); });
}

XdndDrag::~XdndDrag()
{
    if (!m->c)
        return;
    // The stop message wakes the reader's blocking wait; the join must come before the window and
    // connection are destroyed.
    m->send(m->source, m->stop, 0, 0, 0, 0, 0);
    m->reader.join();
    xcb_destroy_window(m->c, m->source);
    xcb_disconnect(m->c);
}

bool XdndDrag::connected() const
{
    return m->c != nullptr;
}

uint32_t XdndDrag::windowOf(qint64 pid)
{
    if (!m->c)
        return 0;
    uint32_t best = 0;
    int bestArea = 0;
    // Walks _NET_CLIENT_LIST on the root for windows whose _NET_WM_PID equals pid; with no window
    // manager setting the list, the result is 0.
    for (const xcb_window_t w : m->windowList(m->root, m->clientList, XCB_ATOM_WINDOW)) {
        const std::vector<xcb_window_t> owner = m->windowList(w, m->wmPid, XCB_ATOM_CARDINAL);
        if (owner.empty() || owner.front() != static_cast<uint32_t>(pid))
            continue;
        xcb_get_property_reply_t *aware =
            xcb_get_property_reply(m->c, xcb_get_property(m->c, 0, w, m->aware, XCB_ATOM_ATOM, 0, 1), nullptr);
        // XdndAware with any value marks a window that takes drops; the version it names is not
        // checked.
        const bool takesDrops = aware && aware->value_len > 0;
        std::free(aware);
        xcb_get_window_attributes_reply_t *a =
            xcb_get_window_attributes_reply(m->c, xcb_get_window_attributes(m->c, w), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m->c, xcb_get_geometry(m->c, w), nullptr);
        const int area = g ? g->width * g->height : 0;
        std::free(g);
        // Strictly greater: of equal areas the first listed window wins, and a zero area never
        // qualifies. Two viewable aware windows of 800x600 and 200x100 give the first.
        if (takesDrops && shown && area > bestArea) {
            best = w;
            bestArea = area;
        }
    }
    return best;
}

bool XdndDrag::offerUntilTaken(uint32_t window, const QStringList &files, int step, QPoint *at)
{
    if (!m->c || !window)
        return false;
    m->target = window;
    m->uris.clear();
    for (const QString &f : files)
        m->uris += QUrl::fromLocalFile(f).toEncoded() + "\r\n";
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m->c, xcb_get_geometry(m->c, window), nullptr);
    // The window's origin in root coordinates, because XdndPosition carries root positions.
    xcb_translate_coordinates_reply_t *t =
        xcb_translate_coordinates_reply(m->c, xcb_translate_coordinates(m->c, window, m->root, 0, 0), nullptr);
    if (!g || !t) {
        std::free(g);
        std::free(t);
        return false;
    }
    const int left = t->dst_x, top = t->dst_y, width = g->width, height = g->height;
    std::free(g);
    std::free(t);
    // The protocol version goes in the top byte of the second word; the more-than-three-types bit
    // stays clear, since only text/uri-list is offered.
    m->send(window, m->enter, m->source, kXdndVersion << 24, m->uriList, 0, 0);
    // From the right: the library trees and the text boxes that also take files are on the left and at the top.
    for (int y = height - step / 2; y > 0; y -= step) {
        // With height 100 and step 20 the rows are y = 90, 70, 50, 30, 10, and each row's columns
        // run the same way leftwards from the right edge.
        for (int x = width - step / 2; x > 0; x -= step) {
            int before = 0;
            {
                const std::lock_guard<std::mutex> hold(m->lock);
                // The status count before sending, so the wait below looks for the reply to this
                // position and not an earlier one.
                before = m->statuses;
            }
            const uint32_t rootX = static_cast<uint32_t>(left + x), rootY = static_cast<uint32_t>(top + y);
            // Root x goes in the high and root y in the low 16 bits of the third word; the fifth
            // word asks for a copy.
            m->send(window, m->position, m->source, 0, (rootX << 16) | rootY, XCB_CURRENT_TIME, m->copy);
            // Every position is answered; a target that stays silent is not there.
            if (!m->waitFor([&] { return m->statuses > before; }, 10000))
                return false;
            const std::lock_guard<std::mutex> hold(m->lock);
            // On acceptance no XdndLeave is sent: the drag stays entered, ready for drop.
            if (m->accepted) {
                if (at)
                    *at = QPoint(static_cast<int>(rootX), static_cast<int>(rootY));
                return true;
            }
        }
    }
    // No point took the files, so XdndLeave ends the drag on the target.
    m->send(window, m->leave, m->source, 0, 0, 0, 0);
    return false;
}

void XdndDrag::drop()
{
    // Goes to the target of the last offer whether or not it was accepted; before any offer target
    // is 0 and nothing is sent.
    if (m->c && m->target)
        m->send(m->target, m->dropped, m->source, 0, XCB_CURRENT_TIME, 0, 0);
}

bool XdndDrag::finished(int timeoutMs) const
{
    // Returns at once when the finished message has already come.
    return m->c && m->waitFor([this] { return m->finished; }, timeoutMs);
}

bool XdndDrag::finishAccepted() const
{
    const std::lock_guard<std::mutex> hold(m->lock);
    return m->finishAccepted;
}

int XdndDrag::dataRequests() const
{
    const std::lock_guard<std::mutex> hold(m->lock);
    return m->requests;
}
#else
// Without xcb headers every method reports no connection and no result.
struct XdndDrag::State
{
};
XdndDrag::XdndDrag() : m(std::make_unique<State>())
{}
XdndDrag::~XdndDrag() = default;
bool XdndDrag::connected() const
{
    return false;
}
uint32_t XdndDrag::windowOf(qint64)
{
    return 0;
}
bool XdndDrag::offerUntilTaken(uint32_t, const QStringList &, int, QPoint *)
{
    return false;
}
void XdndDrag::drop()
{}
bool XdndDrag::finished(int) const
{
    return false;
}
bool XdndDrag::finishAccepted() const
{
    return false;
}
int XdndDrag::dataRequests() const
{
    return 0;
}
#endif
} // namespace testsupport
