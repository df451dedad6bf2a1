// The mail stand-in (vantel-mailsim) as the mail client, reached over its socket: the
// readings, whether it runs and its permission decision. No stand-in means the client
// is not running.
//
// A reading goes out as {"op": "read", "reading": {"kind", ...}} with the reading's
// values (request()); the stand-in answers {"answer": ...} with what it holds, as typed
// values (StandInAnswers.h), or {"failure": word} with a MailClientFailure's name. The
// reader builds the reading's reply text from the answer with MailReply, as Thunderbird's
// reader does; an answer of another form, or a reply longer than the reader's limit, is
// unreadable.
#pragma once

#include "Mail/MailPermission.h"
#include "Mail/MailReader.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace vantel {

class StandInReader final : public MailReader {
public:
    static constexpr qsizetype defaultMaxReplyBytes = 65536;

    explicit StandInReader(qsizetype maxReplyBytes = defaultMaxReplyBytes);

    // Waits off the calling thread; needs an event loop there.
    QCoro::Task<RunnerOutcome> read(MailReading reading, std::chrono::nanoseconds deadline) override;
    // Blocks the calling thread for at most the deadline (or the reading's own limit).
    RunnerOutcome readBlocking(const MailReading& reading, std::chrono::nanoseconds deadline) const;

    static bool isRunning();
    // The stand-in's process while it plays a running client.
    static std::optional<qint64> runningPID();
    // The permission as the stand-in keeps it; not running without a stand-in.
    static MailAutomationAccess permission(bool askUserIfNeeded);

    // The reading as the socket carries it, and back; none for a request of another form.
    static nlohmann::json request(const MailReading& reading);
    static std::optional<MailReading> readingOf(const nlohmann::json& request);
    // The reply text of the reading built from the stand-in's answer; none for an answer
    // of another form.
    static std::optional<QString> replyOf(const MailReading& reading, const nlohmann::json& answer);
    static const char* failureName(MailClientFailure failure);
    static std::optional<MailClientFailure> failureNamed(const std::string& name);

private:
    qsizetype maxReplyBytes_;
};

}  // namespace vantel
