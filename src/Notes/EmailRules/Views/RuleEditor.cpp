/*
 * Builds the form for one rule and keeps a private copy of that rule in step with the fields. Each
 * edit by the user changes rule_ and then calls refresh(), which works out from rule_ and the
 * model which notice shows, whether Save is on and whether Delete is there. save() and remove()
 * hand the result to the model and then emit finished(), while Cancel emits it alone. The model is
 * held weakly, so the form can outlast it.
 */
#include "Notes/EmailRules/Views/RuleEditor.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/VantelSheet.h"
#include "Notes/EmailRules/EmailRulesModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Only a field with no characters becomes none; a single space stays a value.
std::optional<QString> noneWhenEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

KitLabel* sectionTitle(const QString& text) {
    return new KitLabel(text, VantelStyle::TextStyle::headline, VantelTheme::Token::ink);
}

// Spaces and tabs only: a name of line breaks is not blank here.
bool blankName(const QString& name) {
    for (const QChar c : name)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
    // Also reached by an empty name, which therefore counts as blank.
    return true;
}

}  // namespace

RuleEditor::RuleEditor(EmailRulesModel& model, EmailRule rule, QStringList tagNames, Announcer& announcer,
                       QWidget* parent)
    : QWidget(parent), model_(&model), rule_(std::move(rule)) {
    setAccessibleName(QStringLiteral("Rule"));
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // One form for the three parts, so that every field starts at the same edge.
    QFormLayout* fields = SheetButtons::form();
    name_ = new QLineEdit(rule_.name);
    name_->setAccessibleName(QStringLiteral("Name"));
    fields->addRow(QStringLiteral("Name"), name_);

    fields->addRow(sectionTitle(QStringLiteral("When an email you open")));
    QFormLayout* when = fields;
    domain_ = new QLineEdit(rule_.senderDomain.value_or(QString()));
    domain_->setPlaceholderText(exampleDomain);
    domain_->setAccessibleName(QStringLiteral("Is from the domain"));
    when->addRow(QStringLiteral("Is from the domain"), domain_);
    subdomains_ = new QCheckBox(QStringLiteral("Include its subdomains"));
    subdomains_->setChecked(rule_.includeSubdomains);
    when->addRow(QString(), subdomains_);
    subject_ = new QLineEdit(rule_.subjectContains.value_or(QString()));
    subject_->setPlaceholderText(QStringLiteral("interview"));
    subject_->setAccessibleName(QStringLiteral("Has in its subject"));
    when->addRow(QStringLiteral("Has in its subject"), subject_);

    fields->addRow(sectionTitle(QStringLiteral("Then")));
    QFormLayout* then = fields;
    tag_ = new QComboBox;
    tag_->setAccessibleName(QStringLiteral("Tag it"));
    // Label and value are kept apart: the item's data, not its label, goes into the rule, so a tag
    // that is itself called "No tag" can still be chosen.
    tag_->addItem(QStringLiteral("No tag"), QString());
    for (const QString& name : tagNames) tag_->addItem(name, name);
    // A tag not among the offered names still shows as what the rule does.
    if (rule_.tagName && !rule_.tagName->isEmpty() && !tagNames.contains(*rule_.tagName))
        tag_->addItem(*rule_.tagName, *rule_.tagName);
    // findData() gives -1 for a name with no entry, which would leave the box with nothing
    // selected; max() turns that into 0, the "No tag" entry.
    tag_->setCurrentIndex(rule_.tagName ? std::max(0, tag_->findData(*rule_.tagName)) : 0);
    then->addRow(QStringLiteral("Tag it"), tag_);
    status_ = new QComboBox;
    status_->setAccessibleName(QStringLiteral("Set status"));
    // Index 0 stands for no status, so the first of allTrackerStatuses sits at index 1.
    status_->addItem(QStringLiteral("Leave as is"), QString());
    for (const TrackerStatus status : allTrackerStatuses)
        status_->addItem(displayWord(status), rawValue(status));
    status_->setCurrentIndex(rule_.status ? status_->findData(rawValue(*rule_.status)) : 0);
    then->addRow(QStringLiteral("Set status"), status_);
    pin_ = new QCheckBox(QStringLiteral("Pin it"));
    pin_->setChecked(rule_.pin);
    then->addRow(QString(), pin_);
    column->addLayout(fields);

    domainNotice_ = new KitLabel(QStringLiteral("Type the domain on its own, such as ") + exampleDomain +
                                     QStringLiteral(", without an @ or spaces."),
                                 VantelStyle::TextStyle::caption, VantelTheme::Token::attentionInk);
    incompleteNotice_ =
        new KitLabel(QStringLiteral("A rule needs a domain or subject words, and something to do."),
                     VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    column->addWidget(domainNotice_);
    column->addWidget(incompleteNotice_);

    VantelSheet::Options options;
    options.title = QStringLiteral("Rule");
    options.primary = QStringLiteral("Save");
    // Leaves the model alone: dropping the edited copy is all that cancelling takes.
    options.cancel = [this] { Q_EMIT finished(); };
    options.submit = [this] { save(); };
    sheet_ = new VantelSheet(std::move(options), form, announcer);
    sheet_->setFixedWidth(width);
    delete_ = new QPushButton(QStringLiteral("Delete"));
    connect(delete_, &QPushButton::clicked, this, [this] { remove(); });
    sheet_->addLeadingButton(delete_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet_);

    // Connected only now: filling the fields above must not write back into rule_, and refresh()
    // uses the notices, sheet_ and delete_, which have to exist first. textEdited reports typing,
    // not setText(), so code that sets a line edit's text does not change rule_.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        rule_.name = text;
        refresh();
    });
    connect(domain_, &QLineEdit::textEdited, this, [this](const QString& text) {
        rule_.senderDomain = noneWhenEmpty(text);
        refresh();
    });
    connect(subdomains_, &QCheckBox::toggled, this, [this](bool on) {
        rule_.includeSubdomains = on;
        refresh();
    });
    connect(subject_, &QLineEdit::textEdited, this, [this](const QString& text) {
        rule_.subjectContains = noneWhenEmpty(text);
        refresh();
    });
    connect(tag_, &QComboBox::currentIndexChanged, this, [this] {
        rule_.tagName = noneWhenEmpty(tag_->currentData().toString());
        refresh();
    });
    connect(status_, &QComboBox::currentIndexChanged, this, [this] {
        // Goes through the raw value, the same text that the stored JSON holds.
        rule_.status = trackerStatusFromRaw(status_->currentData().toString());
        refresh();
    });
    connect(pin_, &QCheckBox::toggled, this, [this](bool on) {
        rule_.pin = on;
        refresh();
    });
    // Delete follows the model while the sheet is open.
    connect(&model, &EmailRulesModel::rulesChanged, this, &RuleEditor::refresh);
    // Sets the starting state, as nothing above has called it yet.
    refresh();
}

std::optional<QString> RuleEditor::notice() const {
    // The domain problem goes first, as in refresh(), so the text returned is that of the notice
    // on show. Keep the two in step.
    if (rule_.domainProblem()) return domainNotice_->text();
    if (!rule_.hasCondition() || !rule_.hasAction()) return incompleteNotice_->text();
    return std::nullopt;
}

// A blank name turns Save off without a notice of its own.
bool RuleEditor::canSave() const {
    return rule_.hasCondition() && rule_.hasAction() && !blankName(rule_.name);
}

void RuleEditor::save() {
    // Checked again because save() is public and can be called while the button is off. Nothing is
    // emitted then, so the sheet stays open with its edits.
    if (!canSave() || !model_) return;
    // If this changes the list, rulesChanged comes during the call, so refresh() runs before
    // finished() goes out.
    model_->save(rule_);
    Q_EMIT finished();
}

void RuleEditor::remove() {
    // With the model gone there is nothing to remove, but the sheet still has to close.
    if (model_) model_->remove(rule_.id);
    Q_EMIT finished();
}

void RuleEditor::refresh() {
    const bool domainProblem = rule_.domainProblem();
    domainNotice_->setVisible(domainProblem);
    incompleteNotice_->setVisible(!domainProblem && (!rule_.hasCondition() || !rule_.hasAction()));
    sheet_->setCanSubmit(canSave());
    // Looked up by id each time. A new rule is not in the model yet and so has no Delete button.
    // If a stored rule is removed elsewhere while the sheet is open, the button goes away, and
    // Save would then append the rule again.
    const bool stored = model_ && std::any_of(model_->rules().cbegin(), model_->rules().cend(),
                                              [&](const EmailRule& r) { return r.id == rule_.id; });
    delete_->setVisible(stored);
}

}  // namespace vantel
