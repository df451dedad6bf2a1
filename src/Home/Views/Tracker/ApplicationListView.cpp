/*
 * Shows the tracker model's groups as one flat list of header and item rows, and sends the user's
 * choices back to the model as coroutines. A change in the model reaches rebuild(), which remakes
 * the row places, restores the selection and refreshes the empty text and the bar. Selection runs
 * both ways, so `rebuilding_` marks changes made by the view itself and keeps them from returning
 * to the model as a user's choice. Rows and delegate read the model by index at the time of use,
 * so the places must be reloaded whenever the groups change. Adding, merging and selecting run
 * asynchronously and hold guarded pointers, since the model, the view or the sheet may be gone
 * when they resume.
 */
#include "Home/Views/Tracker/ApplicationListView.h"

#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/RowSelection.h"
#include "Appearance/Views/SheetSize.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "Appearance/Views/VantelSheet.h"
#include "Home/Views/Tracker/ApplicationRow.h"
#include "Home/Views/Tracker/TrackerItemWords.h"
#include "Support/Text.h"
#include "Tracker/InternshipsModel.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace vantel {

namespace {

// The role under which an item row gives its id; selectionChanged() reads it back to learn what
// was chosen.
constexpr int idRole = Qt::UserRole + 1;
// The rows' inset inside the list, so a selected row's fill reaches past its text.
constexpr int inset = 8;

// Takes a guarded pointer by value, so the coroutine's frame holds its own copy. A QCoro task
// starts at the call and goes on after the returned object is dropped, which lets signal handlers
// call this without awaiting it. An empty `id` asks the model to select nothing.
QCoro::Task<void> selectLater(QPointer<InternshipsModel> model, std::optional<QUuid> id) {
    if (!model) co_return;
    auto selecting = model->select(id);
    co_await selecting;
}

}  // namespace

// The list's rows over the model's groups: each company's header, then its items. Holds
// only the places; what a row shows is read from the model when it is asked for.
class ApplicationListRows final : public QAbstractListModel {
public:
    ApplicationListRows(const InternshipsModel& model, QObject* parent)
        : QAbstractListModel(parent), model_(model) {}

    // Indices rather than pointers, so a place left from before a change in the groups can be
    // checked against the current sizes instead of dangling.
    struct Place {
        std::uint32_t group = 0;
        std::int32_t item = -1;  // -1: the group's header
    };

    // Flattens the groups into rows in the model's order. Two companies with two items and one
    // item give (0,-1), (0,0), (0,1), (1,-1), (1,0): five places, the same as the reserved count
    // of 2 + 2 + 1. The reset drops the view's indexes and selection, so the caller has to select
    // again afterwards.
    void reload() {
        beginResetModel();
        places_.clear();
        const std::vector<CompanyGroup>& groups = model_.groups();
        std::size_t count = groups.size();
        for (const CompanyGroup& group : groups) count += group.applications.size();
        places_.reserve(count);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            places_.push_back({std::uint32_t(g), -1});
            for (std::size_t i = 0; i < groups[g].applications.size(); ++i)
                places_.push_back({std::uint32_t(g), std::int32_t(i)});
        }
        endResetModel();
    }

    // A place the model's groups still hold (a row is only read between reloads).
    const CompanyGroup* group(int row) const {
        // The row is checked before the cast, since a negative number would turn into a huge
        // unsigned one. The group is checked too, because the model's groups can change before
        // reload() has run.
        if (row < 0 || std::size_t(row) >= places_.size()) return nullptr;
        const std::vector<CompanyGroup>& groups = model_.groups();
        const Place place = places_[std::size_t(row)];
        return place.group < groups.size() ? &groups[place.group] : nullptr;
    }
    // Null for a header as well as for a row out of range, so callers can use it as the test for
    // "is this an item".
    const ApplicationSummary* item(int row) const {
        const CompanyGroup* holding = group(row);
        if (!holding) return nullptr;
        const std::int32_t at = places_[std::size_t(row)].item;
        // A header's -1 fails the first test and is never cast to an index.
        return at >= 0 && std::size_t(at) < holding->applications.size()
                   ? &holding->applications[std::size_t(at)]
                   : nullptr;
    }
    bool isHeader(int row) const {
        return row >= 0 && std::size_t(row) < places_.size() && places_[std::size_t(row)].item < 0;
    }
    // Searches row by row, so its cost grows with the list. Headers yield no item and are passed
    // over; -1 means the item has no row, for instance because the model's groups leave it out.
    int rowOf(const QUuid& id) const {
        for (int row = 0; row < int(places_.size()); ++row)
            if (const ApplicationSummary* shown = item(row); shown && shown->id == id) return row;
        return -1;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list has children only under the invalid root index; a valid parent must report
        // none.
        return parent.isValid() ? 0 : int(places_.size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Without flags a header can be neither selected nor enabled, so the selection holds items
        // only.
        if (!index.isValid() || isHeader(index.row())) return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    // Text for the view and for assistive technology; the visible row is painted by the delegate
    // from the model itself. Headers answer only the two text roles, and have no id to give.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (isHeader(index.row())) {
            const CompanyGroup* holding = group(index.row());
            if (!holding) return {};
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return holding->name.toUpper();
            return {};
        }
        const ApplicationSummary* shown = item(index.row());
        if (!shown) return {};
        switch (role) {
            case Qt::DisplayRole:
                return shown->role;
            case Qt::AccessibleTextRole:
                // The row is built anew for each request, so the spoken words follow the model's
                // present state.
                return ApplicationRow::of(model_, *shown).spokenText();
            case idRole:
                return shown->id;
            default:
                return {};
        }
    }

private:
    const InternshipsModel& model_;
    std::vector<Place> places_;
};

namespace {

// Paints the headers and the items' rows; every item row is as tall as any other.
class ApplicationListDelegate final : public QStyledItemDelegate {
public:
    ApplicationListDelegate(const InternshipsModel& model, const ApplicationListRows& rows, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), rows_(rows) {
        measure();
    }

    // The heights are kept because sizeHint() is asked for row after row, while working them out
    // builds fonts and metrics. They go stale when the font or style changes, so changeEvent()
    // must call this before it lays the list out again.
    void measure() {
        headerHeight_ = ApplicationRow::headerHeight();
        rowHeight_ = ApplicationRow::height();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {option.rect.width(), rows_.isHeader(index.row()) ? headerHeight_ : rowHeight_};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QWidget* widget = option.widget;
        // Only the content is inset. The selection below is painted with the full `option`, so its
        // fill reaches 8 pixels past the text on both sides.
        const QRect inner = option.rect.adjusted(inset, 0, -inset, 0);
        if (rows_.isHeader(index.row())) {
            if (const CompanyGroup* group = rows_.group(index.row()))
                ApplicationRow::paintHeader(*painter, inner, group->name, widget);
            return;
        }
        const ApplicationSummary* item = rows_.item(index.row());
        if (!item) return;
        paintRowSelection(*painter, option);
        ApplicationRow::of(model_, *item).paint(*painter, inner, widget);
    }

    // Finds the help for the part of the row under the pointer. Headers and events other than
    // tooltips go to the base class.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const ApplicationSummary* item = rows_.item(index.row());
        if (event->type() != QEvent::ToolTip || !item)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // The rectangle must be inset just as in paint(), because helpAt() lays the row out again
        // from it; otherwise the help would sit beside the painted parts.
        const QString help =
            ApplicationRow::of(model_, *item).helpAt(option.rect.adjusted(inset, 0, -inset, 0), event->pos());
        // Over a part without help, a tip left from a neighbouring part is taken down, and true
        // tells the view that the event is dealt with.
        if (help.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        // Passing the row's rectangle makes Qt hide the tip once the pointer leaves the row.
        QToolTip::showText(event->globalPos(), help, view->viewport(), option.rect);
        return true;
    }

private:
    const InternshipsModel& model_;
    const ApplicationListRows& rows_;
    int headerHeight_ = 0;
    int rowHeight_ = 0;
};

}  // namespace

// Builds the list, the empty state over it and the bar below, connects them, and ends with
// rebuild(), which fills in the texts left blank here. The model, the confirming and the announcer
// are held by reference and must outlive the view.
ApplicationListView::ApplicationListView(InternshipsModel& model, Confirming& confirming,
                                         Announcer& announcer, QWidget* parent)
    : QWidget(parent), model_(model), confirming_(confirming), announcer_(announcer) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // In line with the page header's gutter.
    auto* stack = new QGridLayout;
    // 32 - 8 = 24 pixels of margin here plus the delegate's 8 pixels of inset put the row text at
    // 32, level with the bar's own margin.
    stack->setContentsMargins(32 - inset, 0, 32 - inset, 0);
    rows_ = new ApplicationListRows(model_, this);
    list_ = new QListView;
    list_->setModel(rows_);
    list_->setItemDelegate(new ApplicationListDelegate(model_, *rows_, list_));
    // Headers and item rows differ in height, so the list may not take the first row's size for
    // the rest.
    list_->setUniformItemSizes(false);
    // Tens of thousands of rows are laid out a batch at a time, the first screen first.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(2000);
    list_->setAccessibleName(QStringLiteral("Items"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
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
    // The same grid cell as the list: the empty state lies over it instead of taking space beside
    // it, and rebuild() only switches its visibility.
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

    // The selection model comes into being with setModel(), so this connection has to follow it.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ApplicationListView::selectionChanged);
    connect(list_, &QWidget::customContextMenuRequested, this, &ApplicationListView::showContextMenu);
    // Return opens the row with the keyboard, as it opens an email's; a double click too.
    connect(list_, &QAbstractItemView::activated, this, [this](const QModelIndex& row) {
        // Headers yield no item and do nothing. Unlike selectionChanged(), this asks the model
        // even when the item is already selected.
        if (const std::optional<ApplicationSummary> item = itemAt(row))
            selectLater(QPointer<InternshipsModel>(&model_), item->id);
    });
    connect(archived_, &QCheckBox::toggled, this, [this](bool on) {
        // A toggle that already agrees with the model starts no refresh.
        if (on == model_.showArchived()) return;
        model_.setShowArchived(on);
        // The model is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures would live in this temporary lambda and be gone after
        // the first suspension.
        [](QPointer<InternshipsModel> model) -> QCoro::Task<void> {
            if (!model) co_return;
            auto loading = model->refresh();
            co_await loading;
        }(QPointer<InternshipsModel>(&model_));
    });
    connect(barAdd_, &QPushButton::clicked, this, [this] { openNewItemSheet(); });
    connect(emptyAdd_, &QPushButton::clicked, this, [this] { openNewItemSheet(); });

    // Any of these can alter the rows, the wording or whether adding is offered, so each one
    // rebuilds the whole view.
    for (auto signal : {&InternshipsModel::groupsChanged, &InternshipsModel::unfilteredChanged,
                        &InternshipsModel::stagesChanged, &InternshipsModel::trackersChanged,
                        &InternshipsModel::trackerIDChanged})
        connect(&model_, signal, this, &ApplicationListView::rebuild);
    connect(&model_, &InternshipsModel::selectedChanged, this, &ApplicationListView::showSelected);
    connect(&model_, &InternshipsModel::showArchivedChanged, this, &ApplicationListView::updateBar);
    rebuild();
}

// Internships come first, whatever their stages. Another tracker with stages is told how to add
// items, and one without stages is sent to make a stage first, in step with offersAdd(), which
// hides the add buttons in that case.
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

// Internships can take an item at once; any other tracker needs at least one stage.
bool ApplicationListView::offersAdd() const {
    return model_.isInternships() || !model_.stages().empty();
}

QString ApplicationListView::sheetTitle() const {
    if (model_.isInternships()) return QStringLiteral("New Application");
    // The model may have no tracker at the moment, and then the title falls back to neutral words.
    const auto tracker = model_.tracker();
    return QStringLiteral("New Item in %1").arg(tracker ? tracker->name : QStringLiteral("this tracker"));
}

QString ApplicationListView::addProblemText() const {
    return QStringLiteral(
               "Give it a company name. If this tracker already has that company and %1, it's there already.")
        .arg(model_.isInternships() ? QStringLiteral("role") : QStringLiteral("name"));
}

// Brings everything shown into line with the model. The rows must be reloaded before
// showSelected(), which looks the selected item up among them.
void ApplicationListView::rebuild() {
    {
        // Selection signals raised during the reset must not reach the model as a choice to select
        // nothing. The rollback puts the former value back when the block ends.
        const QScopedValueRollback<bool> quiet(rebuilding_, true);
        rows_->reload();
    }
    showSelected();
    const bool empty = model_.groups().empty();
    empty_->setVisible(empty);
    emptyLabel_->setText(emptyText(model_.isInternships(), !model_.stages().empty()));
    // Centred in its column, so the layout would not ask for the wrapped height itself.
    emptyLabel_->setFixedHeight(emptyLabel_->heightForWidth(260));
    emptyAdd_->setText(addTitle());
    emptyAdd_->setAccessibleName(addTitle());
    emptyAdd_->setVisible(offersAdd());
    updateBar();
}

// Carries the model's selection into the list, never the other way. An item without a row, such as
// one filtered out, clears the list's selection but stays selected in the model.
void ApplicationListView::showSelected() {
    const QScopedValueRollback<bool> quiet(rebuilding_, true);
    const QModelIndex selected = model_.selected() ? row(*model_.selected()) : QModelIndex();
    // Sets the current index along with the selection, so the arrow keys go on from this row.
    if (selected.isValid())
        list_->selectionModel()->setCurrentIndex(selected, QItemSelectionModel::ClearAndSelect);
    else
        list_->selectionModel()->clearSelection();
}

void ApplicationListView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The cast relies on the constructor having installed this very delegate; replacing it
        // there means changing this too. Measuring comes first, because the new layout asks the
        // delegate for the heights.
        static_cast<ApplicationListDelegate*>(list_->itemDelegate())->measure();
        list_->doItemsLayout();
    }
}

void ApplicationListView::updateBar() {
    // setChecked() would otherwise emit toggled, which is meant to report the user's click.
    const QSignalBlocker quiet(archived_);
    archived_->setChecked(model_.showArchived());
    barAdd_->setText(addTitle());
    barAdd_->setVisible(offersAdd());
}

QModelIndex ApplicationListView::row(const QUuid& item) const {
    const int at = rows_->rowOf(item);
    return at < 0 ? QModelIndex() : rows_->index(at);
}

// Returns a copy, so what a caller keeps stays valid when the model replaces its groups.
std::optional<ApplicationSummary> ApplicationListView::itemAt(const QModelIndex& row) const {
    if (!row.isValid()) return std::nullopt;
    const ApplicationSummary* item = rows_->item(row.row());
    if (!item) return std::nullopt;
    return *item;
}

// Passes the user's selection on to the model; an empty one becomes "nothing selected".
void ApplicationListView::selectionChanged() {
    if (rebuilding_) return;
    std::optional<QUuid> chosen;
    const QModelIndexList rows = list_->selectionModel()->selectedIndexes();
    if (!rows.isEmpty()) chosen = rows.front().data(idRole).toUuid();
    // Ends the circle: the model's selectedChanged leads to showSelected(), and a selection equal
    // to the model's asks for nothing more.
    if (chosen == model_.selected()) return;
    selectLater(QPointer<InternshipsModel>(&model_), chosen);
}

// Collects the other items this one can be merged into, from the unfiltered list, so items the
// present filter hides are offered too. For a source at company X and candidates X/B, Y/C, X/D the
// entries are B, D, a separator, then C with its full label: the model's order is kept within both
// parts.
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
    // Only between two filled parts, so a menu never starts or ends with a separator.
    if (!same.empty() && !others.empty()) menu.entries.push_back(MenuCommand::separator());
    for (MenuCommand& entry : others) menu.entries.push_back(std::move(entry));
    const auto tracker = model_.tracker();
    const bool shared = tracker && tracker->teamID;
    // A tracker with a team keeps its entries but has them disabled, and the tooltip then gives
    // the reason.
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
    // The position is in the viewport's coordinates, as indexAt() expects and as the mapping at
    // the end assumes. Headers and blank space open no menu.
    const auto source = itemAt(list_->indexAt(at));
    if (!source) return;
    const MergeMenu merge = mergeMenu(*source);
    // popup() returns at once, so the menu has to live on the heap and delete itself when it
    // closes.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // QMenu shows no action tooltips unless asked, and the reason for a disabled merge is told
    // only there.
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
    // Only the ids and a guarded pointer go into the coroutine, so it depends neither on this view
    // nor on the two summaries.
    [](QPointer<InternshipsModel> model, QUuid from, QUuid into) -> QCoro::Task<void> {
        if (!model) co_return;
        auto merging = model->merge(from, into);
        co_await merging;
    }(QPointer<InternshipsModel>(&model_), source.id, target.id);
}

// Opens without blocking and returns the sheet while the dialog is up. At most one sheet is kept:
// an earlier one is closed and its refusal forgotten. The dialog deletes itself on closing, which
// is why the sheet, its window and its fields are held as guarded pointers that turn null.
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
    // The company starts out empty; updateSheet() allows submitting once it has text.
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
    // Only the company is required here. One made up of blanks counts as empty, while an empty
    // name is left for the model to judge.
    sheet_->setCanSubmit(!Text::trimmed(companyField_->text(), Text::isSpaceOrTab).isEmpty());
}

// Adds the item and closes the sheet, or leaves it open with the reason so the user can correct
// the fields.
QCoro::Task<void> ApplicationListView::submitNewItem() {
    if (!sheet_) co_return;
    QPointer<ApplicationListView> self(this);
    // The window of this submission is noted before waiting, because `sheetWindow_` may point to a
    // newer sheet by the time the answer comes.
    QPointer<QWidget> window(sheetWindow_);
    auto adding = model_.addItem(companyField_->text(), nameField_->text());
    const bool added = co_await adding;
    // After the wait the view or the dialog may have been destroyed, so both are checked before
    // any member is touched.
    if (!self || !window) co_return;
    if (added) {
        window->close();
        co_return;
    }
    addProblem_ = addProblemText();
    sheet_->setProblem(addProblem_);
}

}  // namespace vantel
