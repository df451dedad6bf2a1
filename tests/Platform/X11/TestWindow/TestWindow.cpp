// vantel_test_x11_window X Y WIDTH HEIGHT: maps one top-level window at that place
// and size on $DISPLAY with _NET_WM_PID set to this process, prints its window id in
// decimal on one line, and lives until its standard input closes.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Asks the server for the atom and waits for the reply. The 0 lets the server create a missing
// atom. Without a reply the result is XCB_ATOM_NONE; free accepts the null pointer.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: vantel_test_x11_window X Y WIDTH HEIGHT\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so the error state has to be asked
    // for.
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // The values must stand in the order of their mask bits: background pixel first, event mask
    // second.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    // The length sent below leaves out the terminating zero, as X properties carry their own
    // length.
    const char title[] = "Mail stand-in window";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    // The user asked for this position and size, so the manager keeps them.
    uint32_t hints[18] = {};
    // The first field holds the flags; position and size follow in fields 1 to 4.
    hints[0] = 1u | 2u;  // USPosition, USSize
    hints[1] = static_cast<uint32_t>(x);
    hints[2] = static_cast<uint32_t>(y);
    hints[3] = static_cast<uint32_t>(width);
    hints[4] = static_cast<uint32_t>(height);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
    xcb_map_window(c, window);
    // Sends the buffered requests before the id is printed, so the window is on its way when the
    // parent reads the line.
    xcb_flush(c);
    std::printf("%u\n", window);
    // Standard output into a pipe is buffered in full; without this the parent would wait for the
    // line.
    std::fflush(stdout);

    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
    char buffer[64];
    while (::poll(fds, 2, -1) >= 0) {
        // A closed pipe also sets revents, and read then returns 0, which ends the loop. Bytes
        // that do arrive are dropped.
        if (fds[0].revents && ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
        // A lost server leaves its descriptor ready, so without this check the loop would spin.
        if (xcb_connection_has_error(c)) break;
    }
    xcb_disconnect(c);
    return 0;
}
