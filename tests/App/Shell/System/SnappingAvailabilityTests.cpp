/*
 * Checks when snapping to the mail window is possible, by changing the environment variables that
 * describe the desktop session. Environment sets them in its constructor and puts them back in its
 * destructor, so an instance must live as long as the calls that depend on it.
 */
#include "App/Shell/System/X11MailSnapping.h"
#include "Platform/X11/X11Connection.h"

#include <gtest/gtest.h>

using namespace vantel;

namespace {

// Sets environment variables for the life of the object.
class Environment {
public:
    // A null value unsets the variable. The old state is saved before the change; names are kept
    // as pointers, so they must outlive the object, as string literals do.
    explicit Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ~Environment() {
        for (const Saved& saved : saved_) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }

private:
    struct Saved {
        const char* name;
        // Needed because qgetenv returns an empty array both for an unset variable and for an
        // empty one.
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

}  // namespace

TEST(SnappingAvailability, OnlyAnX11SessionCanSnap) {
    struct Case {
        const char* name;
        const char* sessionType;
        const char* waylandDisplay;
        const char* display;
        bool x11;
    };
    // The fourth row shows that WAYLAND_DISPLAY alone rules out X11, even with a display set, as
    // Xwayland provides one.
    const Case cases[] = {
        {"X11 session", "x11", nullptr, ":0", true},
        {"no session type, a display", nullptr, nullptr, ":0", true},
        {"Wayland with Xwayland", "wayland", "wayland-0", ":0", false},
        {"Wayland compositor without a session type", nullptr, "wayland-0", ":0", false},
        {"no display", "x11", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        // Built inside the loop, so the variables are restored before the next row sets its own.
        Environment environment{{"XDG_SESSION_TYPE", c.sessionType},
                                {"WAYLAND_DISPLAY", c.waylandDisplay},
                                {"DISPLAY", c.display}};
        EXPECT_EQ(X11Connection::sessionIsX11(), c.x11) << c.name;
    }
}

TEST(SnappingAvailability, WithoutADisplayNothingSnapsAndTheSettingSaysSo) {
    Environment environment{{"DISPLAY", nullptr}};
    // Both callbacks give a value, so the empty results below come from the missing display and
    // not from a missing pid or window.
    X11MailSnapping snapping([] { return std::optional<qint64>(42); },
                             [] { return std::optional<std::uint32_t>(7); });
    EXPECT_FALSE(snapping.isAvailable());
    EXPECT_EQ(snapping.reader().mainWindow(), std::nullopt);
    const MailSnapper::Environment parts = snapping.environment();
    EXPECT_EQ(parts.noteWindow(), nullptr);
    EXPECT_TRUE(parts.screens().isEmpty());
    EXPECT_EQ(parts.frontmost(), MailSnapper::Front::other);
    EXPECT_EQ(MailSnapper::availabilityNotice(snapping.isAvailable()), MailSnapping::unavailableNotice());
    EXPECT_EQ(MailSnapper::availabilityNotice(true), std::nullopt);
}
