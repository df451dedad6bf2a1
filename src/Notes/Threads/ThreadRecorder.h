// Files emails into their company threads. Every saved note's email is filed; a shown
// email is filed, and stamped as viewed, only while `remember` answers true (the user's
// "remember opened emails"). Emails without a Message-ID and emails without a detected
// company are skipped. Each filing runs on its own and reports nothing to the user: a
// failure only adds to failures(), a success calls onRecorded.
//
// Main thread only. Filings started before the recorder goes finish, but then neither
// count nor notify.
#pragma once

#include "Notes/Editor/NoteHookAttaching.h"
#include "Notes/MessageSummary.h"
#include "Notes/ResolvedIdentity.h"
#include "Notes/Threads/ThreadCalls.h"

#include <QObject>

#include <QCoroTask>

#include <functional>

namespace vantel {

class ThreadRecorder final : public QObject, public NoteHookAttaching {
    Q_OBJECT
public:
    ThreadRecorder(ThreadCalls store, std::function<bool()> remember, QObject* parent = nullptr);

    // Replaces the shown and saved hooks: the recorder is attached before every other
    // listener, which then keep and call what they find.
    void attach(EditorHooks& hooks, NoteEditorModel& editor) override;

    int failures() const { return failures_; }
    void setOnRecorded(std::function<void()> onRecorded) { onRecorded_ = std::move(onRecorded); }

    // Removes every filed email without a note, then every company left empty. Never throws.
    QCoro::Task<void> forgetEmailsWithoutNotes();

private:
    void record(const ResolvedIdentity& identity, const MessageSummary& summary, bool viewed);
    void countFailure();
    void notify();

    ThreadCalls store_;
    std::function<bool()> remember_;
    std::function<void()> onRecorded_;
    int failures_ = 0;
};

}  // namespace vantel
