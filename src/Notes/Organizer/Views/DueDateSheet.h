// The sheet in which the user picks or clears the due day of the shown note: a month
// calendar (only the day counts), "Clear Date" while the note has a status, Cancel and
// Set. Set keeps the note's status (open when it has none); both writes close the sheet
// once the model has answered, whatever the answer (a failure shows in the tags bar).
// Nothing is scheduled for the day. The calendar has the keyboard as the sheet shows: arrows
// move the day and Return sets it. Main thread only.
#pragma once

#include "Support/Clock.h"

#include <QDate>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QCalendarWidget;
class QPushButton;

namespace vantel {

class Announcer;
class MessageOrganizerModel;
class VantelSheet;

class DueDateSheet : public QWidget {
    Q_OBJECT
public:
    DueDateSheet(MessageOrganizerModel& model, Announcer& announcer, const Clock& clock = Clock::system(),
                 QTimeZone zone = QTimeZone::systemTimeZone(), QWidget* parent = nullptr);

    QDate date() const;
    void setDate(QDate date);

    void set();
    void clearDate();
    void cancel();

    VantelSheet* sheet() const { return sheet_; }
    QCalendarWidget* picker() const { return picker_; }
    QPushButton* clearButton() const { return clear_; }  // none while the note has no status
    bool isWorking() const { return working_; }

Q_SIGNALS:
    void finished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> write(bool clearing);

    QPointer<MessageOrganizerModel> model_;
    QTimeZone zone_;
    bool working_ = false;
    VantelSheet* sheet_;
    QCalendarWidget* picker_;
    QPushButton* clear_ = nullptr;
};

}  // namespace vantel
