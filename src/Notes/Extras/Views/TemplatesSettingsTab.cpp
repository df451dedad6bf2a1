/*
 * Builds an editor page over one model: a list of names on the left, and a stack with an explainer
 * and a form on the right. The selected id is the centre of its state: select() changes it and
 * loads the fields, while a change in the model only refills the list and picks the stack page
 * again. User actions run as coroutines that call the model, wait, and then touch the page only if
 * it still exists. Text reaches the model when the user saves or renames, not while typing.
 */
#include "Notes/Extras/Views/TemplatesSettingsTab.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Notes/Extras/TemplatesModel.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Each list item carries its record's id here, so a row is traced back to its record without
// relying on its position or name.
constexpr int idRole = Qt::UserRole;

class Divider : public QWidget {
public:
    Divider() { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The colour is looked up at every paint, so nothing has to be updated here when it
        // changes.
        QPainter(this).fillRect(rect(), KitEnvironment::color(this, VantelTheme::Token::hairline));
    }
};

void tint(QLabel* label, VantelTheme::Token token) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KitEnvironment::color(label, token));
    label->setPalette(palette);
}

// The button shows only an icon, so the label has to serve as both its accessible name and its
// tooltip.
QToolButton* symbolButton(const QString& symbol, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(16, 16));
    button->setIcon(QIcon(SymbolIcon::pixmap(
        symbol, 16, KitEnvironment::color(parent, VantelTheme::Token::ink), parent->devicePixelRatioF())));
    button->setAccessibleName(label);
    button->setToolTip(label);
    return button;
}

}  // namespace

// The values are matched to the fields of Texts by position, and all are strings: a swapped pair
// would still compile and show the wrong text. Keep both lists in the order of the declaration.
TemplatesSettingsTab::Texts TemplatesSettingsTab::texts(bool snippets) {
    if (snippets)
        return {QStringLiteral("No snippets"),
                QStringLiteral("New snippet"),
                QStringLiteral("Delete snippet"),
                QStringLiteral("New snippet"),
                QStringLiteral("Write your reply text here."),
                QStringLiteral("Snippet text"),
                QStringLiteral("Another snippet has that name, or it is too long."),
                QStringLiteral(
                    "Snippets are reply text you use often, like a follow-up nudge or the times you're "
                    "free. Copy one from Vantel's menu in the tray, then paste it into your reply.")};
    return {QStringLiteral("No templates"),
            QStringLiteral("New template"),
            QStringLiteral("Delete template"),
            QStringLiteral("New template"),
            QStringLiteral("Write your template here."),
            QStringLiteral("Template text"),
            QStringLiteral("Another template has that name, or it is too long."),
            QStringLiteral("Templates are starting text for a note, like a reply checklist or meeting notes. "
                           "Insert one with Format ▸ Insert Template.")};
}

QString TemplatesSettingsTab::saveRefused() {
    return QStringLiteral("Check the name (not taken, not too long) and that the text isn't empty.");
}

// Gaps are filled first: with "New snippet" and "New snippet 3" taken, the result is "New snippet
// 2". The comparison is exact, so a name differing in case does not count as taken.
QString TemplatesSettingsTab::freeName(const QString& base, const QStringList& taken) {
    if (!taken.contains(base)) return base;
    for (int number = 2; number <= 99; ++number) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(number);
        if (!taken.contains(candidate)) return candidate;
    }
    return base;
}

TemplatesSettingsTab::TemplatesSettingsTab(TemplatesModel& model, QWidget* parent)
    : QWidget(parent), model_(model), texts_(texts(model.isSnippets())) {
    setFixedHeight(400);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The names.
    auto* left = new QWidget(this);
    left->setFixedWidth(170);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* listArea = new QGridLayout;
    list_ = new QListWidget(left);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setWordWrap(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // long names elide
    list_->setAttribute(Qt::WA_TranslucentBackground);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    list_->setAccessibleName(model.isSnippets() ? QStringLiteral("Snippets") : QStringLiteral("Templates"));
    empty_ = new QLabel(texts_.emptyList, left);
    empty_->setAlignment(Qt::AlignCenter);
    // The label shares a grid cell with the list and lies over it, so mouse events have to pass
    // through to the list.
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tint(empty_, VantelTheme::Token::inkSecondary);
    listArea->addWidget(list_, 0, 0);
    listArea->addWidget(empty_, 0, 0, Qt::AlignCenter);
    column->addLayout(listArea, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->setSpacing(0);
    add_ = symbolButton(QStringLiteral("plus"), texts_.addLabel, left);
    delete_ = symbolButton(QStringLiteral("minus"), texts_.deleteLabel, left);
    buttons->addWidget(add_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addWidget(left);
    // Created without a parent; adding it to the page's layout makes the page its owner.
    row->addWidget(new Divider);

    // The selected record, or the explainer.
    pane_ = new QStackedWidget(this);
    explainer_ = new QLabel(texts_.explainer, pane_);
    explainer_->setAlignment(Qt::AlignCenter);
    explainer_->setWordWrap(true);
    explainer_->setMargin(16);
    tint(explainer_, VantelTheme::Token::inkSecondary);
    // The order of adding matters: the explainer becomes index 0 and the form index 1, which
    // showsEditor() and updatePane() rely on.
    pane_->addWidget(explainer_);
    auto* form = new QWidget(pane_);
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(16, 12, 16, 12);
    fields->setSpacing(8);
    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("Name"), form);
    name_ = new QLineEdit(form);
    name_->setAccessibleName(QStringLiteral("Name"));
    nameLabel->setBuddy(name_);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(name_, 1);
    fields->addLayout(nameRow);
    body_ = new QPlainTextEdit(form);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF());
    body_->setFont(mono);
    body_->setMinimumHeight(180);
    body_->setAccessibleName(texts_.bodyLabel);
    fields->addWidget(body_, 1);
    auto* saveRow = new QHBoxLayout;
    problem_ = new QLabel(form);
    problem_->setWordWrap(true);
    problem_->hide();
    tint(problem_, VantelTheme::Token::attentionInk);
    save_ = new QPushButton(QStringLiteral("Save"), form);
    saveRow->addWidget(problem_, 1);
    saveRow->addStretch();
    saveRow->addWidget(save_);
    fields->addLayout(saveRow);
    pane_->addWidget(form);
    row->addWidget(pane_, 1);

    connect(&model_, &TemplatesModel::recordsChanged, this, &TemplatesSettingsTab::reloadList);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto items = list_->selectedItems();
        // A cleared list selection is ignored, so the record stays in the editor. The page's own
        // selection is emptied only after a delete.
        if (items.isEmpty()) return;
        select(items.front()->data(idRole).toUuid());
    });
    // The task starts running at the call and goes on after the returned object is dropped, so the
    // page may be gone when it resumes. The coroutines guard against that themselves.
    connect(add_, &QToolButton::clicked, this, [this] { [[maybe_unused]] auto task = addRecord(); });
    connect(delete_, &QToolButton::clicked, this, [this] { [[maybe_unused]] auto task = deleteSelected(); });
    connect(name_, &QLineEdit::returnPressed, this,
            [this] { [[maybe_unused]] auto task = renameSelected(); });
    connect(save_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto task = save(); });
    // Ctrl+S anywhere on the page; save() ignores it while the editor is hidden.
    auto* saving = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    saving->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saving, &QShortcut::activated, this, [this] { [[maybe_unused]] auto task = save(); });
    // The model may have been loaded before this page existed, and the signal tells only of later
    // changes.
    reloadList();
}

QString TemplatesSettingsTab::problem() const {
    // Asks for the label's own hidden flag rather than its visibility on screen, so a notice is
    // also reported while the page itself is not shown.
    return problem_->isHidden() ? QString() : problem_->text();
}

bool TemplatesSettingsTab::showsEditor() const {
    return pane_->currentIndex() == 1;
}

void TemplatesSettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Refreshes on each show event; until the result arrives the list shows what the model already
    // held.
    [[maybe_unused]] auto refreshing = model_.refresh();
}

// Loads the fields before the row is highlighted and the pane chosen, so the form appears already
// filled. With no id the fields keep their old text, hidden behind the explainer.
void TemplatesSettingsTab::select(const std::optional<QUuid>& id) {
    // Selecting the same record again must not reload the fields, as that would overwrite unsaved
    // typing.
    if (id == selected_) return;
    selected_ = id;
    if (id) {
        for (const NoteTemplateRecord& record : model_.records()) {
            if (record.id != *id) continue;
            name_->setText(record.name);
            body_->setPlainText(record.body);
            // The notice was about the record selected before.
            setProblem(std::nullopt);
            break;
        }
    }
    // Highlighting rows from code would otherwise be reported like a user's selection and lead
    // back into this method.
    const QSignalBlocker quiet(list_);
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        item->setSelected(id && item->data(idRole).toUuid() == *id);
    }
    updatePane();
}

// Rebuilds every row and finds the highlighted one again by id, so a renamed or moved record stays
// selected. The name and text fields are left alone, which keeps unsaved edits through a refresh.
void TemplatesSettingsTab::reloadList() {
    // Clearing and refilling would otherwise emit selection changes halfway through.
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const NoteTemplateRecord& record : model_.records()) {
        auto* item = new QListWidgetItem(record.name, list_);
        item->setData(idRole, record.id);
        if (selected_ == record.id) item->setSelected(true);
    }
    empty_->setVisible(model_.records().empty());
    updatePane();
}

// A selected id is not enough to show the form: its record must also be among those loaded. If the
// record has vanished, the explainer appears although the id is still held.
void TemplatesSettingsTab::updatePane() {
    const auto& records = model_.records();
    const bool shown =
        selected_ && std::any_of(records.begin(), records.end(),
                                 [&](const NoteTemplateRecord& r) { return r.id == *selected_; });
    pane_->setCurrentIndex(shown ? 1 : 0);
    delete_->setEnabled(selected_.has_value());
}

void TemplatesSettingsTab::setProblem(const std::optional<QString>& text) {
    problem_->setText(text.value_or(QString()));
    problem_->setVisible(text.has_value());
}

// The new name is chosen from the loaded records. On success the new record is selected, which
// fills the form; on failure the selection stays as it was and no notice appears.
QCoro::Task<void> TemplatesSettingsTab::addRecord() {
    QStringList taken;
    for (const NoteTemplateRecord& record : model_.records()) taken << record.name;
    // The page can be destroyed while the model works. This pointer then turns null, and has to be
    // checked before any member is used again.
    QPointer<TemplatesSettingsTab> self(this);
    auto creating = model_.create(freeName(texts_.baseName, taken), texts_.newBody);
    const auto created = co_await creating;
    if (self && created) select(created->id);
}

QCoro::Task<void> TemplatesSettingsTab::deleteSelected() {
    if (!selected_) co_return;
    QPointer<TemplatesSettingsTab> self(this);
    auto removing = model_.remove(*selected_);
    co_await removing;
    // The model reports no outcome, so the selection is dropped either way; a record that could
    // not be deleted is still listed, just not selected.
    if (self) select(std::nullopt);
}

// Sends the name alone; edits in the text field stay unsaved. A refused name is left in the field
// for the user to correct.
QCoro::Task<void> TemplatesSettingsTab::renameSelected() {
    if (!selected_) co_return;
    QPointer<TemplatesSettingsTab> self(this);
    auto renaming = model_.rename(*selected_, name_->text());
    const bool renamed = co_await renaming;
    if (!self) co_return;
    if (renamed)
        setProblem(std::nullopt);
    else
        setProblem(texts_.renameRefused);
}

QCoro::Task<void> TemplatesSettingsTab::save() {
    if (!selected_ || !showsEditor()) co_return;
    // The id and both texts are copied before the first wait, since the user may select another
    // record or go on typing meanwhile. Both calls then concern the record that was shown at the
    // press.
    const QUuid id = *selected_;
    const QString name = name_->text();
    const QString body = body_->toPlainText();
    QPointer<TemplatesSettingsTab> self(this);
    bool nameSaved = false;
    // This reference and the iterator found through it are used only before the first wait; the
    // reload after a rename can replace the records beneath them.
    const auto& records = model_.records();
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.id == id; });
    if (found != records.end() && found->name == name) {
        // An unchanged name needs no call and counts as saved.
        nameSaved = true;
    } else {
        auto renaming = model_.rename(id, name);
        nameSaved = co_await renaming;
        if (!self) co_return;
    }
    // The text is sent even when the name was refused: with a taken name and a valid text, the
    // text can be stored while the notice still appears. The notice clears only when both parts
    // succeeded.
    auto updating = model_.update(id, body);
    const bool bodySaved = co_await updating;
    if (!self) co_return;
    if (nameSaved && bodySaved)
        setProblem(std::nullopt);
    else
        setProblem(saveRefused());
}

}  // namespace vantel
