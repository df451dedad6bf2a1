/*
 * Keeps one note on screen in step with the message selected in the mail client, without losing
 * typed text. An observation goes through target to reconcile, which either switches by apply and
 * load or first has the unsaved draft stored; a finished save calls reconcile again, so a held
 * switch then goes on. Coroutines outlive the moment they were started in, so after waiting they
 * check that the model still exists and compare the load generation or the session id. Changes
 * made inside a ChangeBatch reach listeners as a single signal.
 */
#include "Notes/Editor/NoteEditorModel.h"

#include "Mail/ChosenMailClient.h"

#include "Mail/SelectionMonitor.h"
#include "Support/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vantel {

namespace {

// White space alone counts as blank, and canSave refuses a blank draft.
bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

// Rethrows the caught exception to sort it by type, so callers can keep the failure as a value
// past their catch block. What is not a NoteStoreError becomes a general database error.
NoteStoreError storeError(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const NoteStoreError& error) {
        return error;
    } catch (...) {
        return NoteStoreError::database(-1, QStringLiteral("unexpected error"));
    }
}

bool isLockRefusal(const NoteStoreError& error) {
    return error.isLockRefusal();
}

}  // namespace

NoteEditorModel::NoteEditorModel(NoteStoring& store, MessageIdentityService identityService,
                                 const Clock& clock, Timers& timers, Announcer& announcer)
    : deletes_(std::make_shared<PendingDelete>(announcer, timers)),
      store_(store),
      identityService_(std::move(identityService)),
      clock_(clock),
      timers_(timers) {
    // Routed through noteChange, so a change of the pending delete joins an open batch instead of
    // signalling in the middle of it.
    connect(deletes_.get(), &PendingDelete::pendingChanged, this, &NoteEditorModel::noteChange);
}

NoteEditorModel::~NoteEditorModel() {
    // A running load or delete may hold the shared delete object longer than the model lives, and
    // its signal must not reach a model being destroyed.
    deletes_->disconnect(this);
    cancelAutosave();
    // A cancelled turn ends its call as failed without touching the model.
    for (const auto& turn : std::exchange(saveTurns_, {})) turn->cancel();
}

NoteEditorModel::ChangeBatch::ChangeBatch(NoteEditorModel* model) : model_(model) {
    if (model_) ++model_->batchDepth_;
}

// Batches nest, and the outermost one signals, if anything changed. The flag is cleared before the
// signal, so a slot that changes the model again gets a signal of its own. The model is not
// touched after the signal, because a slot may have deleted it.
NoteEditorModel::ChangeBatch::~ChangeBatch() {
    if (!model_ || --model_->batchDepth_ > 0) return;
    if (std::exchange(model_->changePending_, false)) Q_EMIT model_->changed();
}

void NoteEditorModel::noteChange() {
    if (batchDepth_ > 0)
        changePending_ = true;
    else
        Q_EMIT changed();
}

void NoteEditorModel::selectionChanged(const MailObservation& observation) {
    ChangeBatch batch(this);
    set(latest_, std::optional(observation));
    // During a restore the observation is just remembered; finishRestore applies the latest one.
    if (!isRestoreInProgress_) reconcile();
}

bool NoteEditorModel::isDirty() const {
    // Compares texts instead of keeping a flag, so typing a word and removing it again leaves the
    // note clean.
    return session_ && session_->draft != session_->savedContent();
}

bool NoteEditorModel::isOpen(const MessageIdentity& identity) const {
    return session_ && (session_->identity.primary == identity || session_->identity.fallback == identity);
}

QString NoteEditorModel::draft() const {
    const auto& shown = displayedSession();
    return shown ? shown->draft : QString();
}

// An emptied note is dirty but cannot be saved, so clearing the text does not overwrite the stored
// note with nothing. Reconcile relies on this rule when it drops a blank draft.
bool NoteEditorModel::canSave() const {
    return session_ && isDirty() && !isBlank(session_->draft) && !isSaving_ && !isRestoreInProgress_;
}

// Names the states in which work has yet to reach the store or is on its way there, together with
// a restore already running.
bool NoteEditorModel::blocksRestore() const {
    return isDirty() || isSaving_ || isDeleting_ || isDeletePending() || isRestoreInProgress_;
}

void NoteEditorModel::setOperationError(std::optional<NoteStoreError> error,
                                        std::optional<FailedOperation> failed) {
    // A failed operation does not stand without an error, so clearing the error clears both.
    if (!error) failed.reset();
    if (operationError_ == error && failedOperation_ == failed) return;
    operationError_ = std::move(error);
    failedOperation_ = failed;
    noteChange();
}

void NoteEditorModel::setSessionDraft(const QString& text) {
    if (!session_ || session_->draft == text) return;
    session_->draft = text;
    noteChange();
}

// Selection following.

NoteEditorModel::Target NoteEditorModel::target(const MailObservation& observation) const {
    using C = MailAccess::Case;
    // Exactly one of the two fields of the result is set. Callers rely on it: they test
    // unavailable and otherwise read identity without a further check.
    const MailAccess& access = observation.access;
    auto unavailable = [](Unavailable reason) { return Target{std::nullopt, std::move(reason)}; };
    switch (access.which()) {
        case C::message: {
            const IdentityResolution resolution = identityService_.resolve(*access.selectedMessage());
            if (const ResolvedIdentity* identity = resolution.identity())
                return Target{*identity, std::nullopt};
            return unavailable(Unavailable::identityIssue(*resolution.issue()));
        }
        case C::failed:
            return unavailable(Unavailable::providerError(access.number()));
        case C::multipleSelected:
            return unavailable(Unavailable::ambiguous(access.number()));
        case C::mailNotRunning:
            return unavailable(Unavailable::of(Unavailable::Case::mailNotRunning));
        case C::permissionDenied:
            return unavailable(Unavailable::of(Unavailable::Case::permissionDenied));
        case C::timedOut:
            return unavailable(Unavailable::of(Unavailable::Case::timedOut));
        case C::noSelection:
            return unavailable(Unavailable::of(Unavailable::Case::noSelection));
        case C::starting:
            return unavailable(Unavailable::of(Unavailable::Case::mailStarting));
    }
    // Reached for a value that none of the cases names.
    return unavailable(Unavailable::of(Unavailable::Case::noSelection));
}

MessageSummary NoteEditorModel::summaryOf(const MailObservation& observation) {
    if (const SelectedMessage* message = observation.access.selectedMessage())
        return MessageSummary::from(*message);
    return MessageSummary::empty();
}

// Brings the session in line with the latest observation. A clean session switches at once through
// apply. A dirty one stays while the mail client offers no message or the same one, and is saved
// first when it offers another.
void NoteEditorModel::reconcile() {
    if (!latest_) return;
    const Target wanted = target(*latest_);
    if (session_ && isDirty()) {
        // There is nothing to switch to, so the unsaved note stays and liveSelectionNote_ tells
        // what the mail client shows instead.
        if (wanted.unavailable) {
            set(isSavingBeforeSwitch_, false);
            set(liveSelectionNote_, wanted.unavailable);
            return;
        }
        if (wanted.identity->primary == session_->identity.primary) {
            set(isSavingBeforeSwitch_, false);
            set(liveSelectionNote_, std::optional<Unavailable>());
            followSummary(summaryOf(*latest_));
            return;
        }
        set(liveSelectionNote_, std::optional<Unavailable>());
        // A blank draft can never be saved, so waiting for its save would hold the switch for
        // good. It goes back to the saved text, and the switch goes on below.
        if (isBlank(session_->draft)) {
            setSessionDraft(session_->savedContent());
        } else {
            set(isSavingBeforeSwitch_, true);
            // A save already under way calls reconcile when it ends, so a second one is not
            // started. The new save is not awaited; it too comes back here.
            if (!isSaving_) saveOf(QPointer<NoteEditorModel>(this));
            return;
        }
    }
    set(isSavingBeforeSwitch_, false);
    set(liveSelectionNote_, std::optional<Unavailable>());
    apply(wanted, summaryOf(*latest_), false);
}

// Puts the target on screen: the reason when there is no message, otherwise a load of its note.
// With forceReload the note is read again even if it is the one shown.
void NoteEditorModel::apply(const Target& wanted, const MessageSummary& summary, bool forceReload) {
    if (wanted.unavailable) {
        // Outdates a load still running, whose late answer would otherwise replace the reason
        // shown.
        ++loadGeneration_;
        set(session_, std::optional<Session>());
        set(previousSession_, std::optional<Session>());
        set(isLoading_, false);
        set(loadStartedAt_, std::optional<Clock::WallTime>());
        set(unavailable_, wanted.unavailable);
        setOperationError(std::nullopt, std::nullopt);
        return;
    }
    const ResolvedIdentity& identity = *wanted.identity;
    if (!forceReload && session_ && session_->identity.primary == identity.primary) {
        followSummary(summary);
        return;
    }
    const int generation = ++loadGeneration_;
    // The old note stays on display while the next one loads, as a clean copy that setDraft
    // compares typed text against. When a third message is chosen before the second has loaded,
    // session_ is empty here and the copy of the first note remains.
    if (session_) {
        Session kept = *session_;
        kept.draft = kept.savedContent();
        set(previousSession_, std::optional(kept));
    }
    set(session_, std::optional<Session>());
    set(unavailable_, std::optional<Unavailable>());
    set(isLoading_, true);
    set(loadStartedAt_, std::optional(clock_.now()));
    setOperationError(std::nullopt, std::nullopt);
    // Runs on unawaited and may outlast the model, hence the guarded pointer, the separate store
    // pointer and the shared delete object.
    load(QPointer<NoteEditorModel>(this), &store_, identity, summary, generation, deletes_);
}

// Two messages may share a Message-ID and so a note: what names the message follows the
// one selected, the note and its draft stay.
void NoteEditorModel::followSummary(const MessageSummary& summary) {
    // An equal summary is left alone, so repeated observations of one message cause no signal.
    if (!session_ || session_->summary == summary) return;
    Session shown = *session_;
    shown.summary = summary;
    set(session_, std::optional(shown));
}

QCoro::Task<void> NoteEditorModel::load(QPointer<NoteEditorModel> self, NoteStoring* store,
                                        ResolvedIdentity identity, MessageSummary summary, int generation,
                                        std::shared_ptr<PendingDelete> deletes) {
    // Moving to another note ends the undo window of the last delete.
    co_await deletes->commitNow();
    // Read after the pending delete has been committed, so choosing the deleted note's message
    // again does not bring up the note about to vanish.
    std::optional<Note> found;
    std::optional<NoteStoreError> failure;
    try {
        found = co_await store->note(identity);
    } catch (...) {
        failure = storeError(std::current_exception());
    }
    // The model may be gone or have moved on. If this load has generation 4 and another message
    // made it 5, the answer is dropped, whichever of the two loads ends first.
    if (!self || self->loadGeneration_ != generation) co_return;
    {
        ChangeBatch batch(self);
        self->set(self->isLoading_, false);
        self->set(self->loadStartedAt_, std::optional<Clock::WallTime>());
        self->set(self->previousSession_, std::optional<Session>());
        if (failure) {
            // A failed read leaves no session, so nothing can be typed over a note whose stored
            // text is unknown.
            self->set(self->unavailable_, std::optional(Unavailable::storage(*failure)));
            co_return;
        }
        // A fresh id for each load lets saves, timers and deletes begun for an earlier session
        // notice that it is gone, even when the same note is shown again.
        Session shown{QUuid::createUuid(), identity, summary, found, found ? found->content : QString()};
        // A draft an earlier launch could not save comes back as this note's unsaved work;
        // one the note already holds has nothing left to offer.
        const KeptDraft* kept = self->keptDraftOf(identity);
        // A recovered draft differs from the stored text, so the session starts dirty and is
        // scheduled for saving like typed work.
        const bool recovered = kept && kept->draft != shown.draft;
        if (recovered) shown.draft = kept->draft;
        self->set(self->session_, std::optional(shown));
        if (recovered)
            self->scheduleAutosave();
        else if (kept)
            self->forgetKeptDraft(identity);
    }
    // The signal sent at the end of the batch may have deleted the model, so the pointer is
    // checked once more.
    if (self && self->onMessageShown_) self->onMessageShown_(identity, summary);
}

// Draft, autosave and save.

void NoteEditorModel::setDraft(const QString& text) {
    // Text typed while a delete is pending would be wiped when the delete commits, so it is not
    // accepted.
    if (isRestoreInProgress_ || isDeletePending()) return;
    ChangeBatch batch(this);
    // Keys typed while the next note loads went into the note still on screen: it comes
    // back with them, and is saved before the note window follows the mail again.
    const bool typedAtASwitch = isSwitching() && text != previousSession_->draft;
    if (typedAtASwitch) {
        // Outdates the load under way, which would otherwise replace the note that comes back.
        // That note keeps its old session id.
        ++loadGeneration_;
        Session back = *previousSession_;
        set(previousSession_, std::optional<Session>());
        set(isLoading_, false);
        set(loadStartedAt_, std::optional<Clock::WallTime>());
        set(session_, std::optional(back));
    }
    if (!session_) return;
    if (text != session_->draft) {
        setSessionDraft(text);
        scheduleAutosave();
    }
    // The latest observation still names the other message, so reconcile saves the returned draft
    // and then follows the mail client again.
    if (typedAtASwitch) {
        reconcile();
        return;
    }
    // A failed save leaves the switch waiting. Further typing keeps it waiting for the next save,
    // but a draft taken back to the saved text or emptied has nothing left to save, so the error
    // goes and the switch proceeds.
    if (isSavingBeforeSwitch_ && !isSaving_) {
        if (isDirty() && !isBlank(session_->draft)) return;
        setOperationError(std::nullopt, std::nullopt);
        reconcile();
    }
}

// Sets the draft while editingDraft_ marks it as an edit to be made in place. The flag returns to
// its former value, not to false, so a nested call does not end an outer one.
void NoteEditorModel::editDraft(const QString& text) {
    const bool was = std::exchange(editingDraft_, true);
    setDraft(text);
    editingDraft_ = was;
}

// Stops the three timers that lead to a save. The fields are emptied before each cancel, because
// cancelling resumes the waiting coroutine inside this call.
void NoteEditorModel::cancelAutosave() {
    if (autosaveTask_) std::exchange(autosaveTask_, nullptr)->cancel();
    if (autosaveLimitTask_) std::exchange(autosaveLimitTask_, nullptr)->cancel();
    if (saveRetryTask_) std::exchange(saveRetryTask_, nullptr)->cancel();
}

// Runs two delays: the quiet one starts over with each edit, while the limit counts on from the
// first. Were the quiet delay 1 s and the limit 10 s, a key every half second would put off the
// first without end, and the second would save after 10 s.
void NoteEditorModel::scheduleAutosave() {
    if (autosaveTask_) std::exchange(autosaveTask_, nullptr)->cancel();
    // Without a delay set, autosave is off, and a limit still running is stopped too.
    if (!autosaveDelay_ || !session_) {
        if (autosaveLimitTask_) std::exchange(autosaveLimitTask_, nullptr)->cancel();
        return;
    }
    autosaveTask_ = EditorDelay::start(timers_, *autosaveDelay_);
    autosave(QPointer<NoteEditorModel>(this), autosaveTask_, session_->id);
    // Unlike the quiet delay, the limit is not restarted by later edits.
    if (autosaveLimitTask_ && autosaveLimitSession_ == session_->id) return;
    if (autosaveLimitTask_) std::exchange(autosaveLimitTask_, nullptr)->cancel();
    // A quiet delay as long as the limit or longer runs alone, with no limit to cut it short.
    if (*autosaveDelay_ >= autosaveLimit) return;
    autosaveLimitSession_ = session_->id;
    autosaveLimitTask_ = EditorDelay::start(timers_, autosaveLimit);
    autosave(QPointer<NoteEditorModel>(this), autosaveLimitTask_, session_->id);
}

// Waits for one delay and then saves. The quiet delay, the limit and the retry all come through
// here and are told apart by the field that holds them.
QCoro::Task<void> NoteEditorModel::autosave(QPointer<NoteEditorModel> self,
                                            std::shared_ptr<EditorDelay> delay, QUuid sessionID) {
    const bool elapsed = co_await *delay;
    if (!elapsed || !self) co_return;
    // A delay that has ended is taken out of its field. A spent limit left there would look to
    // scheduleAutosave like one still running, and no new one would start.
    if (self->autosaveTask_ == delay) self->autosaveTask_.reset();
    if (self->autosaveLimitTask_ == delay) self->autosaveLimitTask_.reset();
    const bool retry = self->saveRetryTask_ == delay;
    if (retry) self->saveRetryTask_.reset();
    // The timer belongs to one session; if another note has come on screen, that note is not saved
    // on its behalf.
    if (!self->session_ || self->session_->id != sessionID) co_return;
    // Once begun, the save runs to its end whatever happens to this task.
    co_await saveOf(self, retry);
}

void NoteEditorModel::finishSaving() {
    set(isSaving_, false);
    if (saveTurns_.empty()) return;
    // Not from inside this save's own change batch: the waiting calls resume once it ended.
    QMetaObject::invokeMethod(this, &NoteEditorModel::releaseSaveTurns, Qt::QueuedConnection);
}

// The list is emptied first, because a resumed call may queue a new turn while the loop is still
// running.
void NoteEditorModel::releaseSaveTurns() {
    // A call that finds another save begun meanwhile takes a new turn.
    for (const auto& turn : std::exchange(saveTurns_, {})) turn->finish(true);
}

// Tries a refused save again after a wait that doubles each time up to a limit. The first retry
// waits firstSaveRetry, the second twice and the third four times as long. The loop stops once the
// limit is reached, so a high count cannot overflow the wait.
void NoteEditorModel::scheduleSaveRetry() {
    if (saveRetryTask_) std::exchange(saveRetryTask_, nullptr)->cancel();
    if (!session_) return;
    std::chrono::nanoseconds wait = firstSaveRetry;
    for (int i = 0; i < saveRetries_ && wait < saveRetryLimit; ++i) wait *= 2;
    wait = std::min<std::chrono::nanoseconds>(wait, saveRetryLimit);
    ++saveRetries_;
    // Goes through autosave, which knows a retry by this field and tells saveOf to keep the error
    // on screen.
    saveRetryTask_ = EditorDelay::start(timers_, wait);
    autosave(QPointer<NoteEditorModel>(this), saveRetryTask_, session_->id);
}

// Reports a refused text as a failed save although none ran; the draft is left as it is.
void NoteEditorModel::refuseTooLong(qsizetype limit) {
    if (!session_) return;
    setOperationError(NoteStoreError::contentTooLong(limit), FailedOperation::save);
}

QCoro::Task<void> NoteEditorModel::save() {
    return saveOf(QPointer<NoteEditorModel>(this));
}

// Stores the draft as it stands now. The function is static and takes a guarded pointer because
// the model may be destroyed during the write; what is needed to finish the write is copied
// beforehand.
QCoro::Task<void> NoteEditorModel::saveOf(QPointer<NoteEditorModel> self, bool retry) {
    if (!self) co_return;
    // This save covers whatever the timers were waiting for. A call that comes from autosave has
    // already taken its own delay out of the fields.
    self->cancelAutosave();
    if (self->isRestoreInProgress_ || !self->canSave()) co_return;
    const Session copy = *self->session_;
    NoteStoring* store = &self->store_;
    {
        ChangeBatch batch(self);
        self->set(self->isSaving_, true);
        // A retry leaves the earlier error standing until a save works, so it does not vanish and
        // come back with each attempt.
        if (!retry) self->setOperationError(std::nullopt, std::nullopt);
    }
    std::optional<Note> stored;
    std::optional<NoteStoreError> failure;
    try {
        stored = co_await store->save(copy.draft, copy.identity);
    } catch (...) {
        failure = storeError(std::current_exception());
    }
    if (!self) co_return;
    {
        ChangeBatch batch(self);
        self->finishSaving();
        // Another session has taken the place of the one saved, and the result must not be put on
        // it.
        if (!self->session_ || self->session_->id != copy.id) co_return;
        if (failure) {
            self->setOperationError(failure, FailedOperation::save);
            // Nothing else may come to save it (no key, no other email): try again alone.
            if (isLockRefusal(*failure))
                self->scheduleSaveRetry();
            else
                self->saveRetries_ = 0;
            co_return;
        }
        self->saveRetries_ = 0;
        self->setOperationError(std::nullopt, std::nullopt);
        // Keys typed during the write stay in the draft. If "ab" was sent and "abc" is there now,
        // saved holds "ab", the note stays dirty, and its kept draft is not forgotten yet.
        self->session_->saved = stored;
        self->noteChange();
        if (!self->isDirty()) self->forgetKeptDraft(copy.identity);
    }
    if (self->onNoteSaved_) self->onNoteSaved_(copy.identity, copy.summary);
    // The callback may have deleted the model.
    if (!self) co_return;
    ChangeBatch batch(self);
    // Typing that came during the write gets its own autosave. If a switch is waiting, reconcile
    // saves it at once instead, and the cancel in saveOf stops the timer just started.
    if (self->isDirty()) self->scheduleAutosave();
    self->reconcile();
}

// Stores the changed draft first and shows the change afterwards, so a failed save leaves the text
// on screen alone. The outcome speaks of the store: it is saved even when the model or the session
// went away during the write.
QCoro::Task<NoteEditorModel::ChangeOutcome> NoteEditorModel::saveChange(DraftChange change) {
    QPointer<NoteEditorModel> self(this);
    // A save under way stores the older draft; the change follows it.
    while (self && self->isSaving_) {
        auto turn = std::make_shared<EditorDelay>();
        self->saveTurns_.push_back(turn);
        if (!co_await *turn) co_return ChangeOutcome::failed;
    }
    if (!self || !self->session_ || self->isRestoreInProgress_ || self->isDeletePending())
        co_return ChangeOutcome::failed;
    const Session before = *self->session_;
    // Nothing is returned when the change does not fit the draft; this ends the call before any
    // write.
    const std::optional<QString> changed = change(before.draft);
    if (!changed) co_return ChangeOutcome::nothingToChange;
    NoteStoring* store = &self->store_;
    {
        ChangeBatch batch(self);
        // Holds autosave and other saves back, so none stores the draft without the change.
        self->cancelAutosave();
        self->set(self->isSaving_, true);
    }
    std::optional<Note> stored;
    try {
        stored = co_await store->save(*changed, before.identity);
    } catch (...) {
    }
    if (!self) co_return stored ? ChangeOutcome::saved : ChangeOutcome::failed;
    const bool shown = self->session_ && self->session_->id == before.id;
    // The editor takes what follows in place, as one undoable edit.
    const bool wasEditing = std::exchange(self->editingDraft_, true);
    {
        ChangeBatch batch(self);
        self->finishSaving();
        if (stored && shown) {
            self->session_->saved = stored;
            self->noteChange();
            const QString now = self->session_->draft;
            // If nothing was typed meanwhile, the draft takes the stored text. Otherwise the
            // change is applied to the newer draft: for a change that appends "!", "a" was stored
            // as "a!", and "ab" typed meanwhile becomes "ab!" and stays dirty. Where the change no
            // longer fits, the typed text stays as it is.
            self->setSessionDraft(now == before.draft ? *changed : change(now).value_or(now));
        }
    }
    const ChangeOutcome outcome = stored ? ChangeOutcome::saved : ChangeOutcome::failed;
    // The signal at the end of the batch may have led to the model's deletion.
    if (!self) co_return outcome;
    self->editingDraft_ = wasEditing;
    // The email came on screen again meanwhile: a clean draft takes the stored note.
    if (stored && !shown) self->noteChangedElsewhere(*stored);
    if (stored && self->onNoteSaved_) self->onNoteSaved_(before.identity, before.summary);
    if (!self) co_return outcome;
    {
        ChangeBatch batch(self);
        if (self->isDirty()) self->scheduleAutosave();
        self->reconcile();
    }
    co_return outcome;
}

// Takes over a note that was stored by another route. A dirty or saving session refuses it, since
// its draft is newer work. The session id stays, as this is still the same note on screen.
void NoteEditorModel::noteChangedElsewhere(const Note& note) {
    if (!session_ || isDirty() || isSaving_) return;
    ChangeBatch batch(this);
    if (note.identity != session_->identity.primary && note.identity != session_->identity.fallback) return;
    Session updated = *session_;
    updated.saved = note;
    updated.draft = note.content;
    set(session_, std::optional(updated));
}

// Revert, delete, restore and diagnosis.

// The file holds every kept draft under "drafts"; the newest also stands alone at the top,
// the form a file with a single draft has always had, which still loads.
void NoteEditorModel::setDraftRecoveryPath(QString path) {
    recoveryPath_ = std::move(path);
    kept_.clear();
    QFile file(recoveryPath_);
    if (recoveryPath_.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    const auto json =
        nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object()) return;
    const auto add = [this](const nlohmann::json& entry) {
        if (!entry.is_object() || !entry.contains("identity") || !entry.contains("draft") ||
            !entry["identity"].is_string() || !entry["draft"].is_string())
            return;
        const QString identity = QString::fromStdString(entry["identity"].get<std::string>());
        // The first entry of an identity wins. In a file that lists A and B with B also at the
        // top, the list gives both and the copy at the top, added last, is passed over; a file
        // with just the top entry gives that one.
        if (std::any_of(kept_.begin(), kept_.end(),
                        [&](const KeptDraft& k) { return k.identity == identity; }))
            return;
        kept_.push_back({identity, QString::fromStdString(entry["draft"].get<std::string>())});
    };
    if (json.contains("drafts") && json["drafts"].is_array())
        for (const auto& entry : json["drafts"]) add(entry);
    add(json);
}

// The pointer leads into kept_ and is valid until that list changes, so callers finish with it
// before they replace the list.
const NoteEditorModel::KeptDraft* NoteEditorModel::keptDraftOf(const ResolvedIdentity& identity) const {
    const QString key = identityText(identity.primary);
    const auto found =
        std::find_if(kept_.begin(), kept_.end(), [&](const KeptDraft& k) { return k.identity == key; });
    return found == kept_.end() ? nullptr : &*found;
}

// Makes the file hold exactly these drafts and tells whether that worked. An empty list removes
// the file, and a file already absent counts as success.
bool NoteEditorModel::writeKeptDrafts(const std::vector<KeptDraft>& drafts) const {
    try {
        if (drafts.empty()) {
            if (QFile::exists(recoveryPath_) && !QFile::remove(recoveryPath_)) return false;
            return true;
        }
        nlohmann::json list = nlohmann::json::array();
        for (const KeptDraft& kept : drafts)
            list.push_back({{"identity", kept.identity.toStdString()}, {"draft", kept.draft.toStdString()}});
        // The last draft in the list is the newest, since keepDraftForNextLaunch appends it there.
        const nlohmann::json json = {{"identity", drafts.back().identity.toStdString()},
                                     {"draft", drafts.back().draft.toStdString()},
                                     {"drafts", list}};
        ensurePrivateFolder(QFileInfo(recoveryPath_).absolutePath());
        writeFileAtomically(recoveryPath_, QByteArray::fromStdString(json.dump()));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Puts the unsaved draft on screen into the recovery file. False also means that there was nothing
// to keep: no path, no session, a clean note or a blank draft.
bool NoteEditorModel::keepDraftForNextLaunch() {
    if (recoveryPath_.isEmpty() || !session_ || !isDirty() || isBlank(session_->draft)) return false;
    const KeptDraft kept{identityText(session_->identity.primary), session_->draft};
    // The drafts of other emails, kept by earlier launches and not yet offered, stay.
    std::vector<KeptDraft> drafts;
    for (const KeptDraft& other : kept_)
        if (other.identity != kept.identity) drafts.push_back(other);
    drafts.push_back(kept);
    if (!writeKeptDrafts(drafts)) return false;
    // Taken over once the file is written, so after a failed write the list in memory still
    // matches what the file held.
    kept_ = std::move(drafts);
    return true;
}

bool NoteEditorModel::hasRecoveredDraft() const {
    return session_ && isDirty() && keptDraftOf(session_->identity);
}

void NoteEditorModel::forgetKeptDraft(const ResolvedIdentity& identity) {
    const KeptDraft* kept = keptDraftOf(identity);
    if (!kept) return;
    // The entry is told apart by its address in kept_, so that list must stay unchanged until the
    // copy is made.
    std::vector<KeptDraft> drafts;
    for (const KeptDraft& other : kept_)
        if (&other != kept) drafts.push_back(other);
    // Should the file not be rewritten, it still holds them all: the next launch offers the
    // others and lets this one go once its note holds it.
    writeKeptDrafts(drafts);
    kept_ = std::move(drafts);
    noteChange();
}

void NoteEditorModel::revert() {
    if (isRestoreInProgress_ || isSaving_ || !session_) return;
    ChangeBatch batch(this);
    cancelAutosave();
    // Without this the next load of the note would bring the discarded text back as a recovered
    // draft.
    forgetKeptDraft(session_->identity);
    setSessionDraft(session_->savedContent());
    setOperationError(std::nullopt, std::nullopt);
    // The note is clean now, so a switch held up by its unsaved changes can go ahead.
    reconcile();
}

// Starts the undo window of the shown note's delete. The session keeps its text until the delete
// commits, so undo has nothing to restore and merely sets autosave going again for unsaved
// changes. A note that was never stored has nothing to delete.
QCoro::Task<void> NoteEditorModel::deleteNoteUndoably() {
    if (isRestoreInProgress_ || !session_ || !session_->saved) co_return;
    cancelAutosave();
    const QUuid sessionID = session_->id;
    const ResolvedIdentity identity = session_->identity;
    QPointer<NoteEditorModel> self(this);
    auto undo = [self]() -> QCoro::Task<void> {
        if (self && self->isDirty()) self->scheduleAutosave();
        co_return;
    };
    auto commit = [self, identity, sessionID]() -> QCoro::Task<void> {
        if (self) co_await commitDelete(self, identity, sessionID);
    };
    // This reference of its own keeps the delete object alive across the wait, even when the model
    // is destroyed meanwhile.
    auto deletes = deletes_;
    co_await deletes->schedule(sessionID, QStringLiteral("Note deleted. Older backups may still have it"),
                               undo, commit);
}

// Deletes the note in the store once the undo window is over. By then another note may be on
// screen, as moving on commits the delete early, so the session and its error are touched just
// when the session id still matches.
QCoro::Task<void> NoteEditorModel::commitDelete(QPointer<NoteEditorModel> self, ResolvedIdentity identity,
                                                QUuid sessionID) {
    auto isShown = [&] { return self && self->session_ && self->session_->id == sessionID; };
    {
        ChangeBatch batch(self);
        if (isShown()) self->setOperationError(std::nullopt, std::nullopt);
        self->set(self->isDeleting_, true);
    }
    NoteStoring* store = &self->store_;
    std::optional<NoteStoreError> failure;
    try {
        co_await store->deleteNote(identity);
    } catch (...) {
        failure = storeError(std::current_exception());
    }
    if (!self) co_return;
    if (failure) {
        ChangeBatch batch(self);
        if (isShown()) self->setOperationError(failure, FailedOperation::delete_);
        self->set(self->isDeleting_, false);
        co_return;
    }
    // Told after a successful delete, whether or not the note is still shown; the callback may
    // delete the model, hence the check after it.
    if (self->onNoteDeleted_) self->onNoteDeleted_();
    if (!self) co_return;
    ChangeBatch batch(self);
    if (isShown()) {
        // The session stays with its id but without text or stored note. It is clean, so reconcile
        // may leave it, and text typed into it begins a new note for the same message.
        Session emptied = *self->session_;
        emptied.saved.reset();
        emptied.draft.clear();
        self->set(self->session_, std::optional(emptied));
        self->reconcile();
    }
    self->set(self->isDeleting_, false);
}

// Stops what could read or write notes during the restore: timers are cancelled, a running load is
// outdated and a held switch is dropped. The session stays on screen, and finishRestore loads its
// successor.
void NoteEditorModel::beginRestore() {
    ChangeBatch batch(this);
    cancelAutosave();
    set(isRestoreInProgress_, true);
    ++loadGeneration_;
    set(isLoading_, false);
    set(loadStartedAt_, std::optional<Clock::WallTime>());
    set(previousSession_, std::optional<Session>());
    set(isSavingBeforeSwitch_, false);
}

// Reads the shown note again from the store. A dirty draft is left alone, because the load would
// replace it.
void NoteEditorModel::reloadShown() {
    if (!latest_ || isRestoreInProgress_ || !session_ || isDirty()) return;
    apply(target(*latest_), summaryOf(*latest_), true);
}

void NoteEditorModel::finishRestore(bool succeeded) {
    if (!isRestoreInProgress_) return;
    ChangeBatch batch(this);
    set(isRestoreInProgress_, false);
    if (succeeded) {
        set(isSavingBeforeSwitch_, false);
        set(liveSelectionNote_, std::optional<Unavailable>());
        setOperationError(std::nullopt, std::nullopt);
        // Without an observation there is no message to load a note for, so the note restored over
        // is taken off the screen.
        if (!latest_) {
            apply(Target{std::nullopt, Unavailable::of(Unavailable::Case::notStarted)},
                  MessageSummary::empty(), false);
            return;
        }
    }
    // Runs after a failed restore too: beginRestore dropped any load under way, and the selection
    // may have changed meanwhile. The forced read also replaces text that is no longer what the
    // store holds.
    if (latest_) apply(target(*latest_), summaryOf(*latest_), true);
}

// Writes an identity as one text, used as the key in the recovery file and as the input of the
// digests. Changing the form would leave drafts kept by earlier launches without a match.
QString NoteEditorModel::identityText(const MessageIdentity& identity) {
    // Lengths keep the form unambiguous whatever the texts hold.
    auto part = [](const std::optional<QString>& text) {
        // Account "ab" with message id "c;1" gives "rfc;2:ab;3:c;1". A missing part is "-", while
        // an empty one is "0:". The length is filled in first, so a "%1" inside the text is not
        // taken for a placeholder.
        return text ? QStringLiteral("%1:%2").arg(text->size()).arg(*text) : QStringLiteral("-");
    };
    switch (identity.which()) {
        case MessageIdentity::Case::rfc:
            return QStringLiteral("rfc;") + part(identity.account()) + QLatin1Char(';') +
                   part(identity.messageID());
        case MessageIdentity::Case::unscopedRFC:
            return QStringLiteral("unscopedRFC;") + part(identity.messageID());
        case MessageIdentity::Case::fingerprint:
            return QStringLiteral("fingerprint;") + part(identity.account()) + QLatin1Char(';') +
                   part(identity.digest());
    }
    return {};
}

// Describes the present state in words. Both digests are made in the same way from the primary
// identity, so differing ones show that the note on screen is not that of the selected message.
NoteEditorModel::Diagnosis NoteEditorModel::diagnosis(Clock::WallTime now) const {
    Diagnosis result;
    if (latest_) {
        const Target wanted = target(*latest_);
        if (wanted.identity)
            result.mailDigest = SelectionMonitor::digest(identityText(wanted.identity->primary));
    }
    if (const auto& shown = displayedSession())
        result.noteDigest = SelectionMonitor::digest(identityText(shown->identity.primary));
    // The first state that fits wins, and the order matters: a restore comes before everything
    // else, and a held switch whose save failed must be told before one still being saved, as
    // isSavingBeforeSwitch_ is set in both.
    if (isRestoreInProgress_) {
        result.state = QStringLiteral("Restoring a backup; the note waits until it finishes.");
    } else if (isSavingBeforeSwitch_ && operationError_) {
        result.state =
            QStringLiteral(
                "Holding this note: saving its changes failed, so it won't follow %1 until a save works.")
                .arg(ChosenMailClient::name());
    } else if (isSavingBeforeSwitch_) {
        result.state =
            QStringLiteral("Saving this note's changes, then following %1.").arg(ChosenMailClient::name());
    } else if (liveSelectionNote_) {
        result.state = QStringLiteral("Keeping this note's unsaved changes on screen; %1 shows: ")
                           .arg(ChosenMailClient::name()) +
                       liveSelectionNote_->textForm() + QLatin1Char('.');
    } else if (isLoading_ && loadStartedAt_) {
        // Measured against the caller's now and given with one decimal: 2340 ms reads as 2.3 s.
        const double seconds = std::chrono::duration<double>(now - *loadStartedAt_).count();
        result.state =
            QStringLiteral("Loading the next note for %1 s; the previous note stays on screen meanwhile.")
                .arg(seconds, 0, 'f', 1);
    } else if (unavailable_) {
        result.state = QStringLiteral("No note: ") + unavailable_->textForm() + QLatin1Char('.');
    } else {
        result.state = QStringLiteral("Showing the note for %1's message.").arg(ChosenMailClient::name());
    }
    return result;
}

}  // namespace vantel
