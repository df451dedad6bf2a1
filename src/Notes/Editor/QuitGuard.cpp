/*
 * Lets a running save finish, asks about a note that is still dirty, and looks at the editor again
 * after each suspension because it may be destroyed meanwhile.
 */
#include "Notes/Editor/QuitGuard.h"

#include "Notes/Editor/EditorTimers.h"
#include "Notes/Editor/NoteEditorModel.h"

#include <QPointer>

namespace vantel {

QCoro::Task<QuitGuard::Outcome> QuitGuard::outcome(NoteEditorModel& editor, Timers& timers) const {
    QPointer<NoteEditorModel> self(&editor);
    // Copied into the coroutine's frame, so nothing after a suspension reads the guard itself.
    const auto prompt = this->prompt;
    const auto interval = pollInterval;
    const auto limit = maxWait;
    std::chrono::nanoseconds waited{0};
    // With the defaults, 20 ms steps up to 3 s, this makes at most 150 passes.
    while (self && self->isSaving() && waited < limit) {
        co_await *EditorDelay::start(timers, interval);  // a cancelled pause counts as a full one
        waited += interval;
    }
    if (!self) co_return Outcome::quit;
    if (self->isSaving()) co_return Outcome::stillSaving;
    if (!self->isDirty()) co_return Outcome::quit;
    const Choice choice = co_await prompt(self->canSave());
    if (!self) co_return Outcome::quit;
    switch (choice) {
        case Choice::save:
            co_await self->save();
            if (!self) co_return Outcome::quit;
            // Whatever keeps the note dirty after the save also keeps the application open.
            co_return self->isDirty() ? Outcome::stayOpen : Outcome::quit;
        case Choice::discard:
            co_return Outcome::quit;
        case Choice::cancel:
            co_return Outcome::stayOpen;
    }
    co_return Outcome::stayOpen;
}

}  // namespace vantel
