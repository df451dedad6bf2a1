#include "LocalModel/LocalModelAvailability.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vantel {

namespace {

QString tagless(const QString& name) {
    return name.endsWith(QLatin1String(":latest"), Qt::CaseInsensitive) ? name.chopped(7) : name;
}

bool isEmbeddingModel(const QString& name) {
    const QString lower = name.toLower();
    const QString base = lower.mid(lower.lastIndexOf(QLatin1Char('/')) + 1);
    return lower.contains(QLatin1String("embed")) || lower.contains(QLatin1String("minilm")) ||
           lower.contains(QLatin1String("rerank")) || base.startsWith(QLatin1String("bge")) ||
           base.startsWith(QLatin1String("e5-")) || base.startsWith(QLatin1String("gte-"));
}

// The same address with "/v1" after its path, or none when it already ends so.
std::optional<QUrl> withVersion(QUrl base) {
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    if (path.endsWith(QLatin1String("/v1"))) return std::nullopt;
    base.setPath(path + QStringLiteral("/v1"));
    return base;
}

}  // namespace

LocalModelAvailability::LocalModelAvailability(LocalModelClient::Configuration configuration, QObject* parent)
    : QObject(parent),
      configuration_(std::move(configuration)),
      chosen_(configuration_.model),
      refusal_(LocalModelClient::refusal(configuration_.base)) {}

void LocalModelAvailability::start() {
    {
        const std::lock_guard guard(lock_);
        if (started_ || state_ != State::looking) return;
        started_ = true;
    }
    if (refusal_) {
        settle(std::nullopt);
        return;
    }
    QPointer<LocalModelAvailability> self(this);
    const LocalModelClient::Configuration configuration = configuration_;
    [[maybe_unused]] auto probing = QtConcurrent::run(QThreadPool::globalInstance(), [self, configuration] {
        QUrl base = configuration.base;
        std::optional<QStringList> models;
        try {
            models = LocalModelClient(configuration).modelsNow(probeDeadline);
            if (!models) {
                if (const auto versioned = withVersion(base)) {
                    LocalModelClient::Configuration retried = configuration;
                    retried.base = *versioned;
                    if ((models = LocalModelClient(retried).modelsNow(probeDeadline))) base = *versioned;
                }
            }
        } catch (...) {
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, base, models] {
                if (self) self->settleAt(base, models);
            },
            Qt::QueuedConnection);
    });
}

void LocalModelAvailability::settle(std::optional<QStringList> models) {
    settleAt(configuration_.base, std::move(models));
}

void LocalModelAvailability::settleAt(QUrl base, std::optional<QStringList> models) {
    {
        const std::lock_guard guard(lock_);
        if (state_ != State::looking) return;
        served_ = models;
        std::optional<QString> model;
        if (models && !refusal_)
            model = chosen_.isEmpty() ? firstChatModel(*models) : servedAs(chosen_, *models);
        if (model) {
            configuration_.base = std::move(base);
            configuration_.model = *model;
        }
        state_ = model ? State::available : State::unavailable;
    }
    Q_EMIT settled();
}

std::optional<QString> LocalModelAvailability::servedAs(const QString& name, const QStringList& models) {
    for (const QString& model : models)
        if (tagless(model).compare(tagless(name), Qt::CaseInsensitive) == 0) return model;
    return std::nullopt;
}

std::optional<QString> LocalModelAvailability::firstChatModel(const QStringList& models) {
    for (const QString& model : models)
        if (!isEmbeddingModel(model)) return model;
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

QString LocalModelAvailability::description() const {
    if (refusal_) return QStringLiteral("not used: ") + *refusal_;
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
    return server + QStringLiteral(" answered, but it serves no chat model") + serving;
}

}  // namespace vantel
