// A scripted mail client, filer and reply-watch store for the inbox scanner's tests.
#pragma once

#include "Appearance/PreferencesStore.h"
#include "Mail/Bridge/TrackerFiling.h"
#include "Mail/MailScanning.h"
#include "Notes/Organizer/ReplyWatchServing.h"
#include "ServiceCallsAtOnce.h"
#include "Support/Clock.h"
#include "Tracker/Scan/InboxScanner.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>

#include <ostream>

// Sits in the global namespace because QString does: GoogleTest finds it by argument-dependent
// lookup, and failure messages then show the quoted text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace vantel {
// Has to stand in the namespace of ScanState for GoogleTest to find it. One message done of three
// prints as "scanning(1/3 filed 0 reason -)".
inline void PrintTo(const ScanState& s, std::ostream* os) {
    // Indexed by the numeric value of the case, so the order must match the declaration of
    // ScanState::Case. A case added there needs its name here, or the lookup reads past the end.
    const char* names[] = {"scanning", "paused", "finished", "idle", "counting"};
    *os << names[static_cast<int>(s.which)] << "(" << s.done << "/" << s.total << " filed " << s.filed
        << " reason " << s.reason.value_or("-").toStdString() << ")";
}
}  // namespace vantel

namespace vantel::test {

using namespace std::chrono;

inline Clock::WallTime at(std::int64_t seconds) {
    return Clock::WallTime(std::chrono::seconds(seconds));
}
// The stored form of the same moment that at() gives the clock, fixed to UTC so that comparisons
// don't depend on the machine's time zone.
inline QDateTime stored(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

struct FakeMessage {
    // Not explicit, so a test can pass braces such as {now - 10, "Lunch"} where a message is
    // expected.
    FakeMessage(std::optional<std::int64_t> date, QString subject, QString sender = "Talent <jobs@acme.com>",
                QString messageID = {}, QStringList recipients = {})
        : date(date),
          subject(std::move(subject)),
          sender(std::move(sender)),
          messageID(std::move(messageID)),
          recipients(std::move(recipients)) {}
    // Null makes an undated message, whose listed row carries no date either.
    std::optional<std::int64_t> date;  // seconds since 1970
    QString subject;
    QString sender;
    // The default is applied in FakeMail::details(); the field itself stays empty.
    QString messageID;  // defaults to the subject
    QStringList recipients;
};

// Equal accounts give equal mailboxes, so a test can call this again instead of keeping the value
// to find its contents.
inline ScanMailbox inboxOf(const QString& account) {
    return {account, account + " mail", "INBOX", false};
}
inline ScanMailbox sentOf(const QString& account) {
    return {account, account + " mail", "Sent", true};
}

// Answers from lists held in memory. Each request first goes through call(), which logs it and
// runs the hook, and only then looks at the contents, so a hook can fail a request or change what
// it is about to see.
class FakeMail final : public MailScanning {
public:
    enum class Op { mailboxes, count, fingerprint, listing, details };

    QList<ScanMailbox> boxes;
    QHash<ScanMailbox, QList<FakeMessage>> contents;
    // Runs before every request; may throw a ScanError or change the world.
    std::function<void(Op, const ScanMailbox&, const ListedMessage*)> before;
    QStringList log;  // "listing INBOX", "details <subject>", ...

    // Registers the mailbox with its first message. Tests add the oldest first: adding C, B, A
    // puts A at position 1 and C at position 3. Dates are not checked, so another order gives a
    // list that isn't sorted by date.
    void add(const ScanMailbox& box, FakeMessage message) {
        if (!boxes.contains(box)) boxes.append(box);
        contents[box].prepend(std::move(message));  // newest at position 1
    }

    // Shared by listing() and details(), so the keys compared in details() are built from the same
    // fields as the listed ones.
    static ListedMessage row(const FakeMessage& m, int position) {
        ListedMessage row{position, std::nullopt, m.subject, m.sender};
        if (m.date) row.date = at(*m.date);
        return row;
    }

    QCoro::Task<QList<ScanMailbox>> mailboxes() override {
        call(Op::mailboxes, {}, nullptr, "mailboxes");
        co_return QList<ScanMailbox>(boxes);  // a copy: the list stays for the next call
    }
    QCoro::Task<long long> count(ScanMailbox in) override {
        call(Op::count, in, nullptr, "count " + in.name);
        co_return contents.value(in).size();
    }
    QCoro::Task<MailboxFingerprint> fingerprint(ScanMailbox in) override {
        call(Op::fingerprint, in, nullptr, "fingerprint " + in.name);
        // Looked up after call(), since the hook may change the hash, and inserting into it could
        // invalidate an earlier reference.
        const auto& list = contents[in];
        MailboxFingerprint print{list.size(), std::nullopt};
        if (!list.isEmpty()) print.newest = row(list.first(), 1).date;
        co_return print;
    }
    QCoro::Task<QList<ListedMessage>> listing(ScanMailbox in, long long, int patience) override {
        // Recorded ahead of call(), so a listing that the hook makes fail still leaves its
        // patience behind.
        patiences.append(patience);
        call(Op::listing, in, nullptr, "listing " + in.name);
        QList<ListedMessage> rows;
        const auto& list = contents[in];
        for (int i = 0; i < list.size(); ++i) rows.append(row(list[i], i + 1));
        co_return rows;
    }
    // Finds the message by position and then confirms it by key. A null answer means that the
    // position no longer holds the listed message.
    QCoro::Task<std::optional<ScannedMessage>> details(ListedMessage at, ScanMailbox in) override {
        // The hook gets a pointer to this coroutine's own copy of the row, so a change it makes
        // there is seen by the checks below.
        call(Op::details, in, &at, "details " + at.subject.value_or(""));
        const auto& list = contents[in];
        // Positions start at 1: in a list of two, position 2 reads index 1 and position 3 gives
        // null.
        if (at.position < 1 || at.position > list.size()) co_return std::nullopt;
        const FakeMessage& m = list[at.position - 1];
        // After new mail arrives, a position can be valid and yet hold another message. The key
        // check keeps that message's details from being returned for the listed one.
        if (InboxScanner::key(row(m, at.position)) != InboxScanner::key(at)) co_return std::nullopt;
        MessageDetails details;
        details.recipientDomains = m.recipients;
        co_return ScannedMessage{m.messageID.isEmpty() ? m.subject : m.messageID, details};
    }

    QList<int> patiences;

private:
    void call(Op op, const ScanMailbox& box, const ListedMessage* at, const QString& entry) {
        log.append(entry);
        // Runs after the entry is logged, so a request that throws here still counts in the log.
        if (before) before(op, box, at);
    }
};

// Records each message, then runs the hook, then answers. A refused message is therefore in
// filedIDs too.
class FakeFiler final : public TrackerFiling {
public:
    ReadingConsent consent() const override { return ReadingConsent::allowed; }
    void setOnReadingAllowed(std::function<void()>) override {}
    QCoro::Task<bool> fileScanned(ListedMessage listed, ScannedMessage scanned, ScanMailbox) override {
        filedIDs.append(scanned.messageID);
        if (onFile) onFile(listed);
        co_return answer;
    }
    // Read after onFile has run, so the hook can still change the answer for the current message.
    bool answer = true;
    QStringList filedIDs;
    std::function<void(const ListedMessage&)> onFile;
};

// Writes its three kinds of call into one list, which keeps their order relative to each other. A
// missing value becomes an empty string, leaving its separating space in the entry.
class FakeWatch final : public ReplyWatchServing {
public:
    bool watchSent(const ResolvedIdentity& message, const MessageLabel& label,
                   const CompanyIdentity& company) override {
        calls.append("sent " + label.title.value_or("") + " " + company.key + " " +
                     message.primary.messageID().value_or(""));
        return true;
    }
    int clearWaiting(const QString& companyKey, Clock::WallTime) override {
        calls.append("clear " + companyKey);
        return 0;
    }
    int endWaitOnReply(const std::optional<QString>& subject, const std::optional<QString>& key,
                       Clock::WallTime) override {
        calls.append("reply " + subject.value_or("") + " " + key.value_or(""));
        return 0;
    }
    QStringList calls;
};

// A scanner over the fakes, with sleeps that end at once and are counted.
struct ScanFixture {
    std::unique_ptr<PreferencesStore> preferences = PreferencesStore::ephemeral();
    std::shared_ptr<FakeMail> mail = std::make_shared<FakeMail>();
    FakeFiler filer;
    FakeWatch watch;
    // Moves only when a test advances it, so now() gives the same second before and after a run.
    ManualClock clock{at(1'750'000'000)};
    // Counts only the default sleep; a sleep handed to open() leaves it unchanged.
    int sleeps = 0;
    // Declared last so that it is destroyed first, ahead of the filer, preferences and clock it
    // was built over.
    std::unique_ptr<InboxScanner> scanner;

    explicit ScanFixture(bool watching = false) { open(watching); }

    // Replaces the scanner but keeps preferences, mail and filer, which is how tests imitate a
    // relaunch. Connections made to the earlier scanner end with it.
    void open(bool watching = false, InboxScanner::Sleep sleep = {}) {
        if (!sleep)
            sleep = [this](nanoseconds) -> QCoro::Task<void> {
                ++sleeps;
                // Makes the lambda a coroutine that finishes without suspending, so a run needs no
                // real time.
                co_return;
            };
        scanner = std::make_unique<InboxScanner>(
            mail, filer, *preferences, clock, QTimeZone("UTC"), std::move(sleep),
            watching ? test::atOnce<ReplyWatchServing>(watch) : ServiceCalls<ReplyWatchServing>{});
    }
    void start(ScanRange range = {1, ScanUnit::years, false}) { QCoro::waitFor(scanner->start(range)); }
    void resume() { QCoro::waitFor(scanner->resume()); }
    void check() { QCoro::waitFor(scanner->checkNewMail()); }
    std::int64_t now() const { return duration_cast<seconds>(clock.now().time_since_epoch()).count(); }
    std::optional<std::int64_t> resumeEnd() const {
        const auto end = preferences->scanResumeEnd();
        return end ? std::optional(end->toSecsSinceEpoch()) : std::nullopt;
    }
};

}  // namespace vantel::test
