#include "App/Windows/Scenes.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

namespace vantel {

namespace {
Q_LOGGING_CATEGORY(windowsLog, "vantel.windows")
}  // namespace

Scenes::Scenes(std::function<void(QWidget*)> decorate, QObject* parent)
    : QObject(parent), decorate_(std::move(decorate)) {}

void Scenes::add(SceneDescription scene) {
    const QString id = scene.id;
    scenes_.insert(id, std::move(scene));
}

QWidget* Scenes::window(const QString& id) const {
    return windows_.value(id);
}

AppWindows::Opener Scenes::opener() {
    return [self = QPointer<Scenes>(this)](const QString& id, bool activates) {
        if (self) self->open(id, activates);
    };
}

void Scenes::open(const QString& id, bool activates) {
    const auto scene = scenes_.constFind(id);
    if (scene == scenes_.constEnd()) {
        qCInfo(windowsLog).noquote() << "Vantel has no window" << id
                                     << "in this build yet; nothing was opened.";
        Q_EMIT unavailable(id);
        return;
    }
    QWidget* window = windows_.value(id);
    if (!window) {
        window = scene->makeWindow();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(id);
        if (window->windowTitle().isEmpty()) window->setWindowTitle(scene->title);
        if (decorate_) decorate_(window);
        if (const auto size = scene->defaultSize ? scene->defaultSize() : std::nullopt) {
            window->resize(*size);
        } else {
            window->adjustSize();
        }
        if (scene->centred) {
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect frame = window->frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                window->move(frame.topLeft());
            }
        }
        windows_.insert(id, window);
        Q_EMIT windowCreated(id, window);
    }
    const bool quiet = window->testAttribute(Qt::WA_ShowWithoutActivating);
    if (!activates) window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    if (activates) window->activateWindow();
    window->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
}

}  // namespace vantel
