// The note window's reminder controls over the shown email's NoteReminderModel: the chip
// menu of the chip row and the buttons of the inspector's "Remind Me" section. They keep
// no state of their own; each choice starts one model change and returns at once, and
// the texts follow the model's signals. An email the organiser does not know yet gets
// disabled controls that say why. A change that fails is announced once, by the form
// that is on screen. Main thread only.
#pragma once

#include "Appearance/Views/VantelChipButton.h"
#include "Notes/Organizer/FollowUps/FollowUpRecords.h"
#include "Notes/Organizer/Views/MenuEntry.h"

#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QPushButton;

namespace vantel {

class Announcer;
class Clock;
class KitLabel;
class NoteReminderModel;

// What the controls need besides the model: "now", the user's calendar and the shown
// email's subject (matched against replies by "If No Reply").
struct ReminderContext {
    const Clock* clock = nullptr;  // none: the system's
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;  // the default locale
    std::function<std::optional<QString>()> subject;
};

namespace ReminderTexts {
inline const QString remindMe = QStringLiteral("Remind Me");
inline const QString availableTip = QStringLiteral("Remind me about this email");
inline const QString unavailable =
    QStringLiteral("Write a note first; a reminder belongs to an email Vantel knows.");
inline const QString noReplyTip = QStringLiteral(
    "Marks the email Waiting and reminds you in 3 days. While Vantel checks your inbox for Applications, "
    "a reply cancels the reminder.");
inline const QString failure = QStringLiteral("Couldn't set the reminder.");

// "Remind Me", or the short weekday and time, after "No reply by " for a follow-up.
QString chipLabel(const std::optional<FollowUpTime>& at, bool waitsForReply, const QTimeZone& zone,
                  const QLocale& locale);
// The inspector's row: the full weekday and time, after "If no reply by " for a follow-up.
QString inspectorLabel(FollowUpTime at, bool waitsForReply, const QTimeZone& zone, const QLocale& locale);
// "Not set", or "Set for " and the abbreviated date with the short time.
QString spokenValue(const std::optional<FollowUpTime>& at, const QTimeZone& zone, const QLocale& locale);
}  // namespace ReminderTexts

// The chip of the chip row; a borderless menu button outside it.
class ReminderMenuButton : public VantelMenuButton {
    Q_OBJECT
public:
    ReminderMenuButton(NoteReminderModel& model, ReminderContext context, Announcer& announcer,
                       QWidget* parent = nullptr);

    // The note editor is between emails: nothing may be chosen.
    void setSwitching(bool switching);
    std::vector<MenuEntry> menuEntries() const;
    QMenu* popupMenu() const { return menu_; }
    // The spoken value, which Qt's buttons cannot carry, goes into the description.
    QString accessibleValue() const;

private:
    void refresh();

    NoteReminderModel& model_;
    ReminderContext context_;
    Announcer& announcer_;
    QMenu* menu_;
    bool switching_ = false;
};

// The inspector's "Remind Me" section content.
class ReminderButtons : public QWidget {
    Q_OBJECT
public:
    ReminderButtons(NoteReminderModel& model, ReminderContext context, Announcer& announcer,
                    QWidget* parent = nullptr);

    void setSwitching(bool switching);

    KitLabel* unavailableText() const { return unavailable_; }
    QWidget* reminderRow() const { return row_; }
    KitLabel* reminderText() const { return rowText_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* button(const QString& title) const;
    KitLabel* failureText() const { return failure_; }

private:
    void refresh();

    NoteReminderModel& model_;
    ReminderContext context_;
    Announcer& announcer_;
    bool switching_ = false;
    KitLabel* unavailable_;
    QWidget* controls_;
    QWidget* row_;
    KitLabel* rowText_;
    QPushButton* clear_;
    QWidget* choices_;
    KitLabel* failure_;
};

}  // namespace vantel
