/*
 * Registers keys over D-Bus in several asynchronous steps. registerHotKey() only collects keys; a
 * zero-delay timer then runs createSession(), whose answer leads to bind() or list(), and both
 * finish in answered(), which sets the reach. Each of these calls goes through request(), and
 * PortalResponses matches the later Response signal to its callback by object path. closeSession()
 * advances generation_, and callbacks that carry an older value do nothing. An Activated signal is
 * traced from the key's name back to its number and handed to onPress.
 */
#include "App/Automation/HotKeys/PortalShortcuts.h"

#include "App/Automation/HotKeys/GlobalHotKeys.h"
#include "App/Shell/ActivationToken.h"
#include "Platform/SystemDefaults.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>

namespace vantel {

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcut {
    // The key's name, such as "home", not its number; activated() gets the same text back and
    // looks the number up.
    QString id;
    QVariantMap properties;
};

// The order of the fields must match operator>> and the D-Bus type (sa{sv}).
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Letters and digits only, because the token becomes the last element of an object path in
// requestPath(). A new one for each request keeps the paths of two requests apart.
QString freshToken() {
    return QStringLiteral("vantel%1").arg(QRandomGenerator::global()->generate());
}

// The portal has answered session handles as strings and as object paths.
QString pathIn(const QVariant& value) {
    // An empty object path falls through to the string form, and createSession() takes an empty
    // result as a refusal.
    if (value.canConvert<QDBusObjectPath>()) {
        const QString path = value.value<QDBusObjectPath>().path();
        if (!path.isEmpty()) return path;
    }
    return value.toString();
}

}  // namespace

}  // namespace vantel

// The macro has to stand outside any namespace and before the first use of the type in a QVariant,
// so the namespace is closed and opened again around it.
Q_DECLARE_METATYPE(vantel::PortalShortcut)

namespace vantel {

// Request answers arrive on the one slot and are told apart by their object's path.
class PortalResponses final : public QObject {
    Q_OBJECT
public:
    explicit PortalResponses(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}
    ~PortalResponses() override { clear(); }

    void expect(const QString& path, std::function<void(uint, const QVariantMap&)> answered) {
        // Connects only for a path not yet waited on: a second connection would run the slot twice
        // for one signal. A repeated call just replaces the callback.
        if (waiting_.count(path) == 0)
            bus_.connect(PortalShortcuts::service, path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(answered(uint, QVariantMap, QDBusMessage)));
        waiting_[path] = std::move(answered);
    }
    void forget(const QString& path) {
        if (waiting_.erase(path) == 0) return;
        bus_.disconnect(PortalShortcuts::service, path, requestInterface, QStringLiteral("Response"), this,
                        SLOT(answered(uint, QVariantMap, QDBusMessage)));
    }
    void clear() {
        while (!waiting_.empty()) forget(waiting_.begin()->first);
    }
    bool isWaiting(const QString& path) const { return waiting_.count(path) != 0; }

private Q_SLOTS:
    // The trailing QDBusMessage is filled in by Qt and tells which object sent the signal.
    void answered(uint response, const QVariantMap& results, const QDBusMessage& message) {
        const auto found = waiting_.find(message.path());
        if (found == waiting_.end()) return;
        // Taken out of the map and forgotten before it runs, because the callback may start the
        // next request, as createSession()'s does, and so change waiting_.
        auto callback = std::move(found->second);
        forget(message.path());
        callback(response, results);
    }

private:
    QDBusConnection bus_;
    std::map<QString, std::function<void(uint, const QVariantMap&)>> waiting_;
};

bool PortalShortcuts::offered(QDBusConnection bus) {
    if (!bus.isConnected()) return false;
    // Reading the version property succeeds only where the interface exists, so the value itself
    // is not looked at. The call blocks for up to 2000 ms, and a timeout or an error counts as not
    // offered.
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

HotKeyReach PortalShortcuts::reachOf(uint response) {
    return response == 0 ? HotKeyReach::desktopRegistered : HotKeyReach::desktopRefused;
}

QString PortalShortcuts::trigger(std::uint32_t keyCode, std::uint32_t modifiers) {
    // The modifier bits add their prefixes in a fixed order: 0x0C holds 0x04 and 0x08, so key code
    // 38 gives "CTRL+ALT+A". Other bits are ignored.
    const std::optional<QChar> letter = GlobalHotKeys::letter(keyCode);
    if (!letter) return {};
    QString text;
    if (modifiers & 0x04) text += QStringLiteral("CTRL+");
    if (modifiers & 0x08) text += QStringLiteral("ALT+");
    if (modifiers & 0x01) text += QStringLiteral("SHIFT+");
    return text + *letter;
}

QString PortalShortcuts::requestPath(const QString& uniqueName, const QString& token) {
    // The unique name loses its colon and its dots become underscores: ":1.42" with token
    // "vantel7" ends in "/request/1_42/vantel7".
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return path + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

bool PortalShortcuts::triggersEvery(const QVariant& shortcuts, const QStringList& ids) {
    QList<PortalShortcut> answered;
    // An answer from the bus arrives as a still packed QDBusArgument; a variant that already holds
    // the list is accepted too. Anything else gives an empty list, which fails for any id.
    if (shortcuts.canConvert<QDBusArgument>())
        answered = qdbus_cast<QList<PortalShortcut>>(shortcuts.value<QDBusArgument>());
    else
        answered = shortcuts.value<QList<PortalShortcut>>();
    for (const QString& id : ids) {
        // A key missing from the answer and a key with a blank trigger_description both fail the
        // whole set. With no ids the result is true.
        const bool triggered =
            std::any_of(answered.begin(), answered.end(), [&id](const PortalShortcut& shortcut) {
                return shortcut.id == id && !shortcut.properties.value(QStringLiteral("trigger_description"))
                                                 .toString()
                                                 .trimmed()
                                                 .isEmpty();
            });
        if (!triggered) return false;
    }
    return true;
}

QString PortalShortcuts::standardMemoryFile() {
    return SystemDefaults::configurationFolder() + QStringLiteral("/portal-shortcuts");
}

PortalShortcuts::PortalShortcuts(QDBusConnection bus, QString memoryFile, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      memoryFile_(std::move(memoryFile)),
      responses_(new PortalResponses(bus_, this)) {
    // Both types must be known to QtDBus before bind() sends the list or triggersEvery() unpacks
    // one.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Connected once for the object's lifetime, not per session; activated() sorts out signals
    // that do not belong to the open session.
    bus_.connect(service, path, interface, QStringLiteral("Activated"), this, SLOT(activated(QDBusMessage)));
}

PortalShortcuts::~PortalShortcuts() {
    closeSession();
}

void PortalShortcuts::describe(std::uint32_t id, const QString& name, const QString& description) {
    // Kept apart from keys_ and not cleared by unregisterAll(). registerHotKey() copies the entry,
    // so a later describe() does not change a key already registered.
    described_[id] = Key{name, description, {}};
}

// True means the key is queued, not that the desktop took it; that verdict comes later through
// reach() and onReachChanged. False is returned only for a key code without a letter.
bool PortalShortcuts::registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers) {
    const QString keys = trigger(keyCode, modifiers);
    if (keys.isEmpty()) return false;
    Key key = described_.count(id) ? described_[id] : Key{};
    // The name serves as the shortcut's id on the bus, so a key never described still gets one:
    // number 3 becomes "key3".
    if (key.name.isEmpty()) key.name = QStringLiteral("key%1").arg(id);
    key.trigger = keys;
    keys_[id] = key;
    bindSoon();
    return true;
}

void PortalShortcuts::unregisterAll() {
    keys_.clear();
    closeSession();
}

void PortalShortcuts::closeSession() {
    // Advanced even when no session is open, since a CreateSession may still be under way and its
    // answer must be dropped.
    ++generation_;
    responses_->clear();
    if (session_.isEmpty()) return;
    bus_.asyncCall(QDBusMessage::createMethodCall(
        service, session_, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
    session_.clear();
}

// The keys of one apply come one by one: they are bound together, once the apply is over.
void PortalShortcuts::bindSoon() {
    // With five keys in one apply, the first schedules the timer and the other four return here.
    if (scheduled_) return;
    scheduled_ = true;
    setReach(HotKeyReach::desktopAsked);
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        // unregisterAll() does not stop the timer, so the keys may be gone by now. If they were
        // replaced, the session is made for the new ones.
        if (!keys_.empty()) createSession();
    });
}

void PortalShortcuts::request(const QString& method, QList<QVariant> arguments, const QString& tokenKey,
                              std::function<void(uint, const QVariantMap&)> answered) {
    // A call is answered twice: first by its reply, which names the request object, then by the
    // Response signal on that object. Choosing the token here lets the path be worked out before
    // the call is sent.
    const QString token = freshToken();
    const QString expected = requestPath(bus_.baseService(), token);
    // The options map must be the caller's last argument; it is taken off, given the token and put
    // back.
    QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
    options.insert(tokenKey, token);
    arguments.append(options);
    // Listening before the call, so a quick Response is not missed.
    responses_->expect(expected, answered);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    const quint64 generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, expected, answered = std::move(answered), generation] {
                watcher->deleteLater();
                // A late reply to a superseded call must not change the reach of the newer set of
                // keys.
                if (generation != generation_) return;
                QDBusPendingReply<QDBusObjectPath> reply = *watcher;
                // A failed call will bring no Response, so the wait ends here and the keys count
                // as refused.
                if (reply.isError()) {
                    responses_->forget(expected);
                    setReach(HotKeyReach::desktopRefused);
                    return;
                }
                // An older portal answers on a path of its own choosing.
                const QString actual = reply.value().path();
                // If the Response overtook this reply, nothing is waiting any more, and expecting
                // it again would wait for an answer already delivered.
                if (actual != expected && responses_->isWaiting(expected)) {
                    responses_->forget(expected);
                    responses_->expect(actual, answered);
                }
            });
}

void PortalShortcuts::createSession() {
    closeSession();
    // Read after closeSession(), which advances the counter; a value read earlier would make this
    // session's own answer look stale.
    const quint64 generation = generation_;
    QVariantMap options;
    // Names the session; the handle_token that request() adds names only the request.
    options.insert(QStringLiteral("session_handle_token"), freshToken());
    request(QStringLiteral("CreateSession"), {options}, QStringLiteral("handle_token"),
            [this, generation](uint response, const QVariantMap& results) {
                if (generation != generation_) return;
                const QString session = pathIn(results.value(QStringLiteral("session_handle")));
                // A success code without a session handle is still a refusal, as there would be
                // nothing to bind to.
                if (reachOf(response) != HotKeyReach::desktopRegistered || session.isEmpty()) {
                    setReach(HotKeyReach::desktopRefused);
                    return;
                }
                session_ = session;
                // An unreadable or absent file reads as empty, which never equals the signature of
                // a set with keys, so those keys are bound.
                if (!memoryFile_.isEmpty() && remembered() == signature())
                    list();
                else
                    bind();
            });
}

void PortalShortcuts::bind() {
    QList<PortalShortcut> shortcuts;
    for (const auto& [id, key] : keys_) {
        QVariantMap properties;
        properties.insert(QStringLiteral("description"),
                          key.description.isEmpty() ? key.name : key.description);
        properties.insert(QStringLiteral("preferred_trigger"), key.trigger);
        shortcuts.append(PortalShortcut{key.name, properties});
    }
    const quint64 generation = generation_;
    // Taken when the keys are sent, so the file records what was bound even if keys_ has grown
    // before the answer comes.
    const QString bound = signature();
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString(),
             QVariantMap()},
            QStringLiteral("handle_token"),
            [this, generation, bound](uint response, const QVariantMap& results) {
                if (generation != generation_) return;
                // Asked and answered: the next launch with these keys does not ask again.
                if (response == 0) remember(bound);
                answered(response, results);
            });
}

// Leaves the memory file alone: if the desktop no longer holds a trigger for a key, the set ends
// as refused and is not bound anew.
void PortalShortcuts::list() {
    const quint64 generation = generation_;
    request(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap()},
            QStringLiteral("handle_token"), [this, generation](uint response, const QVariantMap& results) {
                if (generation == generation_) answered(response, results);
            });
}

void PortalShortcuts::answered(uint response, const QVariantMap& results) {
    QStringList ids;
    for (const auto& [number, key] : keys_) ids << key.name;
    // One reach stands for the whole set, so a single key without a trigger makes it refused.
    const bool every = triggersEvery(results.value(QStringLiteral("shortcuts")), ids);
    setReach(reachOf(response) == HotKeyReach::desktopRegistered && every ? HotKeyReach::desktopRegistered
                                                                          : HotKeyReach::desktopRefused);
}

// The map is ordered by number, so equal keys give equal text, such as "home=CTRL+ALT+H
// search=CTRL+ALT+F". Descriptions are left out, and changing one does not cause a new binding.
QString PortalShortcuts::signature() const {
    QStringList parts;
    for (const auto& [number, key] : keys_) parts << key.name + QLatin1Char('=') + key.trigger;
    return parts.join(QLatin1Char(' '));
}

QString PortalShortcuts::remembered() const {
    QFile file(memoryFile_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Trimming removes the newline remember() writes, which would otherwise spoil the comparison
    // with signature().
    return QString::fromUtf8(file.read(4096)).trimmed();
}

void PortalShortcuts::remember(const QString& signature) const {
    if (memoryFile_.isEmpty() || remembered() == signature) return;
    QDir().mkpath(QFileInfo(memoryFile_).absolutePath());
    // QSaveFile replaces the old file only on commit(), so a failed write keeps the previous
    // content. Failures go unreported; the cost is another binding next time.
    QSaveFile file(memoryFile_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(signature.toUtf8() + '\n');
    file.commit();
}

void PortalShortcuts::activated(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // Presses count only while the whole set is registered, so keys reported as refused do not
    // act.
    if (arguments.size() < 2 || session_.isEmpty() || reach_ != HotKeyReach::desktopRegistered) return;
    if (pathIn(arguments.at(0)) != session_) return;
    const QString id = arguments.at(1).toString();
    const QVariantMap options =
        arguments.size() > 3 ? qdbus_cast<QVariantMap>(arguments.at(3)) : QVariantMap();
    for (const auto& [number, key] : keys_) {
        if (key.name != id) continue;
        const QString token = options.value(QStringLiteral("activation_token")).toString();
        // Held before onPress, so the token is in place when the action runs.
        if (!token.isEmpty()) ActivationToken::hold(token);
        if (onPress) onPress(number);
        // Leaves the loop at once, as the action may have registered keys anew and changed keys_.
        return;
    }
}

void PortalShortcuts::setReach(HotKeyReach reach) {
    // Listeners hear of real changes only. The reach starts as desktopAsked, so the first
    // bindSoon() notifies nobody.
    if (reach == reach_) return;
    reach_ = reach;
    if (onReachChanged) onReachChanged();
}

}  // namespace vantel

#include "PortalShortcuts.moc"
