/*
 * Owns one xcb connection and offers blocking property reads and messages to the window manager.
 * Names go through atom(), which caches them; cardinals() turns a property into a vector and is
 * the base for cardinal() and supports(). Failures come back as an empty or none result, so
 * callers cannot tell an absent property from a lost connection.
 */
#include "Platform/X11/X11Connection.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vantel {

namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

}  // namespace

bool X11Connection::sessionIsX11() {
    // The Wayland checks come first because DISPLAY is often set there too, for XWayland.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")) return false;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

std::unique_ptr<X11Connection> X11Connection::forSession() {
    return connect(qgetenv("DISPLAY"));
}

std::unique_ptr<X11Connection> X11Connection::connect(const QByteArray& display) {
    if (display.isEmpty()) return nullptr;
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even on failure, and that object must still be released.
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(new X11Connection(connection));
}

X11Connection::X11Connection(xcb_connection_t* connection) : connection_(connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    // Uses the first screen's root; without a screen root_ keeps its initial value.
    if (screen) root_ = screen->root;
}

X11Connection::~X11Connection() {
    xcb_disconnect(connection_);
}

xcb_atom_t X11Connection::atom(const char* name) {
    const QByteArray key(name);
    if (auto found = atoms_.constFind(key); found != atoms_.cend()) return *found;
    // The 0 lets the server create an unknown name, so XCB_ATOM_NONE here comes from a failed
    // round trip, not from a name nobody has used.
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name);
    ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr),
                                                &std::free);
    const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    if (reply) atoms_.insert(key, value);  // a failed round trip is asked again next time
    return value;
}

std::vector<std::uint32_t> X11Connection::cardinals(xcb_window_t window, const char* property,
                                                    xcb_atom_t type, std::uint32_t maxValues) {
    const xcb_atom_t name = atom(property);
    if (name == XCB_ATOM_NONE || window == XCB_WINDOW_NONE) return {};
    xcb_get_property_cookie_t cookie = xcb_get_property(connection_, 0, window, name, type, 0, maxValues);
    ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr),
                                                 &std::free);
    // A property of another type or width is treated as absent, so its bytes are never read as
    // 32-bit values.
    if (!reply || reply->format != 32 || reply->type != type) return {};
    // The length is in bytes: 16 bytes make 4 values. They are copied out because the reply is
    // freed on return.
    const int length = xcb_get_property_value_length(reply.get()) / 4;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(values, values + std::max(length, 0));
}

std::optional<std::uint32_t> X11Connection::cardinal(xcb_window_t window, const char* property,
                                                     xcb_atom_t type) {
    const std::vector<std::uint32_t> values = cardinals(window, property, type, 1);
    if (values.empty()) return std::nullopt;
    return values.front();
}

bool X11Connection::supports(const char* name) {
    const xcb_atom_t wanted = atom(name);
    if (wanted == XCB_ATOM_NONE) return false;
    // The first non-empty list is kept for the life of the connection; an empty one is asked for
    // again at the next call.
    if (supported_.empty()) supported_ = cardinals(root_, "_NET_SUPPORTED", XCB_ATOM_ATOM);
    return std::find(supported_.begin(), supported_.end(), wanted) != supported_.end();
}

void X11Connection::sendToRoot(xcb_window_t window, const char* type, const std::uint32_t (&data)[5]) {
    // Zeroed first so that the fields not set below are sent as zero.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(type);
    std::copy(std::begin(data), std::end(data), event.data.data32);
    // The event is sent to the root, with `window` only naming its subject. These two masks are
    // how it reaches the window manager, which listens for them on the root.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    flush();
}

}  // namespace vantel
