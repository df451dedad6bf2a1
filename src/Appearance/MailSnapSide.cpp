#include "Appearance/MailSnapSide.h"

#include <QGuiApplication>

namespace vantel::MailSnapping {

bool available() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace vantel::MailSnapping
