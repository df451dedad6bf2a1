/*
 * Builds the Safety Copies window and turns its clicks into calls on the model. The listing, ticks
 * and outcome live in the model: its changed() signal runs update(), which throws the rows away
 * and builds them again. A click on delete asks the model for a plan, shows it for confirmation
 * and, on a yes, hands a copy of that plan back to the model. The controller builds the window
 * once, keeps it when closed and starts a new listing each time it is shown.
 */
#include "Notes/StoredData/Views/SafetyCopiesView.h"

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Settings/FileManagerReveal.h"
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/KeyboardFocus.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SmallSpinner.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"
#include "Appearance/Views/VantelWindowBackground.h"
#include "Notes/StoredData/SafetyCopiesModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantel {

namespace {

const QString explanation = QStringLiteral(
    "Before a database upgrade, backup restore or message identity repair, Vantel saves a full copy of your "
    "local "
    "database here. The copy isn't encrypted, so anyone who can open the file can read it. Older copies may "
    "contain "
    "message titles and dates, stable hashes of sender addresses, list names and membership, tags, status "
    "and "
    "reminder records, saved views, template text, and notes you later changed or deleted. Vantel keeps "
    "these until "
    "you delete them here.");

// The label starts without a parent; the layout it is added to passes it to the widget that owns
// the layout.
QLabel* icon(const QString& symbol, const QColor& tint) {
    auto* label = new QLabel;
    label->setPixmap(SymbolIcon::pixmap(symbol, 16, tint));
    label->setFixedSize(18, 18);
    return label;
}

}  // namespace

// The model must be set, since it is used without a check. The announcer, the confirming and the
// folder opener may be absent and are tested where they are used.
SafetyCopiesView::SafetyCopiesView(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setAccessibleName(QStringLiteral("Safety Copies"));
    setFixedSize(size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* warning = new QHBoxLayout;
    warning->addWidget(icon(QStringLiteral("exclamationmark.triangle.fill"),
                            KitEnvironment::color(this, VantelTheme::Token::attentionInk)),
                       0, Qt::AlignTop);
    auto* text = new KitLabel(explanation, VantelStyle::TextStyle::callout, VantelTheme::Token::ink);
    warning->addWidget(text, 1);
    layout->addLayout(warning);

    layout->addWidget(new KitLabel(QStringLiteral("Safety copies"), VantelStyle::TextStyle::headline,
                                   VantelTheme::Token::ink, QFont::DemiBold));
    auto* listHost = new QWidget;
    list_ = new QVBoxLayout(listHost);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(6);
    auto* scroll = new QScrollArea;
    scroll->setWidget(listHost);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both fills are off so that the window's own background shows through the list. The one for
    // listHost must come after setWidget(), which switches it on.
    scroll->viewport()->setAutoFillBackground(false);
    listHost->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    listText_ = new KitLabel({}, VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary);
    layout->addWidget(listText_);
    loading_ = new SmallSpinner;
    layout->addWidget(loading_);
    footer_ = new KitLabel({}, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    layout->addWidget(footer_);

    auto* actions = new QHBoxLayout;
    show_ = new QPushButton(QStringLiteral("Show in File Manager"));
    connect(show_, &QPushButton::clicked, this, [this] {
        // The inventory is looked up at the time of the click, because a refresh may have replaced
        // or cleared it since the button was drawn.
        if (in_.model->inventory() && in_.showFolder) in_.showFolder(in_.model->inventory()->directory);
    });
    actions->addWidget(show_);
    actions->addStretch();
    busy_ = new SmallSpinner;
    actions->addWidget(busy_);
    delete_ = new QPushButton(QStringLiteral("Delete Selected…"));
    connect(delete_, &QPushButton::clicked, this, [this] {
        // This returns with the plan already parked, so confirmPending() can read it at once. If
        // planning failed there is no plan, no question is asked, and the failure shows in the
        // result row.
        in_.model->requestDeletion();
        confirmPending();
    });
    actions->addWidget(delete_);
    layout->addLayout(actions);
    layout->addWidget(
        new KitLabel(QStringLiteral("Nothing is selected until you tick a copy. Deleting a copy is "
                                    "permanent: it does not go to the Trash."),
                     VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary));

    result_ = new QWidget;
    auto* resultRow = new QHBoxLayout(result_);
    resultRow->setContentsMargins(0, 0, 0, 0);
    resultIcon_ = new QLabel;
    resultIcon_->setFixedSize(18, 18);
    resultRow->addWidget(resultIcon_, 0, Qt::AlignTop);
    resultText_ = new KitLabel({}, VantelStyle::TextStyle::body, VantelTheme::Token::ink);
    resultRow->addWidget(resultText_, 1);
    dismiss_ = new QPushButton(QStringLiteral("Dismiss"));
    connect(dismiss_, &QPushButton::clicked, this, [this] { in_.model->dismissOutcome(); });
    resultRow->addWidget(dismiss_, 0, Qt::AlignTop);
    layout->addWidget(result_);

    // The first update() is called by hand, since the model may already hold a state for which no
    // signal will come.
    connect(in_.model, &SafetyCopiesModel::changed, this, &SafetyCopiesView::update);
    update();
}

QList<QCheckBox*> SafetyCopiesView::rows() const {
    // Only the rows in the list now: replaced ones wait for deletion until the event loop turns.
    QList<QCheckBox*> boxes;
    for (int i = 0; i < list_->count(); ++i) {
        // The stretch at the end of the list is an item without a widget, so widget() gives null
        // for it.
        if (QWidget* row = list_->itemAt(i)->widget()) {
            if (auto* box = row->findChild<QCheckBox*>()) boxes.push_back(box);
        }
    }
    return boxes;
}

QLabel* SafetyCopiesView::listText() const {
    return listText_;
}

QLabel* SafetyCopiesView::footer() const {
    return footer_;
}

QLabel* SafetyCopiesView::resultText() const {
    return resultText_;
}

void SafetyCopiesView::update() {
    SafetyCopiesModel& model = *in_.model;
    // takeAt() hands over the layout item but does not free the widget in it, so the two are
    // released separately. The loop also takes out the stretch from the last rebuild; otherwise
    // stretches would pile up.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();  // gone from the screen now, deleted at the next turn of the event loop
            old->deleteLater();
        }
        delete item;
    }
    const auto& inventory = model.inventory();
    const bool hasCopies = inventory && !inventory->copies.empty();
    // This line serves both the load error and the empty list, and the error wins in the text
    // below. With copies to show it is hidden.
    listText_->setVisible(model.loadError() || (inventory && inventory->copies.empty()));
    listText_->setText(model.loadError() ? *model.loadError()
                                         : QStringLiteral("There are no safety copies."));
    // Neither a listing nor an error means the first listing has not come back yet.
    loading_->setVisible(!model.loadError() && !inventory);
    if (hasCopies) {
        const auto newest = inventory->newestPreMigrationCopy();
        for (const SafetyCopy& copy : inventory->copies) {
            // Copies are matched by name, and with no pre-upgrade copy in the listing no row is
            // flagged.
            const bool flagged = newest && newest->name == copy.name;
            const QString title = SafetyCopiesModel::kindTitle(copy.kind);
            const QString detail = SafetyCopiesModel::detail(copy, flagged);
            auto* line = new QWidget;
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            auto* box = new QCheckBox;
            box->setObjectName(copy.name);
            box->setAccessibleName(title + QStringLiteral(", ") + detail);
            // The tick is set before toggled is connected, so filling in the row does not report
            // back to the model.
            box->setChecked(model.selection().contains(copy.name));
            box->setEnabled(!model.isBusy());
            connect(box, &QCheckBox::toggled, this, [this, name = copy.name](bool on) {
                // Setting a tick makes the model send changed(), and update() then replaces this
                // very checkbox. Queuing the call lets the box finish handling its click first.
                // The name is captured by value because the row may be gone when the call runs.
                QMetaObject::invokeMethod(
                    this, [this, name, on] { in_.model->setSelected(name, on); }, Qt::QueuedConnection);
            });
            lineLayout->addWidget(box, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(new KitLabel(title, VantelStyle::TextStyle::body, VantelTheme::Token::ink));
            texts->addWidget(
                new KitLabel(detail, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary));
            lineLayout->addLayout(texts, 1);
            QWidget* row = line;
            list_->addWidget(row);
        }
    }
    // Takes up the spare height so that a few rows sit together at the top.
    list_->addStretch();
    footer_->setVisible(hasCopies);
    if (hasCopies)
        footer_->setText(
            SafetyCopiesModel::summary(*inventory) +
            QStringLiteral(" In Vantel’s Notes folder, Backups (~/.local/share/Vantel/Notes/Backups)."));
    show_->setEnabled(hasCopies);
    busy_->setVisible(model.isBusy());
    // Needs at least one tick and no deletion running; the model checks the busy state again in
    // requestDeletion().
    delete_->setEnabled(!model.selection().isEmpty() && !model.isBusy());

    const auto& outcome = model.outcome();
    result_->setVisible(outcome.has_value());
    if (outcome) {
        const bool success = outcome->kind == SafetyCopiesModel::Outcome::Kind::success;
        resultIcon_->setPixmap(SymbolIcon::pixmap(
            success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.octagon.fill"), 16,
            success ? VantelStyle::success() : VantelStyle::error()));
        resultText_->setText(outcome->text);
        // The sentence is announced only when it differs from the one last shown, so a rebuild
        // caused by a tick does not repeat it. Clearing shownOutcome_ when the outcome goes lets
        // the same sentence, such as a second "Deleted 1 copy" of equal size, be announced again.
        if (shownOutcome_ != outcome->text && in_.announcer) in_.announcer->post(outcome->text);
        shownOutcome_ = outcome->text;
    } else {
        shownOutcome_.clear();
    }
}

void SafetyCopiesView::confirmPending() {
    const auto& plan = in_.model->pendingDeletion();
    // The confirmation can run its own event loop, in which this method could be reached again;
    // confirming_ stops a second question over the first.
    if (!plan || confirming_) return;
    confirming_ = true;
    Confirming& confirming = in_.confirming ? *in_.confirming : Confirming::messageBoxes();
    // A copy, because plan refers into the model and cancelDeletion() below resets what it points
    // to. It also ensures that what gets deleted is exactly what the question described.
    const SafetyCopyDeletionPlan presented = *plan;
    const bool confirmed = confirming.confirm(this, {SafetyCopiesModel::confirmationTitle(presented),
                                                     SafetyCopiesModel::confirmationMessage(presented),
                                                     QStringLiteral("Delete Permanently"), true});
    confirming_ = false;
    // The parked plan is dropped whatever the answer; a confirmed deletion goes on with the copy.
    in_.model->cancelDeletion();
    if (!confirmed) return;
    // The model and plan are passed as arguments because a coroutine keeps its parameters in its
    // own frame, while captures would die with this temporary lambda. Nobody waits for the task:
    // it runs on after this method returns, and the QPointer covers a model that is already gone.
    [](QPointer<SafetyCopiesModel> model, SafetyCopyDeletionPlan plan) -> QCoro::Task<void> {
        if (!model) co_return;
        auto deleting = model->confirmDeletion(std::move(plan));
        co_await deleting;
    }(QPointer<SafetyCopiesModel>(in_.model), presented);
}

SafetyCopiesWindowController& SafetyCopiesWindowController::shared() {
    static SafetyCopiesWindowController controller;
    return controller;
}

void SafetyCopiesWindowController::show() {
    // Built on the first call only; later calls reuse the window together with its model and
    // ticks.
    if (!window_) {
        model_ = new SafetyCopiesModel(directory_ ? directory_ : Directory([]() -> QString {
            throw std::runtime_error("no notes folder");
        }));
        SafetyCopiesView::Inputs in;
        in.model = model_;
        in.showFolder = &FileManagerReveal::show;
        auto* window = new VantelWindowBackground;
        auto* frame = new QVBoxLayout(window);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->addWidget(new SafetyCopiesView(std::move(in)));
        // From here the window owns the model, so the model lives as long as the view that uses
        // it.
        model_->setParent(window);
        window->setWindowTitle(QStringLiteral("Safety Copies"));
        // With CustomizeWindowHint only the named parts are asked for: a title bar and a close
        // button, without minimize or maximize.
        window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::CustomizeWindowHint);
        // Closing only hides the window, which is what lets the next call show it again.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        KeyboardFocus::closesWithKeys(window);
        window->adjustSize();
        window->setFixedSize(window->sizeHint());
        // With no screen connected the position is left to the system. The available area leaves
        // out panels and docks.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        window_ = window;
    }
    // Runs on every call, also when the window is already open, so files added or removed in the
    // meantime show up. The listing comes from a worker, so the window can appear first with its
    // spinner.
    [](QPointer<SafetyCopiesModel> model) -> QCoro::Task<void> {
        if (!model) co_return;
        auto refreshing = model->refresh();
        co_await refreshing;
    }(QPointer<SafetyCopiesModel>(model_));
    window_->show();
    // For a window that is already visible show() changes nothing, so these two calls bring it to
    // the front.
    window_->raise();
    window_->activateWindow();
}

}  // namespace vantel
