#include "Home/Views/Tracker/ApplicationListView.h"

#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetSize.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "Appearance/Views/VantelSheet.h"
#include "Home/Views/Tracker/ApplicationRow.h"
#include "Home/Views/Tracker/TrackerItemWords.h"
#include "Support/Text.h"
#include "Tracker/InternshipsModel.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vantel {

namespace {

constexpr int idRole = Qt::UserRole + 1;

QCoro::Task<void> selectLater(QPointer<InternshipsModel> model, std::optional<QUuid> id) {
    if (!model) co_return;
    auto selecting = model->select(id);
    co_await selecting;
}

}  // namespace

ApplicationListView::ApplicationListView(InternshipsModel& model, Confirming& confirming,
                                         Announcer& announcer, QWidget* parent)
    : QWidget(parent), model_(model), confirming_(confirming), announcer_(announcer) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // In line with the page header's gutter.
    auto* stack = new QGridLayout;
    stack->setContentsMargins(32, 0, 32, 0);
    list_ = new QListWidget;
    list_->setAccessibleName(QStringLiteral("Items"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    stack->addWidget(list_, 0, 0);

    empty_ = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch();
    emptyLabel_ = new KitLabel(QString(), VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setWordWrap(true);
    emptyLabel_->setFixedWidth(260);
    emptyColumn->addWidget(emptyLabel_, 0, Qt::AlignHCenter);
    emptyAdd_ = new VantelProminentButton(QString(), true);
    emptyColumn->addWidget(emptyAdd_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    stack->addWidget(empty_, 0, 0);
    column->addLayout(stack, 1);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(1);
    column->addWidget(line);
    auto* bar = new QWidget;
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(32, 8, 32, 8);
    archived_ = new QCheckBox(QStringLiteral("Show Archived"));
    archived_->setFont(VantelStyle::font(VantelStyle::TextStyle::caption));
    barRow->addWidget(archived_);
    barRow->addStretch();
    barAdd_ = new QPushButton;
    barAdd_->setToolTip(QStringLiteral("Add one without an email: its emails can join it later."));
    barRow->addWidget(barAdd_);
    column->addWidget(bar);

    connect(list_, &QListWidget::itemSelectionChanged, this, &ApplicationListView::selectionChanged);
    connect(list_, &QWidget::customContextMenuRequested, this, &ApplicationListView::showContextMenu);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ApplicationListView::appendWhenNearTheEnd);
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &ApplicationListView::appendWhenNearTheEnd);
    connect(archived_, &QCheckBox::toggled, this, [this](bool on) {
        if (on == model_.showArchived()) return;
        model_.setShowArchived(on);
        [](QPointer<InternshipsModel> model) -> QCoro::Task<void> {
            if (!model) co_return;
            auto loading = model->refresh();
            co_await loading;
        }(QPointer<InternshipsModel>(&model_));
    });
    connect(barAdd_, &QPushButton::clicked, this, [this] { openNewItemSheet(); });
    connect(emptyAdd_, &QPushButton::clicked, this, [this] { openNewItemSheet(); });

    for (auto signal : {&InternshipsModel::groupsChanged, &InternshipsModel::unfilteredChanged,
                        &InternshipsModel::selectedChanged, &InternshipsModel::stagesChanged,
                        &InternshipsModel::trackersChanged, &InternshipsModel::trackerIDChanged})
        connect(&model_, signal, this, &ApplicationListView::rebuildSoon);
    connect(&model_, &InternshipsModel::showArchivedChanged, this, &ApplicationListView::updateBar);
    rebuild();
}

QString ApplicationListView::emptyText(bool isInternships, bool hasStages) {
    if (isInternships)
        return QStringLiteral(
            "Job application emails Vantel sorts appear here, grouped by company. Tracking in a "
            "spreadsheet? Right-click Applications in the sidebar and choose Import from CSV.");
    if (hasStages)
        return QStringLiteral("Add emails from the note window with Add to Tracker, or add one by hand.");
    return QString::fromUtf8(
        "Add a stage first: right-click this tracker and choose Edit Stages…. Then add emails "
        "from the note window.");
}

QString ApplicationListView::addTitle() const {
    return model_.isInternships() ? QString::fromUtf8("New Application…") : QString::fromUtf8("New Item…");
}

bool ApplicationListView::offersAdd() const {
    return model_.isInternships() || !model_.stages().empty();
}

QString ApplicationListView::sheetTitle() const {
    if (model_.isInternships()) return QStringLiteral("New Application");
    const auto tracker = model_.tracker();
    return QStringLiteral("New Item in %1").arg(tracker ? tracker->name : QStringLiteral("this tracker"));
}

QString ApplicationListView::addProblemText() const {
    return QStringLiteral(
               "Give it a company name. If this tracker already has that company and %1, it's there already.")
        .arg(model_.isInternships() ? QStringLiteral("role") : QStringLiteral("name"));
}

bool ApplicationListView::holdsMore() const {
    return shownGroup_ < model_.groups().size();
}

void ApplicationListView::appendRows(std::size_t count) {
    // Rows added change the scroll bar's range, which asks for more: not while adding.
    if (appending_) return;
    const QScopedValueRollback<bool> adding(appending_, true);
    const std::vector<CompanyGroup>& groups = model_.groups();
    for (; shownGroup_ < groups.size() && count > 0; ++shownGroup_, shownItem_ = 0) {
        const CompanyGroup& group = groups[shownGroup_];
        if (shownItem_ == 0) {
            auto* header = new QListWidgetItem(list_);
            header->setFlags(Qt::NoItemFlags);
            header->setData(Qt::AccessibleTextRole, group.name.toUpper());
            auto* label = new KitLabel(group.name.toUpper(), VantelStyle::TextStyle::caption,
                                       VantelTheme::Token::inkSecondary, QFont::DemiBold);
            QFont font = label->font();
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
            label->setFont(font);
            label->setContentsMargins(0, 8, 0, 0);
            label->setWordWrap(false);
            header->setSizeHint(label->sizeHint());
            list_->setItemWidget(header, label);
        }
        for (; shownItem_ < group.applications.size() && count > 0; ++shownItem_, --count) {
            const ApplicationSummary& application = group.applications[shownItem_];
            auto* item = new QListWidgetItem(list_);
            item->setData(idRole, application.id);
            auto* row = new ApplicationRow(model_, application);
            item->setData(Qt::AccessibleTextRole, row->spokenText());
            item->setSizeHint(row->sizeHint());
            list_->setItemWidget(item, row);
            if (model_.selected() == application.id) item->setSelected(true);
        }
        if (shownItem_ < group.applications.size()) return;  // the group goes on in the next rows
    }
}

void ApplicationListView::appendWhenNearTheEnd() {
    if (!holdsMore()) return;
    const QScrollBar* bar = list_->verticalScrollBar();
    if (bar->value() < bar->maximum() - 2 * list_->viewport()->height()) return;
    appendRows(rowsAtOnce);
}

// A refresh changes several of the model's lists one after another: the rows are made again
// once, after the last.
void ApplicationListView::rebuildSoon() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!rebuildPending_) return;
            rebuild();
        },
        Qt::QueuedConnection);
}

void ApplicationListView::rebuild() {
    rebuildPending_ = false;
    rebuilding_ = true;
    list_->clear();
    shownGroup_ = shownItem_ = 0;
    appendRows(rowsAtOnce);
    // The selected item's row is shown, however far down it lies.
    if (const std::optional<QUuid> selected = model_.selected()) {
        const std::vector<CompanyGroup>& groups = model_.groups();
        const auto holding = std::find_if(groups.begin(), groups.end(), [&](const CompanyGroup& group) {
            return std::any_of(group.applications.begin(), group.applications.end(),
                               [&](const ApplicationSummary& item) { return item.id == *selected; });
        });
        const auto last = std::size_t(holding - groups.begin());
        while (holding != groups.end() && shownGroup_ <= last && holdsMore()) appendRows(rowsAtOnce);
    }
    const bool empty = model_.groups().empty();
    empty_->setVisible(empty);
    emptyLabel_->setText(emptyText(model_.isInternships(), !model_.stages().empty()));
    // Centred in its column, so the layout would not ask for the wrapped height itself.
    emptyLabel_->setFixedHeight(emptyLabel_->heightForWidth(260));
    emptyAdd_->setText(addTitle());
    emptyAdd_->setAccessibleName(addTitle());
    emptyAdd_->setVisible(offersAdd());
    updateBar();
    rebuilding_ = false;
}

void ApplicationListView::updateBar() {
    const QSignalBlocker quiet(archived_);
    archived_->setChecked(model_.showArchived());
    barAdd_->setText(addTitle());
    barAdd_->setVisible(offersAdd());
}

QListWidgetItem* ApplicationListView::row(const QUuid& item) const {
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->data(idRole).toUuid() == item) return list_->item(i);
    return nullptr;
}

std::optional<ApplicationSummary> ApplicationListView::itemAt(QListWidgetItem* row) const {
    if (!row) return std::nullopt;
    const QUuid id = row->data(idRole).toUuid();
    for (const CompanyGroup& group : model_.groups())
        for (const ApplicationSummary& application : group.applications)
            if (application.id == id) return application;
    return std::nullopt;
}

void ApplicationListView::selectionChanged() {
    if (rebuilding_) return;
    std::optional<QUuid> chosen;
    const auto rows = list_->selectedItems();
    if (!rows.isEmpty()) chosen = rows.front()->data(idRole).toUuid();
    if (chosen == model_.selected()) return;
    selectLater(QPointer<InternshipsModel>(&model_), chosen);
}

ApplicationListView::MergeMenu ApplicationListView::mergeMenu(const ApplicationSummary& source) {
    MergeMenu menu;
    const bool internships = model_.isInternships();
    const QString kind = TrackerItemWords::kindWord(internships);
    MenuCommands same, others;
    for (const ApplicationSummary& candidate : model_.unfiltered()) {
        if (candidate.id == source.id) continue;
        const bool sameCompany = candidate.companyKey == source.companyKey;
        auto entry =
            MenuCommand::action(sameCompany ? candidate.role : TrackerItemWords::itemLabel(candidate),
                                [this, source, candidate] { confirmMerge(source, candidate); });
        (sameCompany ? same : others).push_back(std::move(entry));
    }
    menu.entries = same;
    if (!same.empty() && !others.empty()) menu.entries.push_back(MenuCommand::separator());
    for (MenuCommand& entry : others) menu.entries.push_back(std::move(entry));
    const auto tracker = model_.tracker();
    const bool shared = tracker && tracker->teamID;
    menu.enabled = !menu.entries.empty() && !shared;
    menu.tooltip =
        shared ? QStringLiteral("Items in a shared tracker can't be merged.")
               : QStringLiteral("Make this and another %1 one: its emails, checklist and history move there.")
                     .arg(kind);
    menu.accessibleName =
        QStringLiteral("Merge %1 into another %2").arg(TrackerItemWords::itemLabel(source), kind);
    return menu;
}

void ApplicationListView::showContextMenu(const QPoint& at) {
    const auto source = itemAt(list_->itemAt(at));
    if (!source) return;
    const MergeMenu merge = mergeMenu(*source);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    QMenu* into = menu->addMenu(QStringLiteral("Merge Into"));
    into->setAccessibleName(merge.accessibleName);
    into->menuAction()->setEnabled(merge.enabled);
    into->menuAction()->setToolTip(merge.tooltip);
    fillMenu(into, merge.entries);
    menu->popup(list_->viewport()->mapToGlobal(at));
}

void ApplicationListView::confirmMerge(const ApplicationSummary& source, const ApplicationSummary& target) {
    const bool internships = model_.isInternships();
    Confirming::Confirmation confirmation{TrackerItemWords::mergeTitle(source, target),
                                          TrackerItemWords::mergeMessage(source, target, internships),
                                          QStringLiteral("Merge"), false};
    if (!confirming_.confirm(this, confirmation)) return;
    [](QPointer<InternshipsModel> model, QUuid from, QUuid into) -> QCoro::Task<void> {
        if (!model) co_return;
        auto merging = model->merge(from, into);
        co_await merging;
    }(QPointer<InternshipsModel>(&model_), source.id, target.id);
}

VantelSheet* ApplicationListView::openNewItemSheet() {
    if (sheetWindow_) sheetWindow_->close();
    addProblem_.reset();
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(sheetTitle());
    auto* fields = new QWidget;
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    companyField_ = new QLineEdit;
    companyField_->setPlaceholderText(QStringLiteral("Company"));
    companyField_->setAccessibleName(QStringLiteral("Company"));
    nameField_ = new QLineEdit;
    const QString nameWord = TrackerItemWords::nameWord(model_.isInternships());
    nameField_->setPlaceholderText(nameWord);
    nameField_->setAccessibleName(nameWord);
    column->addWidget(companyField_);
    column->addWidget(nameField_);

    VantelSheet::Options options;
    options.title = sheetTitle();
    options.primary = QStringLiteral("Add");
    options.canSubmit = false;
    QPointer<QDialog> window(dialog);
    options.cancel = [window] {
        if (window) window->close();
    };
    options.submit = [this] { [[maybe_unused]] auto adding = submitNewItem(); };
    sheet_ = new VantelSheet(std::move(options), fields, announcer_);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet_);
    SheetSize::follow(dialog);
    connect(companyField_, &QLineEdit::textChanged, this, &ApplicationListView::updateSheet);
    sheetWindow_ = dialog;
    dialog->open();
    companyField_->setFocus();
    return sheet_;
}

void ApplicationListView::updateSheet() {
    if (!sheet_) return;
    sheet_->setCanSubmit(!Text::trimmed(companyField_->text(), Text::isSpaceOrTab).isEmpty());
}

QCoro::Task<void> ApplicationListView::submitNewItem() {
    if (!sheet_) co_return;
    QPointer<ApplicationListView> self(this);
    QPointer<QWidget> window(sheetWindow_);
    auto adding = model_.addItem(companyField_->text(), nameField_->text());
    const bool added = co_await adding;
    if (!self || !window) co_return;
    if (added) {
        window->close();
        co_return;
    }
    addProblem_ = addProblemText();
    sheet_->setProblem(addProblem_);
}

}  // namespace vantel
