/*
 * Fetches the accounts' addresses from the mail client and keeps them as a map from address to
 * account id. refreshIfNeeded() starts the blocking refresh() on a pool thread and awaits it;
 * refresh() works through the functions of the current Environment, parses the reply and hands the
 * table to `store`. The answered flag, the refresh in flight and the environment are shared by the
 * whole process. An environment has to be set first, since the built-in one reports that no client
 * runs.
 */
#include "Mail/MailAccountAliases.h"

#include "Mail/ChosenMailClient.h"
#include "Mail/MailProvider.h"
#include "Mail/ReplySeparators.h"
#include "Mail/StandInReader.h"

#include <QCoroFuture>
#include <QFuture>
#include <QStringList>
#include <QtConcurrent>

#include <mutex>
#include <optional>

namespace vantel {

namespace {

// Each value has its own lock, held only to read or change it, never across a run.
std::mutex lookedLock;
bool lookedValue = false;
std::mutex lookupLock;
std::optional<QFuture<void>> lookup;
std::mutex environmentLock;
std::optional<MailAccountAliases::Environment> environment;

// Returns a copy, so the lock is free again before the functions run. In the fallback the first
// answer is false, which ends refresh() before it reaches the others.
MailAccountAliases::Environment currentEnvironment() {
    std::lock_guard guard(environmentLock);
    if (environment) return *environment;
    return {[] { return false; }, [] { return MailAutomationAccess::denied; },
            [](const MailReading&, std::chrono::nanoseconds) { return RunnerOutcome::failed(); },
            [](const MailAccountAliases::Table&) {}};
}

void setLooked(bool value) {
    std::lock_guard guard(lookedLock);
    lookedValue = value;
}

void refresh(const MailAccountAliases::Environment& env) {
    if (env.isMailRunning() && env.permission() == MailAutomationAccess::allowed) {
        const RunnerOutcome outcome = env.run(MailAccountAliases::reading(), MailAccountAliases::deadline);
        if (outcome.which == RunnerOutcome::Case::output) {
            const MailAccountAliases::Table table = MailAccountAliases::parse(outcome.text);
            // An answer without addresses keeps the stored table, yet it counts as an answer and
            // is not asked for again.
            if (!table.isEmpty()) env.store(table);
            setLooked(true);
        }
    }
    // The run can end before refreshIfNeeded() has assigned its future. That caller still holds
    // this lock then, so the reset comes after the assignment and no finished future stays behind
    // to be awaited by later calls.
    std::lock_guard guard(lookupLock);
    lookup.reset();
}

}  // namespace

const QString MailAccountAliases::storageKey = QStringLiteral("tobrenz.mail.accountAliases");

MailReading MailAccountAliases::reading() {
    MailReading reading;
    reading.kind = MailReading::Kind::aliases;
    reading.clientLimit = std::chrono::seconds(10);
    return reading;
}

// A record is an account id followed by its addresses. The fields "A1", " X@Y " and "none" give
// x@y -> A1: the address is trimmed and lower-cased, and "none" is dropped for want of an @. When
// two records name the same address, the later one wins.
MailAccountAliases::Table MailAccountAliases::parse(const QString& answer) {
    Table table;
    for (const QString& record : answer.split(QChar(recordSeparator), Qt::SkipEmptyParts)) {
        const QStringList fields = record.split(QChar(unitSeparator));
        if (fields[0].isEmpty()) continue;
        for (qsizetype i = 1; i < fields.size(); ++i)
            if (fields[i].contains(u'@')) table.insert(fields[i].trimmed().toLower(), fields[0]);
    }
    return table;
}

MailAccountAliases::Table MailAccountAliases::stored(const Defaults& defaults) {
    const std::optional<QVariantMap> map = defaults.dictionary(storageKey);
    if (!map) return {};
    Table table;
    for (auto it = map->begin(); it != map->end(); ++it) {
        // One value that is not a string discards the whole table, not just that entry.
        if (it.value().typeId() != QMetaType::QString) return {};
        table.insert(it.key(), it.value().toString());
    }
    return table;
}

MailAccountAliases::Environment MailAccountAliases::systemEnvironment(std::shared_ptr<Defaults> defaults) {
    return {
        &MailProvider::systemIsMailRunning,
        [] {
            if (const ChosenMailClient::Client client = ChosenMailClient::current(); client.status)
                return client.status(false);
            return StandInReader::permission(false);
        },
        [](const MailReading& reading, std::chrono::nanoseconds limit) {
            if (const ChosenMailClient::Client client = ChosenMailClient::current(); client.runBlocking)
                return client.runBlocking(reading, limit);
            return StandInReader(maxReplyBytes).readBlocking(reading, limit);
        },
        [defaults](const Table& table) {
            QVariantMap map;
            for (auto it = table.begin(); it != table.end(); ++it) map.insert(it.key(), it.value());
            defaults->set(storageKey, map);
        },
    };
}

void MailAccountAliases::setEnvironment(Environment replacement) {
    {
        std::lock_guard guard(environmentLock);
        environment = std::move(replacement);
    }
    setLooked(false);
}

bool MailAccountAliases::looked() {
    std::lock_guard guard(lookedLock);
    return lookedValue;
}

QCoro::Task<> MailAccountAliases::refreshIfNeeded() {
    if (looked()) co_return;
    QFuture<void> running;
    {
        std::lock_guard guard(lookupLock);
        if (!lookup) lookup = QtConcurrent::run([env = currentEnvironment()] { refresh(env); });
        // Copied because refresh() resets `lookup` at its end. The wait is outside the lock, as
        // refresh() needs the same lock to finish.
        running = *lookup;
    }
    co_await running;
}

}  // namespace vantel
