/*
 * Turns the shown email into a company line through an asynchronous lookup, and separately reports
 * changes of the companies list. show() ends in setLine(), which stores line and id together, and
 * open() acts on the stored id. The two signals are independent: a new list does not itself start
 * a lookup.
 */
#include "Notes/Views/Links/NoteThreadLink.h"

#include <QHashFunctions>

namespace vantel {

namespace {

// Everything of the list a company line can show or look up by, in order.
std::size_t digestOf(const std::vector<ThreadSummary>& threads) {
    std::size_t digest = ::qHash(qsizetype(threads.size()));
    for (const ThreadSummary& thread : threads) {
        const auto date = thread.lastMailDate ? thread.lastMailDate->time_since_epoch().count() : -1;
        // Each round feeds the previous digest in, so order counts. The has_value() flags tell a
        // missing domain from an empty one and a missing date from a real time of -1.
        digest = qHashMulti(digest, thread.id, thread.name, thread.domain.has_value(),
                            thread.domain.value_or(QString()), thread.itemCount,
                            thread.lastMailDate.has_value(), qint64(date));
    }
    return digest;
}

}  // namespace

// The digest starts as that of an empty list, so a first setThreads() with no companies announces
// nothing.
NoteThreadLink::NoteThreadLink(Lookup lookup, OpenCompany openCompany, QObject* parent)
    : QObject(parent),
      lookup_(std::move(lookup)),
      openCompany_(std::move(openCompany)),
      threadsDigest_(digestOf({})) {}

void NoteThreadLink::setThreads(const std::vector<ThreadSummary>& threads) {
    const std::size_t digest = digestOf(threads);
    if (digest == threadsDigest_) return;
    threadsDigest_ = digest;
    ++threadsRevision_;
    Q_EMIT threadsChanged();
}

QString NoteThreadLink::lineText(const ThreadPosition& position) {
    return position.summary.name + QStringLiteral(" · ") + QString::number(position.position) +
           QStringLiteral(" of ") + QString::number(position.summary.itemCount);
}

QCoro::Task<void> NoteThreadLink::show(std::optional<MessageIdentity> identity) {
    // Counted up even when there is nothing to look up, so clearing the line also discards an
    // answer still on its way.
    const int generation = ++generation_;
    if (!identity || !lookup_) {
        setLine(std::nullopt, std::nullopt);
        co_return;
    }
    QPointer<NoteThreadLink> self(this);
    std::optional<ThreadPosition> position;
    try {
        position = co_await lookup_(*identity);
    } catch (...) {
        position.reset();
    }
    if (!self || generation != self->generation_) co_return;
    if (position)
        self->setLine(lineText(*position), position->summary.id);
    else
        self->setLine(std::nullopt, std::nullopt);
}

QCoro::Task<void> NoteThreadLink::open() {
    if (threadID_ && openCompany_) openCompany_(*threadID_);
    co_return;
}

void NoteThreadLink::setLine(std::optional<QString> line, std::optional<QUuid> threadID) {
    // The id is compared too, since two companies can produce the same text.
    if (line == line_ && threadID == threadID_) return;
    line_ = std::move(line);
    threadID_ = std::move(threadID);
    Q_EMIT changed();
}

}  // namespace vantel
