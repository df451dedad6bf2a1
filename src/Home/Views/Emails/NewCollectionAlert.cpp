/*
 * Asks for a name in a blocking prompt and has the home model create the collection from it, in a
 * coroutine that ask() starts. When the model gives back no record, the loop builds the refusal
 * text and prompts again with the typed name filled in. state_ tells how far the round has come
 * and keeps a second one from starting before the first is idle again.
 */
#include "Home/Views/Emails/NewCollectionAlert.h"

#include "Home/Model/HomeModel.h"

namespace vantel {

QString NewCollectionAlert::message(bool withEmail) {
    return withEmail ? QStringLiteral("The email goes in it.")
                     : QStringLiteral("Gather emails you choose, from any company.");
}

NamePrompting::Request NewCollectionAlert::request(bool withEmail) {
    return {title, message(withEmail), QStringLiteral("Name"), QString(), QStringLiteral("Create")};
}

NamePrompting::Request NewCollectionAlert::refused(bool withEmail, const QString& typed) {
    NamePrompting::Request again = request(withEmail);
    again.message =
        refusalTitle + QStringLiteral(". ") + refusalMessage + QStringLiteral("\n\n") + again.message;
    again.text = typed;
    return again;
}

NewCollectionAlert::NewCollectionAlert(HomeModel& home, NamePrompting& prompting, QWidget* parent)
    : QObject(parent), home_(&home), prompting_(prompting), parent_(parent) {}

void NewCollectionAlert::setState(State state) {
    if (state == state_) return;
    state_ = state;
    Q_EMIT stateChanged(state);
}

void NewCollectionAlert::ask(std::optional<ThreadItem> item) {
    if (state_ != State::idle || !home_) return;
    setState(State::asking);
    // The pointer and the item are parameters, not captures: the coroutine frame keeps its
    // parameters, while the lambda object is gone once this statement ends.
    [](QPointer<NewCollectionAlert> self, std::optional<ThreadItem> email) -> QCoro::Task<void> {
        const bool withEmail = email.has_value();
        NamePrompting::Request request = NewCollectionAlert::request(withEmail);
        while (true) {
            const std::optional<QString> name = self->prompting_.prompt(self->parent_, request);
            // The alert may have been destroyed while the prompt was open, so no member is read
            // before this check.
            if (!self) co_return;
            QPointer<HomeModel> home = self->home_;
            if (!name || !home) break;
            self->setState(State::waiting);
            auto creating = home->createCollection(*name, email);
            const std::optional<ChainRecord> made = co_await creating;
            if (!self || made) break;
            self->setState(State::refused);
            request = refused(withEmail, *name);
        }
        if (self) self->setState(State::idle);
    }(QPointer<NewCollectionAlert>(this), std::move(item));
}

}  // namespace vantel
