// Whether the chosen model is served on this computer, decided once a process: start() asks
// the server for its models on a worker thread with a short deadline. A model name set in
// the settings must be among them (Ollama's "name" is its "name:latest"); with none set,
// the first chat model listed is taken, never an embedding model, which cannot answer. A
// base address without "/v1" that lists nothing is tried with it, the form servers print
// being the bare host and port. A server started or stopped later is noticed at the next
// start. Read from any thread; settled() is emitted on the object's own thread once the
// answer is in.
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
    // Off the main thread and before any question, so a server busy loading a model at
    // launch may take its time.
    static constexpr std::chrono::milliseconds probeDeadline{10000};

    enum class State { looking, available, unavailable };

    explicit LocalModelAvailability(LocalModelClient::Configuration configuration, QObject* parent = nullptr);

    // Asks the server once; later calls do nothing.
    void start();
    // Settles at once with the models listed at the configured address (none: no answer),
    // for tests and for builds that look for no model.
    void settle(std::optional<QStringList> models);

    // The listed model that `name` names, as the server spells it; none when not served.
    static std::optional<QString> servedAs(const QString& name, const QStringList& models);
    // The model used when none is set: the first that is not an embedding model.
    static std::optional<QString> firstChatModel(const QStringList& models);

    State state() const;
    bool isAvailable() const { return state() == State::available; }
    // The client with the model chosen, at the address that answered; none unless available.
    std::optional<LocalModelClient> client() const;
    // One line for diagnostics and the problem report: found or not, where, which model,
    // and what to do when none is.
    QString description() const;

Q_SIGNALS:
    void settled();

private:
    void settleAt(QUrl base, std::optional<QStringList> models);

    LocalModelClient::Configuration configuration_;
    QString chosen_;  // the model set in the settings, as given
    std::optional<QStringList> served_;
    std::optional<QString> refusal_;
    mutable std::mutex lock_;
    State state_ = State::looking;
    bool started_ = false;
};

}  // namespace vantel
