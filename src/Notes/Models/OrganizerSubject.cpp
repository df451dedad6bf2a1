/*
 * Turns the note editor's session and unavailable state into the subject the organiser bar works
 * on. A subject that can't be used carries the sentence to show in blockedReason. It may still
 * hold an identity, so an identity alone does not make the bar usable.
 */
#include "Notes/Models/OrganizerSubject.h"

#include "Mail/ChosenMailClient.h"

namespace vantel {

QString OrganizerSubject::noMessageSentence() {
    return QStringLiteral("Select a message in %1 to use lists.").arg(ChosenMailClient::name());
}

QString OrganizerSubject::severalSentence() {
    return QStringLiteral("Several messages are selected. Select one message to use lists.");
}

QString OrganizerSubject::fingerprintSentence() {
    return QStringLiteral(
        "This note is matched without a Message-ID, so it can't be added to a list or given tags.");
}

QString OrganizerSubject::noStoreSentence() {
    return QStringLiteral("Lists aren't available because the notes database couldn't be opened.");
}

OrganizerSubject OrganizerSubject::none() {
    OrganizerSubject subject;
    subject.blockedReason = noMessageSentence();
    return subject;
}

bool hasMessageID(const ResolvedIdentity& identity) {
    return identity.primary.which() != MessageIdentity::Case::fingerprint;
}

OrganizerSubject OrganizerSubject::forEditor(const std::optional<NoteEditorModel::Session>& session,
                                             const std::optional<NoteEditorModel::Unavailable>& unavailable) {
    if (!session) {
        // Without a session, only an ambiguous selection gets its own sentence; any other
        // unavailable state reads as no message selected.
        if (unavailable && unavailable->which == NoteEditorModel::Unavailable::Case::ambiguous) {
            OrganizerSubject several;
            several.blockedReason = severalSentence();
            return several;
        }
        return none();
    }
    OrganizerSubject subject;
    subject.identity = session->identity;
    // Set before the Message-ID check, so a note matched by fingerprint still reports its id while
    // title, sender and date stay absent.
    if (session->saved) subject.noteID = session->saved->id;
    if (!hasMessageID(session->identity)) {
        subject.blockedReason = fingerprintSentence();
        return subject;
    }
    subject.title = session->summary.subject;
    subject.senderAddress = session->summary.senderAddress;
    subject.mailDate = session->summary.date;
    return subject;
}

bool OrganizerSubject::isAvailable() const {
    // The identity is tested first because the next operand dereferences it.
    return identity && hasMessageID(*identity) && !blockedReason;
}

}  // namespace vantel
