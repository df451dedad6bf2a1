/*
 * Shows a note's saved versions as a list beside a read-only text pane and hands the chosen text
 * to a callback. Showing the sheet starts an asynchronous load in the model; the model's
 * versionsChanged signal rebuilds the list, and once the load ends the first version is selected.
 * The id in selected_ is the state that the pane and the Restore button follow, so code that
 * changes the list's selection itself blocks the list's signals and then calls updateText. The
 * Return key and the Restore button both end in restoreSelected.
 */
#include "Notes/Views/NoteHistorySheet.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/VantelStyle.h"
#include "Notes/Extras/NoteExtrasModel.h"
#include "Notes/Stores/NoteStore.h"
#include "Support/SkeletonDate.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeZone>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Each row carries its version's id under this role, so rows are matched to versions by id and not
// by position or shown time.
constexpr int idRole = Qt::UserRole;

// The text pane's rounded ground in the window colour, 8 in from the text.
class PaneGround : public QWidget {
public:
    explicit PaneGround(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, KitEnvironment::color(this, VantelTheme::Token::window));
    }
};

QString savedText(const QDateTime& at) {
    return shownDayAndTime(at.toMSecsSinceEpoch(), QTimeZone::systemTimeZoneId(), QLocale::system());
}

void tint(QLabel* label, VantelTheme::Token token) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KitEnvironment::color(label, token));
    label->setPalette(palette);
}

}  // namespace

// The number of kept versions is read from the store's constant, while the five-minute interval is
// plain text here and follows no setting.
QString NoteHistorySheet::explanation() {
    return QStringLiteral(
               "Vantel keeps an earlier version at most every five minutes while you edit, up to ") +
           QString::number(NoteStore::keptVersions) +
           QStringLiteral(
               ". Restoring puts that text in the note, and it saves itself like anything you type.");
}

NoteHistorySheet::NoteHistorySheet(NoteExtrasModel& extras, std::function<void(const QString&)> restore,
                                   QWidget* parent)
    : QWidget(parent), extras_(extras), restoreAction_(std::move(restore)) {
    setAccessibleName(QStringLiteral("Note History"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Note History"), this);
    QFont titleFont = VantelStyle::font(VantelStyle::TextStyle::title3);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    auto* help = new QLabel(explanation(), this);
    help->setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
    help->setWordWrap(true);
    tint(help, VantelTheme::Token::inkSecondary);
    column->addWidget(help);

    area_ = new QStackedWidget(this);
    empty_ = new QLabel(QStringLiteral("No earlier versions yet."), area_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(160);
    tint(empty_, VantelTheme::Token::inkSecondary);
    area_->addWidget(empty_);
    auto* versions = new QWidget(area_);
    auto* row = new QHBoxLayout(versions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    list_ = new QListWidget(versions);
    list_->setFixedSize(200, 260);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAccessibleName(QStringLiteral("Versions"));
    row->addWidget(list_, 0, Qt::AlignTop);
    auto* ground = new PaneGround(versions);
    // The margins of 8 on each side leave 336 - 16 = 320 by 276 - 16 = 260 for the text, the same
    // height as the list.
    ground->setFixedSize(336, 276);
    auto* inset = new QVBoxLayout(ground);
    inset->setContentsMargins(8, 8, 8, 8);
    text_ = new QPlainTextEdit(ground);
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setFont(VantelStyle::font(VantelStyle::TextStyle::body));
    // The viewport's fill is turned off as well as the style sheet's background, so the rounded
    // ground painted by the parent shows through.
    text_->viewport()->setAutoFillBackground(false);
    text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    text_->setAccessibleName(QStringLiteral("Version text"));
    inset->addWidget(text_);
    row->addWidget(ground, 0, Qt::AlignTop);
    area_->addWidget(versions);
    column->addWidget(area_);

    QDialogButtonBox* buttons = SheetButtons::row(this);
    close_ = SheetButtons::addCancel(buttons, QStringLiteral("Close"));
    restore_ = buttons->addButton(QStringLiteral("Restore"), QDialogButtonBox::AcceptRole);
    restore_->setDefault(true);
    column->addWidget(buttons);

    connect(close_, &QPushButton::clicked, this, &NoteHistorySheet::finished);
    connect(restore_, &QPushButton::clicked, this, &NoteHistorySheet::restoreSelected);
    // Handles selection changes made in the list itself. An empty selection clears selected_,
    // which disables Restore and brings back the prompt in the pane.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto items = list_->selectedItems();
        selected_ =
            items.isEmpty() ? std::nullopt : std::optional<QUuid>(items.front()->data(idRole).toUuid());
        updateText();
    });
    connect(&extras_, &NoteExtrasModel::versionsChanged, this, &NoteHistorySheet::reload);
    // Fills the list from what the model already holds, without waiting for a signal. selected_ is
    // still empty here, so Restore starts out disabled.
    reload();
}

bool NoteHistorySheet::showsVersions() const {
    return area_->currentIndex() == 1;
}

void NoteHistorySheet::setSelected(const std::optional<QUuid>& id) {
    selected_ = id;
    // clearSelection would otherwise emit itemSelectionChanged, and the handler would reset the
    // selected_ that was just set.
    const QSignalBlocker quiet(list_);
    list_->clearSelection();
    for (int row = 0; row < list_->count(); ++row)
        if (id && list_->item(row)->data(idRole).toUuid() == *id) {
            list_->item(row)->setSelected(true);
            list_->setCurrentRow(row);
        }
    updateText();
}

void NoteHistorySheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPointer<NoteHistorySheet> self(this);
    QPointer<NoteExtrasModel> extras(&extras_);
    // The pointers are passed as parameters because a coroutine copies those into its frame, while
    // lambda captures would die with the lambda object at the end of this statement. The returned
    // task is not awaited, so showEvent returns without waiting for the load.
    [[maybe_unused]] auto loading = [](QPointer<NoteHistorySheet> self,
                                       QPointer<NoteExtrasModel> extras) -> QCoro::Task<void> {
        auto load = extras->loadVersions();
        co_await load;
        // The sheet or the model may have been destroyed while the load was suspended, so both are
        // checked before either is touched again.
        if (!self || !extras) co_return;
        const auto& versions = extras->versions();
        self->setSelected(versions.empty() ? std::nullopt : std::optional<QUuid>(versions.front().id));
    }(self, extras);
}

void NoteHistorySheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT finished();
        return;
    }
    // The sheet is a plain QWidget, so it has no QDialog handling of Return and Escape and does
    // both here. With Restore disabled, Return goes on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && restore_->isEnabled()) {
        restoreSelected();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NoteHistorySheet::reload() {
    const auto& versions = extras_.versions();
    {
        // Clearing and refilling would emit selection changes that overwrite selected_; blocking
        // them keeps the chosen id, so the same version is selected again if it is still in the
        // list.
        const QSignalBlocker quiet(list_);
        list_->clear();
        for (const NoteVersion& version : versions) {
            auto* item = new QListWidgetItem(
                savedText(QDateTime::fromSecsSinceEpoch(
                    std::chrono::duration_cast<std::chrono::seconds>(version.savedAt.time_since_epoch())
                        .count())),
                list_);
            item->setData(idRole, version.id);
            if (selected_ == version.id) {
                item->setSelected(true);
                list_->setCurrentItem(item);
            }
        }
    }
    // The pages follow the order in which the constructor added them: 0 is the empty message, 1
    // the list with its pane. showsVersions relies on the same order.
    area_->setCurrentIndex(versions.empty() ? 0 : 1);
    updateText();
}

void NoteHistorySheet::updateText() {
    restore_->setEnabled(selected_.has_value());
    for (const NoteVersion& version : extras_.versions())
        if (selected_ && version.id == *selected_) {
            text_->setPlainText(version.content);
            return;
        }
    text_->setPlainText(QStringLiteral("Choose a version to see it."));
}

void NoteHistorySheet::restoreSelected() {
    if (!selected_) return;
    for (const NoteVersion& version : extras_.versions())
        if (version.id == *selected_) {
            // The text is copied first because the callback may lead to a change in the model's
            // versions, which would leave the loop's reference dangling. For the same reason the
            // method returns without going on with the loop.
            const QString content = version.content;
            if (restoreAction_) restoreAction_(content);
            Q_EMIT finished();
            return;
        }
}

}  // namespace vantel
