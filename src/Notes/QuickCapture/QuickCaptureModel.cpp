#include "Notes/QuickCapture/QuickCaptureModel.h"

#include "Mail/ChosenMailClient.h"

#include "Notes/MessageIdentityService.h"
#include "Notes/QuickCapture/QuickCapture.h"

namespace vantel {

QuickCaptureModel::QuickCaptureModel(std::function<Target()> target, NoteStoring& store,
                                     NoteEditorModel* editor, QObject* parent)
    : QObject(parent), target_(std::move(target)), store_(store), editor_(editor) {}

QuickCaptureModel::Target QuickCaptureModel::targetOf(const std::optional<MailObservation>& observation) {
    const QString selectOne = QStringLiteral("Select one email in %1 first.").arg(ChosenMailClient::name());
    if (!observation) return Unavailable{selectOne};
    const MailAccess& access = observation->access;
    switch (access.which()) {
        case MailAccess::Case::multipleSelected:
            return Unavailable{
                QStringLiteral("Select one email in %1, not several.").arg(ChosenMailClient::name())};
        case MailAccess::Case::message: {
            const SelectedMessage& message = *access.selectedMessage();
            // Only an email with a Message-ID and an account can hold a note here.
            const IdentityResolution resolution =
                MessageIdentityService(IdentityPolicy{false, false}).resolve(message);
            if (!resolution.identity())
                return Unavailable{QStringLiteral(
                    "Vantel can't tell this email apart from others, so it can't hold a note.")};
            std::optional<QString> subject;
            if (const QString* value = message.subject.get()) subject = *value;
            const MessageSummary summary = MessageSummary::from(message);
            return Ready{*resolution.identity(), subject, summary.date, summary.senderAddress};
        }
        case MailAccess::Case::mailNotRunning:
            return Unavailable{
                QStringLiteral("Open %1 and select an email first.").arg(ChosenMailClient::name())};
        case MailAccess::Case::permissionDenied:
            return Unavailable{
                QStringLiteral("Vantel needs permission to read %1's selection. Allow Vantel in %1.")
                    .arg(ChosenMailClient::name())};
        case MailAccess::Case::noSelection:
        case MailAccess::Case::timedOut:
        case MailAccess::Case::starting:
        case MailAccess::Case::failed:
            break;
    }
    return Unavailable{selectOne};
}

QCoro::Task<QuickCaptureModel::Result> QuickCaptureModel::add(QString line) {
    const Target target = target_();
    if (const auto* unavailable = std::get_if<Unavailable>(&target))
        co_return Result{Outcome::unavailable, unavailable->text};
    if (adding_) co_return Result{Outcome::nothingToAdd, {}};
    adding_ = true;
    QPointer<QuickCaptureModel> self(this);
    const ResolvedIdentity identity = std::get<Ready>(target).identity;
    Result result;
    if (editor_ && editor_->isOpen(identity.primary)) {
        auto adding = addThroughEditor(line);
        result = co_await adding;
    } else {
        auto adding = addThroughStore(line, identity);
        result = co_await adding;
    }
    if (self) self->adding_ = false;
    co_return result;
}

QCoro::Task<QuickCaptureModel::Result> QuickCaptureModel::addThroughEditor(QString line) {
    // All or nothing: a line the store refuses (too long, say) never reaches the draft,
    // so the user's own unsaved typing and undo stay as they were.
    auto saving =
        editor_->saveChange([line](const QString& draft) { return QuickCapture::appended(line, draft); });
    switch (co_await saving) {
        case NoteEditorModel::ChangeOutcome::saved:
            co_return Result{Outcome::added, {}};
        case NoteEditorModel::ChangeOutcome::nothingToChange:
            co_return Result{Outcome::nothingToAdd, {}};
        case NoteEditorModel::ChangeOutcome::failed:
            break;
    }
    co_return Result{Outcome::failed, {}};
}

QCoro::Task<QuickCaptureModel::Result> QuickCaptureModel::addThroughStore(QString line,
                                                                          ResolvedIdentity identity) {
    QPointer<QuickCaptureModel> self(this);
    NoteStoring& store = store_;
    std::optional<Note> stored;
    try {
        // Read, append and write in one store step, so a save of the note window in
        // between is not overwritten.
        auto changing = store.change(identity, [line](const std::optional<QString>& content) {
            return QuickCapture::appended(line, content);
        });
        stored = co_await changing;
    } catch (...) {
        co_return Result{Outcome::failed, {}};
    }
    if (!stored) co_return Result{Outcome::nothingToAdd, {}};
    // The window came to show this email while the line was written: give it the new
    // note, or, when it holds unsaved work, add the line to that work as the editor
    // path does, so its next save keeps the line.
    NoteEditorModel* editor = self ? self->editor_.data() : nullptr;
    if (editor && editor->isOpen(identity.primary)) {
        if (editor->isDirty()) {
            if (const auto text = QuickCapture::appended(line, editor->draft())) editor->editDraft(*text);
        } else {
            editor->noteChangedElsewhere(*stored);
        }
    }
    co_return Result{Outcome::added, {}};
}

}  // namespace vantel
