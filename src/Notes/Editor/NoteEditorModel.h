// The one model of the note beside the email selected in the mail client. It follows
// each reading of the selection, loads that email's note, keeps unsaved work on screen
// until a save has stored it, saves the draft one autosave delay after the last change
// (and, while typing goes on, no later than autosaveLimit after the first unsaved one),
// deletes with an undo window and freezes while stored data is rewritten beneath it.
//
// Main thread only. Work started on a shown note remembers the session's id and lands
// only while that session is shown; loads land only while loadGeneration is unchanged.
// changed() is emitted once per operation that really changed an observed value (a new
// reading, an edit, the end of a load or a save), after all its fields are written, so
// observers never see a half-applied state such as a switch with neither note shown.
#pragma once

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/States/UnavailableContent.h"
#include "Appearance/Undo/PendingDelete.h"
#include "Mail/MailObservation.h"
#include "Notes/Editor/EditorTimers.h"
#include "Notes/IdentityIssue.h"
#include "Notes/MessageIdentityService.h"
#include "Notes/MessageSummary.h"
#include "Notes/ResolvedIdentity.h"
#include "Notes/Stores/Note.h"
#include "Notes/Stores/NoteStoreError.h"
#include "Notes/Stores/NoteStoring.h"
#include "Support/Clock.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantel {

class NoteEditorModel : public QObject {
    Q_OBJECT
public:
    struct Session {
        QUuid id;
        ResolvedIdentity identity;
        MessageSummary summary;
        std::optional<Note> saved;
        QString draft;

        QString savedContent() const { return saved ? saved->content : QString(); }
        bool operator==(const Session&) const = default;
    };

    struct Unavailable {
        enum class Case {
            ambiguous,      // number: the count
            providerError,  // number: the code
            identity,       // issue
            storage,        // error
            notStarted,
            mailNotRunning,
            noSelection,
            permissionDenied,
            timedOut,
            mailStarting,  // the mail client has just started and is not ready yet
        };
        Case which = Case::notStarted;
        int number = 0;
        IdentityIssue issue;
        std::optional<NoteStoreError> error;

        static Unavailable ambiguous(int count) { return {Case::ambiguous, count, {}, {}}; }
        static Unavailable providerError(int code) { return {Case::providerError, code, {}, {}}; }
        static Unavailable identityIssue(IdentityIssue issue) {
            return {Case::identity, 0, std::move(issue), {}};
        }
        static Unavailable storage(NoteStoreError error) { return {Case::storage, 0, {}, std::move(error)}; }
        static Unavailable of(Case which) { return {which, 0, {}, {}}; }

        // The sentence shown while a dirty note stays on screen and Mail shows this.
        QString heldDraftNotice() const;
        // The placeholder the note window shows for this reason.
        UnavailableContent content() const;
        // The case and its value, for the diagnosis line.
        QString textForm() const;

        bool operator==(const Unavailable&) const = default;
    };

    enum class FailedOperation { save, delete_ };

    struct Diagnosis {
        std::optional<QString> mailDigest;
        std::optional<QString> noteDigest;
        QString state;
        bool operator==(const Diagnosis&) const = default;
    };

    using MessageHook = std::function<void(const ResolvedIdentity&, const MessageSummary&)>;

    NoteEditorModel(NoteStoring& store, MessageIdentityService identityService,
                    const Clock& clock = Clock::system(), Timers& timers = Timers::system(),
                    Announcer& announcer = Announcer::silent());
    ~NoteEditorModel() override;

    // Selection following.
    void selectionChanged(const MailObservation& observation);

    // Stored values.
    const std::optional<Session>& session() const { return session_; }
    const std::optional<Session>& previousSession() const { return previousSession_; }
    const std::optional<Unavailable>& unavailable() const { return unavailable_; }
    bool isLoading() const { return isLoading_; }
    bool isSaving() const { return isSaving_; }
    bool isDeleting() const { return isDeleting_; }
    PendingDelete& deletes() { return *deletes_; }
    const PendingDelete& deletes() const { return *deletes_; }
    bool isRestoreInProgress() const { return isRestoreInProgress_; }
    bool isSavingBeforeSwitch() const { return isSavingBeforeSwitch_; }
    const std::optional<NoteStoreError>& operationError() const { return operationError_; }
    std::optional<FailedOperation> failedOperation() const { return failedOperation_; }
    const std::optional<Unavailable>& liveSelectionNote() const { return liveSelectionNote_; }
    std::optional<Clock::WallTime> loadStartedAt() const { return loadStartedAt_; }
    int loadGeneration() const { return loadGeneration_; }

    // Hooks, set once by the environment.
    void setOnNoteSaved(MessageHook hook) { onNoteSaved_ = std::move(hook); }
    void setOnNoteDeleted(std::function<void()> hook) { onNoteDeleted_ = std::move(hook); }
    void setOnMessageShown(MessageHook hook) { onMessageShown_ = std::move(hook); }

    // None turns autosave off.
    void setAutosaveDelay(std::optional<std::chrono::nanoseconds> delay) { autosaveDelay_ = delay; }
    // Steady typing never pauses for the autosave delay: a changed draft is saved at the
    // latest this long after its first unsaved change, so a crash loses seconds, not a paragraph.
    static constexpr std::chrono::seconds autosaveLimit{3};
    // A save refused because another program holds the database's write lock is tried
    // again by itself, first after this wait, doubling each time up to saveRetryLimit: a
    // few seconds, so a lock held for minutes is followed by the save within seconds of
    // its release.
    static constexpr std::chrono::seconds firstSaveRetry{1};
    static constexpr std::chrono::seconds saveRetryLimit{4};
    std::optional<std::chrono::nanoseconds> autosaveDelay() const { return autosaveDelay_; }

    // Derived values.
    bool isDirty() const;
    const std::optional<Session>& displayedSession() const { return session_ ? session_ : previousSession_; }
    bool isSwitching() const { return !session_ && previousSession_; }
    bool hasSavedNote() const { return session_ && session_->saved; }
    bool isOpen(const MessageIdentity& identity) const;
    QString draft() const;
    bool canSave() const;
    bool isDeletePending() const { return deletes_->pending().has_value(); }
    bool blocksRestore() const;

    // Editing and saving.
    void setDraft(const QString& text);
    // The draft changed on the user's behalf (a to-do ticked from Home): the editor on
    // screen applies it in place as one undoable edit instead of replacing its text.
    void editDraft(const QString& text);
    // True while editDraft's change is being announced.
    bool isEditingDraft() const { return editingDraft_; }
    // Finishes when the save ended or was skipped; the outcome is in operationError and isDirty.
    QCoro::Task<void> save();
    // An edit the editor refused because the note would pass the store's limit: shown as the
    // store's own refusal of a save, and gone with the next save that works.
    void refuseTooLong(qsizetype limit);

    // A command's change to the note on screen (a line added, a to-do ticked): the new
    // draft from the current one, or none when there is nothing to change.
    using DraftChange = std::function<std::optional<QString>(const QString& draft)>;
    enum class ChangeOutcome { saved, nothingToChange, failed };
    // Saves the change all or nothing. The changed draft is stored first; only once it is
    // stored does the draft take it, as one undoable edit, and typing done meanwhile is
    // kept (the change is made again on it). Refused while a restore runs, a delete waits
    // or no note is shown; refused, failed, or with another note shown by the end, the
    // draft, the editor's undo and the error line stay as they were.
    QCoro::Task<ChangeOutcome> saveChange(DraftChange change);
    void noteChangedElsewhere(const Note& note);

    // A draft the app could not save before it ended is kept in this file, one per email,
    // and offered whenever its email is shown, until it is saved or reverted. Set once by the environment,
    // before the first selection; reads what the last launch kept.
    void setDraftRecoveryPath(QString path);
    // Writes the shown note's unsaved draft for the next launch (termination only: nobody
    // is there to be asked); false when there is none or it could not be written.
    bool keepDraftForNextLaunch();
    // The draft on screen is the one the last launch kept, not yet saved.
    bool hasRecoveredDraft() const;
    // A save refused under another program's lock waits to be tried again.
    bool isWaitingForLock() const { return saveRetryTask_ != nullptr; }

    // Revert, delete, restore freeze and diagnosis.
    void revert();
    // Finishes once the delete is scheduled (after an earlier one committed).
    QCoro::Task<void> deleteNoteUndoably();
    void beginRestore();
    void finishRestore(bool succeeded);
    // Reads the shown email's note again unless a draft is unsaved: a link of restored
    // accounts may have put a note under it.
    void reloadShown();
    Diagnosis diagnosis(Clock::WallTime now) const;

    // The text form of an identity fed to the digest.
    static QString identityText(const MessageIdentity& identity);

Q_SIGNALS:
    void changed();

private:
    struct Target {
        std::optional<ResolvedIdentity> identity;
        std::optional<Unavailable> unavailable;
        bool operator==(const Target&) const = default;
    };

    Target target(const MailObservation& observation) const;
    static MessageSummary summaryOf(const MailObservation& observation);
    void reconcile();
    void apply(const Target& target, const MessageSummary& summary, bool forceReload);
    void followSummary(const MessageSummary& summary);
    void scheduleAutosave();
    void cancelAutosave();
    void scheduleSaveRetry();
    // Ends isSaving and lets the calls waiting for it try again, from the event loop.
    void finishSaving();
    void releaseSaveTurns();

    static QCoro::Task<void> load(QPointer<NoteEditorModel> self, NoteStoring* store,
                                  ResolvedIdentity identity, MessageSummary summary, int generation,
                                  std::shared_ptr<PendingDelete> deletes);
    static QCoro::Task<void> autosave(QPointer<NoteEditorModel> self, std::shared_ptr<EditorDelay> delay,
                                      QUuid sessionID);
    // A retry keeps the refusal's error on screen until it succeeds.
    static QCoro::Task<void> saveOf(QPointer<NoteEditorModel> self, bool retry = false);
    static QCoro::Task<void> commitDelete(QPointer<NoteEditorModel> self, ResolvedIdentity identity,
                                          QUuid sessionID);

    // Collects the changes of one operation; the outermost batch emits changed() once
    // at its end when anything changed. Scoped to code that does not suspend.
    class ChangeBatch {
    public:
        explicit ChangeBatch(NoteEditorModel* model);
        ~ChangeBatch();
        ChangeBatch(const ChangeBatch&) = delete;
        ChangeBatch& operator=(const ChangeBatch&) = delete;

    private:
        QPointer<NoteEditorModel> model_;
    };

    void noteChange();
    template <typename T>
    void set(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        noteChange();
    }
    void setOperationError(std::optional<NoteStoreError> error, std::optional<FailedOperation> failed);
    void forgetKeptDraft(const ResolvedIdentity& identity);

    struct KeptDraft {
        QString identity;  // identityText of the primary identity
        QString draft;
    };
    const KeptDraft* keptDraftOf(const ResolvedIdentity& identity) const;
    bool writeKeptDrafts(const std::vector<KeptDraft>& drafts) const;
    void setSessionDraft(const QString& text);

    std::optional<Session> session_;
    std::optional<Session> previousSession_;
    std::optional<Unavailable> unavailable_ = Unavailable::of(Unavailable::Case::notStarted);
    bool isLoading_ = false;
    bool isSaving_ = false;
    bool editingDraft_ = false;
    bool isDeleting_ = false;
    std::shared_ptr<PendingDelete> deletes_;
    bool isRestoreInProgress_ = false;
    bool isSavingBeforeSwitch_ = false;
    std::optional<NoteStoreError> operationError_;
    std::optional<FailedOperation> failedOperation_;
    std::optional<Unavailable> liveSelectionNote_;
    std::optional<Clock::WallTime> loadStartedAt_;
    MessageHook onNoteSaved_;
    std::function<void()> onNoteDeleted_;
    MessageHook onMessageShown_;
    std::optional<std::chrono::nanoseconds> autosaveDelay_;
    std::shared_ptr<EditorDelay> autosaveTask_;
    std::shared_ptr<EditorDelay> autosaveLimitTask_;  // started by the first unsaved change
    QUuid autosaveLimitSession_;
    std::shared_ptr<EditorDelay> saveRetryTask_;
    // One per saveChange call waiting for the save under way, so no call's wait outlives it.
    std::vector<std::shared_ptr<EditorDelay>> saveTurns_;
    int saveRetries_ = 0;  // refusals in a row
    QString recoveryPath_;
    std::vector<KeptDraft> kept_;  // one per email, oldest first
    NoteStoring& store_;
    MessageIdentityService identityService_;
    std::optional<MailObservation> latest_;
    int loadGeneration_ = 0;
    int batchDepth_ = 0;
    bool changePending_ = false;
    const Clock& clock_;
    Timers& timers_;
};

}  // namespace vantel
