#include "platform/fixeddialog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

#if ZELVANE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace platform {
#if ZELVANE_HAVE_XCB
namespace {
struct FixedDialogFree
{
    void operator()(void *p) const { std::free(p); }
};

xcb_connection_t *fixedDialogConnection()
{
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!gui)
        return nullptr;
    auto *x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers for X11 without a connection.
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t fixedDialogAtom(xcb_connection_t *c, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FixedDialogFree> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The first value of a window's property, as raw bytes; empty when it is missing.
QByteArray fixedDialogProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const std::unique_ptr<xcb_get_property_reply_t, FixedDialogFree> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QString fixedDialogWmName(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return {};
    const xcb_atom_t check = fixedDialogAtom(c, "_NET_SUPPORTING_WM_CHECK");
    const QByteArray child = fixedDialogProperty(c, screens.data->root, check, XCB_ATOM_WINDOW);
    if (child.size() < static_cast<qsizetype>(sizeof(xcb_window_t)))
        return {};
    xcb_window_t wm = 0;
    std::memcpy(&wm, child.constData(), sizeof wm);
    return QString::fromUtf8(
        fixedDialogProperty(c, wm, fixedDialogAtom(c, "_NET_WM_NAME"), fixedDialogAtom(c, "UTF8_STRING")));
}
} // namespace
#endif

void keepFromMinimising(WId window)
{
#if ZELVANE_HAVE_XCB
    xcb_connection_t *c = fixedDialogConnection();
    if (!c || !window)
        return;
    // Other window managers keep to the Motif hints; some of them draw no frame on a toolbar, so only this one
    // is told the other type.
    if (fixedDialogWmName(c).compare(QLatin1String("Openbox"), Qt::CaseInsensitive) != 0)
        return;
    // A toolbar first; a dialog for a window manager that does not know toolbars.
    const xcb_atom_t types[] = {fixedDialogAtom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                fixedDialogAtom(c, "_NET_WM_WINDOW_TYPE_DIALOG")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                        fixedDialogAtom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 2, types);
    xcb_flush(c);
#else
    (void)window;
#endif
}
} // namespace platform
