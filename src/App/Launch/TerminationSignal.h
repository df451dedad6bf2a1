// Turns SIGTERM into a quit request on the GUI thread: the signal handler only writes
// one byte into a pipe, whose read end a QSocketNotifier watches. One instance per
// process; create it on the GUI thread after the application object.
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace vantel {

class TerminationSignal final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

Q_SIGNALS:
    void received();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vantel
