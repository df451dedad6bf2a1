/*
 * Builds one row of widgets per tracker field and moves text between the boxes, the draft store
 * and the model. Typing goes into the draft store; a save marks the draft and hands its text to a
 * coroutine, which settles the draft and then has the section refresh. Focus loss, an item switch,
 * hiding and destruction send only drafts that are neither refused nor already being saved, while
 * Return sends whatever the field holds. The model is held by reference and still used in the
 * destructor, so it must outlive the section.
 */
#include "Home/Views/Tracker/FieldsSection.h"

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelStyle.h"
#include "Home/Views/Tracker/FieldDrafts.h"
#include "Home/Views/Tracker/SectionKit.h"
#include "Home/Views/Tracker/TrackerItemWords.h"
#include "Tracker/InternshipsModel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <QCoroTask>

#include <algorithm>

namespace vantel {
namespace {

// Parameters are taken by value because the coroutine can outlive the call: a reference to the
// section's item_ or to a row's field could change or dangle during the wait. The guarded pointers
// turn null when their object is destroyed, hence the tests after the await.
QCoro::Task<void> saveValue(QPointer<InternshipsModel> model, QPointer<FieldDrafts> drafts,
                            QPointer<FieldsSection> section, QUuid item, TrackerField field, QString text) {
    const bool stored = co_await model->setFieldValue(text, field.id, item);
    // Settled before the section refreshes, because saved() reads the drafts again and has to find
    // the outcome there.
    if (drafts) drafts->settle(item, field.id, text, stored);
    // The section may have moved to another item during the wait, so its being alive is not
    // enough.
    if (section && section->item() == item) {
        section->saved(item, field, stored);
    } else if (!stored && model) {
        // Nobody saw the hint: the Home window's notice says the change didn't save, and
        // the kept draft shows with its hint when the item is opened again.
        model->setActionFailed(true);
    }
}

}  // namespace

FieldsSection::FieldsSection(InternshipsModel& model, FieldDrafts& drafts, Announcer& announcer,
                             const QUuid& item, QWidget* parent)
    : QWidget(parent), model_(model), drafts_(&drafts), announcer_(announcer), item_(item) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(sectionHeading(QStringLiteral("Fields"), this));
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(4);
    column->addLayout(rows_);
    connect(&model_, &InternshipsModel::fieldsChanged, this, &FieldsSection::rebuild);
    connect(&model_, &InternshipsModel::valuesChanged, this, &FieldsSection::showValues);
    rebuild();
}

FieldsSection::~FieldsSection() {
    // The save does not need the section to finish: a result that arrives after it is gone still
    // settles the draft, through the coroutine's own pointers.
    savePending(item_);
}

void FieldsSection::setItem(const QUuid& item) {
    if (item == item_) return;
    // Runs while item_ still names the old item. The coroutine copies the id, so the assignment
    // below does not redirect a save under way.
    savePending(item_);
    item_ = item;
    showValues();
}

QLineEdit* FieldsSection::box(const QUuid& field) const {
    for (const Row& row : shown_)
        if (row.field.id == field) return row.box;
    return nullptr;
}

KitLabel* FieldsSection::hint(const QUuid& field) const {
    for (const Row& row : shown_)
        if (row.field.id == field) return row.hint;
    return nullptr;
}

QLabel* FieldsSection::currency(const QUuid& field) const {
    for (const Row& row : shown_)
        if (row.field.id == field) return row.currency;
    return nullptr;
}

QString FieldsSection::shownText(const TrackerField& field) const {
    // A draft wins over the stored value even when its text is empty, so a box the user cleared
    // stays cleared until the save settles.
    if (drafts_)
        if (const auto draft = drafts_->draft(item_, field.id)) return draft->text;
    const auto values = model_.values().constFind(item_);
    if (values == model_.values().constEnd()) return {};
    return values->value(field.id);
}

// Throws away all rows and builds them anew from the model's fields. Typed text survives because
// it lives in the drafts, and showValues at the end puts it back.
void FieldsSection::rebuild() {
    for (const Row& row : shown_) {
        // The filters come off and the list is emptied before the widgets are deleted, so a
        // focus-out from a dying box starts no save and no row keeps a pointer to a deleted
        // widget.
        row.box->removeEventFilter(this);
    }
    shown_.clear();
    delete rowsHost_;
    rowsHost_ = new QWidget(this);
    auto* host = new QVBoxLayout(rowsHost_);
    host->setContentsMargins(0, 0, 0, 0);
    host->setSpacing(4);
    const QString code = TrackerItemWords::currencyCode();
    // One name column for every row, as wide as the widest name up to a bound; a longer
    // name wraps inside it rather than being cut.
    const QFontMetrics names(VantelStyle::font(VantelStyle::TextStyle::body, QFont::Normal));
    // The width runs from 90 to 200: a widest name of 130 gives 132, while one of 260 gives 262
    // and is held at 200, so that name wraps.
    int column = 90;
    for (const TrackerField& field : model_.fields())
        column = std::max(column, names.horizontalAdvance(field.name) + 2);
    column = std::min(column, 200);
    for (const TrackerField& field : model_.fields()) {
        Row row{field};
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* name = new KitLabel(field.name, VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary,
                                  QFont::Normal, rowsHost_);
        name->setWordWrap(names.horizontalAdvance(field.name) + 2 > column);
        name->setFixedWidth(column);
        name->setToolTip(field.name);
        line->addWidget(name);
        row.box = new QLineEdit(rowsHost_);
        row.box->setPlaceholderText(TrackerItemWords::fieldPlaceholder(field.kind));
        row.box->setAccessibleName(field.kind == ItemFieldKind::amount && !code.isEmpty()
                                       ? field.name + QStringLiteral(", in ") + code
                                       : field.name);
        row.box->installEventFilter(this);
        line->addWidget(row.box, 1);
        if (field.kind == ItemFieldKind::amount && !code.isEmpty()) {
            row.currency = new KitLabel(code, VantelStyle::TextStyle::caption,
                                        VantelTheme::Token::inkSecondary, QFont::Normal, rowsHost_);
            line->addWidget(row.currency);
        }
        host->addLayout(line);
        row.hint = new KitLabel(TrackerItemWords::fieldHint(field.kind), VantelStyle::TextStyle::caption,
                                VantelTheme::Token::attentionInk, QFont::Normal, rowsHost_);
        // Indents the hint to the left edge of the box: a column of 132 and a spacing of 8 give
        // 140.
        row.hint->setContentsMargins(column + line->spacing(), 0, 0, 0);
        row.hint->hide();
        host->addWidget(row.hint);
        const QUuid id = field.id;
        // textEdited fires for the user's typing but not for setText, so showValues can fill the
        // boxes without creating drafts.
        connect(row.box, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            if (drafts_) drafts_->edit(item_, id, text);
            if (KitLabel* shown = hint(id)) shown->hide();
        });
        connect(row.box, &QLineEdit::returnPressed, this, [this, id] { save(id); });
        shown_.push_back(row);
    }
    rows_->addWidget(rowsHost_);
    showValues();
}

void FieldsSection::showValues() {
    for (const Row& row : shown_) {
        const QString text = shownText(row.field);
        // setText moves the cursor to the end and clears the undo history, so a box that already
        // shows the text is left alone.
        if (row.box->text() != text) row.box->setText(text);
        const auto draft = drafts_ ? drafts_->draft(item_, row.field.id) : std::nullopt;
        row.hint->setVisible(draft && draft->refused);
    }
}

void FieldsSection::save(const QUuid& field) {
    for (const Row& row : shown_)
        if (row.field.id == field) saveTo(row.field, item_);
}

void FieldsSection::saveTo(const TrackerField& field, const QUuid& item) {
    QString text;
    // Without a draft, as when Return is pressed in an untouched box, the stored value is sent
    // again and there is nothing to mark.
    if (const auto draft = drafts_ ? drafts_->draft(item, field.id) : std::nullopt) {
        text = draft->text;
        // Marked before the save starts, so losing focus or hiding right after Return does not
        // send the same text twice.
        drafts_->sending(item, field.id);
    } else
        text = model_.values().value(item).value(field.id);
    saveValue(QPointer<InternshipsModel>(&model_), drafts_, QPointer<FieldsSection>(this), item, field, text);
}

// Every draft of `item` that changed since its last save and is not being saved; a
// refused one that was not edited again would only be refused again.
void FieldsSection::savePending(const QUuid& item) {
    if (!drafts_ || item.isNull()) return;
    for (const TrackerField& field : model_.fields()) {
        const auto draft = drafts_->draft(item, field.id);
        if (draft && !draft->refused && !draft->saving) saveTo(field, item);
    }
}

void FieldsSection::saved(const QUuid& item, const TrackerField& field, bool stored) {
    if (item != item_) return;
    showValues();
    if (!stored) announcer_.post(TrackerItemWords::fieldHint(field.kind));
}

bool FieldsSection::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        for (const Row& row : shown_) {
            if (row.box != watched) continue;
            const auto draft = drafts_ ? drafts_->draft(item_, row.field.id) : std::nullopt;
            if (draft && !draft->refused && !draft->saving) saveTo(row.field, item_);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FieldsSection::hideEvent(QHideEvent* event) {
    // Drafts sent here are marked as saving, so the destructor skips them if it follows before the
    // result.
    savePending(item_);
    QWidget::hideEvent(event);
}

}  // namespace vantel
