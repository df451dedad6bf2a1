/*
 * Files Gmail messages through a TrackerFiling, one at a time. receive() drops what it can't use
 * or has already tried, parks an opened message while consent is missing, and otherwise builds the
 * scan records, runs the pre-check and awaits its turn. takeTurn() and passTurn() form the queue
 * around the filing, and the hook set in make() sends the parked message through receive() again.
 * None of this state is locked, so all calls belong on one thread.
 */
#include "Mail/Bridge/GmailFiler.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QMetaObject>

namespace vantel {

GmailFiler::GmailFiler(std::shared_ptr<TrackerFiling> filer, GmailBridge::KeyFunction key,
                       MightBeApplication mightBeApplication)
    : filer_(std::move(filer)), key_(std::move(key)), mightBeApplication_(std::move(mightBeApplication)) {}

std::shared_ptr<GmailFiler> GmailFiler::make(std::shared_ptr<TrackerFiling> filer,
                                             GmailBridge::KeyFunction key,
                                             MightBeApplication mightBeApplication) {
    // The constructor is private, out of reach of std::make_shared, hence the plain new.
    std::shared_ptr<GmailFiler> made(new GmailFiler(filer, std::move(key), std::move(mightBeApplication)));
    // The hook is stored in the filer, which this object owns; a strong pointer in it would keep
    // both alive for good.
    std::weak_ptr<GmailFiler> weak = made;
    filer->setOnReadingAllowed([weak] {
        const std::shared_ptr<GmailFiler> self = weak.lock();
        if (!self || !self->waiting_) return;
        GmailMessage message = std::move(*self->waiting_);
        self->waiting_.reset();
        // A new task on the main thread, never filing inline inside the caller's hook.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, message] {
                if (const std::shared_ptr<GmailFiler> filer = weak.lock()) {
                    [[maybe_unused]] auto detached = filer->receive(message, false);
                }
            },
            Qt::QueuedConnection);
    });
    return made;
}

GmailBridge::KeyFunction GmailFiler::standardKey(std::shared_ptr<Defaults> defaults) {
    return [defaults](const std::optional<QString>& account) {
        return GmailBridge::stableKey(account, *defaults,
                                      [&] { return GmailBridge::storedAliases(*defaults); });
    };
}

QCoro::Task<> GmailFiler::receive(GmailMessage message, bool scanned) {
    // Keeps the object alive across the awaits below, even if the caller lets go of it meanwhile.
    const std::shared_ptr<GmailFiler> keep = shared_from_this();
    if (!message.messageId) co_return;
    if (!scanned && !message.body) co_return;
    if (std::find(tried_.begin(), tried_.end(), *message.messageId) != tried_.end()) co_return;
    if (filer_->consent() != ReadingConsent::allowed) {
        // Parked before its id is recorded in tried_, or the replay would be dropped as a repeat.
        if (!scanned) waiting_ = message;
        co_return;
    }
    std::optional<GmailBridge::ScanRecords> records = GmailBridge::scanned(message, key_);
    if (!records) co_return;
    // At 2000 ids the oldest 500 go, so 1501 remain once the new one is added.
    if (tried_.size() >= triedLimit) tried_.erase(tried_.begin(), tried_.begin() + triedTrim);
    // Recorded before the first await, so the same id posted again while this one waits is
    // dropped.
    tried_.push_back(*message.messageId);
    const std::optional<QString> senderLine =
        records->mailbox.name == QLatin1String("Sent") ? std::nullopt : records->listed.sender;
    if (!mightBeApplication_ || !mightBeApplication_(records->listed.subject, senderLine)) co_return;
    // One at a time: a burst of posts is filed in turn rather than all at once, so the
    // organiser's thread and the main thread keep room for the user.
    co_await takeTurn();
    // The destructor passes the turn on even when the filing throws; otherwise filing_ would stay
    // set and later messages would wait forever.
    struct Passing {
        GmailFiler& filer;
        ~Passing() { filer.passTurn(); }
    } passing{*this};
    co_await filer_->fileScanned(std::move(records->listed), std::move(records->scanned),
                                 std::move(records->mailbox));
}

QCoro::Task<> GmailFiler::takeTurn() {
    if (!filing_) {
        filing_ = true;
        co_return;
    }
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    QFuture<void> given = turn->future();
    turns_.push_back(std::move(turn));
    co_await given;
}

void GmailFiler::passTurn() {
    if (turns_.empty()) {
        filing_ = false;
        return;
    }
    // The next in line gets the turn as it is; filing_ stays set.
    const std::shared_ptr<QPromise<void>> next = std::move(turns_.front());
    turns_.pop_front();
    next->finish();
}

}  // namespace vantel
