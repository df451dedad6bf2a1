/*
 * Each observe() first settles which client is in use from the application in front, then reads
 * that client. While a bridge source is in use it reads the mail client as well and compares its
 * selection key with the last one kept, to notice the user coming back. The choice and the key
 * live in State and carry over from one reading to the next, so the result depends on earlier
 * readings as well as the current one.
 */
#include "Mail/Bridge/ClientSwitchingSource.h"

namespace vantel {

namespace {

bool showsNothing(const MailAccess& access) {
    return access.which() == MailAccess::Case::noSelection ||
           access.which() == MailAccess::Case::mailNotRunning;
}

// The user picked something in the mail client: one message or several.
bool isPick(const MailAccess& access) {
    return access.which() == MailAccess::Case::message ||
           access.which() == MailAccess::Case::multipleSelected;
}

// An absent field and an empty one both give empty text, so they look the same in a selection key.
QString fieldText(const Field<QString>& field) {
    const QString* text = field.get();
    return text != nullptr ? *text : QString();
}

}  // namespace

std::shared_ptr<std::atomic<bool>> ClientSwitchingSource::usingMail() {
    static const auto flag = std::make_shared<std::atomic<bool>>(true);
    return flag;
}

ClientSwitchingSource::ClientSwitchingSource(std::shared_ptr<SelectionSource> mail, QList<Entry> others,
                                             Frontmost frontmost,
                                             std::shared_ptr<std::atomic<bool>> usingMail)
    : mail_(std::move(mail)),
      others_(std::move(others)),
      frontmost_(std::move(frontmost)),
      onMailFlag_(std::move(usingMail)) {}

std::optional<QString> ClientSwitchingSource::selectionKey(const MailAccess& access) {
    using C = MailAccess::Case;
    switch (access.which()) {
        case C::message: {
            const SelectedMessage& m = *access.selectedMessage();
            // Lengths keep the key unambiguous whatever the fields hold.
            QString key = QStringLiteral("message");
            // Account "ab", message "7", mailbox "In" and no row id give
            // "message;2:ab;1:7;2:In;0:". Without the lengths, a field containing a semicolon
            // could make two different messages look alike.
            for (const QString& part : {fieldText(m.accountID), fieldText(m.messageID),
                                        fieldText(m.mailboxName), fieldText(m.mailRowID)})
                key += QStringLiteral(";%1:%2").arg(part.size()).arg(part);
            return key;
        }
        case C::multipleSelected:
            return QStringLiteral("multiple;%1").arg(access.number());
        case C::noSelection:
            return QStringLiteral("none");
        case C::mailNotRunning:
            return QStringLiteral("notRunning");
        case C::failed:
        case C::permissionDenied:
        case C::timedOut:
        case C::starting:
            // No key, rather than a key for failure: the callers then keep the last one, and a
            // time-out between two readings of the same message does not look like a new pick.
            return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<MailObservation> ClientSwitchingSource::observe(bool includeContent) {
    // Everything used after a suspension is held here, not through `this`.
    std::shared_ptr<State> state = state_;
    std::shared_ptr<SelectionSource> mail = mail_;
    std::shared_ptr<std::atomic<bool>> onMail = onMailFlag_;

    // With no known application in front, neither branch below applies and the client in use
    // stays.
    const std::optional<QString> id = frontmost_();
    if (id == mailID()) {
        state->current.reset();
    } else if (id) {
        for (qsizetype index = 0; index < others_.size(); ++index) {
            const Entry& entry = others_[index];
            if (!entry.ids.contains(*id)) continue;
            const bool isOutlook = entry.ids == QSet<QString>{outlookID()};
            // Outlook in front is enough once its source is active, even before a post arrives. A
            // browser in front may show any page, so it is chosen only while a Gmail post is
            // fresh; otherwise the current choice stands.
            if (isOutlook ? entry.source->active() : entry.source->isFresh()) state->current = index;
            break;
        }
    }
    // Covers a source that stopped being active while in use, such as Outlook after its token is
    // gone, whichever application is in front.
    if (state->current && !others_[*state->current].source->active()) state->current.reset();

    if (!state->current) {
        onMail->store(true);
        MailObservation reading = co_await mail->observe(includeContent);
        if (std::optional<QString> key = selectionKey(reading.access)) state->mailSelection = key;
        co_return reading;
    }

    onMail->store(false);
    // Copied, because others_ belongs to this object, which may be gone once a reading below
    // suspends.
    const Entry entry = others_[*state->current];
    const bool clientInFront = id && entry.ids.contains(*id);
    MailObservation chosen = co_await entry.source->observe(includeContent);
    MailObservation fromMail = co_await mail->observe(includeContent);
    const std::optional<QString> key = selectionKey(fromMail.access);
    // An earlier key is required, so a first reading just sets the baseline. Going from message A
    // to nothing is no pick, but it is remembered, so selecting A again afterwards does count as a
    // move.
    const bool mailMoved =
        key && state->mailSelection && *key != *state->mailSelection && isPick(fromMail.access);
    if (key) state->mailSelection = key;
    // The front check keeps a client the user is working in from losing its place merely because
    // it has nothing to show.
    const bool stranded =
        showsNothing(chosen.access) && !clientInFront && fromMail.access.which() == MailAccess::Case::message;
    if (mailMoved || stranded) {
        state->current.reset();
        onMail->store(true);
        // The mail reading already taken is returned, so the switch shows in this same reading
        // without asking the mail client twice.
        co_return fromMail;
    }
    co_return chosen;
}

}  // namespace vantel
