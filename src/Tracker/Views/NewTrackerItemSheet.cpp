/*
 * Collects a name and a company and files the email through TrackerMenuModel in one or two presses
 * of the same button. The first press looks for a duplicate; without one it creates the item, with
 * one it stores it in found_ and waits. The second press then moves the email into found_. Editing
 * either field clears found_, so the next press checks again. Success emits finished(), while a
 * failure leaves the sheet open with its typed text.
 */
#include "Tracker/Views/NewTrackerItemSheet.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "Support/Text.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

QString NewTrackerItemSheet::duplicateText(const ApplicationSummary& found, const QString& tracker) {
    // The three-argument form replaces all the markers in one pass, so a role that itself contains
    // "%2" is shown as typed.
    return QString::fromUtf8("“%1” at %2 is already in %3. Add the email to it?")
        .arg(found.role, found.companyName, tracker);
}

NewTrackerItemSheet::NewTrackerItemSheet(TrackerMenuModel& model, TrackerMenuModel::Target target, Announcer&,
                                         QWidget* parent)
    : QWidget(parent), model_(&model), target_(std::move(target)) {
    setFixedWidth(width);
    setAccessibleName(title());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(new KitLabel(title(), VantelStyle::TextStyle::headline, VantelTheme::Token::ink));
    column->addWidget(new KitLabel(QStringLiteral("The email moves into it, at the tracker's first stage."),
                                   VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary));
    auto* form = new QFormLayout;
    const QString nameLabel = target_.tracker.isInternships ? QStringLiteral("Role") : QStringLiteral("Name");
    name_ = new QLineEdit;
    name_->setAccessibleName(nameLabel);
    company_ = new QLineEdit;
    company_->setAccessibleName(QStringLiteral("Company"));
    form->addRow(nameLabel, name_);
    form->addRow(QStringLiteral("Company"), company_);
    column->addLayout(form);
    duplicate_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::attentionInk);
    duplicate_->setWordWrap(true);
    duplicate_->hide();
    column->addWidget(duplicate_);
    failure_ = new KitLabel(failureText(), VantelStyle::TextStyle::callout, VantelTheme::Token::attentionInk);
    failure_->setWordWrap(true);
    failure_->hide();
    column->addWidget(failure_);
    QDialogButtonBox* buttons = SheetButtons::row();
    cancel_ = SheetButtons::addCancel(buttons);
    add_ = SheetButtons::addPrimary(buttons, QStringLiteral("Add"));
    column->addWidget(buttons);

    // Return reaches the dialog that presents the sheet, which presses the default button.
    // The company found for the email on screen when the sheet opened.
    company_->setText(model.company() ? model.company()->name : QString());
    connect(cancel_, &QPushButton::clicked, this, &NewTrackerItemSheet::finished);
    // The coroutine starts at once and runs on after its task object is dropped, so add() has to
    // guard itself against the sheet going away.
    connect(add_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto adding = add(); });
    for (QLineEdit* field : {name_, company_}) {
        // Connected after the company was filled in, so the prefill does not come through here. A
        // duplicate was found for the old text and says nothing about the new one.
        connect(field, &QLineEdit::textChanged, this, [this] {
            setFound(std::nullopt);
            refresh();
        });
    }
    setFocusProxy(name_);
    refresh();
}

QString NewTrackerItemSheet::title() const {
    return QStringLiteral("New Item in %1").arg(target_.tracker.name);
}

// A name of one space and a tab trims to nothing and keeps the button off. This is a lighter test
// than the model's own cleaning, so addNew() can still refuse a text that passes here.
bool NewTrackerItemSheet::canAdd() const {
    return !Text::trimmed(name_->text(), Text::isSpaceOrTab).isEmpty() &&
           !Text::trimmed(company_->text(), Text::isSpaceOrTab).isEmpty();
}

// found_ changes in this method alone, which keeps the line, the button's caption and the next
// press in step. Passing none hides the line and restores "Add".
void NewTrackerItemSheet::setFound(std::optional<ApplicationSummary> found) {
    found_ = std::move(found);
    duplicate_->setVisible(found_.has_value());
    if (found_) duplicate_->setText(duplicateText(*found_, target_.tracker.name));
    add_->setText(found_ ? QStringLiteral("Add to It") : QStringLiteral("Add"));
}

void NewTrackerItemSheet::setFailed() {
    failed_ = true;
    failure_->show();
}

void NewTrackerItemSheet::refresh() {
    add_->setEnabled(canAdd());
}

QCoro::Task<void> NewTrackerItemSheet::add() {
    if (!model_) co_return;
    QPointer<NewTrackerItemSheet> self(this);
    // The window may close or show another email during the awaits, so the model is watched and
    // the email, tracker and texts are copied before the first one.
    QPointer<TrackerMenuModel> model = model_;
    // The email on screen now, filed whatever the window shows by the time the model answers.
    const TrackerMenuModel::Email email = model->email();
    const QUuid tracker = target_.tracker.id;
    const QString name = name_->text();
    const QString company = company_->text();
    bool added = false;
    // The user has seen the duplicate line and pressed again, so no second check is made.
    if (found_) {
        auto adding = model->add(found_->id, email);
        added = co_await adding;
    } else {
        std::optional<ApplicationSummary> duplicate;
        try {
            auto finding = model->duplicate(tracker, name, company, email);
            duplicate = co_await finding;
        } catch (...) {
            duplicate.reset();  // a failed check counts as none
        }
        // A sheet closed during the check stops here, before anything is filed.
        if (!self || !model) co_return;
        if (duplicate) {
            setFound(std::move(duplicate));
            // Nothing has been filed yet; the next press takes the found_ branch above.
            co_return;
        }
        auto creating = model->addNew(tracker, name, company, email);
        added = co_await creating;
    }
    // The filing is over by now, and what remains just updates the sheet.
    if (!self) co_return;
    if (added) {
        Q_EMIT finished();
        co_return;
    }
    setFailed();
}

void NewTrackerItemSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT finished();
        // Returning without the base class leaves the event accepted, so Escape does not travel on
        // to the parent.
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace vantel
