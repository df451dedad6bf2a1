// What the organiser bar works on: the shown email's identity, the id of its saved note,
// the label that goes with the email into a list, and, when the bar cannot be used, the
// sentence that says why.
#pragma once

#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/ResolvedIdentity.h"
#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct OrganizerSubject {
    std::optional<ResolvedIdentity> identity;  // absent when no single email is shown
    std::optional<QUuid> noteID;               // absent while the email has no saved note
    std::optional<QString> title;
    std::optional<QString> senderAddress;
    std::optional<Clock::WallTime> mailDate;
    std::optional<QString> blockedReason;  // present: the bar cannot be used, and this says why

    static QString noMessageSentence();    // "Select a message in Mail to use lists."
    static QString severalSentence();      // several messages are selected
    static QString fingerprintSentence();  // matched without a Message-ID
    static QString noStoreSentence();      // the organiser could not be opened

    // Every field absent but the blocked reason, noMessageSentence().
    static OrganizerSubject none();
    // The subject of the note editor's displayed session and its unavailable state.
    static OrganizerSubject forEditor(const std::optional<NoteEditorModel::Session>& session,
                                      const std::optional<NoteEditorModel::Unavailable>& unavailable);

    // An identity whose primary is not a fingerprint, and no blocked reason.
    bool isAvailable() const;

    bool operator==(const OrganizerSubject&) const = default;
};

// Whether an identity can be put into a list: its primary identity has a Message-ID.
bool hasMessageID(const ResolvedIdentity& identity);

}  // namespace vantel
