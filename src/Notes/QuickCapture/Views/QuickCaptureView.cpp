/*
 * Builds the capture form and keeps it in step with its model. A change of target swaps the
 * heading and field for a reason text, or back. Return in the field starts an asynchronous add,
 * whose outcome either empties the form and calls the close callback, shows a message, or changes
 * nothing. The view owns the model, so both go together, and code that runs after an await has to
 * check that the view is still there.
 */
#include "Notes/QuickCapture/Views/QuickCaptureView.h"

#include "Appearance/Views/KitLabel.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vantel {

QuickCaptureView::QuickCaptureView(std::unique_ptr<QuickCaptureModel> model, std::function<void()> close,
                                   QWidget* parent)
    : QWidget(parent), model_(std::move(model)), close_(std::move(close)) {
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    unavailable_ = new KitLabel(QString(), VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary);
    heading_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    heading_->setWordWrap(false);
    field_ = new QLineEdit;
    field_->setPlaceholderText(QStringLiteral("Add a line to its note"));
    field_->setAccessibleName(QStringLiteral("Add a line to its note"));
    messageLabel_ =
        new KitLabel(QString(), VantelStyle::TextStyle::caption, VantelTheme::Token::attentionInk);
    messageLabel_->hide();
    closeButton_ = new QPushButton(QStringLiteral("Close"));
    // As the button's shortcut, Escape takes the same path as a click and needs no key handling of
    // its own.
    closeButton_->setShortcut(QKeySequence(Qt::Key_Escape));

    column->addWidget(unavailable_);
    column->addWidget(heading_);
    column->addWidget(field_);
    column->addWidget(messageLabel_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(closeButton_);
    column->addLayout(row);

    // The returned task is dropped here: a QCoro task starts at once and runs to its end without
    // being held.
    connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(closeButton_, &QPushButton::clicked, this, [this] {
        if (close_) close_();
    });
    // Comes last because it asks the model and sets the labels and field, which must all exist by
    // now.
    targetChanged();
}

QuickCaptureView::~QuickCaptureView() = default;

QString QuickCaptureView::heading(const std::optional<QString>& subject) {
    if (!subject) return QStringLiteral("Note on the selected email");
    return QStringLiteral("Note on \u201C") + *subject + QStringLiteral("\u201D");
}

void QuickCaptureView::targetChanged() {
    // Held in a local because `get_if` returns a pointer into it.
    const QuickCaptureModel::Target target = model_->target();
    if (const auto* ready = std::get_if<QuickCaptureModel::Ready>(&target)) {
        heading_->setText(heading(ready->subject));
        unavailable_->hide();
        heading_->show();
        field_->show();
    } else {
        unavailable_->setText(std::get<QuickCaptureModel::Unavailable>(target).text);
        unavailable_->show();
        heading_->hide();
        field_->hide();
    }
    adjustSize();
}

QCoro::Task<void> QuickCaptureView::submit() {
    QPointer<QuickCaptureView> self(this);
    auto adding = model_->add(field_->text());
    const QuickCaptureModel::Result result = co_await adding;
    // The view may have been deleted during the await, and its model and widgets with it; only
    // locals such as `result` may be used before this check.
    if (!self) co_return;
    switch (result.outcome) {
        case QuickCaptureModel::Outcome::added:
            self->field_->clear();
            self->setMessage(std::nullopt);
            if (self->close_) self->close_();
            break;
        // A blank line, or an add while another runs, ends here; the typed text and any earlier
        // message stay.
        case QuickCaptureModel::Outcome::nothingToAdd:
            break;
        case QuickCaptureModel::Outcome::failed:
            self->setMessage(QStringLiteral("Couldn't save the line. Try again."));
            break;
        case QuickCaptureModel::Outcome::unavailable:
            self->setMessage(result.text);
            break;
    }
}

// No message hides the label, so the form shrinks again when its size is adjusted.
void QuickCaptureView::setMessage(std::optional<QString> message) {
    message_ = std::move(message);
    messageLabel_->setText(message_.value_or(QString()));
    messageLabel_->setVisible(message_.has_value());
    adjustSize();
}

void QuickCaptureView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without a target the field is hidden, and focus is left where it is.
    if (field_->isVisible()) field_->setFocus(Qt::OtherFocusReason);
}

}  // namespace vantel
