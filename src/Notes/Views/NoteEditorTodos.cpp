// The note window's "Suggest To-dos": reads the shown email and adds the to-dos a
// suggester finds in it to the draft.
#include "Notes/Views/NoteEditorView.h"

#include "Appearance/PreferencesStore.h"
#include "Mail/MessageDetailsReader.h"
#include "Notes/Extras/TodoSuggestions.h"
#include "Support/Deadline.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>

namespace vantel {

bool NoteEditorView::canSuggest() const {
    if (options_.suggester == nullptr || !preferences_.useAppleModel() ||
        preferences_.readingConsent() != ReadingConsent::allowed)
        return false;
    const auto& shown = model_.displayedSession();
    // An email known only by a fingerprint of its headers cannot be found again in Mail.
    return shown && shown->identity.primary.messageID().has_value();
}

void NoteEditorView::setSuggester(TodoSuggesting* suggester) {
    if (options_.suggester != nullptr || suggester == nullptr) return;
    options_.suggester = suggester;
    // The footer is built with the writing pane, which follows the suggester itself.
    if (footer_ != nullptr) refreshFooter();
}

void NoteEditorView::suggestTodos() {
    if (options_.suggester == nullptr || suggesting_) return;
    const auto& session = model_.session();
    if (!session) return;
    const std::optional<QString> messageID = session->identity.primary.messageID();
    if (!messageID) return;
    suggesting_ = true;
    setSuggestOutcome(std::nullopt);
    refreshFooter();
    [[maybe_unused]] auto running = runSuggestion(*messageID, session->summary, session->id);
}

QCoro::Task<void> NoteEditorView::runSuggestion(QString messageID, MessageSummary summary, QUuid sessionID) {
    QPointer<NoteEditorView> self(this);
    TodoSuggesting* suggester = options_.suggester;
    std::shared_ptr<MessageDetailsReading> systemReader;
    MessageDetailsReading* reader = options_.detailsReader;
    if (reader == nullptr) {
        systemReader = MessageDetailsReader::system();
        reader = systemReader.get();
    }
    auto finish = [self](std::optional<QString> outcome) {
        if (!self) return;
        self->suggesting_ = false;
        if (outcome) self->setSuggestOutcome(outcome);
        self->refreshFooter();
    };
    // Only the message selected in Mail, and only when it is still this one.
    auto reading = reader->details(messageID, MessageLocator{});
    const std::optional<MessageDetails> details = co_await reading;
    if (!self) co_return;
    if (!details || !details->body || details->body->isEmpty()) {
        finish(QStringLiteral("Couldn't read this email."));
        co_return;
    }
    EmailText text{summary.subject, summary.sender, details->body, summary.date};
    // Named, not temporaries inside the await: the compiler mishandles those here.
    auto asking = std::make_shared<EmailText>(std::move(text));
    // The outer none is the limit passing; the inner one a model that gave no answer.
    auto operation = [suggester, asking]() -> QCoro::Task<std::optional<TodoSuggesting::Answer>> {
        TodoSuggesting::Answer reply;
        try {
            reply = co_await suggester->suggest(*asking);
        } catch (...) {
            reply = {};
        }
        co_return std::optional(std::move(reply));
    };
    QElapsedTimer asked;
    asked.start();
    auto limited = Deadline::run(TodoSuggestions::timeLimitSeconds, std::move(operation), self->timers_);
    const std::optional<TodoSuggesting::Answer> answer = co_await std::move(limited);
    if (!self) co_return;
    const auto& now = self->model_.session();
    if (!now || now->id != sessionID) {
        finish(std::nullopt);
        co_return;
    }
    // A failure is said as one, apart from an answer with nothing new. A model that gives up
    // on its own at the limit (the suggester's and the connection's own time-outs) is late too.
    if (answer && !answer->lines && answer->failure) {
        finish(*answer->failure);
        co_return;
    }
    if (!answer || !answer->lines) {
        const bool late =
            !answer || asked.elapsed() >= qint64(TodoSuggestions::timeLimitSeconds * 1000) - 1000;
        finish(late ? QStringLiteral("The local model didn't answer in time.")
                    : QStringLiteral("The local model couldn't be asked."));
        co_return;
    }
    const auto& shown = self->model_.displayedSession();
    const QString draft = shown ? shown->draft : QString();
    const QStringList& found = *answer->lines;
    const QString next = TodoSuggestions::append(found, draft);
    if (next == draft) {
        finish(QStringLiteral("No new to-dos found."));
        co_return;
    }
    const int added = TodoSuggestions::newLineCount(found, draft);
    // One undoable edit: the user's typing, caret and undo stay.
    self->model_.editDraft(next);
    self->announcer_.post(added == 1 ? QStringLiteral("Added 1 to-do.")
                                     : QStringLiteral("Added ") + QString::number(added) +
                                           QStringLiteral(" to-dos."));
    finish(std::nullopt);
}

void NoteEditorView::setSuggestOutcome(std::optional<QString> outcome) {
    if (outcome == suggestOutcome_) return;
    suggestOutcome_ = std::move(outcome);
    if (suggestOutcomeLabel_ == nullptr) return;
    suggestOutcomeLabel_->setText(suggestOutcome_.value_or(QString()));
    suggestOutcomeLabel_->setVisible(suggestOutcome_.has_value());
    if (suggestOutcome_ && !inert_) announcer_.post(*suggestOutcome_);
}

}  // namespace vantel
