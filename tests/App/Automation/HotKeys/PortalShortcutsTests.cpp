#include "App/Automation/HotKeys/PortalShortcuts.h"
#include "PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// One entry of an answer's a(sa{sv}).
struct HeldShortcut {
    QString id;
    QVariantMap properties;
};

// Writes the entry as a D-Bus structure of a string and a map. Registering the type with QtDBus
// needs this operator and the one that reads it.
QDBusArgument& operator<<(QDBusArgument& argument, const HeldShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, HeldShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

template <typename Condition>
bool eventually(Condition condition) {
    // The condition is tried once more after the loop, so one that came true during the last pass
    // still counts.
    QDeadlineTimer deadline(30000);  // a loaded machine; the condition ends it
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The portal's GlobalShortcuts on a private bus: each request is answered by a Response on
// the request's path, with the numbers the test chooses; BindShortcuts' ids and triggers
// are kept, and answered (and listed later) with their triggers, or with none as KDE's
// portal does when it binds nothing.
class FakeShortcutPortal final : public QDBusVirtualObject {
public:
    // A value of a custom type can't be sent over D-Bus until it is registered, and the list is a
    // type of its own beside its entry.
    explicit FakeShortcutPortal(QDBusConnection bus) : bus_(std::move(bus)) {
        qDBusRegisterMetaType<HeldShortcut>();
        qDBusRegisterMetaType<QList<HeldShortcut>>();
    }

    uint sessionResponse = 0;
    uint bindResponse = 0;
    // When false, a bind still gets its response number but the keys come back with empty
    // triggers.
    bool binds = true;
    QStringList bound;  // "id trigger description"
    int lists = 0;
    QString session;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // A property read gets a plain reply with the number 1, wrapped in a variant as the
        // Properties interface requires. No Response signal follows.
        if (message.member() == QLatin1String("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        // The three requests handled below carry their options as the last argument.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        // Sender ":1.42" becomes "1_42": the colon is cut and dots turn into underscores. With the
        // caller's token added, the caller can work out the request's path before the reply
        // arrives.
        QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = portalPath + QStringLiteral("/request/") + sender + u'/' +
                                options.value("handle_token").toString();
        uint response = 0;
        QVariantMap results;
        if (message.member() == QLatin1String("CreateSession")) {
            // Kept so that activate() can name the latest session. It is set even when the
            // response will be a refusal.
            session = portalPath + QStringLiteral("/session/") + sender + u'/' +
                      options.value("session_handle_token").toString();
            response = sessionResponse;
            results.insert(QStringLiteral("session_handle"), QVariant::fromValue(QDBusObjectPath(session)));
        } else if (message.member() == QLatin1String("BindShortcuts")) {
            // The shortcuts arrive as an array of structures that has to be read in step: open the
            // array, then open, read and close each structure, then close the array.
            const QDBusArgument list = message.arguments().at(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                bound << id + u' ' + properties.value("preferred_trigger").toString() + u' ' +
                             properties.value("description").toString();
                // Outlives the session that bound it, so a later ListShortcuts can report it.
                held[id] = binds ? properties.value("preferred_trigger").toString() : QString();
            }
            list.endArray();
            response = bindResponse;
            results.insert(QStringLiteral("shortcuts"), heldShortcuts());
        } else if (message.member() == QLatin1String("ListShortcuts")) {
            ++lists;
            results.insert(QStringLiteral("shortcuts"), heldShortcuts());
        } else {
            // Tells QtDBus that the message wasn't handled here.
            return false;
        }
        // The reply goes out first and the Response follows 10 ms later. The lambda holds copies,
        // since the message and the local values are gone when it runs.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QTimer::singleShot(10, [bus = bus_, request, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << response << results;
            QDBusConnection(bus).send(signal);
        });
        return true;
    }
    // Sends a press for the id it is given, held or not, so a test can also send one that should
    // be ignored.
    void activate(const QString& id, const QVariantMap& options = {}) {
        QDBusMessage signal =
            QDBusMessage::createSignal(portalPath, PortalShortcuts::interface, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << options;
        bus_.send(signal);
    }

private:
    QVariant heldShortcuts() const {
        // An entry the desktop didn't bind is still listed, with an empty trigger description.
        QList<HeldShortcut> shortcuts;
        for (const auto& [id, trigger] : held)
            shortcuts.append(
                {id,
                 {{QStringLiteral("description"), id}, {QStringLiteral("trigger_description"), trigger}}});
        return QVariant::fromValue(shortcuts);
    }

    QDBusConnection bus_;
    std::map<QString, QString> held;  // id and the trigger the desktop holds for it
};

class PortalShortcutsTest : public ::testing::Test {
protected:
    // The address stays empty when the daemon doesn't start or print one, and the bus tests then
    // skip.
    PortalShortcutsTest() {
        daemon.start(QStringLiteral("dbus-daemon"), privateSessionBusArguments());
        if (daemon.waitForStarted(30000) && daemon.waitForReadyRead(30000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PortalShortcutsTest() override {
        // The portal goes before the connection it is registered on. The names are then released,
        // so that the next test connects to its own daemon and doesn't get this one's connection.
        portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("vantel-fake-portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("vantel-app"));
        daemon.kill();
        daemon.waitForFinished(3000);
    }
    bool startPortal() {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("vantel-fake-portal"));
        portal = std::make_unique<FakeShortcutPortal>(bus);
        // The object is registered before the service name, so a caller that finds the name also
        // finds the object.
        return bus.registerVirtualObject(portalPath, portal.get()) &&
               bus.registerService(PortalShortcuts::service);
    }
    // Returns the same named connection on each call, so later PortalShortcuts objects reach the
    // portal under the same bus name.
    QDBusConnection app() { return QDBusConnection::connectToBus(address, QStringLiteral("vantel-app")); }
    QString memoryFile() const { return folder.filePath(QStringLiteral("Vantel/portal-shortcuts")); }

    QTemporaryDir folder;
    QProcess daemon;
    QString address;
    std::unique_ptr<FakeShortcutPortal> portal;
};

TEST(PortalShortcutsReading, ResponsesTriggersAndRequestPaths) {
    // Zero is the one success. Other numbers, even one as odd as 7, count as a refusal.
    EXPECT_EQ(PortalShortcuts::reachOf(0), HotKeyReach::desktopRegistered);
    for (uint refused : {1u, 2u, 7u})
        EXPECT_EQ(PortalShortcuts::reachOf(refused), HotKeyReach::desktopRefused);
    EXPECT_EQ(PortalShortcuts::trigger(43, 0x0C), QStringLiteral("CTRL+ALT+H"));
    // One more modifier bit than the line above, and SHIFT joins the trigger.
    EXPECT_EQ(PortalShortcuts::trigger(38, 0x0D), QStringLiteral("CTRL+ALT+SHIFT+A"));
    EXPECT_EQ(PortalShortcuts::trigger(10, 0x0C), QString());  // the 1 key: no letter
    EXPECT_EQ(PortalShortcuts::requestPath(QStringLiteral(":1.42"), QStringLiteral("vantel7")),
              QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/vantel7"));
}

TEST_F(PortalShortcutsTest, BindsEveryKeyOnceAndRunsTheActivatedOne) {
    if (address.isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";
    // Nothing owns the portal's service name yet.
    EXPECT_FALSE(PortalShortcuts::offered(app()));
    // (Asking the portal in this process would block its answer: the road asks a real one.)
    ASSERT_TRUE(startPortal());
    PortalShortcuts shortcuts(app());
    std::vector<std::uint32_t> pressed;
    int answers = 0;
    shortcuts.onPress = [&](std::uint32_t id) { pressed.push_back(id); };
    shortcuts.onReachChanged = [&] { ++answers; };
    // Gives the id its portal name and description, which BindShortcuts sends along with the
    // trigger.
    shortcuts.describe(1, QStringLiteral("home"), QStringLiteral("Home"));
    shortcuts.describe(2, QStringLiteral("search"), QStringLiteral("Search"));
    // True means the key was taken into the request and not that the desktop holds it: the reach
    // is still desktopAsked until the event loop has carried the exchange.
    EXPECT_TRUE(shortcuts.registerHotKey(1, 43, 0x0C));
    EXPECT_TRUE(shortcuts.registerHotKey(2, 39, 0x0C));
    // Key code 10 has no letter and so no trigger. It is refused here and missing from the bound
    // list below.
    EXPECT_FALSE(shortcuts.registerHotKey(3, 10, 0x0C));
    EXPECT_EQ(shortcuts.reach(), HotKeyReach::desktopAsked);
    ASSERT_TRUE(eventually([&] { return shortcuts.reach() == HotKeyReach::desktopRegistered; }));
    EXPECT_EQ(portal->bound, QStringList({"home CTRL+ALT+H Home", "search CTRL+ALT+S Search"}));

    portal->activate(QStringLiteral("search"));
    // Sent second on purpose: once the first press has arrived, one more pass of the loop gives
    // this one its chance to be wrongly counted.
    portal->activate(QStringLiteral("unknown"));
    ASSERT_TRUE(eventually([&] { return !pressed.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pressed, std::vector<std::uint32_t>{2});

    // New letters: a new session bound with them; the old one's keys no longer run.
    const QString first = portal->session;
    // Key 1 alone is registered again, so the list grows from two entries to three. Its name and
    // description from before still apply.
    shortcuts.unregisterAll();
    shortcuts.registerHotKey(1, 44, 0x0C);
    ASSERT_TRUE(eventually([&] { return portal->bound.size() == 3; }));
    EXPECT_EQ(portal->bound.last(), QStringLiteral("home CTRL+ALT+J Home"));
    EXPECT_NE(portal->session, first);
    EXPECT_TRUE(eventually([&] { return shortcuts.reach() == HotKeyReach::desktopRegistered; }));
}

// Answered success with no trigger for a key, the keys are not registered; a key set
// already bound is listed, not bound again, at a later launch, until its letters change.
TEST_F(PortalShortcutsTest, RegisteredOnlyWithTriggersAndBoundOncePerSetOfKeys) {
    if (address.isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";
    ASSERT_TRUE(startPortal());
    for (bool binds : {false, true}) {
        SCOPED_TRACE(binds ? "a portal that binds" : "a portal that binds nothing");
        // Each pass starts without remembered keys, so its first launch has to bind.
        QFile::remove(memoryFile());
        portal->binds = binds;
        portal->bound.clear();
        portal->lists = 0;
        const HotKeyReach expected = binds ? HotKeyReach::desktopRegistered : HotKeyReach::desktopRefused;
        // Stands for one run of the application. The callers drop the returned object at once, so
        // the memory file is what carries over to the next launch.
        auto launch = [&](std::uint32_t homeKey) {
            auto shortcuts = std::make_unique<PortalShortcuts>(app(), memoryFile());
            shortcuts->describe(1, QStringLiteral("home"), QStringLiteral("Home"));
            shortcuts->describe(2, QStringLiteral("search"), QStringLiteral("Search"));
            shortcuts->registerHotKey(1, homeKey, 0x0C);
            shortcuts->registerHotKey(2, 39, 0x0C);
            // With a portal that binds nothing, the request succeeds and the reach must still end
            // as refused.
            EXPECT_TRUE(eventually([&] { return shortcuts->reach() == expected; }));
            return shortcuts;
        };
        launch(43);
        EXPECT_EQ(portal->bound.size(), 2);
        EXPECT_EQ(portal->lists, 0);
        // The same keys as last time: the bound count stays at 2 and the portal is asked once for
        // its list.
        launch(43);
        EXPECT_EQ(portal->bound.size(), 2);
        EXPECT_EQ(portal->lists, 1);
        // One changed letter binds the whole set again, from 2 entries to 4, with the new home
        // trigger first at index 2.
        launch(44);  // Home on J: bound anew
        EXPECT_EQ(portal->bound.size(), 4);
        EXPECT_EQ(portal->bound.at(2), QStringLiteral("home CTRL+ALT+J Home"));
    }
    // Without a memory every session binds.
    portal->bound.clear();
    // No memory file is given, so the keys are bound even though the portal already holds a home
    // shortcut.
    PortalShortcuts forgetful(app());
    forgetful.describe(1, QStringLiteral("home"), QStringLiteral("Home"));
    forgetful.registerHotKey(1, 43, 0x0C);
    ASSERT_TRUE(eventually([&] { return forgetful.reach() == HotKeyReach::desktopRegistered; }));
    EXPECT_EQ(portal->bound.size(), 1);
}

TEST_F(PortalShortcutsTest, ACancelledOrRefusedRequestRegistersNothing) {
    if (address.isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";
    ASSERT_TRUE(startPortal());
    // The two response numbers to give and the count of shortcuts that should reach BindShortcuts:
    // 0 when the session is refused, as no bind follows, and 1 when the bind itself is refused.
    struct Case {
        uint session;
        uint bind;
        qsizetype binds;
    };
    for (const Case& c : {Case{1, 0, 0}, Case{2, 0, 0}, Case{0, 1, 1}, Case{0, 2, 1}}) {
        portal->sessionResponse = c.session;
        portal->bindResponse = c.bind;
        portal->bound.clear();
        PortalShortcuts shortcuts(app());
        std::vector<std::uint32_t> pressed;
        shortcuts.onPress = [&](std::uint32_t id) { pressed.push_back(id); };
        shortcuts.describe(1, QStringLiteral("home"), QStringLiteral("Home"));
        shortcuts.registerHotKey(1, 43, 0x0C);
        EXPECT_TRUE(eventually([&] { return shortcuts.reach() == HotKeyReach::desktopRefused; }))
            << c.session << ' ' << c.bind;
        EXPECT_EQ(portal->bound.size(), c.binds);
        // The portal reports a press although the request was refused; it must not run anything.
        portal->activate(QStringLiteral("home"));
        // A press that doesn't come can't be waited for, so the loop runs for 200 ms to let a
        // wrong one show up.
        QDeadlineTimer settle(200);
        while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(pressed.empty());
    }
}

}  // namespace
}  // namespace vantel::test
