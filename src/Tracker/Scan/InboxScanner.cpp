/*
 * Works through the mail source in one of two jobs, a resumable scan (start or resume, then run)
 * or a check for new mail, and running_ keeps the two apart. Both take a fingerprint of each
 * mailbox, list it, sift the listing with likely and hand the rest to readAll. The preferences
 * carry what must survive a restart: the scan's start and resume point while it is unfinished, and
 * the end of the last completed window. Nested coroutines leave by exception (Stop, Gone or
 * ScanError), which run turns into a state. After a wait, ensureAlive must come before any member
 * is touched.
 */
#include "Tracker/Scan/InboxScanner.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/PreferencesStore.h"
#include "Mail/Bridge/TrackerFiling.h"
#include "Mail/ScanError.h"
#include "Notes/Editor/EditorTimers.h"
#include "Notes/MessageIdentityService.h"
#include "Notes/Organizer/EmailText.h"
#include "Notes/Organizer/ReplyWatchServing.h"
#include "Notes/Threads/CompanyDetector.h"
#include "Support/Clock.h"
#include "Tracker/Recognition/InternshipRules.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vantel {

namespace {

using namespace std::chrono;

// Keeps joined fields apart: without it "ab" with "c" and "a" with "bc" would give the same key.
const QChar unitSeparator(0x1F);

// Cuts the time to whole milliseconds, so a date read back can be slightly earlier than the one
// stored.
QDateTime storedDate(Clock::WallTime time) {
    return QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(time.time_since_epoch()).count(),
                                          Qt::UTC);
}

// A stored scan date beyond either end of the clock stands at that end.
Clock::WallTime wallTime(const QDateTime& date) {
    return wallTimeClampedOfMilliseconds(date.toMSecsSinceEpoch());
}

// Newest first; a message without a date counts as the most distant past.
void sortNewestFirst(QList<InboxScanner::Candidate>& candidates) {
    // Two undated messages compare as equal, which keeps the ordering valid for the sort. Equal
    // dates end up side by side in listed order, and readAll relies on that when it moves the
    // resume point.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (!b.message.date) return a.message.date.has_value();
        return a.message.date && *a.message.date > *b.message.date;
    });
}

// Always gives a text, because a pause without a reason stands for one the user asked for.
std::optional<QString> pauseReason(const ScanError& error) {
    switch (error.which()) {
        case ScanError::Case::mailNotRunning:
            return QStringLiteral("%1 isn't open").arg(ChosenMailClient::name());
        case ScanError::Case::permissionDenied:
            return QStringLiteral("Vantel can't control %1").arg(ChosenMailClient::name());
        case ScanError::Case::timedOut:
        case ScanError::Case::changed:
            return QStringLiteral("%1 is busy").arg(ChosenMailClient::name());
        case ScanError::Case::failed:
            break;
    }
    return QStringLiteral("%1 didn't answer").arg(ChosenMailClient::name());
}

struct SleepCancelled : std::runtime_error {
    SleepCancelled() : std::runtime_error("the wait was cancelled") {}
};

}  // namespace

InboxScanner::Sleep InboxScanner::sleepOn(Timers& timers) {
    return [&timers](nanoseconds duration) -> QCoro::Task<void> {
        auto delay = EditorDelay::start(timers, duration);
        // A cancelled wait must throw: a plain return would let the caller send its request
        // without the pause.
        if (!co_await *delay) throw SleepCancelled();
    };
}

InboxScanner::InboxScanner(std::shared_ptr<MailScanning> source, TrackerFiling& filer,
                           PreferencesStore& preferences, const Clock& clock, QTimeZone zone, Sleep sleep,
                           ServiceCalls<ReplyWatchServing> watch, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      filer_(filer),
      preferences_(preferences),
      clock_(clock),
      zone_(std::move(zone)),
      sleep_(std::move(sleep)),
      watch_(std::move(watch)) {
    // Both dates are still stored only if an earlier scan did not complete. It shows as paused and
    // goes on when resume() is called, not by itself.
    if (preferences_.scanStart() && preferences_.scanResumeEnd()) state_ = ScanState::paused();
}

InboxScanner::~InboxScanner() = default;

QString InboxScanner::key(const ListedMessage& message) {
    QString seconds;
    // The position is left out of the key, so a message can be found again after it has moved in
    // its mailbox. Seconds are rounded to the nearest (10.6 gives 11), and an undated message has
    // an empty first field. Different messages can share a key, which readAll allows for.
    if (message.date)
        seconds = QString::number(std::llround(duration<double>(message.date->time_since_epoch()).count()));
    return seconds + unitSeparator + message.subject.value_or(QString()) + unitSeparator +
           message.sender.value_or(QString());
}

// Static and handed the guarded pointer, so it can be called after the scanner is destroyed; the
// pointer is null by then.
void InboxScanner::ensureAlive(const Self& self) {
    if (!self) throw Gone{};
}

void InboxScanner::setState(const ScanState& state) {
    // The signal goes out on a real change only, after the new value is stored, so a slot that
    // reads state() sees it.
    if (state_ == state) return;
    state_ = state;
    Q_EMIT stateChanged();
}

void InboxScanner::setFiled(int filed) {
    if (filed_ == filed) return;
    filed_ = filed;
    Q_EMIT filedChanged();
}

void InboxScanner::setSkipped(int skipped) {
    if (skipped_ == skipped) return;
    skipped_ = skipped;
    Q_EMIT skippedChanged();
}

void InboxScanner::setStopping(bool stopping) {
    if (isStopping_ == stopping) return;
    isStopping_ = stopping;
    Q_EMIT stoppingChanged();
}

// Withdrawn consent is tested first and so wins over a pause: run then drops the resume point
// instead of keeping it. Both pause() and stop() arrive here as Stop::paused, and run tells them
// apart by cancelRequested_.
void InboxScanner::checkpoint() const {
    if (preferences_.readingConsent() != ReadingConsent::allowed) throw Stop::revoked;
    if (stopRequested_) throw Stop::paused;
}

// The two go together: resume() needs both, and a leftover scanStart alone would block
// checkNewMail().
void InboxScanner::removeResumePoint() {
    preferences_.setScanStart(std::nullopt);
    preferences_.setScanResumeEnd(std::nullopt);
}

QCoro::Task<void> InboxScanner::pauseBeforeRequest(Self self) {
    // The copy keeps the function object, and whatever its coroutine captured, alive in this frame
    // if the scanner is destroyed during the wait.
    const Sleep sleep = sleep_;
    co_await sleep(requestPause);
    ensureAlive(self);
}

QCoro::Task<QList<ScanMailbox>> InboxScanner::mailboxList(Self self) {
    // A shared copy keeps the source alive until the request returns, even if the scanner is gone
    // by then.
    const auto source = source_;
    auto boxes = co_await source->mailboxes();
    ensureAlive(self);
    co_return boxes;
}

// ---- controls

QCoro::Task<void> InboxScanner::start(ScanRange range) {
    const Self self(this);
    if (running_) {
        // This also turns away a second start() that comes while the first waits below, since the
        // state is already counting by then.
        if (state_.isActive()) co_return;
        // A new-mail check is running: ask it to end and wait for it.
        setState(ScanState::counting());
        // The check sees the flag at its next checkpoint and clears running_ as it ends. That is
        // polled every 50 milliseconds, and a cancelled sleep only leads to another look.
        stopRequested_ = true;
        const Sleep sleep = sleep_;
        while (self && self->running_) {
            try {
                co_await sleep(checkPoll);
            } catch (...) {
            }
        }
        if (!self) co_return;
    }
    preferences_.setScanOfferAnswered(true);
    preferences_.setReadingConsent(ReadingConsent::allowed);
    preferences_.setScanRange(range);
    const QDateTime now = storedDate(clock_.now());
    // Both begin at the same moment. scanStart then stays fixed for the whole scan while the
    // resume end moves back: with a start at 12:00 and mail read down to 11:00, a resumed run
    // lists only what is older than 11:00.
    preferences_.setScanStart(now);
    preferences_.setScanResumeEnd(now);
    setFiled(0);
    setSkipped(0);
    // Cleared here and not in run(), so a resumed scan still knows which messages it handed to the
    // filer before the pause.
    seen_.clear();
    co_await run();
}

void InboxScanner::pause() {
    // A new-mail check leaves the state inactive, so pause() does not touch it.
    if (!running_ || !state_.isActive()) return;
    stopRequested_ = true;
    setStopping(true);
}

void InboxScanner::stop() {
    // A running scan owns the resume point, so only flags are set here and run() does the clearing
    // once a checkpoint throws.
    if (running_) {
        stopRequested_ = true;
        cancelRequested_ = true;
        setStopping(true);
        return;
    }
    // With nothing running no checkpoint would answer the flags, so a paused scan is dropped on
    // the spot.
    removeResumePoint();
    setState(ScanState::idle());
}

QCoro::Task<void> InboxScanner::resume() {
    if (running_ || state_.which != ScanState::Case::paused) co_return;
    if (!preferences_.scanStart() || !preferences_.scanResumeEnd()) co_return;
    // Consent withdrawn during the pause ends the scan for good; nothing runs at this point, so
    // stop() clears it at once.
    if (preferences_.readingConsent() != ReadingConsent::allowed) {
        stop();
        co_return;
    }
    co_await run();
}

QCoro::Task<std::optional<long long>> InboxScanner::estimateAll() {
    const Self self(this);
    const auto source = source_;
    // One failed request gives no answer at all, not a partial sum. The estimate does not set
    // running_, so it neither blocks a scan nor waits for one.
    try {
        co_await pauseBeforeRequest(self);
        const QList<ScanMailbox> boxes = co_await mailboxList(self);
        long long total = 0;
        for (const ScanMailbox& box : boxes) {
            co_await pauseBeforeRequest(self);
            total += co_await source->count(box);
            ensureAlive(self);
        }
        co_return total;
    } catch (...) {
        co_return std::nullopt;
    }
}

// ---- the scan run

QCoro::Task<void> InboxScanner::run() {
    const Self self(this);
    const auto source = source_;
    const std::optional<QDateTime> scanStart = preferences_.scanStart();
    const std::optional<QDateTime> resumeEnd = preferences_.scanResumeEnd();
    if (!scanStart || !resumeEnd) co_return;
    // Set before the first wait, so that no other run or check can begin while this one is
    // suspended.
    running_ = true;
    stopRequested_ = false;
    cancelRequested_ = false;
    setStopping(false);  // a stop asked of an earlier check must not show here
    setState(ScanState::counting());
    const ScanRange range = preferences_.scanRange();
    // Measured from the scan's start and not from now, so a scan resumed days later keeps its
    // lower end. No date means no lower limit.
    const std::optional<QDateTime> lower = range.earliestDate(scanStart->toTimeZone(zone_));
    const Clock::WallTime upper = wallTime(*resumeEnd);
    const std::optional<Clock::WallTime> lowerEnd = lower ? std::optional(wallTime(*lower)) : std::nullopt;
    // The lower end is included and the upper is not. With a resume point of 10:00:00, a message
    // of exactly 10:00:00 counts as done, so the point may move to a date only when every
    // candidate of that date has been handled.
    const auto inRange = [&](Clock::WallTime date) {
        return date < upper && (!lowerEnd || date >= *lowerEnd);
    };

    try {
        co_await pauseBeforeRequest(self);
        const QList<ScanMailbox> boxes = co_await mailboxList(self);
        QList<Candidate> candidates;
        QHash<ScanMailbox, MailboxFingerprint> taken;
        for (const ScanMailbox& box : boxes) {
            checkpoint();
            co_await pauseBeforeRequest(self);
            // Taken before the listing, so mail that arrives in between can still show as a
            // difference at a later check.
            const MailboxFingerprint fingerprint = co_await source->fingerprint(box);
            ensureAlive(self);
            taken.insert(box, fingerprint);
            const QList<ListedMessage> listed = co_await listing(self, box, fingerprint.count);
            for (const Candidate& candidate : likely(listed, box, inRange))
                if (!timedOut_.contains(key(candidate.message))) candidates.append(candidate);
        }
        setState(ScanState::scanning(0, static_cast<int>(candidates.size())));
        sortNewestFirst(candidates);
        co_await readAll(self, candidates, true);

        // A mailbox whose newest message came after the scan began keeps no fingerprint,
        // so the next check lists it and finds that message.
        const Clock::WallTime windowEnd = wallTime(*scanStart);
        // Reached only after every candidate was read: a paused run stores no fingerprints. With a
        // scan begun at 12:00, a mailbox whose newest message is from 12:03 is left out.
        for (auto it = taken.cbegin(); it != taken.cend(); ++it)
            if (!it.value().newest || *it.value().newest <= windowEnd)
                fingerprints_.insert(it.key(), it.value());
        // The scan's start, not its finish, becomes the lower end of the next check, so mail that
        // arrived during a long scan falls inside that window.
        preferences_.setLastScanEnd(*scanStart);
        removeResumePoint();
        setState(ScanState::finished(filed_));
    } catch (const Gone&) {
        // Returns at once, because the lines after the handlers write to members that no longer
        // exist.
        co_return;
    } catch (Stop stop) {
        // Only a stop or withdrawn consent discards the resume point. The other endings below keep
        // it, so resume() can go on from there.
        if (stop == Stop::revoked || cancelRequested_) {
            cancelRequested_ = false;
            removeResumePoint();
            setState(ScanState::idle());
        } else {
            setState(ScanState::paused());
        }
    } catch (const ScanError& error) {
        setState(ScanState::paused(pauseReason(error)));
    } catch (...) {
        setState(ScanState::paused(QStringLiteral("%1 didn't answer").arg(ChosenMailClient::name())));
    }
    // Every ending except Gone comes through here; without it no later scan or check could begin.
    running_ = false;
    setStopping(false);
}

QCoro::Task<QList<ListedMessage>> InboxScanner::listing(Self self, ScanMailbox box, long long count) {
    const auto source = source_;
    const int patience = patience_.value(box, 1);
    for (int attempt = 1;; ++attempt) {
        checkpoint();
        co_await pauseBeforeRequest(self);
        try {
            auto listed = co_await source->listing(box, count, patience);
            ensureAlive(self);
            co_return listed;
        } catch (const ScanError& error) {
            ensureAlive(self);
            if (error.which() == ScanError::Case::timedOut) {
                // The patience for this mailbox goes from 1 to 2 to 4 and stays at 4. The timeout
                // is still passed on, so the longer patience serves the next listing of the
                // mailbox, not this one.
                patience_.insert(box, patience * 2 < 3 ? patience * 2 : 4);
                throw;
            }
            // A mailbox that changed during the listing is tried three times in all, each after
            // its own pause; other errors leave at the first.
            if (error.which() != ScanError::Case::changed || attempt == 3) throw;
        }
    }
}

QList<InboxScanner::Candidate> InboxScanner::likely(
    const QList<ListedMessage>& listed, const ScanMailbox& box,
    const std::function<bool(Clock::WallTime)>& inRange) const {
    // Undated mail can't be placed in a window, so it is kept only by a scan over the whole range.
    // A new-mail check runs only while no scanStart is stored, and so drops it.
    const bool keepUndated = preferences_.scanRange().all && preferences_.scanStart().has_value();
    QList<Candidate> candidates;
    for (const ListedMessage& message : listed) {
        if (message.date ? !inRange(*message.date) : !keepUndated) continue;
        // In a sent mailbox the sender is the user, which says nothing about the company, so the
        // rules don't get it.
        const EmailText text{message.subject, box.isSent ? std::nullopt : message.sender, std::nullopt,
                             message.date};
        if (InternshipRules::mightBeApplication(text)) candidates.append(Candidate{message, box});
    }
    return candidates;
}

// ---- reading and filing

QCoro::Task<void> InboxScanner::readAll(Self self, QList<Candidate> candidates, bool progress) {
    if (candidates.isEmpty()) co_return;
    const auto source = source_;
    const qsizetype n = candidates.size();
    // Both sets hold indexes into candidates. relisted limits each candidate to one fresh listing,
    // and gone marks those the fresh listing no longer had.
    QSet<qsizetype> relisted;
    QSet<qsizetype> gone;
    for (qsizetype i = 0; i < n; ++i) {
        if (!gone.contains(i)) {
            checkpoint();
            co_await pauseBeforeRequest(self);
            std::optional<ScannedMessage> read;
            try {
                read = co_await source->details(candidates[i].message, candidates[i].box);
            } catch (const ScanError& error) {
                ensureAlive(self);
                const auto date = candidates[i].message.date;
                // Only a scan passes over a dated message that timed out. In a check, or without a
                // date, the error just ends the job.
                if (error.which() == ScanError::Case::timedOut && progress && date) {
                    // Pass over this message only: its neighbours of the same second are
                    // still ahead, so the resume point stays just after its second.
                    const QDateTime after = storedDate(*date + seconds(1));
                    // The resume point may only move back. For a message of 10:00:05 the new point
                    // would be 10:00:06, but a stored 10:00:05.5 is earlier and stays.
                    const auto current = preferences_.scanResumeEnd();
                    preferences_.setScanResumeEnd(current && *current < after ? *current : after);
                    timedOut_.insert(key(candidates[i].message));
                    setSkipped(skipped_ + 1);
                }
                // The run pauses even after a pass-over; the message is left out when the scan is
                // resumed.
                throw;
            }
            ensureAlive(self);
            // No details means the message is not at its listed position any more. One fresh
            // listing then gives new positions to all remaining candidates of that mailbox, so
            // they don't each cause another.
            if (!read && !relisted.contains(i)) {
                const ScanMailbox box = candidates[i].box;
                co_await pauseBeforeRequest(self);
                // The count from the fingerprint may be out of date by now, so it is asked again.
                const long long count = co_await source->count(box);
                ensureAlive(self);
                const QList<ListedMessage> fresh = co_await listing(self, box, count);
                QHash<QString, QList<int>> positions;
                for (const ListedMessage& message : fresh) positions[key(message)].append(message.position);
                for (qsizetype j = i; j < n; ++j) {
                    if (!(candidates[j].box == box) || gone.contains(j)) continue;
                    relisted.insert(j);
                    // Each match uses up a position, so candidates with equal keys don't share
                    // one: with copies at 4 and 7, the first gets 4 and the second 7. When none is
                    // left, the candidate is gone.
                    QList<int>& free = positions[key(candidates[j].message)];
                    if (free.isEmpty()) {
                        gone.insert(j);
                    } else {
                        candidates[j].message.position = free.takeFirst();
                    }
                }
                if (!gone.contains(i)) {
                    checkpoint();
                    co_await pauseBeforeRequest(self);
                    // If this second read gives nothing either, the message counts as skipped in a
                    // scan and is not looked for again.
                    read = co_await source->details(candidates[i].message, candidates[i].box);
                    ensureAlive(self);
                }
            }
            if (!gone.contains(i)) {
                if (read) {
                    // Tested again after the read, so nothing is filed once consent was withdrawn
                    // during the request.
                    checkpoint();
                    // The same message listed in two mailboxes of one account is handed over once;
                    // in two accounts it is handed over for each.
                    const QString seenKey = candidates[i].box.accountID + unitSeparator + read->messageID;
                    if (!seen_.contains(seenKey)) {
                        seen_.insert(seenKey);
                        const bool filed =
                            co_await filer_.fileScanned(candidates[i].message, *read, candidates[i].box);
                        ensureAlive(self);
                        if (filed) setFiled(filed_ + 1);
                    }
                } else if (progress) {
                    setSkipped(skipped_ + 1);
                }
            }
        }
        if (progress) {
            const auto& date = candidates[i].message.date;
            // For dates 9:30, 9:30 and 9:10 the point stays put after the first message and
            // becomes 9:30 after the second. Moving it earlier would lose the second on a resume,
            // since the upper end is excluded. Undated messages come last and leave it alone.
            if (date && (i + 1 == n || candidates[i + 1].message.date != date))
                preferences_.setScanResumeEnd(storedDate(*date));
            // Messages that are gone or skipped count as done too, so the progress reaches the
            // total.
            setState(ScanState::scanning(static_cast<int>(i + 1), static_cast<int>(n)));
        }
    }
}

// ---- new-mail check

QCoro::Task<void> InboxScanner::checkNewMail() {
    // An unfinished scan, even a paused one, holds checks back; the scan sets the window's lower
    // end when it finishes.
    if (running_ || preferences_.readingConsent() != ReadingConsent::allowed || preferences_.scanStart())
        co_return;
    const std::optional<QDateTime> lastEnd = preferences_.lastScanEnd();
    if (!lastEnd) co_return;
    const Self self(this);
    const auto source = source_;
    running_ = true;
    stopRequested_ = false;
    seen_.clear();
    const Clock::WallTime checkTime = clock_.now();
    const Clock::WallTime after = wallTime(*lastEnd);
    const bool watching = static_cast<bool>(watch_) && preferences_.watchReplies();
    // The lower end is excluded and the upper included, the reverse of a scan, so a check up to
    // 12:10 is followed by one that starts just after 12:10.
    const auto inWindow = [&](Clock::WallTime date) { return date > after && date <= checkTime; };
    try {
        co_await pauseBeforeRequest(self);
        const QList<ScanMailbox> boxes = co_await mailboxList(self);
        QList<Candidate> candidates;
        QHash<ScanMailbox, MailboxFingerprint> taken;
        QList<Candidate> sent;
        QList<ListedMessage> inbox;
        for (const ScanMailbox& box : boxes) {
            co_await pauseBeforeRequest(self);
            const MailboxFingerprint fingerprint = co_await source->fingerprint(box);
            ensureAlive(self);
            taken.insert(box, fingerprint);
            const auto stored = fingerprints_.constFind(box);
            // An unchanged mailbox costs one request and no listing.
            if (stored != fingerprints_.cend() && *stored == fingerprint) continue;
            const QList<ListedMessage> listed = co_await listing(self, box, fingerprint.count);
            candidates.append(likely(listed, box, inWindow));
            // Reply watching takes every dated message in the window, not just the likely job
            // emails, so it sorts the listing separately.
            if (!watching) continue;
            for (const ListedMessage& message : listed) {
                if (!message.date || !inWindow(*message.date)) continue;
                if (box.isSent)
                    sent.append(Candidate{message, box});
                else
                    inbox.append(message);
            }
        }
        sortNewestFirst(candidates);
        // Without progress, readAll leaves the state, the skipped count and the resume point
        // alone, though filed messages still add to filed_.
        co_await readAll(self, candidates, false);
        if (watching) co_await watchReplies(self, sent, inbox);
        // Mail that came in after the check's time stays unfingerprinted for the next check.
        for (auto it = taken.cbegin(); it != taken.cend(); ++it)
            if (!it.value().newest || *it.value().newest <= checkTime)
                fingerprints_.insert(it.key(), it.value());
            else
                fingerprints_.remove(it.key());
        // Reached only if nothing above threw. After a failure or a stop the old end remains, and
        // the next check covers the same window again.
        preferences_.setLastScanEnd(storedDate(checkTime));
    } catch (const Gone&) {
        co_return;
    } catch (...) {
    }
    running_ = false;
    setStopping(false);  // a stop during the check is answered by its end
}

// ---- reply watching

namespace {

// A failed store call skips that one message.
template <typename Body>
QCoro::Task<void> askQuietly(ServiceCalls<ReplyWatchServing> watch, Body body) {
    // Both arguments are taken by value, so this coroutine's frame owns them for as long as the
    // store call runs.
    try {
        auto asking = askService(std::move(watch), std::move(body));
        co_await asking;
    } catch (...) {
    }
}

}  // namespace

// Asked before each message, since either setting can change during a wait. Unlike checkpoint() it
// doesn't throw: watching just ends and the check still records its window.
bool InboxScanner::watchAllowed() const {
    return preferences_.readingConsent() == ReadingConsent::allowed && preferences_.watchReplies();
}

QCoro::Task<void> InboxScanner::watchReplies(Self self, QList<Candidate> sent, QList<ListedMessage> inbox) {
    if (!watch_) co_return;
    const auto source = source_;
    // The scanner may go away while a store call runs: each is made from this copy.
    const ServiceCalls<ReplyWatchServing> watch = watch_;
    const auto ask = [&watch](auto body) { return askQuietly(watch, std::move(body)); };
    sortNewestFirst(sent);
    // The sort before this makes the cut drop the oldest, so the newest 50 are looked at.
    if (sent.size() > sentWatchLimit) sent.resize(sentWatchLimit);
    for (const Candidate& candidate : sent) {
        if (!watchAllowed()) co_return;
        std::optional<QString> ownDomain;
        if (candidate.message.sender) {
            const QStringList pieces = candidate.message.sender->split(u'@', Qt::SkipEmptyParts);
            if (!pieces.isEmpty()) {
                QString last = pieces.last();
                while (last.startsWith(u'>') || last.startsWith(u' ')) last.remove(0, 1);
                while (last.endsWith(u'>') || last.endsWith(u' ')) last.chop(1);
                ownDomain = CompanyDetector::registrableDomain(last);
            }
        }
        co_await pauseBeforeRequest(self);
        const std::optional<ScannedMessage> read = co_await source->details(candidate.message, candidate.box);
        ensureAlive(self);
        // A message that has moved is passed over here, without the fresh listing that readAll
        // would make.
        if (!read) continue;
        std::optional<QString> recipient;
        // Takes the first recipient domain that is neither a free mail service nor the user's own;
        // a message without one is not watched.
        for (const QString& domain : read->details.recipientDomains) {
            const QString registrable = CompanyDetector::registrableDomain(domain);
            if (CompanyDetector::freeMail().contains(registrable)) continue;
            if (ownDomain && registrable == *ownDomain) continue;
            recipient = domain;
            break;
        }
        if (!recipient) continue;
        const auto company =
            CompanyDetector::company(QStringLiteral("<you@") + *recipient + u'>', std::nullopt, std::nullopt);
        if (!company) continue;
        const auto account = MessageIdentityService::normalizeAccount(candidate.box.accountID);
        if (!account) continue;
        const auto messageID = MessageIdentityService::parseMessageID(read->messageID);
        if (messageID.which != MessageIdentityService::MessageIDParse::Case::valid) continue;
        // Asked again because a pause and a request have passed since the loop's first test.
        if (!watchAllowed()) co_return;
        const ResolvedIdentity identity{MessageIdentity::rfc(*account, messageID.messageID), std::nullopt};
        const MessageLabel label{candidate.message.subject, candidate.message.sender, candidate.message.date};
        // Named before awaiting: GCC 12 frees a temporary of a co_await twice.
        auto watching = ask([identity, label, company = *company](ReplyWatchServing& store) {
            return store.watchSent(identity, label, company);
        });
        co_await watching;
        ensureAlive(self);
    }
    // Comes after the sent mail, so an answer to something sent within the same window finds its
    // watch already requested.
    for (const ListedMessage& message : inbox) {
        if (!watchAllowed()) co_return;
        if (!message.date) continue;
        const auto company = CompanyDetector::company(message.sender, message.subject, std::nullopt);
        if (!company) continue;
        auto clearing = ask([key = company->key, date = *message.date](ReplyWatchServing& store) {
            return store.clearWaiting(key, date);
        });
        co_await clearing;
        ensureAlive(self);
    }
    // A second pass over the same messages, so every clearing request is done before the first of
    // these. A message with no recognised company still counts here, because its subject is passed
    // along.
    for (const ListedMessage& message : inbox) {
        if (!watchAllowed()) co_return;
        if (!message.date) continue;
        const auto company = CompanyDetector::company(message.sender, message.subject, std::nullopt);
        const std::optional<QString> from = company ? std::optional<QString>(company->key) : std::nullopt;
        auto ending = ask([subject = message.subject, from, date = *message.date](ReplyWatchServing& store) {
            return store.endWaitOnReply(subject, from, date);
        });
        co_await ending;
        ensureAlive(self);
    }
}

}  // namespace vantel
