// Ticking a to-do from outside the note window: the note off screen, on screen clean, on
// screen while typing, typing while the store ticks, a line that is gone, equal lines.
#include "EditorFixture.h"

#include "Markdown/Checklist.h"
#include "Notes/Editor/EditorTaskTick.h"

#include <QCoreApplication>
#include <coroutine>

namespace vantel::test {
namespace {

// Holds one coroutine until opened.
struct Gate {
    std::coroutine_handle<> waiting;
    void open() {
        // The handle is cleared before resuming, so a coroutine that waits again while running
        // stores a fresh handle that is not wiped. Opening with nobody waiting does nothing.
        if (auto handle = std::exchange(waiting, {})) handle.resume();
    }
    struct Waiter {
        Gate& gate;
        // The gate keeps no memory of having been opened: an `open` before the wait does not let
        // the waiter through.
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle) { gate.waiting = handle; }
        void await_resume() const {}
    };
    Waiter wait() { return {*this}; }
};

class EditorTaskTickTest : public EditorFixture {
protected:
    // The store's tick over the in-memory store, optionally held until `gate` is clicked.
    EditorTaskTick::StoreTick storeTick() {
        return [this](QUuid email, QString text, int occurrence) -> QCoro::Task<std::optional<Note>> {
            // Counted before the gate, so a held tick already shows as having reached the store.
            ++storeTicks;
            if (holdStore) co_await gate.wait();
            const ResolvedIdentity identity = identityOf(names.value(email));
            // Read after the gate, so the tick works on what is stored when the gate opens. A
            // missing note and a line that is not found both answer with nullopt and write
            // nothing.
            const std::optional<Note> note = co_await store.inner.note(identity);
            if (!note) co_return std::nullopt;
            const auto ticked = Checklist::tick(text, occurrence, note->content);
            if (!ticked) co_return std::nullopt;
            co_return co_await store.inner.save(*ticked, identity);
        };
    }
    EditorTaskTick::Identify identify() {
        return [this](QUuid email) -> std::optional<MessageIdentity> {
            // With `known` off even a registered email gets no identity, which makes the tick go
            // through the store although its note is on screen.
            if (!known || !names.contains(email)) return std::nullopt;
            return identityOf(names.value(email)).primary;
        };
    }
    QUuid email(const QString& name) {
        // The hash runs from id to name, the direction the callbacks look up, so the name is
        // searched for. One name keeps one id across repeated ticks.
        for (auto it = names.begin(); it != names.end(); ++it)
            if (it.value() == name) return it.key();
        const QUuid id = QUuid::createUuid();
        names.insert(id, name);
        return id;
    }
    // Starts the tick; `answer` is set when it finishes.
    void start(const QString& name, const QString& text, int occurrence = 0) {
        // Cleared first, or the loop in `tick` would stop at once on the answer of an earlier
        // tick.
        answer.reset();
        // The lambda captures nothing: its closure is a temporary that is gone while the coroutine
        // may still be suspended. `self` and `line` are parameters, which live in the coroutine's
        // own frame.
        running.push_back([](EditorTaskTickTest* self, EditorTaskTick::Line line) -> QCoro::Task<void> {
            auto ticking = EditorTaskTick::tick(&self->model, self->storeTick(), self->identify(), line);
            self->answer = co_await ticking;
        }(this, {email(name), text, occurrence}));
        QCoreApplication::processEvents();
    }
    std::optional<bool> tick(const QString& name, const QString& text, int occurrence = 0) {
        start(name, text, occurrence);
        // Bounded, so a tick that never finishes comes back as nullopt and fails the expectation
        // instead of hanging the run.
        for (int i = 0; i < 100 && !answer; ++i) QCoreApplication::processEvents();
        return answer;
    }

    QHash<QUuid, QString> names;
    Gate gate;
    bool holdStore = false;
    bool known = true;  // Home knows which message the email reference is
    int storeTicks = 0;
    std::optional<bool> answer;
    std::vector<QCoro::Task<void>> running;
};

TEST_F(EditorTaskTickTest, ANoteOffScreenIsTickedInTheStore) {
    showNote("a", "- [ ] mine\n");
    // Stored behind the model's back: b is never selected, so its tick has to go through the store
    // and leave a's draft alone.
    storeNote("b", "- [ ] call\n");
    EXPECT_EQ(tick("b", "call"), true);
    EXPECT_EQ(storedContent("b"), "- [x] call\n");
    EXPECT_EQ(model.draft(), "- [ ] mine\n");
    EXPECT_EQ(tick("b", "call"), false) << "no open line left";
}

TEST_F(EditorTaskTickTest, TheNoteOnScreenIsTickedInItsDraftAndSaved) {
    // An empty `typed` leaves the note clean. `after` is the draft expected in each case, but the
    // stored text only where the tick succeeds. Occurrences count from 0, so 1 ticks the second of
    // two equal lines.
    struct Case {
        const char* name;
        QString stored, typed;
        QString text;
        int occurrence;
        std::optional<bool> answer;
        QString after;
    } cases[] = {
        {"clean", "- [ ] call\n", "", "call", 0, true, "- [x] call\n"},
        {"while typing", "- [ ] call\n", "- [ ] call\nnew words", "call", 0, true, "- [x] call\nnew words"},
        {"second equal line", "- [ ] call\n- [ ] call\n", "", "call", 1, true, "- [ ] call\n- [x] call\n"},
        {"line gone", "- [ ] call\n", "- [ ] call\ntyping", "write", 0, false, "- [ ] call\ntyping"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showNote(c.name, c.stored);
        if (!c.typed.isEmpty()) model.setDraft(c.typed);
        const int before = storeTicks;
        EXPECT_EQ(tick(c.name, c.text, c.occurrence), c.answer);
        EXPECT_EQ(storeTicks, before) << "the store's tick would be overwritten by the draft";
        EXPECT_EQ(model.draft(), c.after) << "typing is kept";
        if (*c.answer) {
            EXPECT_FALSE(model.isDirty());
            EXPECT_EQ(storedContent(c.name), c.after);
        } else {
            EXPECT_EQ(storedContent(c.name), c.stored) << "nothing is written";
        }
    }
}

TEST_F(EditorTaskTickTest, TypingWhileTheStoreTicksKeepsBoth) {
    known = false;  // Home cannot tell the message: the store ticks
    showNote("a", "- [ ] call\n");
    // Set before the start, so the store's tick stops at the gate and the typing below falls
    // between its start and its read.
    holdStore = true;
    start("a", "call");
    model.setDraft("- [ ] call\ntyped meanwhile");
    gate.open();
    for (int i = 0; i < 100 && !answer; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(answer, true);
    // The store ticked the text without the typing; the model carries the tick over into the newer
    // draft, which stays to be saved.
    EXPECT_EQ(model.draft(), "- [x] call\ntyped meanwhile");
    advance(std::chrono::seconds(2));  // the autosave
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(storedContent("a"), "- [x] call\ntyped meanwhile");
}

TEST_F(EditorTaskTickTest, ASaveRunningOnScreenIsFollowedByTheTickedDraft) {
    showNote("a", "- [ ] call\n");
    model.setDraft("- [ ] call\nfirst");
    store.hold = true;
    // The save stops inside the held store, with the text "first" still unwritten.
    running.push_back(model.save());
    QCoreApplication::processEvents();
    ASSERT_TRUE(model.isSaving());
    start("a", "call");
    EXPECT_FALSE(answer) << "waits for the running save";
    // Holding stays on, so the save of the ticked draft can queue up as well; each round releases
    // whatever waits by then.
    for (int i = 0; i < 10 && !answer; ++i) {
        store.releaseAll();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(answer, true);
    EXPECT_EQ(storedContent("a"), "- [x] call\nfirst");
    EXPECT_FALSE(model.isDirty());
}

TEST_F(EditorTaskTickTest, ACleanNoteOnScreenShowsTheStoresTick) {
    known = false;
    showNote("a", "- [ ] call\n");
    EXPECT_EQ(tick("a", "call"), true);
    EXPECT_EQ(storeTicks, 1);
    EXPECT_EQ(model.draft(), "- [x] call\n");
    // The store has already written the tick, so the draft takes it over as saved text and owes no
    // save.
    EXPECT_FALSE(model.isDirty());
}

}  // namespace
}  // namespace vantel::test
