// Global shortcuts registered with the desktop portal's GlobalShortcuts interface (KDE's
// portal offers it): one session, created through a request whose Response carries the
// session, then one BindShortcuts for every key. A portal may answer success and bind
// nothing (KDE's does when its shortcut service has no place for the program), so the
// keys count as registered only when the answer gives each of them a trigger. Binding
// may open the desktop's shortcut settings, so a set of keys is bound once: the set last
// bound is remembered in a file, and a later session with the same keys only lists what
// the desktop holds. A session binds once, so a new set of keys closes the session and
// starts another. Activated runs the key's id, with the activation token the portal
// passes, where it passes one. Main thread only.
#pragma once

#include "Platform/HotKeyRegistering.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>

namespace vantel {

class PortalResponses;

class PortalShortcuts final : public QObject, public HotKeyRegistering {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    // Whether the bus's portal offers GlobalShortcuts (asked once, briefly).
    static bool offered(QDBusConnection bus);

    // What a request's Response means for the keys: 0 registered; 1 (cancelled by the
    // user), 2 (ended otherwise) and anything else refused.
    static HotKeyReach reachOf(uint response);
    // The portal's trigger for Ctrl, Alt (the X modifier bits) and the key's letter,
    // e.g. "CTRL+ALT+H"; empty for a key without a letter.
    static QString trigger(std::uint32_t keyCode, std::uint32_t modifiers);
    // The request object a call with this handle token answers on, for a bus unique name.
    static QString requestPath(const QString& uniqueName, const QString& token);
    // Whether an answer's "shortcuts" (a(sa{sv})) gives every one of the ids a trigger.
    static bool triggersEvery(const QVariant& shortcuts, const QStringList& ids);
    // Where the running application remembers the keys it bound.
    static QString standardMemoryFile();

    // Without a memory file every session binds its keys.
    explicit PortalShortcuts(QDBusConnection bus, QString memoryFile = {}, QObject* parent = nullptr);
    ~PortalShortcuts() override;

    bool registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers) override;
    void unregisterAll() override;
    HotKeyReach reach() const override { return reach_; }
    void describe(std::uint32_t id, const QString& name, const QString& description) override;

private Q_SLOTS:
    // Activated(o session, s id, t timestamp, a{sv} options).
    void activated(const QDBusMessage& message);

private:
    struct Key {
        QString name;
        QString description;
        QString trigger;
    };
    void bindSoon();
    void createSession();
    void bind();
    void list();
    // The reach an answer's shortcuts give the keys.
    void answered(uint response, const QVariantMap& results);
    // The keys' ids and triggers in one line, as remembered.
    QString signature() const;
    QString remembered() const;
    void remember(const QString& signature) const;
    void closeSession();
    void setReach(HotKeyReach reach);
    // Calls the method with a fresh handle token and hands the request's Response on.
    void request(const QString& method, QList<QVariant> arguments, const QString& tokenKey,
                 std::function<void(uint, const QVariantMap&)> answered);

    QDBusConnection bus_;
    QString memoryFile_;
    PortalResponses* responses_;  // a child
    std::map<std::uint32_t, Key> keys_;
    std::map<std::uint32_t, Key> described_;
    QString session_;
    quint64 generation_ = 0;  // responses to an older set of keys are dropped
    bool scheduled_ = false;
    HotKeyReach reach_ = HotKeyReach::desktopAsked;
};

}  // namespace vantel
