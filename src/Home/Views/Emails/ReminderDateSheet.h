// The sheet in which the user picks the exact date and time of an email's reminder:
// "Remind me about “subject”", a calendar and a time from now on, "Cancel" (Escape) and
// "Remind" (Return). It opens on the email's reminder, else the same clock time tomorrow,
// and stays open until the model's write and reload have returned. 320 pixels wide.
// Main thread only.
#pragma once

#include "Notes/Organizer/ThreadItem.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCalendarWidget;
#include <QDialog>
class QPushButton;
class QTimeEdit;

namespace vantel {

class Clock;
class HomeModel;

class ReminderDateSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 320;

    static QString title(const ThreadItem& item);
    // The email's reminder, else now plus one calendar day, else now.
    static QDateTime initialTime(const ThreadItem& item, const QDateTime& now);

    ReminderDateSheet(HomeModel& home, ThreadItem item, const Clock& clock, std::function<void()> close,
                      QWidget* parent = nullptr);

    // Shown as a window-modal sheet over `owner`'s window; closes itself when done.
    static QDialog* present(QWidget* owner, HomeModel& home, ThreadItem item, const Clock& clock);

    QDateTime when() const;
    void setWhen(const QDateTime& when);
    void cancel();
    void remind();

    QPushButton* remindButton() const { return remind_; }
    QCalendarWidget* calendar() const { return calendar_; }
    QTimeEdit* timeEdit() const { return time_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLowerBound();

    QPointer<HomeModel> home_;
    ThreadItem item_;
    const Clock& clock_;
    std::function<void()> close_;
    QCalendarWidget* calendar_;
    QTimeEdit* time_;
    QPushButton* remind_;
    int seconds_ = 0;  // the default's seconds are kept, the editor shows minutes
};

}  // namespace vantel
