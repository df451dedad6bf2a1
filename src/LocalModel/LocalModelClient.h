// A language model served on this computer by a local model server (Ollama, llama-server,
// LM Studio and others speak the same chat API): `GET <base>/models` lists the models,
// `POST <base>/chat/completions` asks one question. Only loopback addresses are used, so
// nothing an email says leaves the computer. Each question is one request with a system
// and a user message, no sampling options and no streaming; the reply is read strictly
// and bounded in size and idle time. Every failure is no answer.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace vantel {

class Defaults;

// Asks the model one question: the instruction text as the system message, the prompt as
// the user message; none when there is no answer. `stop` is requested once the asker no
// longer waits for the answer, which ends the question.
using LocalModelAsking = std::function<QCoro::Task<std::optional<QString>>(
    QString instructions, QString prompt, std::stop_token stop)>;

class LocalModelClient {
public:
    static inline const QString defaultBase = QStringLiteral("http://127.0.0.1:11434/v1");
    static inline const QString baseKey = QStringLiteral("tobrenz.localModel.baseURL");
    static inline const QString modelKey = QStringLiteral("tobrenz.localModel.model");
    static constexpr int promptBodyCharacters = 4000;

    struct Configuration {
        QUrl base = QUrl(defaultBase);
        QString model;  // empty: none chosen (the first the server lists, once looked up)
        std::chrono::seconds idleTimeout{20};
        // The longest a question may take in all; the reader gives up sooner.
        std::chrono::seconds totalTimeout{30};
        std::int64_t replyLimit = 1 << 20;
    };

    // The base address and model name the settings give (the defaults when unset).
    static Configuration fromSettings(const Defaults& defaults);

    // Why `base` is not used, as a sentence; none when it is a loopback http(s) address.
    static std::optional<QString> refusal(const QUrl& base);

    // Lets another thread end a running transfer at once: its connection is closed.
    class Stopping {
    public:
        void stop();
        bool stopped() const;

    private:
        friend class LocalModelClient;
        bool attach(void* multi);  // false when stopped already
        void detach();

        mutable std::mutex lock_;
        bool stopped_ = false;
        void* multi_ = nullptr;
    };

    explicit LocalModelClient(Configuration configuration);

    const Configuration& configuration() const { return configuration_; }

    // What the server says of one model besides its name.
    struct ModelFacts {
        bool remote = false;       // the server forwards it to a remote service
        std::optional<bool> chat;  // whether it answers chat; none: not said
    };
    struct Listing {
        QStringList names;                 // in the server's order
        QHash<QString, ModelFacts> facts;  // by name, without a ":latest" tag, lower-cased
    };

    // The server's model names in its order; none when it cannot be asked, does not
    // answer within `deadline` or answers anything but a model list. Blocks the caller.
    std::optional<QStringList> modelsNow(std::chrono::milliseconds deadline,
                                         Stopping* stopping = nullptr) const;
    // The names, and what the server says of them where it says more: Ollama's /api/tags
    // (beside "/v1") and a "models" list beside "data". Each transfer has `deadline`.
    std::optional<Listing> listingNow(std::chrono::milliseconds deadline, Stopping* stopping = nullptr) const;
    // The answer's text; blocks the caller. None at once when `stopping` is stopped.
    std::optional<QString> askNow(const QString& instructions, const QString& prompt,
                                  Stopping* stopping = nullptr) const;
    // askNow on a worker thread of the model's own, in the user's turn or in the background
    // (LocalModelQuestions), never on the caller's.
    QCoro::Task<std::optional<QString>> ask(QString instructions, QString prompt, bool user = false,
                                            std::stop_token stop = {}) const;

    // The question about one email: "Subject: ", a line feed, "From: ", two line feeds and
    // the body's first 4000 user-perceived characters (absent parts empty).
    static QString emailPrompt(const std::optional<QString>& subject,
                               const std::optional<QString>& senderLine, const std::optional<QString>& body);

    // Waits up to `milliseconds` for the transfers still running; false if some are.
    static bool waitForQuestions(int milliseconds);

    // The request body of one question and the reading of replies, for tests.
    static QByteArray questionBody(const QString& model, const QString& instructions, const QString& prompt);
    static std::optional<QString> answerText(const QByteArray& reply);
    static std::optional<QStringList> modelNames(const QByteArray& reply);
    static QHash<QString, ModelFacts> modelFacts(const QByteArray& reply);
    static QString factsKey(const QString& name);

private:
    struct Reply {
        long status = 0;
        QByteArray body;
    };
    std::optional<Reply> transfer(const QString& path, const QByteArray* body,
                                  std::chrono::milliseconds total, Stopping* stopping = nullptr) const;

    Configuration configuration_;
};

}  // namespace vantel
