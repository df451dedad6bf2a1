/*
 * Decides which shown, saved and scanned emails are read and filed, and does the filing in
 * coroutines. A shown email passes from `messageShown` through `readAndFile` and `readFromMail` to
 * `fileReply`; a scanned one joins at `fileReply`, and a saved note's header takes the shorter way
 * through `fileHeader`. The static coroutines work on copies and reach the filer through a
 * QPointer, which they test after waiting. `generation_` goes up when an email is shown or reading
 * is newly allowed, and a read from Mail started under an older number is dropped once its details
 * arrive.
 */
#include "Tracker/Filing/TrackerFiler.h"

#include "Notes/MessageIdentityService.h"
#include "Notes/Threads/CompanyDetector.h"
#include "Tracker/Recognition/BulkMail.h"
#include "Tracker/Recognition/InternshipRules.h"

#include <QPointer>

namespace vantel {

namespace {

MessageLabel labelOf(const MessageSummary& summary) {
    return MessageLabel{summary.subject, summary.senderAddress, summary.date};
}

bool isFingerprint(const ResolvedIdentity& identity) {
    return identity.primary.which() == MessageIdentity::Case::fingerprint;
}

}  // namespace

// Futures and tasks are named before they are awaited: g++ 12 destroys a coroutine's
// captured copies twice when the call and the co_await share one expression.

QCoro::Task<void> TrackerFiler::readFromMail(QPointer<TrackerFiler> self,
                                             std::shared_ptr<MessageDetailsReading> detailsReader,
                                             Reader reader, FilingCalls store, ResolvedIdentity identity,
                                             MessageSummary summary, QString messageID, quint64 noted) {
    // What is used across the wait is a by-value parameter kept in the coroutine's frame. `self`
    // is the one way back to the filer and may be null afterwards.
    auto asking = detailsReader->details(messageID, MessageLocator::selection());
    const std::optional<MessageDetails> details = co_await asking;
    // Another email was shown or another read started meanwhile: this one is stale.
    if (!self || self->generation() != noted || self->consent() != ReadingConsent::allowed || !details)
        co_return;
    const std::optional<EmailText> text = TrackerFiler::text(summary, *details);
    if (!text) co_return;
    auto filing = fileReply(self, identity, summary, *text, *details, reader, store);
    co_await filing;
}

// Consent is not checked here; `noteSaved` does that before it starts the task. The store and
// reader are copies, so the filing can go on after the filer is destroyed, and only the closing
// callback needs `self`.
QCoro::Task<void> TrackerFiler::fileHeader(QPointer<TrackerFiler> self, Reader reader, FilingCalls store,
                                           ResolvedIdentity identity, MessageSummary summary) {
    auto reading = reader(TrackerFiler::headerText(summary));
    const std::optional<InternshipReading> found = co_await reading;
    if (!found) co_return;
    try {
        const MessageLabel label = labelOf(summary);
        auto filing = askService<FilingStore>(store, [identity, found = *found, label](FilingStore& s) {
            return s.file(identity, found, label, {});
        });
        co_await filing;
    } catch (...) {
        // A saved note's filing reports nothing.
    }
    if (self) self->filed();
}

TrackerFiler::TrackerFiler(FilingCalls store, Reader reader,
                           std::shared_ptr<MessageDetailsReading> detailsReader, Settings settings,
                           QObject* parent)
    : ReadingConsentAsking(parent),
      store_(std::move(store)),
      reader_(std::move(reader)),
      detailsReader_(std::move(detailsReader)),
      settings_(std::move(settings)) {}

void TrackerFiler::attach(EditorHooks& hooks, NoteEditorModel&) {
    // The hooks may outlive the filer. The null test then turns its part into a no-op, while the
    // earlier hook wrapped inside still runs.
    QPointer<TrackerFiler> self(this);
    hooks.messageShown = [earlier = std::move(hooks.messageShown), self](const ResolvedIdentity& identity,
                                                                         const MessageSummary& summary) {
        if (earlier) earlier(identity, summary);
        if (self) self->messageShown(identity, summary);
    };
    hooks.noteSaved = [earlier = std::move(hooks.noteSaved), self](const ResolvedIdentity& identity,
                                                                   const MessageSummary& summary) {
        if (earlier) earlier(identity, summary);
        if (self) self->noteSaved(identity, summary);
    };
}

void TrackerFiler::setWantsPermission(bool wants) {
    // Signals only a real change, so `messageShown` can reset the flag for each email without
    // needless notifications.
    if (wantsPermission_ == wants) return;
    wantsPermission_ = wants;
    Q_EMIT wantsPermissionChanged();
}

bool TrackerFiler::isOutlook(const MessageIdentity& identity) {
    return identity.which() == MessageIdentity::Case::rfc &&
           identity.account().value_or(QString()).startsWith(QStringLiteral("outlook:"));
}

EmailText TrackerFiler::headerText(const MessageSummary& summary) {
    return EmailText{summary.subject, summary.senderAddress, std::nullopt, summary.date};
}

std::optional<EmailText> TrackerFiler::text(const MessageSummary& summary, const MessageDetails& details) {
    EmailText text{summary.subject, summary.senderAddress, details.body, summary.date};
    // Received mail keeps its sender. For sent mail the first recipient domain that is not free
    // mail replaces it: with a free-mail domain first and jobs.example.com second, the sender line
    // carries jobs.example.com. The test uses the registrable domain, but the line keeps the full
    // one.
    if (!details.isFromMe) return text;
    // Mail the user sent: the company written to stands as the sender, so the reader finds it.
    for (const QString& domain : details.recipientDomains) {
        if (CompanyDetector::freeMail().contains(CompanyDetector::registrableDomain(domain))) continue;
        text.senderLine = QStringLiteral("<you@") + domain + u'>';
        return text;
    }
    // Sent mail without a company recipient is worth reading only as a reply, whose parents can
    // still place it. The sender is then cleared, so the user's own address is not taken for a
    // company's.
    if (details.parentMessageIDs.isEmpty()) return std::nullopt;
    text.senderLine.reset();
    return text;
}

void TrackerFiler::messageShown(const ResolvedIdentity& identity, const MessageSummary& summary) {
    // Raised before any early return, so a read still waiting for the previous email's details
    // goes stale even if this email is not read.
    ++generation_;
    shown_ = std::make_pair(identity, summary);
    // A question still open belonged to the previous email; the unasked case below puts it afresh
    // if this one merits it.
    setWantsPermission(false);
    if (isFingerprint(identity)) return;
    switch (consent()) {
        case ReadingConsent::allowed:
            if (InternshipRules::mightBeApplication(headerText(summary))) readAndFile(identity, summary);
            return;
        case ReadingConsent::unasked:
            // `readAndFile` turns such emails away, so a yes would not get this one read.
            if (isOutlook(identity.primary)) return;
            // Only an email the full rules take for a job email is worth the question.
            setWantsPermission(InternshipRules::isApplication(headerText(summary)));
            return;
        case ReadingConsent::declined:
            return;
    }
}

// Consent is left to the callers, each of which has dealt with it before coming here. An email
// goes on only with a message ID to look it up by, which excludes fingerprints; Outlook identities
// stop here too.
void TrackerFiler::readAndFile(const ResolvedIdentity& identity, const MessageSummary& summary) {
    std::optional<QString> messageID;
    switch (identity.primary.which()) {
        case MessageIdentity::Case::rfc:
            if (isOutlook(identity.primary)) return;
            messageID = identity.primary.messageID();
            break;
        case MessageIdentity::Case::unscopedRFC:
            messageID = identity.primary.messageID();
            break;
        case MessageIdentity::Case::fingerprint:
            return;
    }
    // The details are looked up at Mail's selection, so Mail is asked only when the followed email
    // comes from there.
    if (!messageID || !settings_.fromMail()) return;
    // The returned task is not awaited: a QCoro task starts at once and runs on without its
    // handle. The generation goes in by value, as the number to compare with later.
    readFromMail(QPointer<TrackerFiler>(this), detailsReader_, reader_, store_, identity, summary, *messageID,
                 generation_);
}

QCoro::Task<bool> TrackerFiler::fileReply(QPointer<TrackerFiler> self, ResolvedIdentity identity,
                                          MessageSummary summary, EmailText text, MessageDetails details,
                                          Reader reader, FilingCalls store) {
    auto reading = reader(text);
    const std::optional<InternshipReading> found = co_await reading;
    // Consent may have been withdrawn while the reader worked. The branch for other mail also
    // relies on this test when it uses `self`, as no wait lies between them.
    if (!self || self->consent() != ReadingConsent::allowed) co_return false;
    const MessageLabel label = labelOf(summary);
    const QStringList parents = details.parentMessageIDs;
    std::optional<QUuid> filed;
    if (found) {
        try {
            auto filing =
                askService<FilingStore>(store, [identity, found = *found, label, parents](FilingStore& s) {
                    return s.file(identity, found, label, parents);
                });
            filed = co_await filing;
        } catch (...) {
            // A store that throws gives the same answer as one that filed nothing.
            co_return false;
        }
    } else {
        // Not a job email: a reply still joins the thread of the emails it answers.
        if (parents.isEmpty() || !self->settings_.remember()) co_return false;
        try {
            auto recording = askService<FilingStore>(store, [identity, label, parents](FilingStore& s) {
                return s.record(identity, label, std::nullopt, parents);
            });
            filed = co_await recording;
        } catch (...) {
            co_return false;
        }
    }
    if (!filed) co_return false;
    // Tested again because the filer may have gone while the store worked; the email is filed all
    // the same, so the result stays true.
    if (self) self->filed();
    co_return true;
}

void TrackerFiler::filed() {
    if (onFiled_) onFiled_();
}

void TrackerFiler::noteSaved(const ResolvedIdentity& identity, const MessageSummary& summary) {
    if (isFingerprint(identity)) return;
    const ReadingConsent answer = consent();
    // With reading allowed and the saved email still the one shown, both the full read and the
    // header filing below are started. For another email, or while the question is unanswered,
    // only the header is filed.
    if (answer == ReadingConsent::allowed && shown_ && shown_->first == identity)
        readAndFile(identity, summary);
    // The user refused to have job mail sorted: not even the header is filed.
    if (answer == ReadingConsent::declined) return;
    fileHeader(QPointer<TrackerFiler>(this), reader_, store_, identity, summary);
}

void TrackerFiler::answerPermission(bool allow) {
    // The question may have been settled elsewhere while it was on show. That answer stands, and
    // only the question is withdrawn.
    if (consent() != ReadingConsent::unasked) {
        setWantsPermission(false);
        return;
    }
    // Stored before anything acts on it: `readFromMail` asks for consent again and drops the read
    // unless it is allowed.
    if (settings_.setConsent)
        settings_.setConsent(allow ? ReadingConsent::allowed : ReadingConsent::declined);
    setWantsPermission(false);
    if (!allow) return;
    if (onReadingAllowed_) onReadingAllowed_();
    // The question was put because the email passed the full rules: no pre-check again.
    if (!shown_) return;
    // Makes a read already waiting on details stale, so it does not go on beside the one started
    // below.
    ++generation_;
    const auto [identity, summary] = *shown_;
    readAndFile(identity, summary);
}

void TrackerFiler::readingTurnedOn() {
    if (consent() == ReadingConsent::allowed && onReadingAllowed_) onReadingAllowed_();
    // Consent is asked afresh, since the hook has run in between. Unlike after `answerPermission`,
    // no question has vetted the shown email, so the header check follows here.
    if (consent() != ReadingConsent::allowed || !shown_ || isFingerprint(shown_->first)) return;
    if (!InternshipRules::mightBeApplication(headerText(shown_->second))) return;
    ++generation_;
    const auto [identity, summary] = *shown_;
    readAndFile(identity, summary);
}

// Works without `shown_` and `generation_`, so moving between emails in the note window does not
// stop a scan. An account that cannot be normalized or an invalid message ID gives false, because
// the identity is built from both.
QCoro::Task<bool> TrackerFiler::fileScanned(ListedMessage listed, ScannedMessage scanned,
                                            ScanMailbox mailbox) {
    if (consent() != ReadingConsent::allowed) co_return false;
    const std::optional<QString> account = MessageIdentityService::normalizeAccount(mailbox.accountID);
    if (!account) co_return false;
    const auto parsed = MessageIdentityService::parseMessageID(scanned.messageID);
    if (parsed.which != MessageIdentityService::MessageIDParse::Case::valid) co_return false;
    const ResolvedIdentity identity{MessageIdentity::rfc(*account, parsed.messageID), std::nullopt};
    const MessageSummary summary{listed.subject, std::nullopt, listed.date, listed.sender};
    MessageDetails details = scanned.details;
    // Must come before `text`, which picks the recipient's company for sent mail; it also exempts
    // the message from the bulk check. The flag is only ever raised, so a sent message found in
    // another mailbox keeps it.
    if (mailbox.isSent) details.isFromMe = true;
    const std::optional<EmailText> text = TrackerFiler::text(summary, details);
    if (!text) co_return false;
    // A scan walks months of mail: what was sent to many is no application, whatever it says.
    if (!details.isFromMe && BulkMail::isBulk(*text, !details.parentMessageIDs.isEmpty(), details.sentToList))
        co_return false;
    // The filer's members are read only up to this call, before the first wait. `fileReply` gets
    // copies and a QPointer, so the filer may be destroyed while it runs.
    auto filing = fileReply(QPointer<TrackerFiler>(this), identity, summary, *text, details, reader_, store_);
    co_return co_await filing;
}

}  // namespace vantel
