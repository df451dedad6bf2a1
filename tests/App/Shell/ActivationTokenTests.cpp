/*
 * Checks how the activation token of a launch is chosen from the environment, and how it is moved
 * to the variable that Qt reads. Each case holds a LaunchEnvironment for as long as it runs. The
 * environment belongs to the whole process, so these objects must follow one another and not
 * overlap in time.
 */
#include "App/Shell/ActivationToken.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace vantel::test {
namespace {

// A case may set only variables listed here; another one would be neither cleared nor restored.
const char* const variables[] = {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID", "QT_QPA_PLATFORM",
                                 "WAYLAND_DISPLAY",      "XDG_SESSION_TYPE",   "DISPLAY"};

// Sets the launch's variables for one case and puts the test's own back afterwards.
class LaunchEnvironment {
public:
    explicit LaunchEnvironment(const std::map<const char*, const char*>& values) {
        for (const char* name : variables) {
            // Only variables that are set get saved, so one that was missing is missing again
            // afterwards and not empty. Clearing them all keeps the desktop session that runs the
            // tests out of the cases.
            if (qEnvironmentVariableIsSet(name)) saved_[name] = qgetenv(name);
            qunsetenv(name);
        }
        for (const auto& [name, value] : values) qputenv(name, value);
    }
    ~LaunchEnvironment() {
        for (const char* name : variables) {
            // Also removes what the tested code has set itself, such as the token that
            // adoptLaunchToken() writes.
            qunsetenv(name);
            if (saved_.count(name)) qputenv(name, saved_[name]);
        }
    }

private:
    // Keys compare by address and not by text. This works because both loops take their names from
    // the same array.
    std::map<const char*, QByteArray> saved_;
};

// GTK 3 launch contexts and GNOME Shell hand the token on as DESKTOP_STARTUP_ID only.
TEST(ActivationToken, TakesTheStartupIdOnWaylandOnly) {
    struct Case {
        std::map<const char*, const char*> environment;
        std::optional<QString> token;
    };
    // The XDG token wins over the startup ID. WAYLAND_DISPLAY is enough only without DISPLAY
    // beside it; with both, the platform or session type has to say wayland. Choosing xcb rules
    // the token out, and so does a space inside it.
    const Case cases[] = {
        {{{"XDG_ACTIVATION_TOKEN", "xdg1"}, {"DESKTOP_STARTUP_ID", "gtk1"}, {"WAYLAND_DISPLAY", "wayland-1"}},
         QStringLiteral("xdg1")},
        {{{"DESKTOP_STARTUP_ID", "gtk1"}, {"WAYLAND_DISPLAY", "wayland-1"}}, QStringLiteral("gtk1")},
        {{{"DESKTOP_STARTUP_ID", "gtk1"}, {"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}},
         QStringLiteral("gtk1")},
        {{{"DESKTOP_STARTUP_ID", "gtk1"}, {"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}},
         QStringLiteral("gtk1")},
        // X11's startup notification id is no activation token.
        {{{"DESKTOP_STARTUP_ID", "gtk1"}, {"DISPLAY", ":0"}}, std::nullopt},
        {{{"DESKTOP_STARTUP_ID", "gtk1"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}}, std::nullopt},
        {{{"DESKTOP_STARTUP_ID", "gtk1"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"QT_QPA_PLATFORM", "xcb"}},
         std::nullopt},
        {{{"DESKTOP_STARTUP_ID", "a b"}, {"WAYLAND_DISPLAY", "wayland-1"}}, std::nullopt},
        {{{"WAYLAND_DISPLAY", "wayland-1"}}, std::nullopt},
    };
    int row = 0;
    for (const Case& c : cases) {
        LaunchEnvironment environment(c.environment);
        EXPECT_EQ(ActivationToken::ofLaunch(), c.token) << "case " << row++;
    }
}

TEST(ActivationToken, AdoptsTheStartupIdWhereQtReadsTheToken) {
    {
        LaunchEnvironment environment({{"DESKTOP_STARTUP_ID", "gtk1"}, {"WAYLAND_DISPLAY", "wayland-1"}});
        ActivationToken::adoptLaunchToken();
        EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("gtk1"));
        EXPECT_FALSE(qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID"));
        // The token has moved and not been lost: the same value is now found under the other name.
        EXPECT_EQ(ActivationToken::ofLaunch(), QStringLiteral("gtk1"));
    }
    {
        LaunchEnvironment environment({{"DESKTOP_STARTUP_ID", "x11-1"}, {"DISPLAY", ":0"}});
        ActivationToken::adoptLaunchToken();
        EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        // Under X11 the ID stays where it was, for startup notification to use.
        EXPECT_EQ(qgetenv("DESKTOP_STARTUP_ID"), QByteArray("x11-1"));
    }
}

}  // namespace
}  // namespace vantel::test
