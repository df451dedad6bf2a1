// Desktop notifications through the session bus's org.freedesktop.Notifications server.
// A reminder about one email carries the buttons (when the server shows actions); every
// other notification only answers a click. Button presses and clicks reach onResponse for
// the notifications this object posted in this run; signals from any bus name other than
// the server's owner are never heard. Main thread only.
#pragma once

#include "Platform/Notifications/ReminderNotifying.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

namespace vantel {

class SystemReminderNotifier final : public QObject, public ReminderNotifying {
    Q_OBJECT

public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString appName = QStringLiteral("Vantel");
    static inline const QString desktopEntry = QStringLiteral("vantel");
    static inline const QString iconName = QStringLiteral("vantel");  // the installed theme icon
    // The action keys a reminder carries, in button order after "default".
    static inline const QString openAction = QStringLiteral("default");
    static inline const QString snoozeHourAction = QStringLiteral("snooze.hour");
    static inline const QString snoozeTomorrowAction = QStringLiteral("snooze.tomorrow");
    static inline const QString doneAction = QStringLiteral("done");

    // The icon as pixels (the "image-data" hint): 8-bit RGBA rows, for a run whose icon
    // theme has no icon of the application's name (a build run from its folder).
    struct Image {
        int width = 0;
        int height = 0;
        int rowStride = 0;
        QByteArray rgba;
    };

    explicit SystemReminderNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                                    QObject* parent = nullptr);
    ~SystemReminderNotifier() override;

    QCoro::Task<bool> show(ReminderNotificationText text) override;
    // Sent with every notification from now on, in place of the theme icon's name.
    void setImage(Image image) { image_ = std::move(image); }
    // The server's name has an owner or can be started on demand.
    QCoro::Task<bool> allowed() override;

    // The action key ("default" for a click) and the email a reminder was about.
    std::function<void(const QString& action, const std::optional<QUuid>& email)> onResponse;

    // The action list Notify gets: key, label pairs.
    static QStringList actions(const ReminderNotificationText& text, bool serverShowsActions);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QHash<uint, std::optional<QUuid>> posted_;  // this run's notifications
    std::optional<Image> image_;
};

}  // namespace vantel
