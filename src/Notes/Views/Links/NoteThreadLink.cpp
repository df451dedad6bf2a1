#include "Notes/Views/Links/NoteThreadLink.h"

namespace vantel {

NoteThreadLink::NoteThreadLink(Lookup lookup, OpenCompany openCompany, QObject* parent)
    : QObject(parent), lookup_(std::move(lookup)), openCompany_(std::move(openCompany)) {}

void NoteThreadLink::setThreads(std::vector<ThreadSummary> threads) {
    if (threads == threads_) return;
    threads_ = std::move(threads);
    Q_EMIT threadsChanged();
}

QString NoteThreadLink::lineText(const ThreadPosition& position) {
    return position.summary.name + QStringLiteral(" · ") + QString::number(position.position) +
           QStringLiteral(" of ") + QString::number(position.summary.itemCount);
}

QCoro::Task<void> NoteThreadLink::show(std::optional<MessageIdentity> identity) {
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
    if (line == line_ && threadID == threadID_) return;
    line_ = std::move(line);
    threadID_ = std::move(threadID);
    Q_EMIT changed();
}

}  // namespace vantel
