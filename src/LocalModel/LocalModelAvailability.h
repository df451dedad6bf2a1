// Whether the chosen model is served on this computer, decided once a process: start() asks
// the server for its models on a worker thread with a short deadline. A model name set in
// the settings must be among them (Ollama's "name" is its "name:latest"); with none set,
// the first model listed that runs here and answers chat is taken: never one the server
// forwards to a remote service (its tag says "cloud", or the server says so), which would
// send the email off the computer, nor one that only embeds, transcribes or draws. A
// remote model named in the settings is refused. A base address without "/v1" that lists
// nothing is tried with it, the form servers print being the bare host and port. A server
// started or stopped later is noticed at the next start. The look-up is stopped when the
// object goes, so a server that never answers cannot hold up the quit. Read from any
// thread; settled() is emitted on the object's own thread once the answer is in.
#pragma once

#include "LocalModel/LocalModelClient.h"

#include <QObject>

#include <chrono>
#include <memory>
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
    ~LocalModelAvailability() override;

    // Asks the server once; later calls do nothing.
    void start();
    // Settles at once with the models listed at the configured address (none: no answer),
    // for tests and for builds that look for no model.
    void settle(std::optional<QStringList> models);
    void settle(LocalModelClient::Listing listing);

    // The listed model that `name` names, as the server spells it; none when not served.
    static std::optional<QString> servedAs(const QString& name, const QStringList& models);
    // The model used when none is set: the first that runs here and answers chat.
    static std::optional<QString> firstChatModel(const LocalModelClient::Listing& listing);
    // Whether the server forwards the model to a remote service: its tag ("-cloud",
    // ":cloud") or what the server says of it.
    static bool isRemote(const QString& name, const LocalModelClient::Listing& listing);

    State state() const;
    bool isAvailable() const { return state() == State::available; }
    // The client with the model chosen, at the address that answered; none unless available.
    std::optional<LocalModelClient> client() const;
    // One line for diagnostics and the problem report: found or not, where, which model,
    // and what to do when none is.
    QString description() const;
    // Why the model set in the settings is not used although it is served, as a sentence:
    // it runs elsewhere. None otherwise.
    std::optional<QString> remoteRefusal() const;

Q_SIGNALS:
    void settled();

private:
    struct Probe;
    void settleAt(QUrl base, std::optional<LocalModelClient::Listing> listing);

    LocalModelClient::Configuration configuration_;
    QString chosen_;  // the model set in the settings, as given
    std::optional<QStringList> served_;
    std::optional<QString> refusal_;
    bool remote_ = false;  // the set model is served, but elsewhere
    std::shared_ptr<Probe> probe_;
    mutable std::mutex lock_;
    State state_ = State::looking;
    bool started_ = false;
};

}  // namespace vantel
