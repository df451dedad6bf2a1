// A message organiser model over an in-memory organiser whose calls run at once on the
// calling thread, so a view's action has landed when the call returns; an email of
// Ann's, with or without a saved note; a clock at noon UTC on 15 December 2026.
#pragma once

#include "DirectOrganizerCaller.h"
#include "Doubles/InMemoryOrganizer.h"
#include "Doubles/RecordingAnnouncer.h"
#include "Notes/Models/MessageOrganizerModel.h"
#include "Notes/Organizer/Views/MenuEntry.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <string>
#include <vector>

namespace vantel::testing {

inline Clock::WallTime noon15December() {
    return Clock::WallTime(std::chrono::milliseconds(
        QDateTime(QDate(2026, 12, 15), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch()));
}

// "[x] name" checked, "[ ] name" unchecked, "~name" disabled, "-" divider,
// "name{a|b}" a submenu, "name" a plain item.
inline std::vector<std::string> describe(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const MenuEntry& e : entries) {
        std::string line;
        if (e.kind == MenuEntry::Kind::divider) {
            line = "-";
        } else if (e.kind == MenuEntry::Kind::submenu) {
            line = e.title.toStdString() + "{";
            const auto children = describe(e.children);
            for (size_t i = 0; i < children.size(); ++i) line += (i ? "|" : "") + children[i];
            line += "}";
        } else {
            if (!e.enabled) line += "~";
            if (e.checkable) line += e.checked ? "[x] " : "[ ] ";
            line += e.title.toStdString();
        }
        out.push_back(line);
    }
    return out;
}

inline const MenuEntry& entryTitled(const std::vector<MenuEntry>& entries, const QString& title) {
    for (const MenuEntry& e : entries)
        if (e.title == title) return e;
    static const MenuEntry none;
    ADD_FAILURE() << "no entry " << title.toStdString();
    return none;
}

struct OrganizerViewTest : ::testing::Test {
    ManualClock clock{noon15December()};
    InMemoryOrganizer store{clock};
    MessageOrganizerModel model{std::make_shared<DirectOrganizerCaller>(store)};
    RecordingAnnouncer announcer;
    const QTimeZone zone = QTimeZone::utc();
    ResolvedIdentity email{MessageIdentity::rfc("work", "<a@example.com>"), std::nullopt};

    OrganizerSubject subjectOf(const ResolvedIdentity& identity, std::optional<QUuid> noteID) {
        OrganizerSubject subject;
        subject.identity = identity;
        subject.noteID = noteID;
        subject.title = "Interview on Friday";
        subject.senderAddress = "Ann <ann@example.com>";
        return subject;
    }
    // Shows the email, with a saved note unless `withNote` is false.
    void showEmail(bool withNote = true) {
        std::optional<QUuid> noteID;
        if (withNote) noteID = store.addNote(email.primary);
        QCoro::waitFor(model.show(subjectOf(email, noteID)));
    }
};

}  // namespace vantel::testing
