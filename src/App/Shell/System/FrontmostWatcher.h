// Which application is in front, read off the main thread: every `interval` one read of
// the X11 active window (DesktopApplications::frontmost) runs on a worker, and the answer
// is kept here, so the poll pace and the snapper ask a stored value instead of making a
// round trip to the X server on the main thread. A change of the application in front
// emits activated() with its id (empty when none is known) on the main thread.
//
// Main thread only, apart from the read itself.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace vantel {

class FrontmostWatcher final : public QObject {
    Q_OBJECT
public:
    // Called on a worker thread.
    using Read = std::function<std::optional<QString>()>;

    explicit FrontmostWatcher(Read read, std::chrono::milliseconds interval = std::chrono::milliseconds(250),
                              QObject* parent = nullptr);
    ~FrontmostWatcher() override;

    void start();
    // The application in front as the last read found it.
    const std::optional<QString>& frontmost() const { return frontmost_; }
    // Starts one read unless one is running.
    void check();

Q_SIGNALS:
    void activated(const QString& identifier);

private:
    Read read_;
    QTimer timer_;
    std::optional<QString> frontmost_;
    bool reading_ = false;
};

}  // namespace vantel
