// How the global hot keys reach the desktop: register one key combination under an id,
// unregister every one registered here, and report presses by id. Main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace vantel {

// How registered keys reach the desktop: grabbed by us, asked of a desktop service (which
// answers later, and may ask the user first) and what it answered, or not at all.
enum class HotKeyReach { grabbed, desktopAsked, desktopRegistered, desktopRefused, none };

class HotKeyRegistering {
public:
    virtual ~HotKeyRegistering() = default;
    // Whether the combination is now registered; false when the desktop refuses it (as
    // when another program holds it) or has no global hot keys.
    virtual bool registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers) = 0;
    virtual void unregisterAll() = 0;
    // Whether the desktop session gives programs global hot keys at all.
    virtual bool isAvailable() const { return true; }
    virtual HotKeyReach reach() const { return isAvailable() ? HotKeyReach::grabbed : HotKeyReach::none; }
    // A name and a description for the id, given before it is registered, for desktops
    // that list the keys to the user.
    virtual void describe(std::uint32_t /*id*/, const QString& /*name*/, const QString& /*description*/) {}

    // Called with the id of a pressed hot key.
    std::function<void(std::uint32_t id)> onPress;
    // Called when reach() changes after a registration (a desktop service answered).
    std::function<void()> onReachChanged;
};

// A desktop session that gives programs no global hot keys (Wayland): every registration fails.
class UnavailableHotKeyRegistrar final : public HotKeyRegistering {
public:
    bool registerHotKey(std::uint32_t, std::uint32_t, std::uint32_t) override { return false; }
    void unregisterAll() override {}
    bool isAvailable() const override { return false; }
};

}  // namespace vantel
