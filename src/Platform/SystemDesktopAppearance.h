// The desktop's appearance read over D-Bus from the XDG desktop portal's Settings
// interface: "color-scheme" and "contrast" of "org.freedesktop.appearance", and
// GNOME's "high-contrast" of "org.gnome.desktop.a11y.interface" for portals that lack
// "contrast". Reads are asynchronous: until the answers arrive, and where the portal
// is missing, the answers are none. SettingChanged keeps them current.
#pragma once

#include "Platform/DesktopAppearanceReading.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace vantel {

class SystemDesktopAppearance final : public DesktopAppearanceReading {
    Q_OBJECT

public:
    explicit SystemDesktopAppearance(QDBusConnection bus = QDBusConnection::sessionBus(),
                                     QString service = QStringLiteral("org.freedesktop.portal.Desktop"),
                                     QObject* parent = nullptr);

    DesktopAppearance current() const override;

    // The portal's values, possibly wrapped in D-Bus variants: color-scheme 1 is dark,
    // 2 light, 0 no preference; contrast 1 is high, 0 normal; GNOME's is a Boolean.
    static std::optional<bool> darkFromColorScheme(const QVariant& value);
    static std::optional<bool> highFromContrast(const QVariant& value);
    static std::optional<bool> highFromGnomeSetting(const QVariant& value);

private Q_SLOTS:
    void settingChanged(const QDBusMessage& message);

private:
    void read(const QString& group, const QString& key);
    void apply(const QString& group, const QString& key, const QVariant& value);

    QDBusConnection bus_;
    QString service_;
    std::optional<bool> dark_;
    std::optional<bool> portalContrast_;
    std::optional<bool> gnomeContrast_;
};

}  // namespace vantel
