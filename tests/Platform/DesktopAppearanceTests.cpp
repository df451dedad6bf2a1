/*
 * Checks how desktop appearance settings (dark scheme, high contrast) are read from the XDG
 * settings portal. The pure conversion functions are tested on plain values, and the D-Bus path
 * runs against a fake portal on a private bus daemon, so the user's own desktop has no influence.
 * Each bus test starts the daemon first, then connects by its address; portal and reader are two
 * named connections in one process, both served by the event loop the tests spin. The last test
 * covers the in-memory double.
 */
#include "Doubles/InMemoryDesktopAppearance.h"
#include "Platform/SystemDesktopAppearance.h"
#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>

using namespace vantel;

namespace {

// Boxes a value the way Qt hands over a D-Bus variant; calling it twice gives a variant inside a
// variant.
QVariant wrapped(const QVariant& value) {
    return QVariant::fromValue(QDBusVariant(value));
}

// Waits on the event loop until the condition holds or two seconds pass.
template <typename Condition>
bool eventually(Condition condition) {
    QDeadlineTimer deadline(30000);  // a loaded machine; the condition ends it
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The loop ends on success and on timeout alike, so the condition is evaluated again to tell
    // them apart. It must therefore bear being called repeatedly.
    return condition();
}

// The portal's Settings interface on a private bus, with settings the test chooses.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // The key joins group and key with one space, the same join that Read looks up.
    QVariantMap settings;  // "group key" -> value

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key) {
        const auto found = settings.constFind(group + " " + key);
        if (found == settings.cend()) {
            // sendErrorReply marks the call as answered, so the empty value returned below is not
            // sent as a second reply.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("no such setting"));
            return {};
        }
        // Settings.Read answers a variant inside a variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*found)));
    }
};

// Owns a dbus-daemon for the length of one test. An empty address means the daemon did not start
// or printed nothing in time, and the tests skip on that. Declare it before the objects that use
// the bus, so that it is destroyed after them.
class DBusSession {
public:
    DBusSession() {
        daemon_.start(QStringLiteral("dbus-daemon"), vantel::test::privateSessionBusArguments());
        if (!daemon_.waitForStarted(30000) || !daemon_.waitForReadyRead(30000)) return;
        // The daemon's first output line is taken as its address; trimming drops the newline.
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // Qt keeps connections by name for the whole process, and connectToBus returns an existing one
    // for a known name. Without these disconnects the next test would get a connection to a daemon
    // that has been killed.
    ~DBusSession() {
        QDBusConnection::disconnectFromBus(QStringLiteral("vantel-fake-portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("vantel-reader"));
        daemon_.kill();
        daemon_.waitForFinished(3000);
    }
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

}  // namespace

TEST(AppearanceDesktop, ReadsThePortalValues) {
    // An empty optional means the value gives no answer, which differs from false.
    struct Row {
        QVariant value;
        std::optional<bool> dark;
        std::optional<bool> contrast;
    };
    // For example 2 means "not dark" as a color scheme but nothing as a contrast, while 0 is no
    // scheme preference but a plain "not high". A doubly wrapped 1 must read like a bare 1; a
    // string or an unknown number gives no answer.
    const std::vector<Row> rows{
        {QVariant(1u), true, true},
        {QVariant(2u), false, std::nullopt},
        {QVariant(0u), std::nullopt, false},
        {wrapped(wrapped(QVariant(1u))), true, true},
        {QVariant(QStringLiteral("dark")), std::nullopt, std::nullopt},
        {QVariant(7u), std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SystemDesktopAppearance::darkFromColorScheme(row.value), row.dark)
            << row.value.toString().toStdString();
        EXPECT_EQ(SystemDesktopAppearance::highFromContrast(row.value), row.contrast);
    }
    // The GNOME setting is a boolean, so the number 1 is not accepted in its place.
    EXPECT_EQ(SystemDesktopAppearance::highFromGnomeSetting(wrapped(QVariant(true))), true);
    EXPECT_EQ(SystemDesktopAppearance::highFromGnomeSetting(QVariant(1u)), std::nullopt);
}

TEST(AppearanceDesktop, FollowsThePortalOverDBus) {
    DBusSession session;
    if (session.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection portalBus =
        QDBusConnection::connectToBus(session.address(), QStringLiteral("vantel-fake-portal"));
    ASSERT_TRUE(portalBus.isConnected());
    FakePortal portal;
    // Filled in before the reader exists, so its first reads already find the values.
    portal.settings.insert("org.freedesktop.appearance color-scheme", 1u);
    portal.settings.insert("org.gnome.desktop.a11y.interface high-contrast", true);
    ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots));
    // The name is claimed after the object is registered, so whoever finds the service also finds
    // the object.
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    QDBusConnection readerBus =
        QDBusConnection::connectToBus(session.address(), QStringLiteral("vantel-reader"));
    SystemDesktopAppearance reader(readerBus);
    int changes = 0;
    QObject::connect(&reader, &DesktopAppearanceReading::changed, [&] { ++changes; });
    EXPECT_TRUE(eventually([&] { return reader.current() == DesktopAppearance{true, true}; }));

    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(2u));
    // Loading the first values may have raised several changes, so the signal's effect is counted
    // from here: exactly one more.
    const int before = changes;
    portalBus.send(signal);
    EXPECT_TRUE(eventually([&] { return reader.current().prefersDark == false; }));
    EXPECT_EQ(changes, before + 1);
}

TEST(AppearanceDesktop, NoPortalMeansNoAnswer) {
    DBusSession session;
    if (session.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";
    SystemDesktopAppearance reader(
        QDBusConnection::connectToBus(session.address(), QStringLiteral("vantel-reader")));
    // Handles events for up to 100 ms, so an error reply that has arrived is processed before the
    // state is compared.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(reader.current(), DesktopAppearance{});
}

TEST(AppearanceDesktop, FakeTellsOnlyRealChanges) {
    InMemoryDesktopAppearance fake;
    int changes = 0;
    QObject::connect(&fake, &DesktopAppearanceReading::changed, [&] { ++changes; });
    // The first call leaves the initial state, the second repeats it and stays silent, the third
    // turns an unset contrast into false. That makes two changes, so unset and false count as
    // different.
    fake.set({true, std::nullopt});
    fake.set({true, std::nullopt});
    fake.set({true, false});
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(fake.current(), (DesktopAppearance{true, false}));
}

#include "DesktopAppearanceTests.moc"
