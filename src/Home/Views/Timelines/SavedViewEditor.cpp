/*
 * Fills a form from a view's filter, or from a default one, and turns the fields back into a
 * definition on confirm. Chosen tags and statuses live in tags_ and statuses_, which the checkbox
 * handlers keep current, while the words, match, due and mail age are read from their widgets by
 * definition(). save() passes that definition through refusal() and stored() before it goes to the
 * model, and a failure at either stage ends in refuse() with the sheet still open. Success and
 * cancel both end in finish(), whose closed callback lets present() close the dialog that owns the
 * editor.
 */
#include "Home/Views/Timelines/SavedViewEditor.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelSheet.h"
#include "Home/Model/HomeModel.h"
#include "Notes/SavedViews/SavedViewCoding.h"
#include "Notes/SavedViews/SavedViewDefinitionError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantel {

namespace {

using Definition = SavedViewDefinition;

const std::array<std::pair<Definition::StatusFilter, const char*>, 4> statusLabels{{
    {Definition::StatusFilter::open, "Open"},
    {Definition::StatusFilter::waiting, "Waiting"},
    {Definition::StatusFilter::done, "Done"},
    {Definition::StatusFilter::noStatus, "No status"},
}};
// The order matters: the due picker is filled from this array, and definition() uses the picker's
// index to look up the filter here.
const std::array<std::pair<Definition::DueFilter, const char*>, 5> dueLabels{{
    {Definition::DueFilter::any, "Any"},
    {Definition::DueFilter::overdue, "Overdue"},
    {Definition::DueFilter::today, "Today"},
    {Definition::DueFilter::next7Days, "Next 7 days"},
    {Definition::DueFilter::noDate, "No due day"},
}};
// The days travel as item data, so the order is free. 0 stands for no limit and is never stored:
// definition() leaves withinDays unset for it.
const std::array<std::pair<int, const char*>, 5> withinLabels{
    {{0, "Any time"}, {7, "Last 7 days"}, {30, "Last 30 days"}, {90, "Last 90 days"}, {365, "Last year"}}};

QLabel* sectionTitle(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

// Widgets are built in reading order, and each checkbox gets its starting state before its signal
// is connected, so filling the form doesn't run setTag() or touch statuses_. updateState() needs
// matchLabel_, match_ and sheet_, so it runs last, once they all exist.
SavedViewEditor::SavedViewEditor(HomeModel& model, std::optional<SavedViewRecord> record,
                                 Announcer& announcer, QWidget* parent)
    : QWidget(parent), model_(model), record_(std::move(record)) {
    setObjectName(QStringLiteral("savedViewEditor"));
    setFixedSize(sheetWidth, sheetHeight);
    // A record whose content isn't supported has no filter to show, so the form starts from a
    // default definition. canSubmit() is false for the unsupported kind, which keeps those blank
    // fields from being offered as a replacement.
    const bool supported = record_ && record_->content.kind == SavedViewContent::Kind::supported;
    const Definition start = supported ? record_->content.definition : Definition{};
    // Ids of tags that no longer exist are taken over too. They get no checkbox below, but stay in
    // tags_ and so in what is saved, unless stored() has to make room.
    tags_ = start.tagIDs;
    statuses_ = start.statuses;

    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QFormLayout;
    // Only a new view gets a name field. name_ stays null when a record is edited, so code that
    // reads it must check record_ first, as canSubmit() and save() do.
    if (!record_) {
        name_ = new QLineEdit;
        name_->setAccessibleName(QStringLiteral("Name"));
        fields->addRow(QStringLiteral("Name"), name_);
        connect(name_, &QLineEdit::textChanged, this, &SavedViewEditor::updateState);
    }
    words_ = new QLineEdit(start.text);
    words_->setPlaceholderText(QStringLiteral("In the subject or note"));
    words_->setAccessibleName(QStringLiteral("Words"));
    fields->addRow(QStringLiteral("Words"), words_);
    column->addLayout(fields);

    column->addWidget(sectionTitle(QStringLiteral("Tags")));
    if (model_.tags().empty()) {
        auto* none = new QLabel(QStringLiteral("No tags yet."));
        QPalette secondary = none->palette();
        secondary.setColor(QPalette::WindowText,
                           KitEnvironment::color(this, VantelTheme::Token::inkSecondary));
        none->setPalette(secondary);
        column->addWidget(none);
    }
    for (const TagRecord& tag : model_.tags()) {
        auto* toggle = new QCheckBox(tag.name);
        toggle->setChecked(tags_.contains(tag.id));
        tagToggles_.insert(tag.id, toggle);
        // The id is captured by value because the handler outlives this loop's reference to the
        // tag.
        connect(toggle, &QCheckBox::toggled, this, [this, id = tag.id](bool on) { setTag(id, on); });
        column->addWidget(toggle);
    }
    auto* matchRow = new QFormLayout;
    match_ = new QComboBox;
    match_->addItems({QStringLiteral("Any of them"), QStringLiteral("All of them")});
    // Index 1 means all and anything else means any; definition() reads the picker by the same
    // rule.
    match_->setCurrentIndex(start.tagMatch == Definition::TagMatch::all ? 1 : 0);
    matchLabel_ = new QLabel(QStringLiteral("Match"));
    matchRow->addRow(matchLabel_, match_);
    column->addLayout(matchRow);

    column->addWidget(sectionTitle(QStringLiteral("Status")));
    for (const auto& [status, label] : statusLabels) {
        auto* toggle = new QCheckBox(QString::fromLatin1(label));
        toggle->setChecked(statuses_.contains(status));
        connect(toggle, &QCheckBox::toggled, this, [this, s = status](bool on) {
            if (on)
                statuses_.insert(s);
            else
                statuses_.erase(s);
        });
        column->addWidget(toggle);
    }
    auto* pickers = new QFormLayout;
    due_ = new QComboBox;
    for (const auto& [due, label] : dueLabels) {
        due_->addItem(QString::fromLatin1(label));
        // The item just added is the last one, so count() - 1 is its index. Without a match the
        // picker stays on its first entry.
        if (due == start.due) due_->setCurrentIndex(due_->count() - 1);
    }
    pickers->addRow(QStringLiteral("Due"), due_);
    within_ = new QComboBox;
    for (const auto& [days, label] : withinLabels) {
        within_->addItem(QString::fromLatin1(label), days);
        if (days == start.withinDays.value_or(0)) within_->setCurrentIndex(within_->count() - 1);
    }
    pickers->addRow(QStringLiteral("Mail from"), within_);
    column->addLayout(pickers);
    refused_ = new QLabel;
    refused_->setWordWrap(true);
    QPalette attention = refused_->palette();
    attention.setColor(QPalette::WindowText, KitEnvironment::color(this, VantelTheme::Token::attentionInk));
    refused_->setPalette(attention);
    refused_->hide();
    column->addWidget(refused_);
    column->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidget(form);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    // The sheet's callbacks hold a guarded pointer, so one that runs after the editor is gone does
    // nothing.
    const QPointer<SavedViewEditor> self(this);
    VantelSheet::Options options;
    options.title = record_ ? QStringLiteral("Edit Filter") : QStringLiteral("New Smart List");
    options.primary = record_ ? QStringLiteral("Save") : QStringLiteral("Create");
    options.cancel = [self] {
        if (self) self->finish();
    };
    options.submit = [self] {
        if (!self) return;
        // The editor is passed as a parameter, not captured: a coroutine copies its parameters
        // into its own frame, whereas captures live in the lambda object, which is gone once this
        // statement ends, while the save may still be waiting.
        [](QPointer<SavedViewEditor> editor) -> QCoro::Task<void> {
            if (!editor) co_return;
            auto saving = editor->save();
            co_await saving;
        }(self);
    };
    sheet_ = new VantelSheet(std::move(options), scroll, announcer, this);
    // This sheet is narrower than the kit's standard one.
    sheet_->setFixedWidth(sheetWidth);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // By default a combo box asks for the width of its longest entry. With the horizontal scroll
    // bar off, a form wider than the sheet would be cut off, so the pickers may shrink instead.
    for (QComboBox* picker : {match_, due_, within_})
        picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(sheet_);
    updateState();
}

// Builds the definition afresh on each call and checks nothing; limits are left to refusal().
SavedViewDefinition SavedViewEditor::definition() const {
    Definition d;
    d.text = words_->text();
    d.tagIDs = tags_;
    d.tagMatch = match_->currentIndex() == 1 ? Definition::TagMatch::all : Definition::TagMatch::any;
    d.statuses = statuses_;
    // An empty selection has index -1, which max() turns into 0, the "Any" entry, so the array is
    // never read out of range.
    d.due = dueLabels[std::size_t(std::max(0, due_->currentIndex()))].first;
    const int days = within_->currentData().toInt();
    if (days > 0) d.withinDays = days;
    return d;
}

// Serves both the checkboxes and outside callers. An id is appended only if absent, so tags_ gains
// no duplicates and keeps the order of choosing, which decides what stored() drops first.
void SavedViewEditor::setTag(const QUuid& tag, bool on) {
    if (on && !tags_.contains(tag)) tags_.append(tag);
    if (!on) tags_.removeAll(tag);
    if (QCheckBox* toggle = tagToggles_.value(tag)) {
        // Without the blocker, changing the checkbox from here would emit toggled and call
        // setTag() a second time.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    }
    updateState();
}

bool SavedViewEditor::matchShown() const {
    // Counts ids, not ticked boxes, so the id of a deleted tag counts as well. With one id or
    // none, any and all would select the same mail.
    return tags_.size() >= 2;
}

// A new view needs at least one character in its name other than a space or tab; "  " fails and "
// a" passes. Whether the name is free or short enough is only known once the model answers in
// save().
bool SavedViewEditor::canSubmit() const {
    if (!record_) {
        const QString name = name_->text();
        for (const QChar c : name)
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return true;
        return false;
    }
    return record_->content.kind != SavedViewContent::Kind::unsupported;
}

// Goes from the end, so an index stays valid after a removal, and stops as soon as 20 ids are
// left. With 22 ids of which those at 3, 10 and 21 are stale, it removes 21, then 10, and keeps 3.
// Ids of existing tags are never removed, so more than 20 of those stay over the limit; refusal()
// catches that case.
SavedViewDefinition SavedViewEditor::stored(SavedViewDefinition definition, const QSet<QUuid>& existingTags) {
    // The stored form holds at most 20 ids: stale ones give way, the latest first.
    for (qsizetype i = definition.tagIDs.size() - 1;
         i >= 0 && definition.tagIDs.size() > Definition::maximumTags; --i)
        if (!existingTags.contains(definition.tagIDs[i])) definition.tagIDs.removeAt(i);
    return definition;
}

// Returns the line to show, or nothing when the definition can be stored. The encoder serves as
// the check: its result is thrown away and only its error matters, so the rules aren't repeated
// here. It is given the stored() form, the same one save() sends, so stale ids that would give way
// don't cause a refusal.
std::optional<QString> SavedViewEditor::refusal(const SavedViewDefinition& definition,
                                                const QSet<QUuid>& existingTags) {
    // Only tags that still exist count toward the limit.
    int counted = 0;
    for (const QUuid& id : definition.tagIDs)
        if (existingTags.contains(id)) ++counted;
    if (counted > Definition::maximumTags) return QString::fromLatin1(tagsRefused);
    try {
        (void)SavedViewCoding::encode(stored(definition, existingTags));
    } catch (const SavedViewDefinitionError& error) {
        switch (error.which()) {
            case SavedViewDefinitionError::Case::textTooLong:
            case SavedViewDefinitionError::Case::invalidText:
                return QString::fromLatin1(textRefused);
            case SavedViewDefinitionError::Case::tooManyTags:
            case SavedViewDefinitionError::Case::repeatedTag:
                return QString::fromLatin1(tagsRefused);
            case SavedViewDefinitionError::Case::tooLarge:
                return QString::fromLatin1(tooLong);
            default:
                return QString::fromLatin1(updateFailed);
        }
    }
    return std::nullopt;
}

// The fields are checked before anything is sent. After each wait self is tested before a member
// is used, since the editor can be destroyed while the model works.
QCoro::Task<void> SavedViewEditor::save() {
    const QPointer<SavedViewEditor> self(this);
    QSet<QUuid> existing;
    for (const TagRecord& tag : model_.tags()) existing.insert(tag.id);
    if (const auto wrong = refusal(definition(), existing)) {
        refuse(*wrong);
        co_return;
    }
    const Definition built = stored(definition(), existing);
    if (!record_) {
        auto creating = model_.createView(name_->text(), built);
        const auto created = co_await creating;
        if (!self) co_return;
        if (!created) {
            refuse(QString::fromLatin1(nameRefused));
            co_return;
        }
        // finish() may lead to the editor's deletion, so the model and the new id are copied to
        // locals first. Nothing after that call may use a member.
        HomeModel& model = model_;
        const QUuid id = created->id;
        finish();
        auto showing = model.showView(id);
        co_await showing;
        co_return;
    }
    auto updating = model_.updateView(record_->id, built);
    const bool updated = co_await updating;
    if (!self) co_return;
    if (!updated) {
        refuse(QString::fromLatin1(updateFailed));
        co_return;
    }
    finish();
}

void SavedViewEditor::refuse(const QString& line) {
    refused_->setText(line);
    refused_->show();
}

void SavedViewEditor::updateState() {
    matchLabel_->setVisible(matchShown());
    match_->setVisible(matchShown());
    sheet_->setCanSubmit(canSubmit());
}

// The dialog owns the editor and deletes itself on close, so the returned pointer is only good
// while the dialog is open. The closed callback is set after construction and holds the dialog
// weakly, as it may already be gone.
SavedViewEditor* SavedViewEditor::present(QWidget* parent, HomeModel& model,
                                          std::optional<SavedViewRecord> record, Announcer& announcer) {
    auto* dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* editor = new SavedViewEditor(model, std::move(record), announcer, dialog);
    dialog->setWindowTitle(editor->record_ ? QStringLiteral("Edit Filter")
                                           : QStringLiteral("New Smart List"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    const QPointer<QDialog> weak(dialog);
    editor->closed = [weak] {
        if (weak) weak->close();
    };
    dialog->show();
    return editor;
}

// Closes nothing itself: without a closed callback, the editor stays where it is.
void SavedViewEditor::finish() {
    if (closed) closed();
}

}  // namespace vantel
