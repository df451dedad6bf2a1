// Hands each Gmail message that may concern a job application to the tracker filer,
// once per message id in this process. An opened message that arrives before reading
// is allowed is held back (the latest one only) and handed on when reading is allowed.
// Main thread only.
#pragma once

#include "Mail/Bridge/GmailBridge.h"
#include "Mail/Bridge/TrackerFiling.h"

#include <QCoroTask>
#include <QPromise>

#include <deque>
#include <memory>

namespace vantel {

class GmailFiler : public std::enable_shared_from_this<GmailFiler> {
public:
    // The job-email pre-check on the subject and the sender line only.
    using MightBeApplication =
        std::function<bool(const std::optional<QString>& subject, const std::optional<QString>& senderLine)>;

    static constexpr std::size_t triedLimit = 2000;
    static constexpr std::size_t triedTrim = 500;

    // Sets the filer's reading-allowed hook (replacing any earlier one).
    static std::shared_ptr<GmailFiler> make(std::shared_ptr<TrackerFiling> filer,
                                            GmailBridge::KeyFunction key,
                                            MightBeApplication mightBeApplication);
    // The key function over these defaults and their stored mail-client aliases.
    static GmailBridge::KeyFunction standardKey(std::shared_ptr<Defaults> defaults);

    QCoro::Task<> receive(GmailMessage message, bool scanned);

    const std::deque<QString>& tried() const { return tried_; }
    // Messages waiting for the one being filed: filing goes one message at a time.
    std::size_t queued() const { return turns_.size(); }
    const std::optional<GmailMessage>& waiting() const { return waiting_; }

private:
    QCoro::Task<> takeTurn();
    void passTurn();

    GmailFiler(std::shared_ptr<TrackerFiling> filer, GmailBridge::KeyFunction key,
               MightBeApplication mightBeApplication);

    std::shared_ptr<TrackerFiling> filer_;
    std::deque<QString> tried_;
    std::optional<GmailMessage> waiting_;
    bool filing_ = false;
    std::deque<std::shared_ptr<QPromise<void>>> turns_;
    GmailBridge::KeyFunction key_;
    MightBeApplication mightBeApplication_;
};

// Created empty before the bridge, whose handlers reach the filer through it; holds the
// filer once the environment has a tracker filer. While empty, Gmail posts only serve
// the selection. GUI thread only.
struct GmailFilerBox {
    std::shared_ptr<GmailFiler> filer;

    // Hands a posted message to the filer; ends once it is filed or passed over. Dropped
    // while the box is empty.
    QCoro::Task<> deliver(GmailMessage message, bool scanned) const {
        const std::shared_ptr<GmailFiler> taking = filer;
        if (!taking) co_return;
        co_await taking->receive(std::move(message), scanned);
    }
};

}  // namespace vantel
