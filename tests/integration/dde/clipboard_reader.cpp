// Prints the text of the CLIPBOARD selection as any other X client gets it. Exits with 1 when
// nobody owns the selection or no answer comes within five seconds.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace {

// Interns the name, creating the atom if the server does not have it yet. A failed request gives
// XCB_ATOM_NONE; the reply belongs to the caller and is freed here.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

} // namespace

int main() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    // This window is never shown. It is the requestor, on which the selection's owner leaves the
    // text as a property.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t clipboard = atom(connection, "CLIPBOARD");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    const xcb_atom_t property = atom(connection, "TARVEX_CLIPBOARD_READ");
    xcb_convert_selection(connection, window, clipboard, utf8, property, XCB_CURRENT_TIME);
    // Without the flush the request could still sit in the output buffer while poll waits for its
    // answer.
    xcb_flush(connection);
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (poll(&readable, 1, 5000) > 0) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit marks an event sent by another client, as the owner's answer is: 159 &
            // 0x7F gives 31, the code of SelectionNotify.
            const bool notify = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
            // A property of 0 means that there is no owner or that it refused the conversion. It
            // has to be read before the event is freed.
            const bool none = notify && reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == 0;
            std::free(event);
            if (!notify)
                continue;
            if (none)
                return 1;
            // Reads and deletes the property in one request. The length counts units of four
            // bytes, so up to 262144 bytes are fetched.
            auto cookie =
                xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16);
            xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
            if (!reply)
                return 1;
            std::fwrite(xcb_get_property_value(reply), 1,
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)), stdout);
            std::free(reply);
            xcb_disconnect(connection);
            return 0;
        }
        // A broken connection also makes poll return, and without this check the loop would spin
        // on it.
        if (xcb_connection_has_error(connection))
            return 1;
    }
    return 1;
}
