#include "Home/Views/Emails/NewCollectionAlert.h"

#include "Appearance/Views/SystemAlerting.h"
#include "Home/Model/HomeModel.h"

namespace vantel {

QString NewCollectionAlert::message(bool withEmail) {
    return withEmail ? QStringLiteral("The email goes in it.")
                     : QStringLiteral("Gather emails you choose, from any company.");
}

NamePrompting::Request NewCollectionAlert::request(bool withEmail) {
    return {title, message(withEmail), QStringLiteral("Name"), QString(), QStringLiteral("Create")};
}

Alert NewCollectionAlert::refusal() {
    return {refusalTitle, refusalMessage, {QStringLiteral("OK")}};
}

NewCollectionAlert::NewCollectionAlert(HomeModel& home, NamePrompting& prompting, Alerting* alerting,
                                       QWidget* parent)
    : QObject(parent), home_(&home), prompting_(prompting), alerting_(alerting), parent_(parent) {}

void NewCollectionAlert::setState(State state) {
    if (state == state_) return;
    state_ = state;
    Q_EMIT stateChanged(state);
}

void NewCollectionAlert::ask(std::optional<ThreadItem> item) {
    if (state_ != State::idle || !home_) return;
    setState(State::asking);
    const std::optional<QString> name = prompting_.prompt(parent_, request(item.has_value()));
    if (!name) {
        setState(State::idle);
        return;
    }
    setState(State::waiting);
    [](QPointer<NewCollectionAlert> self, QPointer<HomeModel> home, QString typed,
       std::optional<ThreadItem> email) -> QCoro::Task<void> {
        if (!home) co_return;
        auto creating = home->createCollection(std::move(typed), std::move(email));
        const std::optional<ChainRecord> made = co_await creating;
        if (!self) co_return;
        if (made) {
            self->setState(State::idle);
            co_return;
        }
        self->setState(State::refused);
        if (self->alerting_) {
            self->alerting_->ask(refusal());
        } else {
            SystemAlerting system;
            system.ask(refusal());
        }
        if (self) self->setState(State::idle);
    }(QPointer<NewCollectionAlert>(this), home_, *name, std::move(item));
}

}  // namespace vantel
