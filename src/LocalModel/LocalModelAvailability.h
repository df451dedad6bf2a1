// Whether a local model server answered at launch, decided once a process: start() asks
// the server for its models on a worker thread with a short deadline, and a server that
// lists at least one makes the model available for this run. A server started or stopped
// later is noticed at the next start. Read from any thread; settled() is emitted on the
// object's own thread once the answer is in.
#pragma once

#include "LocalModel/LocalModelClient.h"

#include <QObject>

#include <chrono>
#include <mutex>
#include <optional>

namespace vantel {

class LocalModelAvailability : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds probeDeadline{2500};

    enum class State { looking, available, unavailable };

    explicit LocalModelAvailability(LocalModelClient::Configuration configuration, QObject* parent = nullptr);

    // Asks the server once; later calls do nothing.
    void start();
    // Settles at once, for tests and for builds that look for no model.
    void settle(std::optional<QStringList> models);

    State state() const;
    bool isAvailable() const { return state() == State::available; }
    // The client with the model chosen (the setting, else the first the server listed);
    // none unless available.
    std::optional<LocalModelClient> client() const;
    // One line for diagnostics and the problem report: found or not, where, which model.
    QString description() const;

Q_SIGNALS:
    void settled();

private:
    LocalModelClient::Configuration configuration_;
    std::optional<QString> refusal_;
    mutable std::mutex lock_;
    State state_ = State::looking;
    bool started_ = false;
};

}  // namespace vantel
