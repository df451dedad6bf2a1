#include "Appearance/MailSnapSide.h"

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
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace vantel::MailSnapping
