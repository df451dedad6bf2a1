// Reads whole mailboxes of the mail client for the inbox scan: the inbox and sent
// mailboxes, a mailbox's count, a cheap change fingerprint, the listing of every
// message in one reading, and one listed message in full.
//
// A plain value: every call is one reading of its own through the reader; nothing is
// kept between calls. Mail not running is found before any reading (a bad account id
// is reported first, by the operations that take one). A mailbox the client cannot
// find gives 0, an empty fingerprint, an empty listing or no details.
#pragma once

#include "Mail/MailReader.h"
#include "Mail/MailScanning.h"
#include "Mail/RunnerOutcome.h"

#include <functional>
#include <memory>

namespace vantel {

class MailScanSource final : public MailScanning {
public:
    using RunningCheck = std::function<bool()>;  // callable from any thread

    static constexpr qsizetype systemMaxReplyBytes = 33554432;
    static constexpr std::chrono::nanoseconds systemDeadline = std::chrono::seconds(10);

    MailScanSource(RunningCheck isMailRunning, std::shared_ptr<MailReader> reader,
                   std::chrono::nanoseconds deadline);
    // The chosen client's "running" answer and reader, 32 MiB, 10 s.
    static std::shared_ptr<MailScanSource> system();

    QCoro::Task<QList<ScanMailbox>> mailboxes() override;
    QCoro::Task<long long> count(ScanMailbox in) override;
    QCoro::Task<MailboxFingerprint> fingerprint(ScanMailbox in) override;
    QCoro::Task<QList<ListedMessage>> listing(ScanMailbox in, long long count, int patience) override;
    QCoro::Task<std::optional<ScannedMessage>> details(ListedMessage at, ScanMailbox in) override;

    static ScanError error(const RunnerOutcome& outcome);
    static std::optional<Clock::WallTime> date(const QString& seconds);
    // Where the details reader finds a listed message.
    static MessageLocator locator(const ScanMailbox& mailbox, const ListedMessage& at);
    // The reading of the mailboxes, or of a mailbox's count, fingerprint or listing.
    static MailReading reading(MailReading::Kind kind, const ScanMailbox& mailbox);
    static std::chrono::milliseconds listingDeadline(long long count, int patience);
    static QList<ScanMailbox> parseMailboxes(const QString& answer);
    static std::optional<QList<ListedMessage>> parseListing(const QString& answer);

private:
    QCoro::Task<QString> run(MailReading reading, std::optional<std::chrono::nanoseconds> deadline);
    RunningCheck isMailRunning_;
    std::shared_ptr<MailReader> reader_;
    std::chrono::nanoseconds deadline_;
};

}  // namespace vantel
