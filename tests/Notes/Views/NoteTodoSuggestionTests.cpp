/*
 * Runs the note window's to-do suggestions against a scripted reader and a scripted suggester. A
 * run reads the selected email, passes its body to the suggester, then adds new lines to the draft
 * or leaves an outcome text that says why nothing was added. Tests set the fields of the two
 * doubles before starting a run and pump the event loop afterwards, since the steps are
 * coroutines. Suggestions are offered only while a suggester, the model preference and the reading
 * consent are all in place.
 */
#include "NoteViewFixture.h"

#include "Mail/MessageDetailsReading.h"
#include "Notes/Extras/TodoSuggestions.h"

#include <QCoroFuture>
#include <QPromise>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

// Plays one scripted result per call. Hanging comes first, then throwing, then the reply or
// failure text, so a flag left on hides the settings after it.
class FixedSuggester final : public TodoSuggesting {
public:
    // Ends the wait of a call that hangs; no test finishes the promise itself.
    ~FixedSuggester() override { never.finish(); }
    QCoro::Task<Answer> suggest(EmailText email) override {
        // Recorded before any hang or throw, so failed calls count as asked too.
        asked.push_back(std::move(email));
        if (hangs) {
            QFuture<void> waiting = never.future();
            co_await waiting;
        }
        if (throws) throw std::runtime_error("the model's server went away");
        co_return Answer{reply, failure};  // a copy: co_return of an lvalue moves it
    }
    // Stays set between calls, so one setting serves several runs. An empty list is an answer with
    // no to-dos; nullopt means there was no answer, and failure may then say why.
    std::optional<QStringList> reply;
    std::optional<QString> failure;
    bool hangs = false;
    bool throws = false;
    std::vector<EmailText> asked;
    QPromise<void> never;
};

// Returns the same details for whatever message is asked about and keeps the IDs it was asked for.
class FixedReader final : public MessageDetailsReading {
public:
    QCoro::Task<std::optional<MessageDetails>> details(QString messageID, MessageLocator at) override {
        asked << messageID;
        EXPECT_FALSE(at.listing.has_value()) << "the selected message only";
        // Runs after the question is noted and before the answer goes back, which lets a test
        // change the selection in the middle of a run.
        if (beforeAnswer) beforeAnswer();
        co_return std::optional<MessageDetails>(answer);
    }
    std::optional<MessageDetails> answer;
    QStringList asked;
    std::function<void()> beforeAnswer;
};

class NoteTodos : public NoteViewFixture {
protected:
    // Grants both preferences on each call, so the suggester is the one condition a caller can
    // leave out. A second call replaces the earlier view.
    NoteEditorView& make(bool withSuggester = true) {
        preferences->setUseAppleModel(true);
        preferences->setReadingConsent(ReadingConsent::allowed);
        MessageDetails details;
        details.body = QStringLiteral("Please send the signed form and call Ann.");
        reader.answer = details;
        NoteEditorView::Options options;
        options.suggester = withSuggester ? &suggester : nullptr;
        options.detailsReader = &reader;
        return makeView(std::move(options));
    }
    // suggestTodos() can return before the reader and suggester are done; the passes let the
    // coroutines go on. With a hanging suggester the run is still open when this returns.
    void run() {
        view->suggestTodos();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    FixedSuggester suggester;
    FixedReader reader;
};

TEST_F(NoteTodos, OfferedOnlyWithASuggesterTheModelAndReadingAllowed) {
    make(false);
    showNote("a", "note");
    EXPECT_FALSE(view->canSuggest()) << "no model found yet";
    EXPECT_FALSE(view->suggestButton()->isVisibleTo(view.get()));
    // The model found after the window opened: the button comes, once.
    view->setSuggester(&suggester);
    EXPECT_TRUE(view->canSuggest());
    EXPECT_TRUE(view->suggestButton()->isVisibleTo(view.get()));
    // Found before any note was shown: the footer is not built yet.
    make(false);
    view->setSuggester(&suggester);
    showNote("a", "note");
    EXPECT_TRUE(view->canSuggest());
    EXPECT_TRUE(view->suggestButton()->isVisibleTo(view.get()));
    // A suggester is already in place, so this second one is ignored: the run below asks the first
    // and leaves this one unasked.
    FixedSuggester other;
    view->setSuggester(&other);
    run();
    EXPECT_EQ(suggester.asked.size(), 1u);
    EXPECT_TRUE(other.asked.empty());

    make();
    showNote("a", "note");
    EXPECT_TRUE(view->canSuggest());
    EXPECT_TRUE(view->suggestButton()->isVisibleTo(view.get()));
    // Each condition is taken away by itself: consent is given back before the model preference is
    // turned off, so neither check can pass because of the other.
    preferences->setReadingConsent(ReadingConsent::declined);
    EXPECT_FALSE(view->canSuggest());
    preferences->setReadingConsent(ReadingConsent::allowed);
    preferences->setUseAppleModel(false);
    EXPECT_FALSE(view->canSuggest());
}

TEST_F(NoteTodos, NewLinesGoIntoTheDraftAndTheRestIsSaid) {
    make();
    showNote("a", "Call Ann\n\n\n");
    // "call ann" matches the draft's "Call Ann" despite its case and is dropped, so three
    // suggestions add two lines.
    suggester.reply = QStringList{"call ann", "Send the signed form", "Book a room"};
    run();
    // The three trailing line breaks shrink to two, leaving one blank line between the text and
    // the list.
    EXPECT_EQ(model.draft(), QStringLiteral("Call Ann\n\n- [ ] Send the signed form\n- [ ] Book a room"));
    EXPECT_EQ(reader.asked, QStringList{"a@example.com"});
    ASSERT_EQ(suggester.asked.size(), 1u);
    EXPECT_EQ(suggester.asked[0].body, reader.answer->body);
    EXPECT_TRUE(announcer.texts().contains(QStringLiteral("Added 2 to-dos.")));
    EXPECT_EQ(view->suggestOutcome(), std::nullopt);
    EXPECT_FALSE(view->isSuggesting());

    // The suggester repeats its reply, and now all three items are in the draft, two of them as
    // checklist lines.
    run();
    EXPECT_EQ(view->suggestOutcome(), QStringLiteral("No new to-dos found."));
    suggester.reply = QStringList{};
    run();
    EXPECT_EQ(view->suggestOutcome(), QStringLiteral("No new to-dos found.")) << "an answer with none";

    // The reader still answers, but without a body, and that counts as an unreadable email rather
    // than one with no to-dos.
    reader.answer->body = QString();
    run();
    EXPECT_EQ(view->suggestOutcome(), QStringLiteral("Couldn't read this email."));
    select("b");
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(view->suggestOutcome(), std::nullopt) << "another email starts over";
}

// A model that failed (a server error, an unreadable or oversized reply, a redirect) or
// that took too long is not "nothing new", and the draft stays as it was.
TEST_F(NoteTodos, AModelThatFailedOrTookTooLongSaysSo) {
    make();
    showNote("a", "Call Ann");
    // Neither a reply nor a failure text is set, so the view falls back to its general message.
    suggester.reply.reset();
    run();
    EXPECT_EQ(view->suggestOutcome(), QStringLiteral("The local model couldn't be asked."));
    EXPECT_TRUE(announcer.texts().contains(QStringLiteral("The local model couldn't be asked.")));
    suggester.throws = true;
    run();
    EXPECT_EQ(view->suggestOutcome(), QStringLiteral("The local model couldn't be asked."));
    EXPECT_FALSE(view->isSuggesting());
    // A model that replied with no answer (only its reasoning) says why, not "nothing new".
    suggester.throws = false;
    suggester.failure = QStringLiteral("The local model gave only its reasoning, not an answer.");
    run();
    EXPECT_EQ(view->suggestOutcome(), *suggester.failure);
    suggester.failure.reset();

    suggester.throws = false;
    suggester.hangs = true;
    run();
    EXPECT_TRUE(view->isSuggesting());
    // The limit lies between the two steps: at 19.9 seconds the run is still open, at 20.1 it has
    // ended. The timers are virtual, so the test doesn't wait that long.
    timers.advance(std::chrono::milliseconds(19'900));
    EXPECT_TRUE(view->isSuggesting());
    timers.advance(std::chrono::milliseconds(200));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(view->suggestOutcome(), QStringLiteral("The local model didn't answer in time."));
    EXPECT_FALSE(view->isSuggesting());
    EXPECT_EQ(model.draft(), QStringLiteral("Call Ann"));
}

// The selection moves to "b" while the reader is answering for "a". The suggestion "Pay" must then
// reach neither the draft of "b" nor the stored note of "a", and no outcome may show under the
// wrong email.
TEST_F(NoteTodos, ARunOverTakenByAnotherEmailChangesNothing) {
    make();
    storeNote("b", "B");
    showNote("a", "A");
    suggester.reply = QStringList{"Pay"};
    reader.beforeAnswer = [this] { select("b"); };
    run();
    EXPECT_EQ(model.draft(), QStringLiteral("B"));
    EXPECT_EQ(storedContent("a"), QStringLiteral("A"));
    EXPECT_EQ(view->suggestOutcome(), std::nullopt);
    EXPECT_FALSE(view->isSuggesting());
}

}  // namespace
}  // namespace vantel::test
