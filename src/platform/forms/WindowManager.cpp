#include "platform/forms/WindowManager.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::optional<bool> &forced()
{
    static std::optional<bool> value;
    return value;
}

xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The window the property names on window, or none.
xcb_window_t windowProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    xcb_window_t named = XCB_WINDOW_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&named, xcb_get_property_value(reply), sizeof named);
    std::free(reply);
    return named;
}

xcb_connection_t *x11Connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The running window manager's check window; none when no manager has said so on this server
// or the one that did has gone (it leaves the property behind: its check window must name
// itself).
xcb_window_t checkWindow(xcb_connection_t *connection)
{
    // An atom stands for its name as long as the connection lasts: asked once per connection
    // (each ask is a round trip to the X server, and the check is made at every window shown).
    static std::mutex lock;
    static xcb_connection_t *askedOn = nullptr;
    static xcb_atom_t checkAtom = XCB_ATOM_NONE;
    xcb_atom_t check = XCB_ATOM_NONE;
    {
        const std::lock_guard<std::mutex> held(lock);
        if (askedOn != connection || checkAtom == XCB_ATOM_NONE) {
            checkAtom = atomNamed(connection, "_NET_SUPPORTING_WM_CHECK");
            askedOn = connection;
        }
        check = checkAtom;
    }
    if (check == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return XCB_WINDOW_NONE;
    const xcb_window_t named = windowProperty(connection, screen->root, check);
    return named != XCB_WINDOW_NONE && windowProperty(connection, named, check) == named ? named
                                                                                       : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

bool WindowManagerPresent()
{
    if (forced())
        return *forced();
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return true;
    return checkWindow(connection) != XCB_WINDOW_NONE;
}

unsigned long WindowManagerOwnWindow()
{
    xcb_connection_t *connection = x11Connection();
    return connection ? checkWindow(connection) : 0;
}

void SetWindowManagerPresentForTest(std::optional<bool> present)
{
    forced() = present;
}
