/*
 * Collects a line of text and tracks one submit through three fields: working_ while it runs,
 * closed_ once the prompt is done, and problem_ for the notice to show. go checks the text and
 * sets working_, then run awaits the caller's operation and either emits finished or keeps the
 * notice. refresh derives the confirm button and the notice view from these fields.
 */
#include "Notes/Organizer/Views/NamePromptView.h"

#include "Appearance/Views/InlineNotice.h"
#include "Appearance/Views/VantelSheet.h"
#include "Notes/Organizer/OrganizerNaming.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

InlineNotice::Kind noticeKind(OrganizerNotice notice) {
    return notice == OrganizerNotice::failure ? InlineNotice::Kind::error : InlineNotice::Kind::attention;
}

}  // namespace

NamePromptView::NamePromptView(QString heading, QString fieldLabel, QString confirmLabel, Kind kind,
                               QString initialText, Submit submit, Announcer& announcer, QWidget* parent)
    : QWidget(parent), kind_(kind), submit_(std::move(submit)) {
    // Copied before heading is moved into the sheet's options below. PresentedSheet::present also
    // uses this name as the window title.
    setAccessibleName(heading);
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    field_ = new QLineEdit(initialText);
    field_->setPlaceholderText(fieldLabel);
    field_->setAccessibleName(fieldLabel);
    column->addWidget(field_);
    problemView_ = new InlineNotice(InlineNotice::Kind::attention, QString());
    problemView_->hide();
    column->addWidget(problemView_);

    VantelSheet::Options options;
    options.title = std::move(heading);
    options.primary = std::move(confirmLabel);
    options.cancel = [this] {
        closed_ = true;
        Q_EMIT finished();
    };
    options.submit = [this] { go(); };
    sheet_ = new VantelSheet(std::move(options), form, announcer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet_);

    connect(field_, &QLineEdit::textChanged, this, [this] {
        problem_.reset();
        refresh();
    });
    refresh();
}

// Trimming serves the test alone: for a title, "  " is refused, while " a " passes and is handed
// on with its spaces.
bool NamePromptView::isValid(Kind kind, const QString& text) {
    if (kind == Kind::title) return !text.trimmed().isEmpty();
    return OrganizerNaming::cleanName(text).has_value();
}

QString NamePromptView::text() const {
    return field_->text();
}

void NamePromptView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus();
}

void NamePromptView::go() {
    if (closed_ || working_ || !isValid(kind_, text())) return;
    working_ = true;
    refresh();
    run(text());
}

// The operation runs to its end even when the sheet closes meanwhile.
QCoro::Task<void> NamePromptView::run(QString text) {
    QPointer<NamePromptView> self(this);
    // The view, and submit_ with it, may be deleted during the await; the local copy keeps the
    // callable and its captures alive until the operation ends.
    Submit submit = submit_;
    const std::optional<OrganizerNotice> notice = co_await submit(std::move(text));
    if (!self) co_return;
    working_ = false;
    if (!notice) {
        closed_ = true;
        refresh();
        Q_EMIT finished();
        co_return;
    }
    problem_ = notice;
    refresh();
}

void NamePromptView::refresh() {
    sheet_->setCanSubmit(!closed_ && !working_ && isValid(kind_, text()));
    // Qualified because the member text() hides the namespace's function of that name.
    if (problem_) problemView_->setNotice(noticeKind(*problem_), vantel::text(*problem_));
    problemView_->setVisible(problem_.has_value());
}

}  // namespace vantel
