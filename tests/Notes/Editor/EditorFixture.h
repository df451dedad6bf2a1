// A note editor over a holdable in-memory store and virtual time.
#pragma once

#include "Doubles/ManualTimers.h"
#include "Doubles/RecordingAnnouncer.h"
#include "HeldNoteStore.h"
#include "Notes/Editor/NoteEditorModel.h"

#include <gtest/gtest.h>

namespace vantel::test {

// The message ID and subject come from `name` and the account is fixed, so two calls with one name
// describe the same email; sender and dates stay unset.
inline SelectedMessage selectedMessage(const QString& name) {
    SelectedMessage m;
    m.messageID = Field<QString>::value(name + QStringLiteral("@example.com"));
    m.accountID = Field<QString>::value(QStringLiteral("account-1"));
    m.subject = Field<QString>::value(QStringLiteral("Subject ") + name);
    return m;
}

// Dereferenced unchecked: `selectedMessage` sets the message ID that resolving needs. The service
// is default-built like the model's own, so both arrive at the same identity.
inline ResolvedIdentity identityOf(const QString& name) {
    return *MessageIdentityService().resolve(selectedMessage(name)).identity();
}

class EditorFixture : public ::testing::Test {
protected:
    EditorFixture() { model.setAutosaveDelay(std::chrono::seconds(1)); }

    void select(MailAccess access) { model.selectionChanged({std::move(access), 0.1, clock.now()}); }
    void select(const QString& name) { select(MailAccess::message(selectedMessage(name))); }
    void storeNote(const QString& name, const QString& content) {
        // Goes straight to the inner store, so it is neither held by `store.hold` nor counted in
        // `store.saves`.
        [[maybe_unused]] auto ignored = store.inner.save(content, identityOf(name));
    }
    std::optional<QString> storedContent(const QString& name) {
        std::optional<QString> result;
        auto read = [&]() -> QCoro::Task<void> {
            auto note = co_await store.inner.note(identityOf(name));
            if (note) result = note->content;
        };
        // The result is returned as soon as this call comes back, which relies on the inner store
        // answering without suspending.
        read();
        return result;
    }
    // Moves the timers only; a test that needs a later wall time advances `clock` itself.
    void advance(std::chrono::milliseconds by) { timers.advance(by); }
    // Shows `name` with `content` stored for it.
    void showNote(const QString& name, const QString& content) {
        storeNote(name, content);
        select(name);
        ASSERT_TRUE(model.session());
        ASSERT_EQ(model.draft(), content);
    }

    ManualClock clock;
    ManualTimers timers;
    RecordingAnnouncer announcer;
    HeldNoteStore store;
    // Declared last, so it is built after the doubles it is given and destroyed before them.
    NoteEditorModel model{store, MessageIdentityService(), clock, timers, announcer};
};

}  // namespace vantel::test
