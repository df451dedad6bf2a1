#include "LocalModel/LocalModelClient.h"

#include "LocalModel/LocalModelAnswer.h"
#include "LocalModel/LocalModelQuestions.h"

#include "Platform/Defaults.h"
#include "Support/StrictJson.h"
#include "Support/Text.h"
#include "Transport/CurlTransfer.h"

#include <QHostAddress>

#include <curl/curl.h>

namespace vantel {

namespace {

using nlohmann::json;

struct Reception {
    std::int64_t limit = 0;
    bool overLimit = false;
    QByteArray body;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* context) {
    auto* reception = static_cast<Reception*>(context);
    const std::size_t bytes = size * count;
    if (reception->body.size() + static_cast<std::int64_t>(bytes) > reception->limit) {
        reception->overLimit = true;
        return CURL_WRITEFUNC_ERROR;
    }
    reception->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

QString trimmedSetting(const Defaults& defaults, const QString& key) {
    return defaults.string(key).value_or(QString()).trimmed();
}

}  // namespace

LocalModelClient::Configuration LocalModelClient::fromSettings(const Defaults& defaults) {
    Configuration configuration;
    const QString base = trimmedSetting(defaults, baseKey);
    if (!base.isEmpty()) configuration.base = QUrl(base, QUrl::StrictMode);
    configuration.model = trimmedSetting(defaults, modelKey);
    return configuration;
}

std::optional<QString> LocalModelClient::refusal(const QUrl& base) {
    const QString shown = base.toString(QUrl::RemoveUserInfo);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || base.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || !base.userInfo().isEmpty() ||
        base.hasQuery() || base.hasFragment())
        return QStringLiteral(
                   "The local model's address \"%1\" isn't a web address on this computer, so Vantel "
                   "doesn't use it.")
            .arg(shown);
    const QString host = base.host().toLower();
    if (host == QLatin1String("localhost")) return std::nullopt;
    const QHostAddress address(host);
    if (!address.isNull() && address.isLoopback()) return std::nullopt;
    return QStringLiteral(
               "Vantel uses a local model only on this computer: %1 isn't a loopback address "
               "(127.0.0.1, ::1 or localhost), so nothing is sent there.")
        .arg(base.host());
}

void LocalModelClient::Stopping::stop() {
    const std::lock_guard guard(lock_);
    stopped_ = true;
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

bool LocalModelClient::Stopping::stopped() const {
    const std::lock_guard guard(lock_);
    return stopped_;
}

bool LocalModelClient::Stopping::attach(void* multi) {
    const std::lock_guard guard(lock_);
    if (stopped_) return false;
    multi_ = multi;
    return true;
}

void LocalModelClient::Stopping::detach() {
    const std::lock_guard guard(lock_);
    multi_ = nullptr;
}

LocalModelClient::LocalModelClient(Configuration configuration) : configuration_(std::move(configuration)) {}

std::optional<LocalModelClient::Reply> LocalModelClient::transfer(const QString& path, const QByteArray* body,
                                                                  std::chrono::milliseconds total,
                                                                  Stopping* stopping) const {
    if (refusal(configuration_.base)) return std::nullopt;
    QUrl url = configuration_.base;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
    url.setPath(basePath + path);
    CurlTransfer::Handle handle = CurlTransfer::newHandle();
    if (!handle) return std::nullopt;
    CURL* curl = handle.get();
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    Reception reception;
    reception.limit = configuration_.replyLimit;
    CurlTransfer::configure(curl, address, nullptr, static_cast<long>(configuration_.idleTimeout.count()),
                            &receive, &reception);
    CurlTransfer::Headers headers;
    headers.add("Expect:");
    headers.add("Accept: application/json");
    if (body) {
        headers.add("Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Loopback only: no proxy may carry an email's text elsewhere.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min<std::int64_t>(total.count(), 5000)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(configuration_.replyLimit));
    // Driven through a multi handle so that a stop from another thread ends the wait at once.
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) return std::nullopt;
    std::optional<CURLcode> result;
    if (!stopping || stopping->attach(multi.get())) {
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
            int queued = 0;
            while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            if (result || running == 0 || (stopping && stopping->stopped())) break;
            if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) break;
            if (stopping && stopping->stopped()) break;
        }
        if (stopping) stopping->detach();
    }
    // Removed before it ends: the connection of a stopped question is closed here.
    curl_multi_remove_handle(multi.get(), curl);
    if (result != CURLE_OK || reception.overLimit) return std::nullopt;
    Reply reply;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(reception.body);
    return reply;
}

std::optional<QStringList> LocalModelClient::modelsNow(std::chrono::milliseconds deadline,
                                                       Stopping* stopping) const {
    const auto reply = transfer(QStringLiteral("/models"), nullptr, deadline, stopping);
    if (!reply || reply->status != 200) return std::nullopt;
    return modelNames(reply->body);
}

std::optional<LocalModelClient::Listing> LocalModelClient::listingNow(std::chrono::milliseconds deadline,
                                                                      Stopping* stopping) const {
    const auto reply = transfer(QStringLiteral("/models"), nullptr, deadline, stopping);
    if (!reply || reply->status != 200) return std::nullopt;
    std::optional<QStringList> names = modelNames(reply->body);
    if (!names) return std::nullopt;
    Listing listing{std::move(*names), modelFacts(reply->body)};
    // Ollama says which models it forwards to its makers' service only in its own list.
    Configuration root = configuration_;
    QString path = root.base.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    if (path.endsWith(QLatin1String("/v1"))) path.chop(3);
    root.base.setPath(path);
    if (stopping && stopping->stopped()) return listing;
    // Asked of a server that has just answered: it says at once, or says nothing.
    const auto tagsDeadline = std::min<std::chrono::milliseconds>(deadline, std::chrono::seconds(3));
    if (const auto tags =
            LocalModelClient(root).transfer(QStringLiteral("/api/tags"), nullptr, tagsDeadline, stopping);
        tags && tags->status == 200) {
        const QHash<QString, ModelFacts> told = modelFacts(tags->body);
        for (auto it = told.begin(); it != told.end(); ++it) {
            ModelFacts& facts = listing.facts[it.key()];
            facts.remote = facts.remote || it->remote;
            if (!facts.chat) facts.chat = it->chat;
        }
    }
    return listing;
}

std::optional<QString> LocalModelClient::askNow(const QString& instructions, const QString& prompt,
                                                Stopping* stopping) const {
    if (configuration_.model.isEmpty()) return std::nullopt;
    const QByteArray body = questionBody(configuration_.model, instructions, prompt);
    const auto reply = transfer(
        QStringLiteral("/chat/completions"), &body,
        std::chrono::duration_cast<std::chrono::milliseconds>(configuration_.totalTimeout), stopping);
    if (!reply || reply->status != 200) return std::nullopt;
    return answerText(reply->body);
}

QCoro::Task<std::optional<QString>> LocalModelClient::ask(QString instructions, QString prompt, bool user,
                                                          std::stop_token stop) const {
    return LocalModelQuestions::ask(
        *this, std::move(instructions), std::move(prompt),
        user ? LocalModelQuestions::Priority::user : LocalModelQuestions::Priority::background,
        std::move(stop));
}

bool LocalModelClient::waitForQuestions(int milliseconds) {
    return LocalModelQuestions::waitForTransfers(milliseconds);
}

QString LocalModelClient::emailPrompt(const std::optional<QString>& subject,
                                      const std::optional<QString>& senderLine,
                                      const std::optional<QString>& body) {
    return QStringLiteral("Subject: ") + subject.value_or(QString()) + QStringLiteral("\nFrom: ") +
           senderLine.value_or(QString()) + QStringLiteral("\n\n") +
           Text::characterPrefix(body.value_or(QString()), promptBodyCharacters);
}

QByteArray LocalModelClient::questionBody(const QString& model, const QString& instructions,
                                          const QString& prompt) {
    const json body = {
        {"model", jsonText(model)},
        {"messages", json::array({{{"role", "system"}, {"content", jsonText(instructions)}},
                                  {{"role", "user"}, {"content", jsonText(prompt)}}})},
        {"stream", false},
    };
    return compactJson(body);
}

std::optional<QString> LocalModelClient::answerText(const QByteArray& reply) {
    try {
        const json value = parseJson(reply);
        const json& choices = requireMember(value, "choices");
        if (!choices.is_array() || choices.empty()) return std::nullopt;
        const json& message = requireMember(choices.front(), "message");
        if (!message.is_object()) return std::nullopt;
        // Reasoning models' servers may hand the reasoning over apart from the answer, and
        // leave the answer empty (or null) when the model never got past it.
        QString reasoning;
        for (const char* key : {"reasoning_content", "reasoning"})
            if (const auto field = message.find(key); field != message.end() && field->is_string())
                reasoning += requireString(*field);
        const json& content = requireMember(message, "content");
        if (content.is_null() && !reasoning.isEmpty()) return LocalModelAnswer::withReasoning(reasoning, {});
        return LocalModelAnswer::withReasoning(reasoning, requireString(content));
    } catch (const JsonError&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<QStringList> LocalModelClient::modelNames(const QByteArray& reply) {
    try {
        const json value = parseJson(reply);
        const json& data = requireMember(value, "data");
        if (!data.is_array()) return std::nullopt;
        QStringList names;
        for (const json& entry : data) {
            const QString name = requireString(requireMember(entry, "id"));
            if (!name.isEmpty()) names << name;
        }
        return names;
    } catch (const JsonError&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

}  // namespace vantel

namespace vantel {

QString LocalModelClient::factsKey(const QString& name) {
    const QString lower = name.trimmed().toLower();
    return lower.endsWith(QLatin1String(":latest")) ? lower.chopped(7) : lower;
}

QHash<QString, LocalModelClient::ModelFacts> LocalModelClient::modelFacts(const QByteArray& reply) {
    // Families of models that only embed or transcribe.
    static const QStringList notChat = {QStringLiteral("bert"),           QStringLiteral("nomic-bert"),
                                        QStringLiteral("nomic-bert-moe"), QStringLiteral("xlm-roberta"),
                                        QStringLiteral("roberta"),        QStringLiteral("jina-bert-v2"),
                                        QStringLiteral("clip"),           QStringLiteral("whisper")};
    QHash<QString, ModelFacts> facts;
    try {
        const json value = parseJson(reply);
        if (!value.is_object()) return facts;
        const auto models = value.find("models");
        if (models == value.end() || !models->is_array()) return facts;
        auto text = [](const json& entry, const char* key) {
            const auto field = entry.find(key);
            return field != entry.end() && field->is_string() ? requireString(*field) : QString();
        };
        for (const json& entry : *models) {
            if (!entry.is_object()) continue;
            ModelFacts said;
            said.remote = !text(entry, "remote_host").isEmpty() || !text(entry, "remote_model").isEmpty();
            if (const auto capabilities = entry.find("capabilities");
                capabilities != entry.end() && capabilities->is_array()) {
                said.chat = false;
                for (const json& capability : *capabilities)
                    if (capability.is_string() && (capability == "completion" || capability == "chat"))
                        said.chat = true;
            } else if (const auto details = entry.find("details");
                       details != entry.end() && details->is_object()) {
                QStringList families{text(*details, "family").toLower()};
                if (const auto many = details->find("families"); many != details->end() && many->is_array())
                    for (const json& family : *many)
                        if (family.is_string()) families << requireString(family).toLower();
                for (const QString& family : families)
                    if (notChat.contains(family)) said.chat = false;
            }
            for (const char* key : {"name", "model"})
                if (const QString name = text(entry, key); !name.isEmpty())
                    facts.insert(factsKey(name), said);
        }
    } catch (const JsonError&) {
    } catch (const json::exception&) {
    }
    return facts;
}

}  // namespace vantel
