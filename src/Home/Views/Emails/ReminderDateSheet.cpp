/*
 * Lets the user pick a day and a time in the home model's zone and writes them as an email's
 * reminder. setWhen() fills the two editors and when() joins them again, with the seconds kept
 * aside in seconds_ because the time editor works in minutes. applyLowerBound() keeps both editors
 * from going before the present, and runs again when the day changes or the sheet is shown.
 * remind() waits for the model and then calls close_, which cancel() calls at once.
 */
#include "Home/Views/Emails/ReminderDateSheet.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetButtons.h"
#include "Home/Model/HomeModel.h"
#include "Notes/Organizer/Views/PresentedSheet.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <chrono>

namespace vantel {

namespace {

// Counts the wall time in milliseconds since the epoch and reads that instant in `zone`, so the
// day and hour shown are those of the zone, not of the machine.
QDateTime shown(Clock::WallTime at, const QTimeZone& zone) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

}  // namespace

QString ReminderDateSheet::title(const ThreadItem& item) {
    return QString::fromUtf8("Remind me about \u201C%1\u201D")
        .arg(item.title.value_or(QStringLiteral("No Subject")));
}

QDateTime ReminderDateSheet::initialTime(const ThreadItem& item, const QDateTime& now) {
    if (item.remindAt) return shown(*item.remindAt, now.timeZone());
    // Adds a calendar day, not 24 hours, so the clock time stays the same across a daylight saving
    // change.
    const QDateTime tomorrow = now.addDays(1);
    return tomorrow.isValid() ? tomorrow : now;
}

// `clock` is kept by reference and must outlive the sheet, since each bound is read from it. The
// model is held weakly and may go first.
ReminderDateSheet::ReminderDateSheet(HomeModel& home, ThreadItem item, const Clock& clock,
                                     std::function<void()> close, QWidget* parent)
    : QWidget(parent), home_(&home), item_(std::move(item)), clock_(clock), close_(std::move(close)) {
    setObjectName(QStringLiteral("reminderDateSheet"));
    setAccessibleName(QStringLiteral("Reminder"));
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* heading = new KitLabel(title(item_), VantelStyle::TextStyle::headline, VantelTheme::Token::ink);
    heading->setWordWrap(true);
    heading->setMaximumHeight(heading->fontMetrics().lineSpacing() * 2 + 2);  // two lines, then cut
    column->addWidget(heading);

    calendar_ = new QCalendarWidget(this);
    calendar_->setAccessibleName(QStringLiteral("When"));
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setGridVisible(false);
    column->addWidget(calendar_);
    time_ = new QTimeEdit(this);
    time_->setAccessibleName(QStringLiteral("Time"));
    // Hours and minutes in the locale's order; the seconds are kept, not shown.
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // Drops the seconds with their separator: a locale's "HH:mm:ss" becomes "HH:mm".
    format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    time_->setDisplayFormat(format);
    column->addWidget(time_);

    QDialogButtonBox* buttons = SheetButtons::row(this);
    QPushButton* cancelButton = SheetButtons::addCancel(buttons);
    remind_ = SheetButtons::addPrimary(buttons, QStringLiteral("Remind"));
    column->addWidget(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &ReminderDateSheet::cancel);
    connect(remind_, &QPushButton::clicked, this, &ReminderDateSheet::remind);
    // Connected before setWhen() below, which counts on a change of day updating the time's bound.
    connect(calendar_, &QCalendarWidget::selectionChanged, this, &ReminderDateSheet::applyLowerBound);

    const QDateTime now = shown(clock_.now(), home.zone);
    setWhen(initialTime(item_, now));
}

QDialog* ReminderDateSheet::present(QWidget* owner, HomeModel& home, ThreadItem item, const Clock& clock) {
    // The close callback is needed before the dialog exists, so both share this holder, filled
    // once the sheet is presented. The weak pointer inside turns null when the dialog is
    // destroyed, and a late close then does nothing.
    auto dialog = std::make_shared<QPointer<QDialog>>();
    auto* sheet = new ReminderDateSheet(home, std::move(item), clock, [dialog] {
        if (*dialog) (*dialog)->close();
    });
    *dialog = PresentedSheet::present(owner, sheet);
    return *dialog;
}

QDateTime ReminderDateSheet::when() const {
    const QTimeZone zone = home_ ? home_->zone : QTimeZone::systemTimeZone();
    QTime time = time_->time();
    // Puts the kept seconds back: a reminder at 14:05:37 is edited as 14:05 and, left alone, comes
    // out as 14:05:37 again.
    time = QTime(time.hour(), time.minute(), seconds_);
    return QDateTime(calendar_->selectedDate(), time, zone);
}

void ReminderDateSheet::setWhen(const QDateTime& when) {
    seconds_ = when.time().second();
    applyLowerBound();
    // The day goes before the time, because selecting it lifts or sets the time's lower bound.
    // With now at 10:00 and 08:00 tomorrow to show, setting the time first while today is selected
    // would push it up to 10:00.
    calendar_->setSelectedDate(when.date());
    time_->setTime(QTime(when.time().hour(), when.time().minute()));
    applyLowerBound();
}

// No day before today, and on today no time before now; taken again at every look.
void ReminderDateSheet::applyLowerBound() {
    const QTimeZone zone = home_ ? home_->zone : QTimeZone::systemTimeZone();
    const QDateTime now = shown(clock_.now(), zone);
    calendar_->setMinimumDate(now.date());
    if (calendar_->selectedDate() == now.date())
        time_->setMinimumTime(QTime(now.time().hour(), now.time().minute()));
    else
        time_->clearMinimumTime();
}

void ReminderDateSheet::cancel() {
    if (close_) close_();
}

void ReminderDateSheet::remind() {
    // Reminders are kept to the millisecond and reach further than the clock (to 9999), so
    // the picked time goes to the store as it stands.
    const FollowUpTime at = followUpTimeOf(when());
    // The coroutine works on its own copies of the email and the time and on weak pointers, so the
    // sheet or the model may go away during the write. With the model gone nothing is written, and
    // the sheet still closes.
    [](QPointer<ReminderDateSheet> self, QPointer<HomeModel> home, ThreadItem item,
       FollowUpTime time) -> QCoro::Task<void> {
        if (home) {
            auto reminding = home->remind(std::move(item), time);
            co_await reminding;
        }
        if (self && self->close_) self->close_();
    }(QPointer<ReminderDateSheet>(this), home_, item_, at);
}

void ReminderDateSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        remind();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReminderDateSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyLowerBound();
}

}  // namespace vantel
