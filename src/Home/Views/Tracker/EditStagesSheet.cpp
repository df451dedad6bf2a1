/*
 * Builds the sheet that renames, orders, adds and deletes a tracker's stages and sets who approves
 * moves into them. The model stays the source of what is shown: an edit sends it a request, and
 * its signals bring back a full rebuild(). Three maps bridge the time between: names_ holds typed
 * names, sent_ the names already asked for, and pending_ approver choices not yet loaded. Each
 * entry is dropped once the model shows the same value. present() wraps the sheet in a dialog that
 * closes through done().
 */
#include "Home/Views/Tracker/EditStagesSheet.h"

#include "Support/Text.h"

#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/MenuArrow.h"
#include "Appearance/Views/SheetSize.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelSheet.h"
#include "Home/Views/Tracker/DoneOnlyDialog.h"
#include "Tracker/InternshipsModel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <QCoroTask>

namespace vantel {
namespace {

// White space at both ends, line breaks kept.
QString trimmed(const QString& text) {
    const auto blank = [](QChar c) {
        return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029);
    };
    qsizetype start = 0, end = text.size();
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    // For “ Offer ”, seven characters long, start stops at 1 and end at 6, so mid(1, 5) gives
    // “Offer”. Text of blanks only brings start up to end and gives an empty string.
    return text.mid(start, end - start);
}

// The icon's colour is resolved from the parent and drawn into the pixmap, so the parent must
// already exist with its place in the sheet.
QToolButton* rowButton(const QString& symbol, const QString& help, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    const QColor ink = KitEnvironment::color(parent, VantelTheme::Token::ink);
    button->setIcon(QIcon(SymbolIcon::pixmap(symbol, 16, ink, parent->devicePixelRatioF())));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(label);
    return button;
}

// Return in a name field commits that field only; the sheet's Done never sees it.
class FieldBox final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The base class goes first so that returnPressed is still emitted. Accepting the event
        // afterwards keeps it from travelling up to the dialog, where Return would press the
        // default button.
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
    }
};

QCoro::Task<void> deleteStage(QPointer<EditStagesSheet> sheet, QPointer<InternshipsModel> model, StageRef ref,
                              std::function<void(bool)> settle) {
    const bool deleted = co_await model->deleteStage(ref);
    // settle uses the sheet and its model without checks of its own, so it may run only while both
    // exist.
    if (sheet && model) settle(deleted);
}

}  // namespace

EditStagesSheet::EditStagesSheet(InternshipsModel& model, Confirming& alerting, Announcer& announcer,
                                 QWidget* parent)
    : QWidget(parent), model_(model), alerting_(alerting) {
    form_ = new QWidget(this);
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Many stages scroll inside the sheet, so the add row and Done stay on the screen.
    rowsScroll_ = new QScrollArea(form_);
    // Lets the rows widen with the sheet; without it the area would keep its own size inside the
    // scroll view.
    rowsScroll_->setWidgetResizable(true);
    rowsScroll_->setFrameShape(QFrame::NoFrame);
    rowsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rowsArea = new QWidget;
    rows_ = new QVBoxLayout(rowsArea);
    rows_->setContentsMargins(0, 0, 0, 0);
    rowsScroll_->setWidget(rowsArea);
    column->addWidget(rowsScroll_);

    auto* addRow = new QWidget(form_);
    auto* addLine = new QHBoxLayout(addRow);
    addLine->setContentsMargins(0, 0, 0, 0);
    newStage_ = new FieldBox(addRow);
    newStage_->setPlaceholderText(QStringLiteral("New stage"));
    newStage_->setAccessibleName(QStringLiteral("New stage"));
    addButton_ = new QPushButton(QStringLiteral("Add"), addRow);
    addButton_->setEnabled(false);
    addButton_->setAutoDefault(false);
    addLine->addWidget(newStage_, 1);
    addLine->addWidget(addButton_);
    column->addWidget(addRow);
    connect(newStage_, &QLineEdit::textChanged, this,
            [this](const QString& text) { addButton_->setEnabled(!trimmed(text).isEmpty()); });
    connect(newStage_, &QLineEdit::returnPressed, this, &EditStagesSheet::add);
    connect(addButton_, &QPushButton::clicked, this, &EditStagesSheet::add);

    VantelSheet::Options options;
    options.title = QStringLiteral("Stages");
    options.wide = true;
    options.primary = QStringLiteral("Done");
    options.submit = [this] { done(); };
    sheet_ = new VantelSheet(options, form_, announcer, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(sheet_);
    connect(&model_, &InternshipsModel::stagesChanged, this, &EditStagesSheet::rebuild);
    connect(&model_, &InternshipsModel::stageApproversChanged, this, [this] {
        // The reload has caught up with a pending choice once it shows it.
        for (auto it = pending_.begin(); it != pending_.end();) {
            // Compared as sets, so order doesn't matter: a pending {a, b} matches a loaded list b,
            // a. A stage without loaded approvers gives an empty list, which matches a choice with
            // everyone unticked.
            const QStringList loaded = model_.stageApprovers().value(it.key());
            if (QSet<QString>(loaded.begin(), loaded.end()) == it.value())
                it = pending_.erase(it);
            else
                ++it;
        }
        rebuild();
    });
    // A name the model refused says why here, where it was typed.
    connect(&model_, &InternshipsModel::refusalChanged, this, [this] { sheet_->setProblem(shownProblem()); });
    // After a failed action the pending choices can't be relied on to arrive, so all of them are
    // dropped and the menus show the loaded approvers again.
    connect(&model_, &InternshipsModel::actionFailedChanged, this, [this] {
        if (model_.actionFailed() && !pending_.isEmpty()) {
            pending_.clear();
            rebuild();
        }
    });
    rebuild();
}

// Opens the sheet window-modal and returns without waiting. The dialog deletes itself when it
// ends, so a caller must not keep the plain pointer beyond that.
QDialog* EditStagesSheet::present(InternshipsModel& model, Confirming& alerting, Announcer& announcer,
                                  QWidget* parent) {
    auto* dialog = new DoneOnlyDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Stages"));
    auto* sheet = new EditStagesSheet(model, alerting, announcer, dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet);
    SheetSize::follow(dialog);
    // The sheet's finished() is the way out: accept() is not overridden by the dialog, whereas
    // reject() and the close button are turned into finish.
    connect(sheet, &EditStagesSheet::finished, dialog, &QDialog::accept);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    // Set before open(), since without finish the dialog ignores Escape and its close button. The
    // sheet is the dialog's child, so the plain pointer lives as long as the function that holds
    // it.
    dialog->finish = [sheet] { sheet->done(); };
    dialog->open();
    return dialog;
}

// The user's own stages in the model's order. rebuild() takes the first and last of them as the
// limits for moving, so built-in stages in between don't count.
std::vector<StageInfo> EditStagesSheet::ownStages() const {
    std::vector<StageInfo> own;
    for (const StageInfo& stage : model_.stages())
        if (!stage.isBuiltin) own.push_back(stage);
    return own;
}

// A refusal by the model goes before the sheet's own problem, which comes back into view when the
// refusal is cleared.
std::optional<QString> EditStagesSheet::shownProblem() const {
    return model_.refusal() ? model_.refusal() : problem_;
}

void EditStagesSheet::setProblem(std::optional<QString> problem) {
    problem_ = std::move(problem);
    sheet_->setProblem(problem_);
}

// Replaces all rows with ones made from the model's stages. What must survive is saved or looked
// up first: focus and caret from the old boxes, typed names from names_, approver choices from
// pending_.
void EditStagesSheet::rebuild() {
    // Keep the caret where the user was typing across the rebuild.
    std::optional<StageRef> focused;
    int cursor = 0;
    for (auto it = boxes_.cbegin(); it != boxes_.cend(); ++it)
        if (it.value()->hasFocus()) {
            focused = it.key();
            cursor = it.value()->cursorPosition();
        }
    // The host owns the widgets in the rows, so all maps of pointers into it are cleared together
    // with it. The search for focus above has to come before this.
    delete rowsHost_;
    boxes_.clear();
    ends_.clear();
    ups_.clear();
    downs_.clear();
    deletes_.clear();
    approverLines_.clear();
    rowsHost_ = new QWidget(form_);
    auto* host = new QVBoxLayout(rowsHost_);
    host->setContentsMargins(0, 0, 0, 0);
    const std::vector<StageInfo> own = ownStages();
    // Without any possible approvers the approval lines are left out altogether.
    const bool showsApprovers = !model_.approvalMembers().empty();
    const QPointer<InternshipsModel> model(&model_);
    for (const StageInfo& stage : model_.stages()) {
        // An edit the model has caught up with is no longer the user's own.
        if (const auto typed = names_.constFind(stage.ref);
            typed != names_.constEnd() && trimmed(*typed) == stage.name)
            names_.erase(typed);
        // Once the model shows the sent name the mark has done its work. Left in place, it would
        // block renaming back to that name later.
        if (sent_.value(stage.ref) == stage.name) sent_.remove(stage.ref);
        auto* entry = new QVBoxLayout;
        entry->setSpacing(4);
        auto* line = new QHBoxLayout;
        // Typed text that the model doesn't have yet goes back into the new box; otherwise the box
        // shows the stored name.
        auto* box = new FieldBox(names_.value(stage.ref, stage.name), rowsHost_);
        box->setPlaceholderText(stage.isBuiltin ? QStringLiteral("Built-in stage")
                                                : QStringLiteral("Your stage"));
        box->setAccessibleName(QStringLiteral("Stage name, %1").arg(stage.name));
        connect(box, &QLineEdit::textEdited, this,
                [this, ref = stage.ref](const QString& text) { names_[ref] = text; });
        connect(box, &QLineEdit::returnPressed, this, [this, stage] { rename(stage); });
        boxes_.insert(stage.ref, box);
        line->addWidget(box, 1);
        if (!stage.isBuiltin) {
            auto* ends = new QCheckBox(QStringLiteral("Counts as done"), rowsHost_);
            // Set before toggled is connected, because toggled also fires for changes made by code
            // and would send the stored value back to the model.
            ends->setChecked(stage.ends);
            ends->setToolTip(
                QStringLiteral("Items at this stage leave Today and lose their deadline highlight."));
            ends->setAccessibleName(QStringLiteral("%1 counts as done").arg(stage.name));
            connect(ends, &QCheckBox::toggled, this, [model, ref = stage.ref](bool on) {
                if (model) model->setStageEnds(ref, on);
            });
            auto* up = rowButton(QStringLiteral("chevron.up"), QStringLiteral("Move this stage up"),
                                 QStringLiteral("Move %1 up").arg(stage.name), rowsHost_);
            // With own stages A, B and C, up is off for A and down is off for C; a single own
            // stage has both off. front() and back() are valid here, as this stage is itself in
            // the list.
            up->setEnabled(own.front().ref != stage.ref);
            connect(up, &QToolButton::clicked, this, [model, ref = stage.ref] {
                if (model) model->moveStage(ref, -1);
            });
            auto* down = rowButton(QStringLiteral("chevron.down"), QStringLiteral("Move this stage down"),
                                   QStringLiteral("Move %1 down").arg(stage.name), rowsHost_);
            down->setEnabled(own.back().ref != stage.ref);
            connect(down, &QToolButton::clicked, this, [model, ref = stage.ref] {
                if (model) model->moveStage(ref, 1);
            });
            auto* remove = rowButton(QStringLiteral("minus.circle"), QStringLiteral("Delete this stage"),
                                     QStringLiteral("Delete %1").arg(stage.name), rowsHost_);
            connect(remove, &QToolButton::clicked, this, [this, stage] { confirmDelete(stage); });
            ends_.insert(stage.ref, ends);
            ups_.insert(stage.ref, up);
            downs_.insert(stage.ref, down);
            deletes_.insert(stage.ref, remove);
            line->addWidget(ends);
            line->addWidget(up);
            line->addWidget(down);
            line->addWidget(remove);
        }
        entry->addLayout(line);
        // Built-in stages get no approval line, only the user's own.
        if (!stage.isBuiltin && showsApprovers) {
            QWidget* approvers = approversView(stage, rowsHost_);
            approverLines_.insert(stage.ref, approvers);
            entry->addWidget(approvers, 0, Qt::AlignLeft);
        }
        host->addLayout(entry);
    }
    rows_->addWidget(rowsHost_);
    fitRows();
    // Fewer rows after a deletion leave no empty band: the window takes the new height
    // once the new rows are laid out.
    QTimer::singleShot(0, this, [this] {
        // Only a surrounding window is resized; a sheet that is itself the top window, or one not
        // on screen yet, is left as it is.
        if (QWidget* top = window(); top != this && top->isVisible()) top->adjustSize();
    });
    // The stage may have been deleted meanwhile, and then no box is found and the focus is left
    // alone.
    if (focused)
        if (QLineEdit* box = boxes_.value(*focused)) {
            box->setFocus();
            box->setCursorPosition(cursor);
            rowsScroll_->ensureWidgetVisible(box);
        }
}

// Makes the scroll area as high as the rows need, up to what the screen can spare. rowsHost_ must
// hold its finished rows, as its size hint is the measure.
void EditStagesSheet::fitRows() {
    const QSize wanted = rowsHost_->sizeHint();
    // What the title, the add row, a problem line and the buttons take around the rows.
    constexpr int around = 320;
    int room = 420;
    // An available height of 1080 leaves 760: rows of 300 get 300, rows of 900 get 760 and scroll.
    // At 400 only 80 would remain, so the floor of 160 applies. Without a screen the limit is 420.
    if (const QScreen* shown = screen()) room = std::max(160, shown->availableGeometry().height() - around);
    rowsScroll_->setFixedHeight(std::min(wanted.height(), room));
    // Horizontal scrolling is off, so the width includes the vertical bar; otherwise the bar would
    // cover the buttons at the row's end.
    rowsScroll_->setMinimumWidth(wanted.width() + rowsScroll_->verticalScrollBar()->sizeHint().width());
}

void EditStagesSheet::rename(const StageInfo& given) {
    // The stage as the model holds it now, not as the row was built.
    StageInfo stage = given;
    for (const StageInfo& current : model_.stages())
        if (current.ref == given.ref) stage = current;
    const auto typed = names_.constFind(stage.ref);
    if (typed == names_.constEnd()) return;  // not edited: follows the model
    const QString name = trimmed(*typed);
    // An empty name is never sent, nor one that the stage already has. The sent_ test covers
    // Return followed by Done before the model has answered: the second call finds the same name
    // and stops.
    if (name.isEmpty() || name == stage.name || sent_.value(stage.ref) == name) return;
    sent_.insert(stage.ref, name);
    model_.renameStage(stage.ref, name);
}

void EditStagesSheet::done() {
    // Every stage is passed on, and rename() itself skips those without a typed name.
    for (const StageInfo& stage : model_.stages()) rename(stage);
    Q_EMIT finished();
}

void EditStagesSheet::add() {
    const QString name = trimmed(newStage_->text());
    // Return reaches this method even while the Add button is disabled, so the empty name is
    // tested again.
    if (name.isEmpty()) return;
    newStage_->clear();
    model_.addStage(name);
}

// Says what deleting does to the stage's items. None gives “No items are at this stage.”;
// otherwise the text names the stage they move to, or explains the problem if fallback() finds
// none.
QString EditStagesSheet::deleteMessage(const StageInfo& stage) const {
    const int count = model_.itemCount(stage.ref);
    if (count == 0) return QStringLiteral("No items are at this stage.");
    const std::optional<StageInfo> spare = fallback(model_.stages(), stage.ref);
    if (!spare) return onlyStageProblem;
    if (count == 1)
        return QString::fromUtf8("1 item moves to “%1”. Their notes and emails stay.").arg(spare->name);
    // The count is filled in before the name, so a “%1” inside a stage's name is not taken for a
    // placeholder.
    return QString::fromUtf8("%1 items move to “%2”. Their notes and emails stay.")
        .arg(count)
        .arg(spare->name);
}

// Asks first, then deletes in the background. deleting_ holds the stage only while the question is
// open.
void EditStagesSheet::confirmDelete(const StageInfo& stage) {
    deleting_ = stage;
    const bool chosen = alerting_.confirm(this, {QString::fromUtf8("Delete the stage “%1”?").arg(stage.name),
                                                 deleteMessage(stage), QStringLiteral("Delete Stage"), true});
    deleting_.reset();
    if (!chosen) return;
    const QPointer<EditStagesSheet> self(this);
    // The callback takes the reference by copy, as the row and its stage may be gone when the
    // answer comes. self needs no check inside, because deleteStage() calls back only while the
    // sheet and the model exist.
    deleteStage(self, QPointer<InternshipsModel>(&model_), stage.ref, [self, ref = stage.ref](bool deleted) {
        if (deleted) {
            self->setProblem(std::nullopt);
            return;
        }
        // Refused because its items have nowhere to go, or a failure the page reports.
        InternshipsModel& model = self->model_;
        const bool stranded = model.itemCount(ref) > 0 && !fallback(model.stages(), ref);
        if (stranded)
            self->setProblem(onlyStageProblem);
        else
            model.setActionFailed(true);
    });
}

// The approvers as the user should see them: a choice still on its way replaces the loaded list as
// a whole, even when that choice is empty.
QSet<QString> EditStagesSheet::approvers(const StageRef& stage) const {
    if (const auto pending = pending_.constFind(stage); pending != pending_.constEnd()) return *pending;
    const QStringList loaded = model_.stageApprovers().value(stage);
    return QSet<QString>(loaded.begin(), loaded.end());
}

QString EditStagesSheet::approversLabel(const StageRef& stage) const {
    if (approvers(stage).isEmpty()) return QStringLiteral("No approval");
    return QStringLiteral("Approval: ") + model_.approverNames(stage).join(QStringLiteral(", "));
}

void EditStagesSheet::toggleApprover(const StageRef& stage, const QString& accountID, bool on) {
    // Starts from the pending choice if there is one. With a loaded and b then c ticked before the
    // reload, the second call sends a, b and c; starting from the loaded list would lose b.
    QSet<QString> chosen = approvers(stage);
    if (on)
        chosen.insert(accountID);
    else
        chosen.remove(accountID);
    // Stored before the model is asked, so a rebuild set off by the request already finds the new
    // choice. The model gets the full set, not the one change, in no particular order.
    pending_.insert(stage, chosen);
    model_.setApprovers(stage, QStringList(chosen.begin(), chosen.end()));
}

// Those who may not set approvers get a plain label with the same text; the others get a button
// with a menu of members to tick.
QWidget* EditStagesSheet::approversView(const StageInfo& stage, QWidget* parent) {
    const QString label = approversLabel(stage.ref);
    if (!model_.canSetApprovers())
        return new KitLabel(label, VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary,
                            QFont::Normal, parent);
    auto* button = new QToolButton(parent);
    button->setText(label);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    MenuArrow::giveRoom(button);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setAccessibleName(QStringLiteral("%1 for %2").arg(label, stage.name));
    button->setToolTip(
        QStringLiteral("Moving an item into this stage needs one of these people to approve it."));
    // The menu belongs to the button and goes with it at the next rebuild, so its ticks always
    // start from approvers() anew.
    auto* menu = new QMenu(button);
    const QSet<QString> current = approvers(stage.ref);
    for (const auto& member : model_.approvalMembers()) {
        QAction* action = menu->addAction(Text::menuLiteral(member.email));
        action->setCheckable(true);
        // Ticked before toggled is connected, or filling the menu would itself count as choosing
        // an approver and send a request.
        action->setChecked(current.contains(member.accountID));
        action->setData(member.accountID);
        connect(action, &QAction::toggled, this,
                [this, ref = stage.ref, id = member.accountID](bool on) { toggleApprover(ref, id, on); });
    }
    button->setMenu(menu);
    return button;
}

}  // namespace vantel
