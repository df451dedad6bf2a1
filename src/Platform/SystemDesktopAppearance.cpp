/*
 * Keeps three optional readings of the desktop's look and combines them on demand in current().
 * The constructor subscribes to the portal's change signal and then sends three asynchronous
 * reads. Replies and signals meet in apply(), which picks the field by group and key and emits
 * changed() only when the combined result differs.
 */
#include "Platform/SystemDesktopAppearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vantel {

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString gnomeA11yGroup = QStringLiteral("org.gnome.desktop.a11y.interface");

// Settings.Read answers a variant inside a variant; ReadOne and SettingChanged one.
QVariant unwrapped(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

// Accepts just the integer types listed, so text such as "1" gives none instead of being
// converted.
std::optional<uint> unsignedValue(const QVariant& value) {
    const QVariant plain = unwrapped(value);
    switch (plain.typeId()) {
        case QMetaType::UInt:
        case QMetaType::Int:
        case QMetaType::UChar:
            return plain.toUInt();
        default:
            return std::nullopt;
    }
}

}  // namespace

SystemDesktopAppearance::SystemDesktopAppearance(QDBusConnection bus, QString service, QObject* parent)
    : DesktopAppearanceReading(parent), bus_(std::move(bus)), service_(std::move(service)) {
    // Without a bus the three readings stay none and no call is sent.
    if (!bus_.isConnected()) return;
    // Subscribing before the reads means a change made while they are in flight is still
    // delivered. The slot is named by text, so renaming it or changing its parameter breaks the
    // link without a compile error.
    bus_.connect(service_, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QDBusMessage)));
    read(appearanceGroup, QStringLiteral("color-scheme"));
    read(appearanceGroup, QStringLiteral("contrast"));
    read(gnomeA11yGroup, QStringLiteral("high-contrast"));
}

DesktopAppearance SystemDesktopAppearance::current() const {
    DesktopAppearance appearance;
    appearance.prefersDark = dark_;
    // One source is enough to give an answer, and either can turn high contrast on: portal false
    // with GNOME true gives true. With neither known the field keeps its initial value.
    if (portalContrast_ || gnomeContrast_)
        appearance.highContrast = portalContrast_.value_or(false) || gnomeContrast_.value_or(false);
    return appearance;
}

std::optional<bool> SystemDesktopAppearance::darkFromColorScheme(const QVariant& value) {
    const auto scheme = unsignedValue(value);
    // An empty optional equals neither number, so an unreadable value ends as none, just like 0.
    if (scheme == 1u) return true;
    if (scheme == 2u) return false;
    return std::nullopt;
}

std::optional<bool> SystemDesktopAppearance::highFromContrast(const QVariant& value) {
    const auto contrast = unsignedValue(value);
    // Values above 1 count as unknown rather than high: 0 gives false, 1 true, 2 none.
    if (!contrast || *contrast > 1) return std::nullopt;
    return *contrast == 1;
}

std::optional<bool> SystemDesktopAppearance::highFromGnomeSetting(const QVariant& value) {
    const QVariant plain = unwrapped(value);
    if (plain.typeId() != QMetaType::Bool) return std::nullopt;
    return plain.toBool();
}

void SystemDesktopAppearance::read(const QString& group, const QString& key) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service_, portalPath, settingsInterface, QStringLiteral("Read"));
    call << group << key;
    // The call gives up after 5000 ms. As a child of this object the watcher is destroyed with it,
    // so the lambda never runs on a dead `this`.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, group, key](QDBusPendingCallWatcher* done) {
                const QDBusPendingReply<QDBusVariant> reply = *done;
                // An error reply leaves the field as it was.
                if (!reply.isError()) apply(group, key, QVariant::fromValue(reply.value()));
                // Deletion is deferred because the watcher is still emitting the signal being
                // handled.
                done->deleteLater();
            });
}

void SystemDesktopAppearance::settingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3) return;
    apply(arguments[0].toString(), arguments[1].toString(), arguments[2]);
}

void SystemDesktopAppearance::apply(const QString& group, const QString& key, const QVariant& value) {
    // Taken before the assignment for the comparison below: if GNOME already reports high
    // contrast, the portal going from none to true changes nothing visible and emits nothing.
    const DesktopAppearance before = current();
    if (group == appearanceGroup && key == QLatin1String("color-scheme"))
        dark_ = darkFromColorScheme(value);
    else if (group == appearanceGroup && key == QLatin1String("contrast"))
        portalContrast_ = highFromContrast(value);
    else if (group == gnomeA11yGroup && key == QLatin1String("high-contrast"))
        gnomeContrast_ = highFromGnomeSetting(value);
    else
        return;
    if (current() != before) Q_EMIT changed();
}

}  // namespace vantel
