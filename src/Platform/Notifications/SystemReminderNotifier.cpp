/*
 * Posts notifications with asynchronous D-Bus calls and passes the user's answers back to
 * onResponse. The constructor subscribes to the server's two signals; show sends the notification
 * and files the id the server returns, with its email, in posted_. A later ActionInvoked is
 * matched against that table, and NotificationClosed takes the entry out. The coroutines can
 * outlive the object while they wait for a reply, so they watch it through a QPointer before
 * touching members again.
 */
#include "Platform/Notifications/SystemReminderNotifier.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>

#include <QCoroDBusPendingCall>

namespace vantel {

namespace {
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

// The "image-data" hint's structure (iiibiiay): width, height, row stride, alpha, bits per
// sample, channels, pixels.
QDBusArgument imageData(const SystemReminderNotifier::Image& image) {
    // The order and types of the fields form the signature and must not change. The constants
    // describe the RGBA pixels: alpha present, 8 bits per sample, 4 channels. Rows 48 pixels wide
    // without padding have a stride of 48 * 4 = 192 bytes.
    QDBusArgument argument;
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << true << 8 << 4 << image.rgba;
    argument.endStructure();
    return argument;
}
}  // namespace

SystemReminderNotifier::SystemReminderNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // Naming the service makes the bus library match the sender against its current owner.
    bus_.connect(service, path, interfaceName, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    // Qt finds the slots by the text in SLOT(), so the parameter types here, in the destructor and
    // in the slot declarations have to agree.
    bus_.connect(service, path, interfaceName, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

SystemReminderNotifier::~SystemReminderNotifier() {
    bus_.disconnect(service, path, interfaceName, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
    bus_.disconnect(service, path, interfaceName, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
}

// With an email and a server that shows actions the list has 8 strings, four key and label pairs;
// otherwise just "default" and "Open". Servers invoke the "default" key for a click on the
// notification itself.
QStringList SystemReminderNotifier::actions(const ReminderNotificationText& text, bool serverShowsActions) {
    QStringList list{openAction, QStringLiteral("Open")};
    if (text.emailID && serverShowsActions)
        list << snoozeHourAction << QStringLiteral("Snooze 1 Hour") << snoozeTomorrowAction
             << QStringLiteral("Tomorrow Morning") << doneAction << QStringLiteral("Mark as Done");
    return list;
}

QCoro::Task<bool> SystemReminderNotifier::allowed() {
    QPointer<SystemReminderNotifier> self(this);
    if (!bus_.isConnected()) co_return false;
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    // Asks the bus, not the notification server, so the question does not start the server. An
    // error reply is not final: the list of activatable names is tried next.
    QDBusMessage owned = co_await bus_.asyncCall(QDBusMessage(ask) << service);
    if (!self) co_return false;
    if (owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() &&
        owned.arguments().constFirst().toBool())
        co_return true;
    const QDBusMessage activatable = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    // The object is not checked after this wait, because only the reply and a static string are
    // used from here on.
    const QDBusMessage names = co_await bus_.asyncCall(activatable);
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty()) co_return false;
    co_return names.arguments().constFirst().toStringList().contains(service);
}

QCoro::Task<bool> SystemReminderNotifier::show(ReminderNotificationText text) {
    QPointer<SystemReminderNotifier> self(this);
    if (!bus_.isConnected()) co_return false;
    bool showsActions = false;
    // Only a notification with an email could gain buttons, so others skip this round trip. If the
    // query fails, showsActions stays false and the notification still goes out, with "Open"
    // alone.
    if (text.emailID) {
        const QDBusMessage capabilities = co_await bus_.asyncCall(
            QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("GetCapabilities")));
        if (!self) co_return false;
        showsActions =
            capabilities.type() == QDBusMessage::ReplyMessage && !capabilities.arguments().isEmpty() &&
            capabilities.arguments().constFirst().toStringList().contains(QStringLiteral("actions"));
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    // Without a theme icon of our name, a name would show as a broken image: the pixels go instead.
    if (image_) hints.insert(QStringLiteral("image-data"), QVariant::fromValue(imageData(*image_)));
    QDBusMessage notify =
        QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("Notify"));
    // The argument types must match Notify's signature, hence uint(0) and int(-1). The 0 asks for
    // a new notification instead of replacing one, and -1 leaves the display time to the server.
    // The icon name is left empty when pixels are sent.
    notify << appName << uint(0) << (image_ ? QString() : iconName) << text.title << text.body
           << actions(text, showsActions) << hints << int(-1);
    const QDBusMessage reply = co_await bus_.asyncCall(notify);
    if (!self) co_return false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return false;
    const uint id = reply.arguments().constFirst().toUInt();
    // Filed even without an email, so that a click on such a notification is still recognised as
    // ours.
    posted_.insert(id, text.emailID);
    co_return true;
}

void SystemReminderNotifier::actionInvoked(uint id, const QString& action) {
    const auto found = posted_.constFind(id);
    if (found == posted_.constEnd()) return;  // not ours, or from an earlier run
    // Copied out of the table, so the handler gets a value that does not depend on the entry
    // staying there.
    const std::optional<QUuid> email = *found;
    if (onResponse) onResponse(action, email);
}

void SystemReminderNotifier::notificationClosed(uint id, uint) {
    // An action that arrives after this finds no entry and is dropped. The close reason makes no
    // difference.
    posted_.remove(id);
}

}  // namespace vantel
