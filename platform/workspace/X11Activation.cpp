/*
 * Looks up a window by its owner's process id on the X server and sends the window manager a
 * request to activate it. Each call opens its own connection and drops it on return, so nothing is
 * kept between calls. The path runs from the screen's root window to the window list stored on it,
 * then to the process id on each listed window until one matches.
 */
#include "X11Activation.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace tarvel {

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 1 asks for existing names only, so an atom nobody has interned comes back as none
    // instead of being created.
    const auto cookie = xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name);
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

bool activateX11Window(int pid)
{
    if (pid <= 0 || !std::getenv("DISPLAY"))
        return false;
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screenNumber));
    xcb_connection_t* c = connection.get();
    // xcb_connect returns an object even when it fails, so the error has to be queried, and the
    // object still needs disconnecting.
    if (xcb_connection_has_error(c))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return false;
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t wmPid = atom(c, "_NET_WM_PID");
    const xcb_atom_t activeWindow = atom(c, "_NET_ACTIVE_WINDOW");
    if (clientList == XCB_ATOM_NONE || wmPid == XCB_ATOM_NONE || activeWindow == XCB_ATOM_NONE)
        return false;

    // The length counts 32-bit units: at most 16384 windows (65536 bytes) are read, and a longer
    // list is cut there.
    const Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 16384), nullptr));
    if (!list || list->format != 32)
        return false;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / int(sizeof(xcb_window_t));
    for (int i = 0; i < count; ++i) {
        const Reply<xcb_get_property_reply_t> owner(xcb_get_property_reply(
            c, xcb_get_property(c, 0, windows[i], wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // A window without the property answers with format 0, and one destroyed since the list
        // was read gives no reply; both are skipped.
        if (!owner || owner->format != 32 || xcb_get_property_value_length(owner.get()) != 4)
            continue;
        if (*static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) != uint32_t(pid))
            continue;
        // Source 2: the request comes from the user's action in another program, which
        // window managers honour without focus-stealing checks.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = windows[i];
        event.type = activeWindow;
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        // A round trip before disconnecting: a server may drop the requests of a client that
        // has gone before it read them.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        // True means the request was sent for the first match; the window manager still decides
        // whether to honour it.
        return true;
    }
    return false;
}

} // namespace tarvel
