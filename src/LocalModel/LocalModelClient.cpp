#include "LocalModel/LocalModelClient.h"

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

std::optional<QStringList> LocalModelClient::modelsNow(std::chrono::milliseconds deadline) const {
    const auto reply = transfer(QStringLiteral("/models"), nullptr, deadline);
    if (!reply || reply->status != 200) return std::nullopt;
    return modelNames(reply->body);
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
        return requireString(requireMember(message, "content"));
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
