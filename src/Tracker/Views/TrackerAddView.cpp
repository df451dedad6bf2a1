/*
 * Lets the user file the selected email into an existing item or a new one, in a tracker picked
 * from a list. load() reads the selection, shows it to the model and picks a first tracker; after
 * that the pickers and fields change tracker_, item_ and found_. The widgets are derived from that
 * state: rebuildPickers() refills the two lists and refresh() sets texts, visibility and the
 * button, so a change of state has to be followed by the ones it affects. run() does the filing
 * and closes the view on success.
 */
#include "Tracker/Views/TrackerAddView.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/VantelProblem.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "Notes/Threads/CompanyDetector.h"
#include "Support/Text.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Trimmed of spaces, tabs and the other horizontal spaces, never of a line break.
bool hasText(const QString& text) {
    return !Text::trimmed(text, Text::isSpaceOrTab).isEmpty();
}

// The "New item" entry carries empty data and index -1 has none, so both come out as no id.
std::optional<QUuid> idOf(const QVariant& data) {
    const QString text = data.toString();
    if (text.isEmpty()) return std::nullopt;
    return QUuid::fromString(text);
}

}  // namespace

QString TrackerAddView::stageHint(const QString& tracker) {
    return QString::fromUtf8("Add a stage to %1 first: right-click it in Home and choose Edit Stages….")
        .arg(tracker);
}

QString TrackerAddView::currentText(const QString& role) {
    return QString::fromUtf8("This email is in “%1” now; adding moves it.").arg(role);
}

TrackerAddView::TrackerAddView(std::unique_ptr<TrackerMenuModel> model, Selected selected,
                               std::function<void()> close, Announcer& announcer, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), selected_(std::move(selected)), close_(std::move(close)) {
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    unavailableLabel_ =
        new KitLabel(QString(), VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary);
    unavailableLabel_->setWordWrap(true);
    unavailableLabel_->hide();
    column->addWidget(unavailableLabel_);

    form_ = new QWidget;
    auto* formColumn = new QVBoxLayout(form_);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(8);
    header_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    header_->setWordWrap(false);
    // The width hint is ignored, so a long subject cannot push the form wider; refresh() shortens
    // the text to fit.
    header_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    formColumn->addWidget(header_);
    // One form, so that every field starts at the same edge.
    fields_ = SheetButtons::form();
    fields_->setContentsMargins(0, 0, 0, 0);
    trackerPicker_ = new QComboBox;
    trackerPicker_->setAccessibleName(QStringLiteral("Tracker"));
    fields_->addRow(QStringLiteral("Tracker"), trackerPicker_);
    hint_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    hint_->setWordWrap(true);
    fields_->addRow(hint_);
    itemPicker_ = new QComboBox;
    itemPicker_->setAccessibleName(QStringLiteral("Item"));
    fields_->addRow(QStringLiteral("Item"), itemPicker_);
    name_ = new QLineEdit;
    // The label is a member because its text switches between "Name" and "Role" with the tracker.
    nameLabel_ = new QLabel(QStringLiteral("Name"));
    nameLabel_->setBuddy(name_);
    company_ = new QLineEdit;
    company_->setAccessibleName(QStringLiteral("Company"));
    fields_->addRow(nameLabel_, name_);
    fields_->addRow(QStringLiteral("Company"), company_);
    formColumn->addLayout(fields_);
    column->addWidget(form_);

    // This line and the two below sit outside form_, so hiding the form does not hide them and
    // refresh() handles them one by one.
    foundLine_ = new KitLabel(QString(), VantelStyle::TextStyle::caption, VantelTheme::Token::attentionInk);
    foundLine_->setWordWrap(true);
    column->addWidget(foundLine_);
    currentLine_ = new KitLabel(QString(), VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    currentLine_->setWordWrap(true);
    column->addWidget(currentLine_);
    problemLine_ = new VantelProblem(QString(), announcer);
    column->addWidget(problemLine_);

    QDialogButtonBox* buttons = SheetButtons::row();
    cancel_ = SheetButtons::addCancel(buttons);
    add_ = SheetButtons::addPrimary(buttons, QStringLiteral("Add"));
    column->addWidget(buttons);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (close_) close_();
    });
    connect(add_, &QPushButton::clicked, this, &TrackerAddView::add);
    // Clearing and refilling a combo box emits this signal too. Without the filling_ test a
    // rebuild would be taken for the user's choice and would overwrite the state it is showing.
    connect(trackerPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_) chooseTracker(idOf(trackerPicker_->itemData(index)));
    });
    connect(itemPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_) chooseItem(idOf(itemPicker_->itemData(index)));
    });
    for (QLineEdit* field : {name_, company_}) {
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (filling_) return;
            // The duplicate belonged to the text before the edit, so the next press has to look
            // again.
            found_.reset();
            refresh();
        });
        connect(field, &QLineEdit::returnPressed, this, [this] {
            // Return goes by the same test that enables the button.
            if (canAdd()) add();
        });
    }
    // The model has no targets yet, so this leaves "New item" alone in its list and Add disabled
    // until load() has finished.
    rebuildPickers();
    refresh();
}

// Looked up by id on each call, because a reload replaces the model's list. The pointer is good
// until then and must not be kept across an await. Null means no tracker is chosen or the chosen
// one is no longer listed.
const TrackerMenuModel::Target* TrackerAddView::target() const {
    if (!tracker_) return nullptr;
    for (const TrackerMenuModel::Target& candidate : model_->targets())
        if (candidate.tracker.id == *tracker_) return &candidate;
    return nullptr;
}

// Stages are required even for an existing item. With an item picked the name and company do not
// count; for a new item or a found duplicate both need text.
bool TrackerAddView::canAdd() const {
    if (unavailable_) return false;
    const TrackerMenuModel::Target* shown = target();
    if (!shown || !shown->hasStages) return false;
    if (item_) return true;
    return hasText(name_->text()) && hasText(company_->text());
}

// Runs in two parts around the await of the model. loaded() is emitted on every way out but one:
// when the view was deleted during the wait.
QCoro::Task<void> TrackerAddView::load() {
    QPointer<TrackerAddView> self(this);
    const auto [target, summary] = selected_();
    // No message can be filed, so the reason replaces the form and the model is not asked.
    if (const auto* missing = std::get_if<QuickCaptureModel::Unavailable>(&target)) {
        unavailable_ = missing->text;
        refresh();
        Q_EMIT loaded();
        co_return;
    }
    const auto& ready = std::get<QuickCaptureModel::Ready>(target);
    subject_ = ready.subject;
    const std::optional<QString> sender = summary ? summary->senderAddress : std::nullopt;
    const std::optional<CompanyIdentity> company =
        CompanyDetector::company(sender, ready.subject, std::nullopt);
    // Without a summary the label carries the subject alone, with no sender or date.
    MessageLabel label{ready.subject, sender, summary ? summary->date : std::nullopt};
    auto showing = model_->show(ready.identity, std::move(label), company);
    co_await showing;
    // Another show of the panel may have replaced this view, and its model with it.
    if (!self) co_return;
    if (!model_->canFile()) {
        unavailable_ = QStringLiteral("Only emails with a Message-ID can go in a tracker.");
        refresh();
        Q_EMIT loaded();
        co_return;
    }
    // Keeps the prefill from counting as typing; refresh() runs once at the end instead.
    filling_ = true;
    company_->setText(company ? company->name : QString());
    filling_ = false;
    std::optional<QUuid> chosen;
    // The first tracker that has stages and is not the internships one wins. Given internships,
    // one without stages and one with stages, the third is chosen; without the third, the fallback
    // below takes the first in the list, and an empty list leaves no choice.
    for (const TrackerMenuModel::Target& candidate : model_->targets())
        if (candidate.hasStages && !candidate.tracker.isInternships) {
            chosen = candidate.tracker.id;
            break;
        }
    if (!chosen && !model_->targets().empty()) chosen = model_->targets().front().tracker.id;
    tracker_ = chosen;
    // tracker_ must be set first, since the rebuild selects it and lists its items.
    rebuildPickers();
    refresh();
    Q_EMIT loaded();
}

void TrackerAddView::chooseTracker(std::optional<QUuid> tracker) {
    if (tracker == tracker_) return;
    tracker_ = tracker;
    // Both refer to items of the tracker just left. The typed name and company stay.
    item_.reset();
    found_.reset();
    rebuildPickers();
    refresh();
}

void TrackerAddView::chooseItem(std::optional<QUuid> item) {
    if (item == item_) return;
    item_ = item;
    // This runs inside the picker's own signal; filling_ stops the rebuild from calling back into
    // it.
    rebuildPickers();
    refresh();
}

void TrackerAddView::add() {
    if (!tracker_) return;
    // The tracker is passed by value, so picking another one during the filing does not redirect
    // it.
    [[maybe_unused]] auto running = run(*tracker_);
}

QCoro::Task<void> TrackerAddView::run(QUuid tracker) {
    QPointer<TrackerAddView> self(this);
    // The view owns the model, so the self checks after the awaits cover this pointer as well.
    TrackerMenuModel* model = model_.get();
    const QString name = name_->text();
    const QString company = company_->text();
    // The check is skipped when the user has picked an item or has already been shown the
    // duplicate. A first press with "Engineer" at "Acme" that finds a match stops below; a second
    // press finds found_ set and files into it.
    if (!item_ && !found_) {
        std::optional<ApplicationSummary> duplicate;
        try {
            auto finding = model->duplicate(tracker, name, company);
            duplicate = co_await finding;
        } catch (...) {
            duplicate.reset();  // a failed check counts as none
        }
        if (!self) co_return;
        if (duplicate) {
            found_ = std::move(duplicate);
            refresh();
            co_return;
        }
    }
    // A picked item goes before a found duplicate, and with neither a new item is started.
    const std::optional<QUuid> into = item_    ? item_
                                      : found_ ? std::optional<QUuid>(found_->id)
                                               : std::nullopt;
    bool added = false;
    if (into) {
        // No email is passed, so the model files the one it holds, which load() gave it.
        auto adding = model->add(*into);
        added = co_await adding;
    } else {
        auto creating = model->addNew(tracker, name, company);
        added = co_await creating;
    }
    if (!self) co_return;
    if (added) {
        // The model has reloaded and called its hook by now, so the view closes after the pages
        // have been told.
        if (close_) close_();
        co_return;
    }
    // The view stays open with its fields as they were, so Add can be pressed again.
    problem_ = problemText();
    refresh();
}

void TrackerAddView::rebuildPickers() {
    // The flag is cleared at the end whatever it was before, so this must not be called inside
    // another stretch that relies on filling_.
    filling_ = true;
    trackerPicker_->clear();
    for (const TrackerMenuModel::Target& candidate : model_->targets())
        trackerPicker_->addItem(candidate.tracker.name, candidate.tracker.id.toString());
    // Ids are stored as text in the form toString() gives, the same form idOf() reads back. An id
    // that is not listed gives -1, which selects nothing.
    trackerPicker_->setCurrentIndex(tracker_ ? trackerPicker_->findData(tracker_->toString()) : -1);
    itemPicker_->clear();
    itemPicker_->addItem(QStringLiteral("New item"), QString());
    if (const TrackerMenuModel::Target* shown = target())
        for (const ApplicationSummary& candidate : shown->items)
            itemPicker_->addItem(candidate.role, candidate.id.toString());
    // "New item" is entry 0. An item missing from the list gives -1, which the max below turns
    // into 0.
    const int index = item_ ? itemPicker_->findData(item_->toString()) : 0;
    itemPicker_->setCurrentIndex(std::max(index, 0));
    filling_ = false;
}

void TrackerAddView::refresh() {
    const bool usable = !unavailable_;
    unavailableLabel_->setVisible(!usable);
    if (unavailable_) unavailableLabel_->setText(*unavailable_);
    form_->setVisible(usable);
    const QString subject =
        subject_ ? QString::fromUtf8("“%1”").arg(*subject_) : QStringLiteral("The selected email");
    // The 32 is the column's left and right margins of 16 each. The full subject stays in the
    // tooltip.
    header_->setText(header_->fontMetrics().elidedText(subject, Qt::ElideRight, width - 32));
    header_->setToolTip(subject);
    const TrackerMenuModel::Target* shown = target();
    // Without stages the hint replaces the item, name and company rows, and the tracker row stays
    // so that another can be picked.
    const bool stageless = shown && !shown->hasStages;
    fields_->setRowVisible(hint_, stageless);
    if (stageless) hint_->setText(stageHint(shown->tracker.name));
    fields_->setRowVisible(itemPicker_, !stageless);
    // A picked item already has its name and company, so these two rows are for a new item.
    fields_->setRowVisible(name_, !stageless && !item_);
    fields_->setRowVisible(company_, !stageless && !item_);
    const QString nameWord =
        shown && shown->tracker.isInternships ? QStringLiteral("Role") : QStringLiteral("Name");
    nameLabel_->setText(nameWord);
    name_->setAccessibleName(nameWord);
    foundLine_->setVisible(usable && found_.has_value());
    if (found_)
        foundLine_->setText(QString::fromUtf8("“%1” at %2 is already in %3. Add the email to it?")
                                .arg(found_->role, found_->companyName,
                                     shown ? shown->tracker.name : QStringLiteral("this tracker")));
    const auto& current = model_->currentItem();
    currentLine_->setVisible(usable && current.has_value());
    if (current) currentLine_->setText(currentText(current->role));
    problemLine_->setVisible(problem_.has_value());
    if (problem_) problemLine_->setText(*problem_);
    add_->setText(found_ ? QStringLiteral("Add to It") : QStringLiteral("Add"));
    add_->setEnabled(canAdd());
    // Rows may have come or gone, so the window around the view has to fit itself again.
    Q_EMIT contentChanged();
}

void TrackerAddView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (close_) close_();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace vantel
