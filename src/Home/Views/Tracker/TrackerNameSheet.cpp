/*
 * Builds a name form, with a template picker when there is no tracker to rename, and puts it in a
 * `VantelSheet` whose actions lead to `save()` and `cancel()`. Typing clears the problem line and
 * works out again whether the sheet can submit; a template that fills the name takes the same path
 * through `textChanged`. `save()` waits for the model, then shows the refusal or calls `done_` and
 * emits `closed()`. `present()` puts the sheet in a dialog that closes on that signal and treats a
 * dismissal as a cancel.
 */
#include "Home/Views/Tracker/TrackerNameSheet.h"

#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/SheetSize.h"
#include "Appearance/Views/VantelSheet.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Support/Text.h"
#include "Tracker/InternshipsModel.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace vantel {

QString TrackerNameSheet::Purpose::id() const {
    return rename ? rename->id.toString(QUuid::WithoutBraces) : QStringLiteral("new");
}

QString TrackerNameSheet::templateEntry(const StarterTracker& starter) {
    QStringList stages;
    for (const StarterTracker::Stage& stage : starter.stages()) stages << stage.name;
    return starter.name() + QStringLiteral(": ") + stages.join(QStringLiteral(", "));
}

// With `old` named "Deals" and `chosen` named "Vendors", "Deals" becomes "Vendors" while "My
// deals" stays. Going back to no template keeps the name as it is, even one a template filled in.
QString TrackerNameSheet::filledName(const QString& name, const std::optional<StarterTracker>& old,
                                     const std::optional<StarterTracker>& chosen) {
    if (!chosen) return name;
    if (name.isEmpty()) return chosen->name();
    if (old && name == old->name()) return chosen->name();
    return name;
}

// Rethrows the stored exception to sort it by type. A null pointer, another `OrganizerError` case
// and a foreign exception all end at the general text below.
QString TrackerNameSheet::problemText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const OrganizerError& refused) {
        if (refused.which() == OrganizerError::Case::invalidName)
            return QStringLiteral("Use a name of up to 80 characters.");
        if (refused.which() == OrganizerError::Case::nameTaken)
            return QStringLiteral("You already have a tracker with that name.");
    } catch (...) {
    }
    return QStringLiteral("Vantel couldn't save this tracker. Try again.");
}

TrackerNameSheet::TrackerNameSheet(InternshipsModel& model, Purpose purpose, std::function<void(bool)> done,
                                   Announcer& announcer, QWidget* parent)
    : QWidget(parent), model_(model), purpose_(std::move(purpose)), done_(std::move(done)) {
    const bool renaming = purpose_.rename.has_value();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QFormLayout* form = SheetButtons::form();
    form->setContentsMargins(0, 0, 0, 0);
    field_ = new QLineEdit;
    field_->setPlaceholderText(QStringLiteral("Name"));
    field_->setAccessibleName(QStringLiteral("Name"));
    form->addRow(QStringLiteral("Name"), field_);
    column->addLayout(form);
    // For a rename `picker_` stays null, which is why later uses test it first.
    if (!renaming) {
        picker_ = new QComboBox;
        picker_->setAccessibleName(QStringLiteral("Start from"));
        picker_->addItem(QStringLiteral("No stages"), QString());
        for (const StarterTracker& starter : StarterTracker::allCases())
            picker_->addItem(templateEntry(starter), starter.rawValue());
        form->addRow(QStringLiteral("Start from"), picker_);
    }

    VantelSheet::Options options;
    options.title = renaming ? QStringLiteral("Rename Tracker") : QStringLiteral("New Tracker");
    options.help =
        renaming
            ? QStringLiteral("Its items and stages stay.")
            : QStringLiteral("Name it for what you follow by email, such as Deals, Vendors or Invoices.");
    options.primary = renaming ? QStringLiteral("Rename") : QStringLiteral("Create");
    options.canSubmit = false;
    options.cancel = [this] { cancel(); };
    // QCoro starts the task at once and lets it run on after the returned handle is dropped, so
    // nothing here has to hold it.
    options.submit = [this] { [[maybe_unused]] auto saving = save(); };
    sheet_ = new VantelSheet(std::move(options), content, announcer, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet_);

    // The text is set before `textChanged` is connected, so the submit state has to be set by hand
    // on the next line.
    if (renaming) field_->setText(purpose_.rename->name);
    sheet_->setCanSubmit(canSubmit());
    connect(field_, &QLineEdit::textChanged, this, [this] {
        setProblem(std::nullopt);
        sheet_->setCanSubmit(canSubmit());
    });
    // Return in the field saves even a blank name, so the refusal says why; a name that can
    // be submitted is saved by the sheet's own Return.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (!canSubmit()) [[maybe_unused]]
            auto saving = save();
    });
    if (picker_)
        connect(picker_, &QComboBox::activated, this, [this](int index) {
            chooseTemplate(StarterTracker::fromRaw(picker_->itemData(index).toString()));
        });
    setFocusProxy(field_);
}

QString TrackerNameSheet::name() const {
    return field_->text();
}

void TrackerNameSheet::setName(const QString& name) {
    field_->setText(name);
}

void TrackerNameSheet::chooseTemplate(std::optional<StarterTracker> starter) {
    // The earlier choice is read before it is overwritten, because `filledName` needs it to tell a
    // filled name from a typed one.
    const std::optional<StarterTracker> old = template_;
    template_ = starter;
    if (picker_) {
        const int index = picker_->findData(starter ? starter->rawValue() : QString());
        // Brings the picker in line when the choice came from code; after a user's pick the index
        // already matches.
        if (index >= 0 && picker_->currentIndex() != index) picker_->setCurrentIndex(index);
    }
    // Choosing the same template again leaves the field alone, even if it has been emptied since.
    if (old == starter) return;
    const QString filled = filledName(field_->text(), old, starter);
    if (filled != field_->text()) field_->setText(filled);
}

// Judges the name without its outer spaces and tabs, so "  " can't be submitted. `save()` still
// hands the model the text as typed, and length and duplicates show up there as refusals.
bool TrackerNameSheet::canSubmit() const {
    return !Text::trimmed(field_->text(), Text::isSpaceOrTab).isEmpty();
}

void TrackerNameSheet::setProblem(std::optional<QString> problem) {
    if (problem_ == problem) return;
    problem_ = std::move(problem);
    sheet_->setProblem(problem_);
}

// Runs up to the first real wait on the caller's stack and finishes later, when the sheet may have
// been closed and deleted. The name is copied up front, so edits made during the wait don't change
// what is saved.
QCoro::Task<void> TrackerNameSheet::save() {
    const QString typed = field_->text();
    QPointer<TrackerNameSheet> self(this);
    QPointer<InternshipsModel> model(&model_);
    std::exception_ptr error;
    try {
        if (purpose_.rename) {
            auto renaming = model_.renameTracker(purpose_.rename->id, typed);
            co_await renaming;
        } else {
            auto adding = model_.addTracker(typed, template_);
            co_await adding;
        }
    } catch (...) {
        // Kept for after the `self` check, since showing the problem touches members.
        error = std::current_exception();
    }
    // Must come before members are used again: if the sheet went away during the wait, the result
    // is dropped and `done_` isn't called.
    if (!self) co_return;
    if (error) {
        // The line stays until the name next changes, when the `textChanged` handler clears it.
        setProblem(problemText(error));
        co_return;
    }
    if (done_) done_(true);
    Q_EMIT closed();
}

void TrackerNameSheet::cancel() {
    if (done_) done_(false);
    Q_EMIT closed();
}

// The dialog owns the sheet and deletes it on close, so the returned pointer is good only while
// the dialog lives.
TrackerNameSheet* TrackerNameSheet::present(QWidget* parent, InternshipsModel& model, Purpose purpose,
                                            std::function<void(bool)> done, Announcer& announcer) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto* sheet = new TrackerNameSheet(model, std::move(purpose), std::move(done), announcer, dialog);
    // Read from the sheet because `purpose` has been moved from by now.
    dialog->setWindowTitle(sheet->purpose_.rename ? QStringLiteral("Rename Tracker")
                                                  : QStringLiteral("New Tracker"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet);
    SheetSize::follow(dialog);
    // `accept` doesn't emit `rejected`, so a save or a Cancel that has already called `done_`
    // isn't reported again by the handler below.
    connect(sheet, &TrackerNameSheet::closed, dialog, &QDialog::accept);
    // Closing the window by the title bar is a Cancel.
    connect(dialog, &QDialog::rejected, sheet, [sheet] {
        // `exchange` empties `done_` before the call, so a further close can't report a second
        // time.
        if (sheet->done_) std::exchange(sheet->done_, nullptr)(false);
    });
    connect(sheet, &TrackerNameSheet::closed, sheet, [sheet] { sheet->done_ = nullptr; });
    // `open()` returns at once instead of waiting for the dialog, so the outcome arrives through
    // `done`.
    dialog->open();
    sheet->field_->setFocus();
    return sheet;
}

}  // namespace vantel
