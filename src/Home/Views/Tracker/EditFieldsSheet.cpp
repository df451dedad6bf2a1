/*
 * Builds the sheet that edits a tracker's custom fields and carries its edits to the model. Typed
 * names are held in names_ until a save succeeds, so the rows can be thrown away and rebuilt on
 * each fieldsChanged without losing them. Renaming, adding and deleting are coroutines that wait
 * for the store; after each wait they check that the sheet still exists before touching it. done()
 * runs the pending renames one after another and emits finished() only if none of them failed.
 */
#include "Home/Views/Tracker/EditFieldsSheet.h"

#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelSheet.h"
#include "Home/Views/Tracker/TrackerItemWords.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Tracker/InternshipsModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantel {
namespace {

// Used both to hide the add row and in the error text, so the two agree.
constexpr int fieldLimit = 8;
const QString taken = QStringLiteral("This tracker already has a field with that name.");

// Blanks but not line breaks, as the add button judges an empty name.
bool isBlank(const QString& text) {
    for (const QChar c : text)
        if (!(c.isSpace() && c != u'\n' && c != u'\r')) return false;
    return true;
}

// A free coroutine with by-value arguments: name and settle live in its own frame while it waits.
// model is used once, before the first suspension, when add() has just passed a live one. settle
// gets no value on success and the problem's text otherwise.
QCoro::Task<void> addField(QPointer<EditFieldsSheet> sheet, QPointer<InternshipsModel> model, QString name,
                           ItemFieldKind kind, std::function<void(std::optional<QString>)> settle) {
    std::optional<QString> problem;
    try {
        co_await model->addField(name, kind);
    } catch (const OrganizerError& error) {
        problem = error.which() == OrganizerError::Case::nameTaken
                      ? taken
                      : QStringLiteral("Use a name of up to 80 characters. A tracker has at most %1 fields.")
                            .arg(fieldLimit);
    } catch (...) {
        // Other exceptions become a problem text as well, so settle still runs and the user learns
        // that the add failed.
        problem = QStringLiteral("Use a name of up to 80 characters. A tracker has at most %1 fields.")
                      .arg(fieldLimit);
    }
    if (sheet) settle(problem);
}

// The ink is drawn into the pixmap when the button is made, at the parent's pixel ratio so that it
// stays sharp on dense screens. The tooltip is general, while the accessible name carries the
// field's own name and tells the rows apart.
QToolButton* fieldRowButton(const QString& symbol, const QString& help, const QString& label,
                            QWidget* parent) {
    auto* button = new QToolButton(parent);
    const QColor ink = VantelTheme::color(VantelTheme::Token::ink, VantelTheme::currentAppearance());
    button->setIcon(QIcon(SymbolIcon::pixmap(symbol, 16, ink, parent->devicePixelRatioF())));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(label);
    return button;
}

}  // namespace

EditFieldsSheet::EditFieldsSheet(InternshipsModel& model, Confirming& alerting, Announcer& announcer,
                                 QWidget* parent)
    : QWidget(parent), model_(model), alerting_(alerting) {
    form_ = new QWidget(this);
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(rows_);

    addRow_ = new QWidget(form_);
    auto* addLine = new QHBoxLayout(addRow_);
    addLine->setContentsMargins(0, 0, 0, 0);
    newName_ = new QLineEdit(addRow_);
    newName_->setPlaceholderText(QStringLiteral("New field"));
    newName_->setAccessibleName(QStringLiteral("New field"));
    newKind_ = new QComboBox(addRow_);
    newKind_->setAccessibleName(QStringLiteral("Kind"));
    // Each kind is stored as the entry's integer data, and add() casts it back. The choice
    // therefore doesn't depend on the order or wording of the entries.
    for (const auto& [kind, label] :
         std::initializer_list<std::pair<ItemFieldKind, const char*>>{{ItemFieldKind::text, "Text"},
                                                                      {ItemFieldKind::amount, "Amount"},
                                                                      {ItemFieldKind::date, "Date"},
                                                                      {ItemFieldKind::person, "Person"}})
        newKind_->addItem(QString::fromLatin1(label), static_cast<int>(kind));
    addButton_ = new QPushButton(QStringLiteral("Add"), addRow_);
    addButton_->setEnabled(false);
    // Return in the name field adds; elsewhere it is the sheet's Done.
    addButton_->setAutoDefault(false);
    addLine->addWidget(newName_, 1);
    addLine->addWidget(newKind_);
    addLine->addWidget(addButton_);
    column->addWidget(addRow_);
    connect(newName_, &QLineEdit::textChanged, this,
            [this](const QString& text) { addButton_->setEnabled(!isBlank(text)); });
    connect(newName_, &QLineEdit::returnPressed, this, &EditFieldsSheet::add);
    connect(addButton_, &QPushButton::clicked, this, &EditFieldsSheet::add);

    VantelSheet::Options options;
    options.title = title();
    options.wide = true;
    options.primary = QStringLiteral("Done");
    // The task is dropped here and in the other handlers. A QCoro task starts at once and runs to
    // its end without being awaited, so the result matters only to done(), which awaits rename().
    options.submit = [this] { done(); };
    sheet_ = new VantelSheet(options, form_, announcer, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(sheet_);
    connect(&model_, &InternshipsModel::fieldsChanged, this, &EditFieldsSheet::rebuild);
    rebuild();
}

QString EditFieldsSheet::title() const {
    const auto tracker = model_.tracker();
    return QStringLiteral("Fields in %1").arg(tracker ? tracker->name : QStringLiteral("this tracker"));
}

// An amount carries the currency code when there is one: “CAD” gives “Amount (CAD)”, an empty code
// plain “Amount”.
QString EditFieldsSheet::kindLabel(ItemFieldKind kind) {
    switch (kind) {
        case ItemFieldKind::text:
            return QStringLiteral("Text");
        case ItemFieldKind::amount: {
            const QString code = TrackerItemWords::currencyCode();
            return code.isEmpty() ? QStringLiteral("Amount") : QStringLiteral("Amount (%1)").arg(code);
        }
        case ItemFieldKind::date:
            return QStringLiteral("Date");
        case ItemFieldKind::person:
            return QStringLiteral("Person");
    }
    return {};
}

QString EditFieldsSheet::deleteTitle(const TrackerField& field) {
    return QStringLiteral("Delete the field “%1”?").arg(field.name);
}

// One value gives “1 item has a value in it.”, three give “3 items have values in it.” remove()
// asks only for a count above zero.
QString EditFieldsSheet::deleteMessage(int values) {
    const QString count = values == 1 ? QStringLiteral("1 item has a value")
                                      : QStringLiteral("%1 items have values").arg(values);
    return count + QStringLiteral(" in it. They're deleted too, and this can't be undone.");
}

// Null when no row shows that field. The pointer is good only until the next rebuild, which
// deletes the boxes.
QLineEdit* EditFieldsSheet::nameBox(const QUuid& field) const {
    return boxes_.value(field);
}

void EditFieldsSheet::setProblem(std::optional<QString> problem) {
    problem_ = std::move(problem);
    sheet_->setProblem(problem_);
}

void EditFieldsSheet::rebuild() {
    // The host widget owns the row widgets, so this one delete clears them. boxes_ is emptied with
    // it, or nameBox() would hand out dangling pointers.
    delete rowsHost_;
    boxes_.clear();
    rowsHost_ = new QWidget(form_);
    auto* host = new QVBoxLayout(rowsHost_);
    host->setContentsMargins(0, 0, 0, 0);
    const auto& fields = model_.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A copy, because the handlers below keep it after the model's list may have changed.
        const TrackerField field = fields[i];
        auto* line = new QHBoxLayout;
        // A name still being edited wins over the stored one, so moving or deleting another field
        // doesn't undo the typing.
        auto* box = new QLineEdit(names_.value(field.id, field.name), rowsHost_);
        box->setPlaceholderText(QStringLiteral("Field"));
        box->setAccessibleName(QStringLiteral("Field name, %1").arg(field.name));
        // textEdited reports the user's typing only, not text set by code, so names_ holds just
        // what the user has touched.
        connect(box, &QLineEdit::textEdited, this,
                [this, id = field.id](const QString& text) { names_[id] = text; });
        connect(box, &QLineEdit::returnPressed, this, [this, field] { rename(field); });
        boxes_.insert(field.id, box);
        line->addWidget(box, 1);
        line->addWidget(new KitLabel(kindLabel(field.kind), VantelStyle::TextStyle::body,
                                     VantelTheme::Token::inkSecondary, QFont::Normal, rowsHost_));
        const QPointer<InternshipsModel> model(&model_);
        auto* up = fieldRowButton(QStringLiteral("chevron.up"), QStringLiteral("Move this field up"),
                                  QStringLiteral("Move %1 up").arg(field.name), rowsHost_);
        up->setEnabled(i > 0);
        connect(up, &QToolButton::clicked, this, [model, id = field.id] {
            if (model) model->moveField(id, -1);
        });
        auto* down = fieldRowButton(QStringLiteral("chevron.down"), QStringLiteral("Move this field down"),
                                    QStringLiteral("Move %1 down").arg(field.name), rowsHost_);
        // With three fields, down is enabled at 0 and 1 and off at 2; up is off at 0. Adding to i
        // avoids subtracting from an unsigned size.
        down->setEnabled(i + 1 < fields.size());
        connect(down, &QToolButton::clicked, this, [model, id = field.id] {
            if (model) model->moveField(id, 1);
        });
        auto* remove = fieldRowButton(QStringLiteral("minus.circle"),
                                      QStringLiteral("Delete this field and every item's value for it"),
                                      QStringLiteral("Delete %1").arg(field.name), rowsHost_);
        // The local button named remove hides the method, so the call needs this->.
        connect(remove, &QToolButton::clicked, this, [this, field] { this->remove(field); });
        line->addWidget(up);
        line->addWidget(down);
        line->addWidget(remove);
        host->addLayout(line);
    }
    rows_->addWidget(rowsHost_);
    // The eighth field hides the add row; a deletion brings it back through the next rebuild.
    addRow_->setVisible(fields.size() < static_cast<std::size_t>(fieldLimit));
}

// Sends a field's pending name, if it differs from the name in the given copy, and reports whether
// the field is settled. The field comes by value, since a reference into the model's list or a
// row's handler might not survive the wait.
QCoro::Task<bool> EditFieldsSheet::rename(TrackerField field) {
    const auto pending = names_.constFind(field.id);
    if (pending == names_.constEnd() || *pending == field.name) co_return true;
    // Copied before the wait: typing during it changes names_ and can make the iterator invalid.
    const QString name = *pending;
    const QPointer<EditFieldsSheet> self(this);
    std::optional<QString> problem;
    try {
        co_await model_.renameField(field.id, name);
    } catch (const OrganizerError& error) {
        problem = error.which() == OrganizerError::Case::nameTaken
                      ? taken
                      : QStringLiteral("Use a name of up to 80 characters.");
    } catch (...) {
        problem = QStringLiteral("Use a name of up to 80 characters.");
    }
    // With the sheet gone only the result is left to report; members may no longer be touched.
    if (!self) co_return !problem;
    if (problem) {
        setProblem(problem);
        co_return false;
    }
    // If “Pay” was sent and the box now says “Pay rate”, the newer text stays pending and needs
    // its own save.
    if (names_.value(field.id) == name) names_.remove(field.id);
    setProblem(std::nullopt);
    co_return true;
}

void EditFieldsSheet::add() {
    const QPointer<EditFieldsSheet> self(this);
    addField(self, QPointer<InternshipsModel>(&model_), newName_->text(),
             static_cast<ItemFieldKind>(newKind_->currentData().toInt()),
             [self](std::optional<QString> problem) {
                 if (!self) return;
                 if (!problem) self->newName_->clear();
                 self->setProblem(problem);
             });
}

// A count the store could not give is no reason to delete without asking, nor to ask
// with a made-up number: nothing is deleted and the Home window says it didn't work.
QCoro::Task<void> EditFieldsSheet::remove(TrackerField field) {
    const QPointer<EditFieldsSheet> self(this);
    const QPointer<InternshipsModel> model(&model_);
    // The count is fetched first because the question names it. Either object may be gone after
    // the wait, so both are checked.
    const std::optional<int> count = co_await model_.valueCount(field.id);
    if (!self || !model) co_return;
    if (!count) {
        model->setActionFailed(true);
        co_return;
    }
    // A field without values is deleted without a question, as no item loses anything.
    if (*count > 0 && !alerting_.confirm(this, {deleteTitle(field), deleteMessage(*count),
                                                QStringLiteral("Delete Field"), true}))
        co_return;
    co_await model->deleteField(field.id);
}

QCoro::Task<void> EditFieldsSheet::done() {
    const QPointer<EditFieldsSheet> self(this);
    // A copy, because a successful rename may make the model replace its list while this loop is
    // waiting.
    const std::vector<TrackerField> fields = model_.fields();
    bool all = true;
    for (const TrackerField& field : fields) {
        // The rename is awaited before its result is joined, so one failure doesn't stop the later
        // fields from being tried.
        const bool ok = co_await rename(field);
        if (!self) co_return;
        all = all && ok;
    }
    if (all) Q_EMIT finished();
}

}  // namespace vantel
