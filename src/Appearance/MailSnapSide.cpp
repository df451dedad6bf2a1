/*
 * Decides whether snapping beside the mail client is possible and words the notice for when it is
 * not. An answer set for testing goes before the platform's.
 */
#include "Appearance/MailSnapSide.h"

#include "Mail/ChosenMailClient.h"

#include <QGuiApplication>

namespace vantel::MailSnapping {

namespace {

std::optional<bool> testing;  // main thread only, like the windows that ask

}  // namespace

void setAvailableForTesting(std::optional<bool> available) {
    testing = available;
}

bool available() {
    if (testing) return *testing;
    // Without a QGuiApplication there is no platform to ask, so that is checked first and gives
    // false.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

QString unavailableNotice() {
    return QStringLiteral("Snapping beside %1 needs an X11 session. It is unavailable on this desktop.")
        .arg(ChosenMailClient::name());
}

}  // namespace vantel::MailSnapping
