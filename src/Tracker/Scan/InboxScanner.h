// Fills the job tracker from mail the user already has. A run lists every inbox and
// sent mailbox over the chosen range, keeps the likely job emails, reads them newest
// first and hands each to the tracker filer, moving the stored resume point back as it
// goes; later checks look only at mailboxes that changed since.
//
// Main thread only. Every request to the mail client follows a one-second pause through
// the injected sleep. pause() and stop() only set flags that the loops test at their
// checkpoints. No path ends in an error: a run ends finished, paused or idle, a check ends
// quietly. The scanner may be destroyed while a run is suspended: the run then ends at its
// next resumption without touching it.
#pragma once

#include "Appearance/ScanRange.h"
#include "Mail/ListedMessage.h"
#include "Mail/MailScanning.h"
#include "Mail/MailboxFingerprint.h"
#include "Mail/ScanMailbox.h"
#include "Notes/Organizer/ReplyWatchServing.h"
#include "Support/ServiceCalls.h"
#include "Tracker/Scan/ScanState.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantel {

class Clock;
class PreferencesStore;
class Timers;
class TrackerFiling;

class InboxScanner final : public QObject {
    Q_OBJECT

public:
    // Throws when the wait was cancelled.
    using Sleep = std::function<QCoro::Task<void>(std::chrono::nanoseconds)>;

    static constexpr std::chrono::seconds requestPause{1};
    static constexpr std::chrono::milliseconds checkPoll{50};
    static constexpr int sentWatchLimit = 50;

    // A sleep on the given timers (which must outlive every wait).
    static Sleep sleepOn(Timers& timers);

    // Without `watch` replies are not watched; its calls are awaited, so the store may
    // answer from its own thread. The filer, preferences and clock must outlive the scanner.
    InboxScanner(std::shared_ptr<MailScanning> source, TrackerFiling& filer, PreferencesStore& preferences,
                 const Clock& clock, QTimeZone zone, Sleep sleep, ServiceCalls<ReplyWatchServing> watch = {},
                 QObject* parent = nullptr);
    ~InboxScanner() override;

    const ScanState& state() const { return state_; }
    int filed() const { return filed_; }
    int skipped() const { return skipped_; }
    bool isStopping() const { return isStopping_; }
    bool isRunning() const { return running_; }

    // Returns when the run it starts ends; at once while a scan counts or scans.
    QCoro::Task<void> start(ScanRange range);
    void pause();
    QCoro::Task<void> resume();
    void stop();
    // How many messages a whole-mailbox scan would look at; none when Mail cannot tell.
    QCoro::Task<std::optional<long long>> estimateAll();
    QCoro::Task<void> checkNewMail();

    // What a run works through: a listed message and the mailbox it was listed in.
    struct Candidate {
        ListedMessage message;
        ScanMailbox box;
    };
    // Date in whole seconds, subject and sender, joined by U+001F.
    static QString key(const ListedMessage& message);

Q_SIGNALS:
    void stateChanged();
    void filedChanged();
    void skippedChanged();
    void stoppingChanged();

private:
    enum class Stop { paused, revoked };
    struct Gone {};  // thrown when the scanner went away during a wait

    using Self = QPointer<InboxScanner>;
    static void ensureAlive(const Self& self);

    void setState(const ScanState& state);
    void setFiled(int filed);
    void setSkipped(int skipped);
    void setStopping(bool stopping);

    void checkpoint() const;
    QCoro::Task<void> pauseBeforeRequest(Self self);
    QCoro::Task<QList<ScanMailbox>> mailboxList(Self self);
    QCoro::Task<void> run();
    QCoro::Task<QList<ListedMessage>> listing(Self self, ScanMailbox box, long long count);
    QList<Candidate> likely(const QList<ListedMessage>& listed, const ScanMailbox& box,
                            const std::function<bool(Clock::WallTime)>& inRange) const;
    QCoro::Task<void> readAll(Self self, QList<Candidate> candidates, bool progress);
    QCoro::Task<void> watchReplies(Self self, QList<Candidate> sent, QList<ListedMessage> inbox);
    bool watchAllowed() const;
    void removeResumePoint();

    std::shared_ptr<MailScanning> source_;
    TrackerFiling& filer_;
    PreferencesStore& preferences_;
    const Clock& clock_;
    QTimeZone zone_;
    Sleep sleep_;
    ServiceCalls<ReplyWatchServing> watch_;

    ScanState state_;
    int filed_ = 0;
    int skipped_ = 0;
    bool isStopping_ = false;

    bool running_ = false;
    bool stopRequested_ = false;
    bool cancelRequested_ = false;
    QSet<QString> seen_;
    QHash<ScanMailbox, MailboxFingerprint> fingerprints_;
    QHash<ScanMailbox, int> patience_;
    // Candidates whose first read timed out; a resumed run passes over them while the
    // app runs, so that their same-second neighbours are still read.
    QSet<QString> timedOut_;
};

}  // namespace vantel
