/*
 * Shows the kinds of stored data as rows with a count and a delete button, adds a rules row when a
 * rules model is given, and ends with the search index row. The constructor builds the widgets and
 * connects the models' signals to update(), which rereads the counts, the preference and the
 * problem text instead of tracking changes. A delete goes from the button through a confirmation
 * to the model, and the rows follow when the model signals back. Showing the view starts a refresh
 * of the model, so the first numbers may be replaced a moment later.
 */
#include "Notes/StoredData/Views/StoredDataView.h"

#include "Appearance/PreferencesStore.h"
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "Notes/EmailRules/EmailRulesModel.h"
#include "Notes/StoredData/StoredDataModel.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Tells the user what survives a deletion. Kinds without a text of their own share the default
// sentence; the tracker is one of them and gets its extra words in confirmationMessage().
QString sentence(StoredKind kind) {
    switch (kind) {
        case StoredKind::notes:
            return QStringLiteral(
                "Every note and its history goes. Tags, status and companies on the emails stay.");
        case StoredKind::emails:
            return QStringLiteral(
                "Companies and their summaries go. Notes stay; emails with tags, status or attachments stay "
                "attached to those.");
        case StoredKind::tags:
            return QStringLiteral("Every tag goes, from every email and note.");
        default:
            return QStringLiteral("Older backups and exports may still have it.");
    }
}

// One row: title over explanation, the count, and the row's delete button.
QWidget* row(const QString& title, const QString& explanation, QLabel*& count, QPushButton*& button) {
    // The widget has no parent yet: the caller's layout takes ownership when the row is added. The
    // label and the button go back through the reference parameters so that update() can reach
    // them later.
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(4, 6, 4, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitLabel(title, VantelStyle::TextStyle::body, VantelTheme::Token::ink));
    auto* detail =
        new KitLabel(explanation, VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    count = new KitLabel(QStringLiteral("0"), VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary);
    // A floor of five digit widths keeps the number column steady when a count goes from 9 to 10
    // or to 12345.
    count->setMinimumWidth(count->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    count->setAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(count, 0, Qt::AlignTop);
    button = new QPushButton(QStringLiteral("Delete…"));
    // The visible text is the same in each row, so a screen reader needs the title in the name, as
    // in "Delete Rules…".
    button->setAccessibleName(QStringLiteral("Delete ") + title + QStringLiteral("…"));
    layout->addWidget(button, 0, Qt::AlignTop);
    widget->setAccessibleName(title);
    return widget;
}

}  // namespace

// The model must not be null, since it is connected and read here without a check. Rules,
// preferences, confirming and both callbacks may be missing, and each is tested before use.
StoredDataView::StoredDataView(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setAccessibleName(QStringLiteral("What Vantel Stores"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(new KitLabel(QStringLiteral("What Vantel Stores"), VantelStyle::TextStyle::headline,
                                   VantelTheme::Token::ink, QFont::DemiBold));
    layout->addWidget(new KitLabel(
        QStringLiteral(
            "Everything below is on this computer, in Vantel's notes database, unless it says otherwise. "
            "Vantel never stores message bodies or sender addresses."),
        VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary));

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Fills both maps for each kind in allCases. update() walks the same list, so its lookups find
    // a widget; a kind left out here would make deleteButton() and countLabel() throw from at().
    // The lambda copies the kind because the loop variable is gone by the time of a click.
    for (StoredKind kind : StoredKinds::allCases) {
        QLabel* count = nullptr;
        QPushButton* button = nullptr;
        rows->addWidget(row(StoredKinds::title(kind), StoredKinds::explanation(kind), count, button));
        counts_[kind] = count;
        deletes_[kind] = button;
        connect(button, &QPushButton::clicked, this, [this, kind] { confirmDelete(kind); });
    }
    // Without a rules model the two rules pointers stay null, so update() must test the same
    // condition before touching them.
    if (in_.rules) {
        rows->addWidget(row(QStringLiteral("Rules"),
                            QStringLiteral("Kept with Vantel's settings, not in the database or backups."),
                            rulesCount_, rulesDelete_));
        connect(rulesDelete_, &QPushButton::clicked, this, &StoredDataView::confirmDeleteRules);
        connect(in_.rules, &EmailRulesModel::rulesChanged, this, &StoredDataView::update);
    }
    auto* index = new QWidget;
    auto* indexRow = new QHBoxLayout(index);
    indexRow->setContentsMargins(4, 6, 4, 6);
    auto* indexTexts = new QVBoxLayout;
    indexTexts->setSpacing(2);
    indexTexts->addWidget(
        new KitLabel(QStringLiteral("Search index"), VantelStyle::TextStyle::body, VantelTheme::Token::ink));
    indexStatus_ = new KitLabel({}, VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    indexTexts->addWidget(indexStatus_);
    indexRow->addLayout(indexTexts, 1);
    removeIndex_ = new QPushButton(QStringLiteral("Remove"));
    removeIndex_->setAccessibleName(QStringLiteral("Remove from the search index"));
    connect(removeIndex_, &QPushButton::clicked, this, &StoredDataView::removeFromIndex);
    indexRow->addWidget(removeIndex_, 0, Qt::AlignTop);
    rows->addWidget(index);
    // Takes up spare height, so that a short list stays at the top instead of spreading out.
    rows->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns background filling on for the widget it is given.
    list->setAutoFillBackground(false);
    scroll->setFixedSize(listSize);
    layout->addWidget(scroll);

    problem_ = new KitLabel({}, VantelStyle::TextStyle::callout, VantelTheme::Token::attentionInk);
    layout->addWidget(problem_);
    QDialogButtonBox* buttons = SheetButtons::row();
    done_ = SheetButtons::addPrimary(buttons, QStringLiteral("Done"));
    done_->setAutoDefault(true);
    // The callback is looked up at the click, not now, so one handed over later through
    // setDismiss() still works.
    connect(done_, &QPushButton::clicked, this, [this] {
        if (in_.dismiss) in_.dismiss();
    });
    layout->addWidget(buttons);

    connect(in_.model, &StoredDataModel::countsChanged, this, &StoredDataView::update);
    connect(in_.model, &StoredDataModel::problemChanged, this, &StoredDataView::update);
    if (in_.preferences)
        connect(in_.preferences, &PreferencesStore::changed, this, [this](PreferenceKey) { update(); });
    // Has to come last: it writes to labels and buttons made above, and it replaces the
    // placeholder "0" and the empty texts.
    update();
}

QLabel* StoredDataView::indexStatus() const {
    return indexStatus_;
}

QLabel* StoredDataView::problemLabel() const {
    return problem_;
}

void StoredDataView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pointer is passed as a parameter because parameters live in the coroutine's own frame,
    // while a capture would vanish with the temporary lambda at the end of this statement. Nothing
    // waits for the result; changed counts arrive through the model's signals.
    [](QPointer<StoredDataModel> model) -> QCoro::Task<void> {
        if (model) co_await model->refresh();
    }(QPointer<StoredDataModel>(in_.model));
}

// Hides QWidget::update() inside this class, so a plain update() call rereads the state and does
// not ask for a repaint.
void StoredDataView::update() {
    for (StoredKind kind : StoredKinds::allCases) {
        const std::int64_t count = in_.model->count(kind);
        counts_[kind]->setText(QString::number(count));
        counts_[kind]->setAccessibleName(QString::number(count) + QStringLiteral(" stored"));
        deletes_[kind]->setEnabled(count > 0);
    }
    if (in_.rules) {
        const qsizetype count = in_.rules->rules().size();
        rulesCount_->setText(QString::number(count));
        rulesCount_->setAccessibleName(QString::number(count) + QStringLiteral(" stored"));
        rulesDelete_->setEnabled(count > 0);
    }
    // A view without preferences counts as not indexed: it shows the "Off" text and hides the
    // Remove button.
    const bool indexed = in_.preferences && in_.preferences->spotlightIndexing();
    indexStatus_->setText(indexed ? QStringLiteral("Your notes are in the search index on this computer.")
                                  : QStringLiteral("Off: nothing is in the search index."));
    removeIndex_->setVisible(indexed);
    // With no problem the label is hidden as well as emptied, so it takes no room in the layout.
    const auto& problem = in_.model->problem();
    problem_->setText(problem.value_or(QString()));
    problem_->setVisible(problem.has_value());
}

QString StoredDataView::confirmationTitle(StoredKind kind) {
    return QStringLiteral("Delete all ") + StoredKinds::title(kind).toLower() + QStringLiteral("?");
}

// Joins the parts in a fixed order. For the tracker the result is "This can't be undone. Older
// backups and exports may still have it. Shared trackers stay; stop sharing them first."
QString StoredDataView::confirmationMessage(StoredKind kind) const {
    QString message = QStringLiteral("This can't be undone. ") + sentence(kind);
    // Deleted notes live on in the unencrypted copies taken before upgrades and restores.
    if (kind == StoredKind::notes && in_.model->safetyCopiesExist())
        message +=
            QStringLiteral(" Safety copies saved before upgrades, restores and repairs still hold them.");
    if (kind == StoredKind::tracker)
        message += QStringLiteral(" Shared trackers stay; stop sharing them first.");
    return message;
}

// A refusal returns before anything is touched. After a yes the model deletes in a coroutine, with
// pointer and kind passed as parameters for the same lifetime reason as in showEvent().
void StoredDataView::confirmDelete(StoredKind kind) {
    Confirming& confirming = in_.confirming ? *in_.confirming : Confirming::messageBoxes();
    if (!confirming.confirm(
            this, {confirmationTitle(kind), confirmationMessage(kind), QStringLiteral("Delete"), true}))
        return;
    [](QPointer<StoredDataModel> model, StoredKind kind) -> QCoro::Task<void> {
        if (model) co_await model->deleteKind(kind);
    }(QPointer<StoredDataModel>(in_.model), kind);
}

void StoredDataView::confirmDeleteRules() {
    Confirming& confirming = in_.confirming ? *in_.confirming : Confirming::messageBoxes();
    if (!confirming.confirm(this, {QStringLiteral("Delete all rules?"),
                                   QStringLiteral("This can't be undone. Rules aren't in backups."),
                                   QStringLiteral("Delete"), true}))
        return;
    // The method is public and can be called on a view without a rules row.
    if (!in_.rules) return;
    // The loop runs over its own list, so remove() can shrink the model's list without upsetting
    // the iteration.
    const QList<EmailRule> rules = in_.rules->rules();
    for (const EmailRule& rule : rules) in_.rules->remove(rule.id);
    in_.rules->forgetApplied();
}

void StoredDataView::removeFromIndex() {
    if (!in_.preferences) return;
    // The preference has to be off before refreshIndex() runs, because the rebuild empties the
    // index only in that state. In the other order the notes would be indexed again.
    in_.preferences->setSpotlightIndexing(false);
    if (in_.refreshIndex) in_.refreshIndex();
    update();
}

}  // namespace vantel
