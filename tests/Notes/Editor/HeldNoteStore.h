// An in-memory note store whose calls can be held: while `hold` is on, each call waits
// until released, so a test decides when a load, save or delete answers.
#pragma once

#include "Doubles/InMemoryNoteStore.h"
#include "Notes/Editor/EditorTimers.h"

#include <deque>
#include <memory>
#include <stdexcept>

namespace vantel::test {

class HeldNoteStore final : public NoteStoring {
public:
    InMemoryNoteStore inner;
    bool hold = false;
    bool failUnknownNext = false;
    // Saves refused as under another program's write lock, before they work again.
    int refuseSaves = 0;
    int loads = 0, saves = 0, deletes = 0;

    QCoro::Task<std::optional<Note>> note(ResolvedIdentity identity) override {
        ++loads;
        co_await gate();
        maybeFail();
        co_return co_await inner.note(identity);
    }
    QCoro::Task<Note> save(QString content, ResolvedIdentity identity) override {
        ++saves;
        co_await gate();
        maybeFail();
        if (refuseSaves > 0) {
            --refuseSaves;
            throw NoteStoreError::database(5, QStringLiteral("database is locked"));
        }
        co_return co_await inner.save(content, identity);
    }
    QCoro::Task<bool> deleteNote(ResolvedIdentity identity) override {
        ++deletes;
        co_await gate();
        maybeFail();
        co_return co_await inner.deleteNote(identity);
    }

    int heldCount() const { return static_cast<int>(waiting_.size()); }
    // Answers the oldest held call.
    void releaseNext() {
        auto gate = waiting_.front();
        waiting_.pop_front();
        gate->finish(true);
    }
    void releaseAll() {
        while (!waiting_.empty()) releaseNext();
    }

private:
    QCoro::Task<void> gate() {
        if (!hold) co_return;
        auto delay = std::make_shared<EditorDelay>();
        waiting_.push_back(delay);
        co_await *delay;
    }
    void maybeFail() {
        if (failUnknownNext) {
            failUnknownNext = false;
            throw std::runtime_error("boom");
        }
    }
    std::deque<std::shared_ptr<EditorDelay>> waiting_;
};

}  // namespace vantel::test
