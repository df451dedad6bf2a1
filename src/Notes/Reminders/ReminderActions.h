// What a notification's buttons and clicks do: snooze the email's reminder by an hour or
// to 09:00 tomorrow, mark the email done, or (a click on any notification of the
// application) open Home's Today page. Main thread only.
#pragma once

#include "Notes/Organizer/EmailFollowUpServing.h"
#include "Support/Clock.h"
#include "Support/ServiceCalls.h"

#include <QObject>
#include <QTimeZone>

#include <QCoroTask>

#include <functional>

namespace vantel {

class ReminderActions final : public QObject {
    Q_OBJECT

public:
    enum class Action { snoozeHour, snoozeTomorrow, done };
    static std::optional<Action> action(const QString& key);  // "snooze.hour", "snooze.tomorrow", "done"

    ReminderActions(ServiceCalls<EmailFollowUpServing> store, std::function<void()> changed,
                    std::function<void()> openToday, const Clock& clock = Clock::system(),
                    QObject* parent = nullptr);

    // A button (with the email it was about) or a click ("default").
    void respond(const QString& key, const std::optional<QUuid>& email);
    // Throws the store's error; `changed` runs after a successful write only.
    QCoro::Task<void> perform(Action action, QUuid email, FollowUpTime now, QTimeZone zone);

private:
    ServiceCalls<EmailFollowUpServing> store_;
    std::function<void()> changed_;
    std::function<void()> openToday_;
    const Clock& clock_;
};

}  // namespace vantel
