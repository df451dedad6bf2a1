/*
 * Lets the user choose a day in a calendar and writes it to the model as the note's due day. The
 * constructor reads the clock and the model once, to pick the starting day and to decide whether
 * Clear Date is offered. set and clearDate both go through write, which holds off a second write
 * with working_, awaits the model and emits finished; cancel emits it straight away. The presenter
 * has to close the sheet on finished, since nothing here does.
 */
#include "Notes/Organizer/Views/DueDateSheet.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelSheet.h"
#include "Notes/Models/MessageOrganizerModel.h"
#include "Notes/Organizer/DueDay.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace vantel {

DueDateSheet::DueDateSheet(MessageOrganizerModel& model, Announcer& announcer, const Clock& clock,
                           QTimeZone zone, QWidget* parent)
    : QWidget(parent), model_(&model), zone_(std::move(zone)) {
    setAccessibleName(QStringLiteral("Due date"));
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    picker_ = new QCalendarWidget;
    picker_->setAccessibleName(QStringLiteral("Due date"));
    picker_->setGridVisible(false);
    picker_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(picker_);
    // Return in the calendar (which keeps the key to itself) sets the day it stands on.
    connect(picker_, &QCalendarWidget::activated, this, [this] { set(); });
    column->addWidget(
        new KitLabel(QStringLiteral("A day to look at this again. Vantel doesn't remind or notify."),
                     VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary));

    VantelSheet::Options options;
    options.title = QStringLiteral("Due date");
    options.primary = QStringLiteral("Set");
    options.cancel = [this] { cancel(); };
    options.submit = [this] { set(); };
    sheet_ = new VantelSheet(std::move(options), form, announcer);
    // Decided once, here: clear_ stays null for a note without a status, which is why clearDate
    // and write test it.
    if (model.status()) {
        clear_ = new QPushButton(QStringLiteral("Clear Date"));
        connect(clear_, &QPushButton::clicked, this, [this] { clearDate(); });
        sheet_->addLeadingButton(clear_);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet_);

    // Today is the clock's instant as seen in zone_: 23:30 UTC already falls on the next day at
    // UTC+1. A stored due day replaces it when DueDay can read it.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    QDate day = QDateTime::fromMSecsSinceEpoch(ms, zone_).date();
    if (model.status() && model.status()->dueOn)
        if (const auto stored = DueDay::date(*model.status()->dueOn, zone_)) day = stored->date();
    setDate(day);
}

void DueDateSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Before the window shows: the calendar, not the first button, takes the keyboard then.
    picker_->setFocus(Qt::TabFocusReason);
}

QDate DueDateSheet::date() const {
    return picker_->selectedDate();
}

void DueDateSheet::setDate(QDate date) {
    picker_->setSelectedDate(date);
    picker_->setCurrentPage(date.year(), date.month());
}

void DueDateSheet::set() {
    if (working_) return;
    write(false);
}

void DueDateSheet::clearDate() {
    if (working_ || clear_ == nullptr) return;
    write(true);
}

void DueDateSheet::cancel() {
    Q_EMIT finished();
}

// The sheet stays up until the model has answered.
QCoro::Task<void> DueDateSheet::write(bool clearing) {
    // Closing the dialog deletes the sheet, perhaps while the model is still working, so after an
    // await no member is touched until self has been tested. The model pointer is a local copy for
    // the same reason.
    QPointer<DueDateSheet> self(this);
    QPointer<MessageOrganizerModel> model = model_;
    working_ = true;
    sheet_->setCanSubmit(false);
    if (clear_ != nullptr) clear_->setEnabled(false);
    if (model) {
        if (clearing) {
            co_await model->clearDueDate();
        } else {
            const TrackerStatus status = model->status() ? model->status()->status : TrackerStatus::open;
            // Noon is well clear of midnight, which some zones skip when their clocks go forward,
            // so the time exists and belongs to the picked day.
            const QString day = DueDay::string(QDateTime(date(), QTime(12, 0), zone_), zone_);
            co_await model->setStatus(status, MessageOrganizerModel::DueChange(day));
        }
    }
    if (!self) co_return;
    working_ = false;
    Q_EMIT finished();
}

}  // namespace vantel
