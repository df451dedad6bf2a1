#include "LocalModel/LocalModelAvailability.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vantel {

LocalModelAvailability::LocalModelAvailability(LocalModelClient::Configuration configuration, QObject* parent)
    : QObject(parent), configuration_(std::move(configuration)), refusal_(LocalModelClient::refusal(configuration_.base)) {}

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
    const LocalModelClient client(configuration_);
    [[maybe_unused]] auto probing = QtConcurrent::run(QThreadPool::globalInstance(), [self, client] {
        std::optional<QStringList> models;
        try {
            models = client.modelsNow(probeDeadline);
        } catch (...) {
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, models] {
                if (self) self->settle(models);
            },
            Qt::QueuedConnection);
    });
}

void LocalModelAvailability::settle(std::optional<QStringList> models) {
    {
        const std::lock_guard guard(lock_);
        if (state_ != State::looking) return;
        const bool any = models && !models->isEmpty();
        if (any && configuration_.model.isEmpty()) configuration_.model = models->first();
        state_ = any && !refusal_ ? State::available : State::unavailable;
    }
    Q_EMIT settled();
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
    const QString where = configuration_.base.toString();
    const std::lock_guard guard(lock_);
    switch (state_) {
    case State::looking: return QStringLiteral("looking at ") + where;
    case State::available: return QStringLiteral("found at ") + where + QStringLiteral(", model ") + configuration_.model;
    case State::unavailable: return QStringLiteral("none found at ") + where;
    }
    return {};
}

}  // namespace vantel
