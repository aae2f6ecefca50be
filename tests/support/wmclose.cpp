#include "wmclose.h"

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define ZELVANE_TEST_XCB 1
#endif

#include <cstdlib>

namespace testsupport {
void closeAsWindowManager(QWidget *window)
{
    QWindow *handle = window ? window->window()->windowHandle() : nullptr;
    if (handle)
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(handle);
}

bool askWindowManagerToClose(QWidget *window)
{
#ifdef ZELVANE_TEST_XCB
    if (!window || !window->window()->windowHandle())
        return false;
    // A connection of its own: the request comes from another client, not from the program.
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    static const char name[] = "_NET_CLOSE_WINDOW";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom || screens.rem == 0) {
        std::free(atom);
        xcb_disconnect(c);
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->window()->winId());
    event.type = atom->atom;
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2; // asked by a pager or task bar, on the user's behalf
    std::free(atom);
    xcb_send_event(c, 0, screens.data->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    // A round trip: the server has taken the request before this client goes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return true;
#else
    (void)window;
    return false;
#endif
}
} // namespace testsupport
