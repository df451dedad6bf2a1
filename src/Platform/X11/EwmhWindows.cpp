/*
 * Reads window properties through the shared X11Connection and asks the window manager to change
 * windows by client messages to the root. Frames include decorations while X reports and takes
 * client sizes, so extents() is added when reading and subtracted when placing. Moving and
 * restacking fall back to direct configure requests when the manager does not advertise the
 * matching hint. Requests report no result, so a caller that needs the outcome must read the
 * window again.
 */
#include "Platform/X11/EwmhWindows.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vantel {

namespace {

// xcb hands over replies allocated with malloc, so they are released with free, not delete.
template <typename Reply>
using EwmhReply = std::unique_ptr<Reply, decltype(&std::free)>;

constexpr std::uint32_t sourcePager = 2;  // EWMH source indication: a pager or tool, not the client itself
constexpr std::uint32_t gravityNorthWest = 1;
constexpr std::uint32_t stackAbove = 0;

// XCB_ATOM_NONE is what a failed atom lookup gives, so it must not match a zero in the list.
bool contains(const std::vector<std::uint32_t>& values, xcb_atom_t atom) {
    return atom != XCB_ATOM_NONE && std::find(values.begin(), values.end(), atom) != values.end();
}

}  // namespace

std::vector<X11ClientWindow> EwmhWindows::clients(qint64 pid) {
    const std::vector<std::uint32_t> ids = x_.cardinals(x_.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    const xcb_atom_t pidAtom = x_.atom("_NET_WM_PID");
    // All the requests go out before the first answer is awaited, so the wait is about one round
    // trip instead of one per window. Cookies stay in the order of `ids`, which lets the next loop
    // pair them by index.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(ids.size());
    for (std::uint32_t id : ids)
        cookies.push_back(xcb_get_property(x_.raw(), 0, id, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    std::vector<std::uint32_t> owned;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        EwmhReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x_.raw(), cookies[index], nullptr),
                                                  &std::free);
        // A window that has closed gives no reply, and one without the property gives a reply of
        // another type and format. Both are skipped before the value is read.
        if (!reply || reply->format != 32 || reply->type != XCB_ATOM_CARDINAL ||
            xcb_get_property_value_length(reply.get()) < 4)
            continue;
        if (*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) == pid)
            owned.push_back(ids[index]);
    }
    std::vector<X11ClientWindow> windows;
    for (std::uint32_t id : owned)
        if (auto window = client(id)) windows.push_back(*window);
    return windows;
}

std::optional<X11ClientWindow> EwmhWindows::client(std::uint32_t window) {
    xcb_connection_t* c = x_.raw();
    // The three requests are sent together and their replies collected afterwards, to share one
    // round trip.
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    const auto geometryCookie = xcb_get_geometry(c, window);
    // The window's own geometry is relative to its parent, which may be a decoration frame, so its
    // corner (0, 0) is translated to root coordinates instead.
    const auto originCookie = xcb_translate_coordinates(c, window, x_.root(), 0, 0);
    EwmhReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr), &std::free);
    EwmhReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr),
                                                 &std::free);
    EwmhReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, originCookie, nullptr), &std::free);
    if (!attributes || !geometry || !origin) return std::nullopt;  // the window is gone

    X11ClientWindow result;
    result.id = window;
    result.pid = processID(window);
    const Extents e = extents(window);
    // Grows the client area by its decorations. A client at (105, 130) of 800x600 with extents
    // left 5, right 5, top 30, bottom 5 gives a frame at (100, 100) of 810x635.
    result.frame = QRect(origin->dst_x - e.left, origin->dst_y - e.top, geometry->width + e.left + e.right,
                         geometry->height + e.top + e.bottom);

    const std::vector<std::uint32_t> types = x_.cardinals(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
    // Just the first type listed decides, and a window that sets none counts as normal.
    result.normal = types.empty() || types.front() == x_.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const std::vector<std::uint32_t> state = x_.cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
    // Both tests are needed, since a manager may mark a window hidden while X still has it mapped.
    result.viewable =
        attributes->map_state == XCB_MAP_STATE_VIEWABLE && !contains(state, x_.atom("_NET_WM_STATE_HIDDEN"));
    result.fullScreen = contains(state, x_.atom("_NET_WM_STATE_FULLSCREEN"));
    return result;
}

std::optional<std::uint32_t> EwmhWindows::activeWindow() {
    const auto window = x_.cardinal(x_.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    // The property can exist and hold zero, which means that no window is active.
    if (!window || *window == XCB_WINDOW_NONE) return std::nullopt;
    return window;
}

std::optional<qint64> EwmhWindows::processID(std::uint32_t window) {
    const auto pid = x_.cardinal(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    // Zero is treated like a missing property, so callers never receive it as a process.
    if (!pid || *pid == 0) return std::nullopt;
    return static_cast<qint64>(*pid);
}

std::optional<qint64> EwmhWindows::activeProcessID() {
    const auto window = activeWindow();
    if (!window) return std::nullopt;
    return processID(*window);
}

QRect EwmhWindows::rootGeometry() {
    EwmhReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x_.raw(), xcb_get_geometry(x_.raw(), x_.root()), nullptr), &std::free);
    if (!geometry) return {};
    return QRect(0, 0, geometry->width, geometry->height);
}

QRect EwmhWindows::workArea() {
    const std::vector<std::uint32_t> area = x_.cardinals(x_.root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL, 4);
    // The four values are x, y, width and height; a shorter answer cannot form a rectangle, so the
    // whole root is used.
    if (area.size() < 4) return rootGeometry();
    return QRect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                 static_cast<int>(area[3]));
}

EwmhWindows::Extents EwmhWindows::extents(std::uint32_t window) {
    const std::vector<std::uint32_t> values =
        x_.cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
    if (values.size() < 4) return {};
    // The property's order is left, right, top, bottom, and the fields of Extents are declared in
    // that order. Reordering them would silently swap the margins. Without the property all four
    // are zero and the frame equals the client area.
    return {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
            static_cast<int>(values[3])};
}

QSize EwmhWindows::minimumFrameSize(std::uint32_t window) {
    // WM_SIZE_HINTS: flags, x, y, width, height, min width, min height, ...
    constexpr std::uint32_t programMinimumSize = 1u << 4;
    const std::vector<std::uint32_t> hints =
        x_.cardinals(window, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS, 18);
    // Seven values are needed to reach the minimum height at index 6, and the minimum counts only
    // if its flag is set. A minimum of 400x300 with extents 5, 5, 30, 5 becomes 410x335.
    if (hints.size() < 7 || (hints[0] & programMinimumSize) == 0) return {};
    const Extents e = extents(window);
    return QSize(static_cast<int>(hints[5]) + e.left + e.right,
                 static_cast<int>(hints[6]) + e.top + e.bottom);
}

void EwmhWindows::setFrame(std::uint32_t window, const QRect& frame) {
    const Extents e = extents(window);
    // Both routes below take the client's size, so decorations come off first: a frame of 810x635
    // with extents 5, 5, 30, 5 asks for 800x600. The floor of 1 matters because X rejects a zero
    // width or height, and a negative one would wrap to a huge unsigned number.
    const int width = std::max(1, frame.width() - e.left - e.right);
    const int height = std::max(1, frame.height() - e.top - e.bottom);
    if (x_.supports("_NET_MOVERESIZE_WINDOW")) {
        // Flags bits 8-11 say x, y, width and height are given; north-west gravity puts
        // the frame's outer corner at (x, y).
        const std::uint32_t flags = gravityNorthWest | (0xFu << 8) | (sourcePager << 12);
        // The flags come to 0x2F01. Negative positions keep their bit pattern through the cast.
        x_.sendToRoot(window, "_NET_MOVERESIZE_WINDOW",
                      {flags, static_cast<std::uint32_t>(frame.x()), static_cast<std::uint32_t>(frame.y()),
                       static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
        return;
    }
    // xcb matches values to mask bits from the lowest up, so the order must remain x, y, width,
    // height.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(frame.x()),
                                    static_cast<std::uint32_t>(frame.y()), static_cast<std::uint32_t>(width),
                                    static_cast<std::uint32_t>(height)};
    xcb_configure_window(
        x_.raw(), window,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
        values);
    // xcb buffers requests; without the flush the move could wait until something else is sent.
    x_.flush();
}

void EwmhWindows::raiseAbove(std::uint32_t window, std::uint32_t sibling) {
    // A restack naming a window the manager no longer has brings some managers down
    // (openbox reads through a null pointer), and the snapper asks many times a second,
    // the mail client's window closing meanwhile: ask only when it is needed, and only
    // above a window still listed.
    const std::vector<std::uint32_t> stack =
        x_.cardinals(x_.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);  // bottom first
    // An empty list means the order is unknown, so the request is made without these checks.
    if (!stack.empty()) {
        const auto above = std::find(stack.begin(), stack.end(), sibling);
        if (above == stack.end()) return;
        const auto own = std::find(stack.begin(), stack.end(), window);
        // Later in the list is higher on screen. With {other, sibling, window} the window is
        // already above and nothing is sent; with {window, sibling} the request goes on.
        if (own != stack.end() && own > above) return;
    }
    if (x_.supports("_NET_RESTACK_WINDOW")) {
        x_.sendToRoot(window, "_NET_RESTACK_WINDOW", {sourcePager, sibling, stackAbove, 0, 0});
        return;
    }
    // The sibling comes before the mode because its mask bit is lower.
    const std::uint32_t values[] = {sibling, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(x_.raw(), window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    x_.flush();
}

void EwmhWindows::setSkipTaskbar(std::uint32_t window, bool skip) {
    constexpr std::uint32_t remove = 0, add = 1;
    // The values are the action, the state to change, an unused second state, the source and
    // padding.
    x_.sendToRoot(window, "_NET_WM_STATE",
                  {skip ? add : remove, x_.atom("_NET_WM_STATE_SKIP_TASKBAR"), 0, sourcePager, 0});
}

}  // namespace vantel
