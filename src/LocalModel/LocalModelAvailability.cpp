/*
 * Looks once, in the background, for a model server and settles which of its models to use.
 * start() asks the server on a separate thread pool and the result is queued back to this object,
 * where settleAt chooses the model and leaves the looking state for good. The settle overloads end
 * in settleAt too, so the first result to arrive decides. lock_ guards the state, the served names
 * and the configuration, which state(), client() and description() read. client() gives nothing
 * until a usable model was found.
 */
#include "LocalModel/LocalModelAvailability.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

namespace vantel {

namespace {

// Makes "llama3:latest" and "llama3" compare equal in servedAs; another tag, as in "llama3:8b",
// stays and has to match.
QString tagless(const QString& name) {
    return name.endsWith(QLatin1String(":latest"), Qt::CaseInsensitive) ? name.chopped(7) : name;
}

// By its name alone: a model that embeds, ranks, transcribes, speaks or draws, never chats.
bool isChatModelByName(const QString& name) {
    const QString lower = name.toLower();
    // The part after the last slash, so "org/bge-small" is tested as "bge-small". Without a slash
    // the index is -1 and the whole name is kept.
    const QString base = lower.mid(lower.lastIndexOf(QLatin1Char('/')) + 1);
    if (lower.contains(QLatin1String("embed")) || lower.contains(QLatin1String("minilm")) ||
        lower.contains(QLatin1String("rerank")) || base.startsWith(QLatin1String("bge")) ||
        base.startsWith(QLatin1String("e5-")) || base.startsWith(QLatin1String("gte-")))
        return false;
    // Compared with whole parts of the name, since short words turn up inside others: "eclipse-7b"
    // splits into "eclipse" and "7b" and is not taken for "clip". Only "flux" counts as a prefix,
    // which also catches "flux1-dev".
    static const QStringList words = {
        QStringLiteral("whisper"), QStringLiteral("tts"),       QStringLiteral("e5"),
        QStringLiteral("sdxl"),    QStringLiteral("diffusion"), QStringLiteral("image"),
        QStringLiteral("clip"),    QStringLiteral("parakeet"),  QStringLiteral("kokoro"),
        QStringLiteral("bark"),    QStringLiteral("piper"),     QStringLiteral("wav2vec2"),
        QStringLiteral("dall"),    QStringLiteral("sd3")};
    static const QRegularExpression separators(QStringLiteral("[-_.:\\s]+"));
    for (const QString& word : base.split(separators, Qt::SkipEmptyParts))
        if (words.contains(word) || word.startsWith(QLatin1String("flux"))) return false;
    return true;
}

// The same address with "/v1" after its path, or none when it already ends so.
std::optional<QUrl> withVersion(QUrl base) {
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    // Trailing slashes are gone by now, so "/v1/" counts as versioned too and the same address
    // isn't asked twice; a bare "/" becomes "/v1".
    if (path.endsWith(QLatin1String("/v1"))) return std::nullopt;
    base.setPath(path + QStringLiteral("/v1"));
    return base;
}

// The look-up's own threads: Qt's global pool is waited for when the application ends.
QThreadPool& probes() {
    // Never deleted on purpose: a pool's destructor waits for its running threads, so a look-up
    // still under way would hold up the exit.
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(2);
        return threads;
    }();
    return *pool;
}

}  // namespace

// Shared by the object and its look-up, so either may end first. The task checks `owner` and posts
// to it under `lock`, and the destructor clears it under the same lock, so the object can't vanish
// between the check and the post.
struct LocalModelAvailability::Probe {
    LocalModelClient::Stopping stopping;
    std::mutex lock;
    LocalModelAvailability* owner = nullptr;  // none once it is gone
};

LocalModelAvailability::LocalModelAvailability(LocalModelClient::Configuration configuration, QObject* parent)
    : QObject(parent),
      configuration_(std::move(configuration)),
      chosen_(configuration_.model),
      refusal_(LocalModelClient::refusal(configuration_.base)) {}

LocalModelAvailability::~LocalModelAvailability() {
    if (!probe_) return;
    {
        // The task takes this lock only after its requests are over, so the destructor doesn't
        // wait for the network here.
        const std::lock_guard guard(probe_->lock);
        probe_->owner = nullptr;
    }
    probe_->stopping.stop();
}

void LocalModelAvailability::start() {
    {
        const std::lock_guard guard(lock_);
        if (started_ || state_ != State::looking) return;
        started_ = true;
    }
    // A refused address is never contacted. settled() is then emitted inside this call, so connect
    // to it before calling start().
    if (refusal_) {
        settle(std::optional<QStringList>());
        return;
    }
    probe_ = std::make_shared<Probe>();
    probe_->owner = this;
    // Captures the shared probe and a copy of the configuration, not `this`, which may be gone
    // while the requests run.
    probes().start([probe = probe_, configuration = configuration_] {
        QUrl base = configuration.base;
        std::optional<LocalModelClient::Listing> listing;
        // No exception may leave a pool thread; one thrown here leaves `listing` empty, which
        // settles as unavailable.
        try {
            listing = LocalModelClient(configuration).listingNow(probeDeadline, &probe->stopping);
            // An address without "/v1" gets a second try with it, under a deadline of its own.
            // `base` changes only if that try answered.
            if (!listing && !probe->stopping.stopped()) {
                if (const auto versioned = withVersion(base)) {
                    LocalModelClient::Configuration retried = configuration;
                    retried.base = *versioned;
                    if ((listing = LocalModelClient(retried).listingNow(probeDeadline, &probe->stopping)))
                        base = *versioned;
                }
            }
        } catch (...) {
        }
        const std::lock_guard guard(probe->lock);
        if (!probe->owner) return;
        // Delivered only while the object lives.
        QMetaObject::invokeMethod(
            probe->owner, [owner = probe->owner, base, listing] { owner->settleAt(base, listing); },
            Qt::QueuedConnection);
    });
}

// Names alone carry no facts, so firstChatModel judges these models by name. None means that no
// server answered.
void LocalModelAvailability::settle(std::optional<QStringList> models) {
    std::optional<LocalModelClient::Listing> listing;
    if (models) listing = LocalModelClient::Listing{std::move(*models), {}};
    settleAt(configuration_.base, std::move(listing));
}

void LocalModelAvailability::settle(LocalModelClient::Listing listing) {
    settleAt(configuration_.base, std::move(listing));
}

void LocalModelAvailability::settleAt(QUrl base, std::optional<LocalModelClient::Listing> listing) {
    {
        const std::lock_guard guard(lock_);
        // A result that comes after the state is settled is dropped, so settled() is emitted at
        // most once.
        if (state_ != State::looking) return;
        if (listing) served_ = listing->names;
        std::optional<QString> model;
        if (listing && !refusal_) {
            // A chosen model is taken in the server's spelling ("Llama3" may become
            // "llama3:latest"), and no other model stands in when it isn't served.
            model = chosen_.isEmpty() ? firstChatModel(*listing) : servedAs(chosen_, listing->names);
            // Named, but it would send the email away: not used.
            if (model && !chosen_.isEmpty() && isRemote(*model, *listing)) {
                // The name is kept for remoteRefusal() to show, while clearing `model` makes the
                // state unavailable.
                remote_ = true;
                configuration_.model = *model;
                model.reset();
            }
        }
        // The address changes only together with a usable model; otherwise description() goes on
        // naming the configured one.
        if (model) {
            configuration_.base = std::move(base);
            configuration_.model = *model;
        }
        state_ = model ? State::available : State::unavailable;
    }
    // Emitted after the lock is released, because a directly connected slot may call state() or
    // client(), which take it again.
    Q_EMIT settled();
}

std::optional<QString> LocalModelAvailability::servedAs(const QString& name, const QStringList& models) {
    for (const QString& model : models)
        if (tagless(model).compare(tagless(name), Qt::CaseInsensitive) == 0) return model;
    return std::nullopt;
}

bool LocalModelAvailability::isRemote(const QString& name, const LocalModelClient::Listing& listing) {
    // Both "name:cloud" and "name:120b-cloud" are remote by their tag alone; for other names the
    // server's facts decide.
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    const QString tag = colon < 0 ? QString() : name.mid(colon + 1).toLower();
    if (tag == QLatin1String("cloud") || tag.endsWith(QLatin1String("-cloud"))) return true;
    return listing.facts.value(LocalModelClient::factsKey(name)).remote;
}

std::optional<QString> LocalModelAvailability::firstChatModel(const LocalModelClient::Listing& listing) {
    for (const QString& model : listing.names) {
        if (isRemote(model, listing)) continue;
        // What the server says about chat outweighs the name, either way; the name decides only
        // when the facts are missing or leave it open.
        const auto facts = listing.facts.constFind(LocalModelClient::factsKey(model));
        const bool chat =
            facts != listing.facts.cend() && facts->chat ? *facts->chat : isChatModelByName(model);
        if (chat) return model;
    }
    return std::nullopt;
}

LocalModelAvailability::State LocalModelAvailability::state() const {
    const std::lock_guard guard(lock_);
    return state_;
}

std::optional<LocalModelClient> LocalModelAvailability::client() const {
    const std::lock_guard guard(lock_);
    if (state_ != State::available) return std::nullopt;
    return LocalModelClient(configuration_);
}

std::optional<QString> LocalModelAvailability::remoteRefusal() const {
    const std::lock_guard guard(lock_);
    if (!remote_) return std::nullopt;
    return QStringLiteral(
               "The model %1 runs on a remote service, not on this computer, so Vantel sends it no email. "
               "Set a model that runs here, then quit and reopen Vantel.")
        .arg(configuration_.model);
}

QString LocalModelAvailability::description() const {
    if (refusal_) return QStringLiteral("not used: ") + *refusal_;
    // remoteRefusal() takes lock_ itself, so it has to be called before the lock below.
    if (const auto remote = remoteRefusal()) return QStringLiteral("not used: ") + *remote;
    const std::lock_guard guard(lock_);
    const QString where = configuration_.base.toString();
    switch (state_) {
        case State::looking:
            return QStringLiteral("looking at ") + where;
        case State::available:
            return QStringLiteral("found at ") + where + QStringLiteral(", model ") + configuration_.model;
        case State::unavailable:
            break;
    }
    // No list means that no server answered, an empty one that it has no models. The order
    // matters: the later messages read the list.
    if (!served_)
        return QStringLiteral(
                   "none found when Vantel started: start your model server, then quit and reopen Vantel "
                   "(looked at %1)")
            .arg(where);
    const QString serving =
        QStringLiteral(" (it serves: ") + served_->join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString server = QStringLiteral("a server at ") + where;
    if (served_->isEmpty())
        return server + QStringLiteral(" serves no model yet: add one to it, then quit and reopen Vantel");
    if (!chosen_.isEmpty())
        return server + QStringLiteral(" answered, but model ") + chosen_ +
               QStringLiteral(" isn't served there") + serving;
    return server + QStringLiteral(" answered, but it serves no chat model that runs on this computer") +
           serving;
}

}  // namespace vantel
