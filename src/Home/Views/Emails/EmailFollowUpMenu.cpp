/*
 * Turns one email's follow-up state into menu entries. The state decides ticks, enabled entries
 * and the pin's title while the menu is built. The actions run later and pass a copy of the email
 * to the Home model through startOnHome. The entries are a snapshot, so a host has to ask for new
 * ones after the email changes.
 */
#include "Home/Views/Emails/EmailFollowUpMenu.h"

#include "Home/Lists/EmailFollowUpBadges.h"
#include "Home/Lists/EmailFollowUpWords.h"
#include "Home/Views/Emails/EmailListServices.h"

#include <QPointer>

namespace vantel {

namespace {

// The order of the entries in the "Status" submenu.
constexpr std::array<TrackerStatus, 3> statuses{TrackerStatus::open, TrackerStatus::waiting,
                                                TrackerStatus::done};

}  // namespace

MenuCommands EmailFollowUpMenu::commands(HomeModel& home, const ThreadItem& item, const Clock& clock,
                                         std::function<void()> pickReminder) {
    // The actions keep plain pointers to the model and the clock, so both must outlive every menu
    // made from these commands. The email is copied instead, since the caller's reference may be
    // gone by the time an entry is chosen.
    HomeModel* model = &home;
    const Clock* time = &clock;

    MenuCommands status;
    for (TrackerStatus choice : statuses) {
        MenuCommand entry = MenuCommand::action(EmailFollowUpWords::word(choice), [model, item, choice] {
            startOnHome(*model, [item, choice](HomeModel& m) { return m.setStatus(choice, item); });
        });
        // An email without a status equals none of the choices, so no entry is ticked and "No
        // Status" below is disabled.
        if (item.status == choice) entry = std::move(entry).withSymbol(QStringLiteral("checkmark"));
        status.push_back(std::move(entry));
    }
    status.push_back(MenuCommand::separator());
    status.push_back(MenuCommand::action(QStringLiteral("No Status"), [model, item] {
                         startOnHome(*model,
                                     [item](HomeModel& m) { return m.setStatus(std::nullopt, item); });
                     }).withEnabled(item.status.has_value()));

    // Shared by all the due entries. A day sets the due day, and nullopt takes it away.
    const auto due = [model, item](std::optional<QString> day) {
        startOnHome(*model, [item, day](HomeModel& m) { return m.setDue(day, item); });
    };
    // Each day is worked out when its entry is chosen, not when the menu is built. A menu built at
    // 23:59 and used at 00:01 therefore counts "Today" and "Tomorrow" from the new date.
    MenuCommands dueDays{
        MenuCommand::action(QStringLiteral("Today"),
                            [due, model, time] { due(EmailDueDays::today(time->now(), model->zone)); }),
        MenuCommand::action(QStringLiteral("Tomorrow"),
                            [due, model, time] { due(EmailDueDays::tomorrow(time->now(), model->zone)); }),
        MenuCommand::action(QStringLiteral("Next Week"),
                            [due, model, time] { due(EmailDueDays::nextWeek(time->now(), model->zone)); }),
        MenuCommand::separator(),
        MenuCommand::action(QStringLiteral("No Due Day"), [due] { due(std::nullopt); })
            .withEnabled(item.dueOn.has_value()),
    };

    // Reads the clock once, at the click, and hands that moment to the task, so the reminder
    // counts from when the user chose it. The zone is read from the model inside the task.
    const auto quick = [model, item, time](FollowUpQuickChoice choice) {
        const Clock::WallTime now = time->now();
        startOnHome(*model,
                    [item, choice, now](HomeModel& m) { return m.remind(item, choice, now, m.zone); });
    };
    MenuCommands remind{
        MenuCommand::action(QStringLiteral("Tomorrow Morning"),
                            [quick] { quick(FollowUpQuickChoice::tomorrow()); }),
        MenuCommand::action(QStringLiteral("In 3 Days"),
                            [quick] { quick(FollowUpQuickChoice::inThreeDays()); }),
        MenuCommand::action(QStringLiteral("Next Week"), [quick] { quick(FollowUpQuickChoice::nextWeek()); }),
        MenuCommand::action(QString::fromUtf8("Pick Date and Time\u2026"),
                            [pickReminder] {
                                // The host may pass no callback, and the entry then does nothing.
                                if (pickReminder) pickReminder();
                            }),
        MenuCommand::separator(),
        MenuCommand::action(
            QStringLiteral("Remove Reminder"),
            [model, item] { startOnHome(*model, [item](HomeModel& m) { return m.clearReminder(item); }); })
            .withEnabled(item.remindAt.has_value()),
    };

    // The three submenus are moved in, so the local lists must not be used after this point.
    MenuCommands entries;
    entries.push_back(MenuCommand::submenu(QStringLiteral("Status"), std::move(status)));
    entries.push_back(MenuCommand::submenu(QStringLiteral("Due"), std::move(dueDays)));
    entries.push_back(MenuCommand::submenu(QStringLiteral("Remind Me"), std::move(remind)));
    // The title follows the pin state at build time, while the action is a toggle on the copied
    // email.
    entries.push_back(MenuCommand::action(
        item.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin to Top"),
        [model, item] { startOnHome(*model, [item](HomeModel& m) { return m.togglePin(item); }); }));
    return entries;
}

}  // namespace vantel
