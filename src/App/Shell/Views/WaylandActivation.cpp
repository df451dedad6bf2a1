/*
 * Obtains an activation token over Qt's own Wayland connection, using hand-written interface
 * tables and libwayland's generic proxy calls. requestToken runs the whole exchange in one
 * blocking call: it finds the protocol in the registry, creates a token object, describes the
 * request, commits it and waits for the answer. The callbacks write into a single Found on its
 * stack, so the proxies that carry it must be destroyed before the call returns. The tables and
 * the opcode enums describe the same messages and have to change together.
 */
#include "App/Shell/Views/WaylandActivation.h"

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QWindow>

#include <wayland-client.h>

#include <cstring>

namespace vantel::WaylandActivation {

namespace {

// The two interfaces of xdg-activation-v1, as its XML defines them (requests by opcode).
extern const wl_interface tokenInterface;
// libwayland looks up one entry per argument of a message's signature: null for a plain value, the
// interface for an object or new id. The "uo" of set_serial therefore needs two, null for the
// number and wl_seat for the object.
const wl_interface* noTypes[] = {nullptr, nullptr};
const wl_interface* newTokenTypes[] = {&tokenInterface};
const wl_interface* activateTypes[] = {nullptr, &wl_surface_interface};
const wl_interface* serialTypes[] = {nullptr, &wl_seat_interface};
const wl_interface* surfaceTypes[] = {&wl_surface_interface};
const wl_message activationRequests[] = {{"destroy", "", noTypes},
                                         {"get_activation_token", "n", newTokenTypes},
                                         {"activate", "so", activateTypes}};
// After the name come the version, the request count with its table, and the event count with its
// table. The counts are written by hand, so a message added to an array needs its count raised
// too.
const wl_interface activationInterface = {"xdg_activation_v1", 1, 3, activationRequests, 0, nullptr};
const wl_message tokenRequests[] = {{"set_serial", "uo", serialTypes},
                                    {"set_app_id", "s", noTypes},
                                    {"set_surface", "o", surfaceTypes},
                                    {"commit", "", noTypes},
                                    {"destroy", "", noTypes}};
const wl_message tokenEvents[] = {{"done", "s", noTypes}};
const wl_interface tokenInterface = {"xdg_activation_token_v1", 1, 5, tokenRequests, 1, tokenEvents};

// Indices into activationRequests and tokenRequests. A row moved in a table without its enumerator
// would send a different request.
enum : std::uint32_t { activationDestroy = 0, getActivationToken = 1 };
enum : std::uint32_t { setSerial = 0, setAppID = 1, setSurface = 2, commit = 3, tokenDestroy = 4 };

struct Found {
    wl_registry* registry = nullptr;
    wl_proxy* activation = nullptr;
    // Stays empty until the done event arrives, so even an empty string from the compositor counts
    // as an answer and ends the wait.
    std::optional<QString> token;
};

// Runs once for each global announced during the first round trip. It binds version 1, the one the
// tables describe, whatever higher version the compositor offers.
void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* found = static_cast<Found*>(data);
    if (found->activation == nullptr && std::strcmp(interface, activationInterface.name) == 0)
        found->activation = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &activationInterface, 1));
}

// The listener needs a function for this event too; a removal can be ignored because the registry
// lives only as long as one request.
void globalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemoved};

void done(void* data, wl_proxy*, const char* token) {
    static_cast<Found*>(data)->token = QString::fromUtf8(token);
}

// The listener of a token proxy: one function a event, in event order.
using DoneFunction = void (*)(void*, wl_proxy*, const char*);
const DoneFunction tokenListener[] = {done};

}  // namespace

std::optional<QString> requestToken(QWindow* focus) {
    if (!QGuiApplication::platformName().startsWith(u"wayland")) return std::nullopt;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (display == nullptr) return std::nullopt;
    // A queue of our own: Qt's reading of its own queue is not disturbed, nor ours by it.
    wl_event_queue* queue = wl_display_create_queue(display);
    // A new proxy inherits the queue of the one it is made from. Going through a wrapper puts the
    // registry on our queue from birth, without moving the display itself, which Qt is using.
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    Found found;
    found.registry = wl_display_get_registry(wrapped);
    wl_registry_add_listener(found.registry, &registryListener, &found);
    // The compositor announces its globals before it answers the sync, so after this trip the
    // activation object is either bound or not on offer.
    wl_display_roundtrip_queue(display, queue);
    if (found.activation != nullptr) {
        // The trailing nullptr holds the place of the new id, which libwayland fills in. The token
        // proxy inherits our queue by way of the registry and the activation object, so the round
        // trips below deliver its event.
        auto* token = wl_proxy_marshal_flags(found.activation, getActivationToken, &tokenInterface,
                                             wl_proxy_get_version(found.activation), 0, nullptr);
        wl_proxy_add_listener(
            token, reinterpret_cast<void (**)(void)>(const_cast<DoneFunction*>(tokenListener)), &found);
        auto* seat = static_cast<wl_proxy*>(native->nativeResourceForIntegration("wl_seat"));
        // Qt returns the serial itself in the pointer's value, so it is converted and not
        // dereferenced. Zero means there is no input to cite, and the request then goes out
        // without seat and serial.
        const auto serial = static_cast<std::uint32_t>(
            reinterpret_cast<quintptr>(native->nativeResourceForIntegration("serial")));
        if (seat != nullptr && serial != 0)
            wl_proxy_marshal_flags(token, setSerial, nullptr, 1, 0, serial, seat);
        // A QWindow that has no platform window yet has no surface to name.
        if (focus != nullptr && focus->handle() != nullptr)
            if (auto* surface = static_cast<wl_proxy*>(native->nativeResourceForWindow("surface", focus)))
                wl_proxy_marshal_flags(token, setSurface, nullptr, 1, 0, surface);
        const QByteArray app = QGuiApplication::desktopFileName().toUtf8();
        if (!app.isEmpty()) wl_proxy_marshal_flags(token, setAppID, nullptr, 1, 0, app.constData());
        // The details set above count only if they are sent before the commit.
        wl_proxy_marshal_flags(token, commit, nullptr, 1, 0);
        // Three trips bound the wait for a compositor that never answers; a negative result is a
        // failed connection, where more trips would not help.
        for (int trip = 0; trip < 3 && !found.token; ++trip)
            if (wl_display_roundtrip_queue(display, queue) < 0) break;
        // The flag frees the proxy as well as sending the request, so no late event can write into
        // found after it has left the stack.
        wl_proxy_marshal_flags(token, tokenDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
        wl_proxy_marshal_flags(found.activation, activationDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    }
    // The registry and the wrapper are attached to the queue and must go before it. The flush
    // sends the destroy requests that are still buffered.
    wl_registry_destroy(found.registry);
    wl_proxy_wrapper_destroy(wrapped);
    wl_display_flush(display);
    wl_event_queue_destroy(queue);
    return found.token;
}

}  // namespace vantel::WaylandActivation
