/*
 * Shows the email's tags as removable chips, followed by an Add Tag menu and, if asked for, a
 * tracker status menu, with the model's notice above them. The state lives in the model: refresh
 * copies it into the widgets on stateChanged and subjectChanged, and both menus are filled as they
 * open. Chips and menu entries call the model directly, and its next signal brings the result back
 * here. New tags and due days are asked for in sheets, which close themselves through their
 * finished signal. chips_ and chipKeys_ only record what was last built, so that an unchanged set
 * of tags keeps its widgets.
 */
#include "Notes/Organizer/Views/TagStatusBar.h"

#include "Appearance/Views/InlineNotice.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelChipButton.h"
#include "Appearance/Views/VantelStyle.h"
#include "Notes/Models/MessageOrganizerModel.h"
#include "Notes/Organizer/DueDay.h"
#include "Notes/Organizer/Views/DueDateSheet.h"
#include "Notes/Organizer/Views/FlowLayout.h"
#include "Notes/Organizer/Views/NamePromptView.h"
#include "Notes/Organizer/Views/PresentedSheet.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace vantel {

namespace {

QString itemSymbol(TrackerStatus status) {
    switch (status) {
        case TrackerStatus::open:
            return QStringLiteral("circle");
        case TrackerStatus::waiting:
            return QStringLiteral("clock");
        case TrackerStatus::done:
            return QStringLiteral("checkmark.circle.fill");
    }
    return {};
}

InlineNotice::Kind tagNoticeKind(OrganizerNotice notice) {
    return notice == OrganizerNotice::failure ? InlineNotice::Kind::error : InlineNotice::Kind::attention;
}

// The icon is painted once, in the parent's ink and pixel ratio at this moment, so the parent has
// to exist and must not be null.
QToolButton* symbolButton(const QString& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(
        QIcon(SymbolIcon::pixmap(symbol, 12, KitEnvironment::color(parent, VantelTheme::Token::inkSecondary),
                                 parent->devicePixelRatioF())));
    button->setIconSize(QSize(12, 12));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One tag: its symbol, its name on one line and its remove button in a filled capsule,
// outlined under increased contrast.
class TagChip : public QWidget {
public:
    explicit TagChip(const QString& name, QWidget* parent = nullptr) : QWidget(parent) {
        setAccessibleName(name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 8, 2);
        row->setSpacing(4);
        auto* icon = new QLabel;
        icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("tag"), 11,
                                           KitEnvironment::color(this, VantelTheme::Token::inkSecondary),
                                           devicePixelRatioF()));
        icon->setAccessibleName(QString());
        row->addWidget(icon);
        auto* label = new QLabel(name);
        label->setFont(VantelStyle::font(VantelStyle::TextStyle::caption, QFont::Medium));
        label->setWordWrap(false);
        // Without this QLabel guesses the format, and a tag named "<b>x</b>" would show as a bold
        // x instead of the text typed.
        label->setTextFormat(Qt::PlainText);
        row->addWidget(label);
        remove = symbolButton(QStringLiteral("xmark.circle.fill"), this);
        remove->setToolTip(QStringLiteral("Remove the tag \u201C%1\u201D").arg(name));
        remove->setAccessibleName(QStringLiteral("Remove tag ") + name);
        row->addWidget(remove);
    }

    bool outlined() const { return KitEnvironment::appearance(this).increasedContrast; }

    QToolButton* remove;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline's pen is 1 wide and centred on the path, so half a pixel is taken off each
        // side to keep it inside the widget. A chip 60 by 20 gives a capsule of 59 by 19 with end
        // radius 9.5.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.fillPath(capsule, VantelStyle::chipFill(KitEnvironment::appearance(this)));
        if (outlined()) {
            painter.setPen(QPen(KitEnvironment::color(this, VantelTheme::Token::ink, 0.7), 1));
            painter.drawPath(capsule);
        }
    }
    bool event(QEvent* event) override {
        // The colours are looked up anew in paintEvent, so a repaint is enough for the capsule to
        // follow a change of appearance.
        if (KitEnvironment::isRestyleEvent(event->type())) update();
        return QWidget::event(event);
    }
};

// Returns the button and hands its menu back through the reference. The menu is a child of the
// button and is destroyed with it; it starts empty, and the caller connects aboutToShow to fill
// it.
VantelMenuButton* menuButton(QMenu*& menu, QWidget* parent) {
    auto* button = new VantelMenuButton(QString(), parent);
    KitEnvironment::setChipMenus(button, false);
    button->setFont(VantelStyle::font(VantelStyle::TextStyle::caption));
    button->setShowsMenuIndicator(false);
    menu = new QMenu(button);
    button->setMenu(menu);
    return button;
}

}  // namespace

TagStatusBar::TagStatusBar(MessageOrganizerModel& model, int gutter, bool showsTracking, Announcer& announcer,
                           const Clock& clock, QTimeZone zone, QWidget* parent)
    : QWidget(parent),
      model_(model),
      gutter_(gutter),
      showsTracking_(showsTracking),
      announcer_(announcer),
      clock_(clock),
      zone_(std::move(zone)) {
    setAccessibleName(QStringLiteral("Tags"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(gutter_, 8, gutter_, 8);
    column->setSpacing(4);

    noticeRow_ = new QWidget;
    auto* noticeLayout = new QHBoxLayout(noticeRow_);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    noticeLayout->setSpacing(8);
    notice_ = new InlineNotice(InlineNotice::Kind::attention, QString());
    noticeLayout->addWidget(notice_, 1, Qt::AlignTop);
    dismiss_ = symbolButton(QStringLiteral("xmark"), noticeRow_);
    dismiss_->setToolTip(QStringLiteral("Dismiss"));
    dismiss_->setAccessibleName(QStringLiteral("Dismiss message"));
    // Clears the notice in the model rather than hiding the row here, because refresh shows the
    // row whenever the model still has a notice.
    connect(dismiss_, &QToolButton::clicked, this, [this] { model_.setNotice(std::nullopt); });
    noticeLayout->addWidget(dismiss_, 0, Qt::AlignTop);
    column->addWidget(noticeRow_);

    flow_ = new QWidget;
    flowLayout_ = new FlowLayout(8, flow_);
    addTag_ = menuButton(addTagMenu_, flow_);
    addTag_->setText(QStringLiteral("Add Tag"));
    addTag_->setSymbol(QStringLiteral("plus"));
    addTag_->setAccessibleName(QStringLiteral("Add Tag"));
    addTag_->setAccessibleDescription(QStringLiteral("Tags belong to the email"));
    connect(addTagMenu_, &QMenu::aboutToShow, this, [this] { fillMenu(*addTagMenu_, addTagMenu()); });
    flowLayout_->addWidget(addTag_);
    // The status button and its menu are made only when tracking is shown, so code that runs later
    // tests status_ for null before using it.
    if (showsTracking_) {
        status_ = menuButton(statusMenu_, flow_);
        status_->setToolTip(
            QStringLiteral("Track this note as open, waiting or done. Nothing is scheduled or notified."));
        status_->setAccessibleName(QStringLiteral("Tracker status"));
        connect(statusMenu_, &QMenu::aboutToShow, this, [this] { fillMenu(*statusMenu_, statusMenu()); });
        flowLayout_->addWidget(status_);
    }
    column->addWidget(flow_);

    connect(&model_, &MessageOrganizerModel::stateChanged, this, &TagStatusBar::refresh);
    connect(&model_, &MessageOrganizerModel::subjectChanged, this, &TagStatusBar::refresh);
    refresh();
}

// "Track" stands for no status at all. Otherwise the status word comes first and a due day is
// appended after a middle dot: a waiting note with no due day reads "Waiting", one with a due day
// "Waiting · " and the label from DueDay. That label is told whether the note is done, and is
// worked out against the given now and zone.
QString TagStatusBar::statusText(const std::optional<NoteStatusRecord>& status, const QDateTime& now,
                                 const QTimeZone& zone) {
    if (!status) return QStringLiteral("Track");
    QString text = displayWord(status->status);
    if (status->dueOn)
        text += QStringLiteral(" \u00B7 ") +
                DueDay::label(*status->dueOn, status->status == TrackerStatus::done, now, zone);
    return text;
}

QString TagStatusBar::statusSymbol(const std::optional<NoteStatusRecord>& status) {
    return status ? itemSymbol(status->status) : QStringLiteral("checklist");
}

// The injected clock's instant, cut to whole milliseconds and expressed in zone_, so that the due
// label counts days as that zone does.
QDateTime TagStatusBar::now() const {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone_);
}

QString TagStatusBar::statusText() const {
    return statusText(model_.status(), now(), zone_);
}

QString TagStatusBar::addTagHelp() const {
    // Tags belong to the email, so a message without a saved note takes them too.
    return QStringLiteral("Add a tag to this note");
}

std::vector<MenuEntry> TagStatusBar::addTagMenu() const {
    QPointer<MessageOrganizerModel> model(&model_);
    std::vector<MenuEntry> entries;
    // Tags already on the email are left out, since their chips offer removal. When every tag is
    // attached, or none exists, no divider is added and "New Tag…" stands alone.
    for (const TagRecord& tag : model_.allTags()) {
        if (model_.attachedTagIDs().contains(tag.id)) continue;
        entries.push_back(MenuEntry::item(tag.name, [model, tag] {
            if (model) model->attach(tag);
        }));
    }
    if (!entries.empty()) entries.push_back(MenuEntry::divider());
    QPointer<TagStatusBar> self(const_cast<TagStatusBar*>(this));
    entries.push_back(MenuEntry::item(QStringLiteral("New Tag\u2026"), [self] {
        if (self) self->startCreatingTag();
    }));
    return entries;
}

std::vector<MenuEntry> TagStatusBar::statusMenu() const {
    QPointer<MessageOrganizerModel> model(&model_);
    const auto& current = model_.status();
    std::vector<MenuEntry> entries;
    for (TrackerStatus status : allTrackerStatuses) {
        // current is empty for an untracked note, so then no entry is marked. The mark is a
        // checkmark in place of the entry's own symbol, not a checkable action: with status
        // waiting, the entries show circle, checkmark and checkmark.circle.fill.
        const bool isCurrent = current && current->status == status;
        entries.push_back(MenuEntry::item(
            displayWord(status),
            [model, status] {
                if (model) model->setStatus(status);
            },
            isCurrent ? QStringLiteral("checkmark") : itemSymbol(status)));
    }
    entries.push_back(MenuEntry::divider());
    QPointer<TagStatusBar> self(const_cast<TagStatusBar*>(this));
    entries.push_back(MenuEntry::item(QStringLiteral("Due Date\u2026"), [self] {
        if (self) self->startChoosingDue();
    }));
    // Setting no status is what ends tracking, so the entry is offered only while there is a
    // status to drop.
    if (current)
        entries.push_back(MenuEntry::item(QStringLiteral("Stop Tracking"), [model] {
            if (model) model->setStatus(std::nullopt);
        }));
    return entries;
}

namespace {

// Runs as the prompt's submit. The parameters are taken by value, so they live in the coroutine's
// frame and outlast the prompt and its lambda. Returning nothing means success to the prompt; that
// is why a failed creation without a notice in the model is turned into failure.
QCoro::Task<std::optional<OrganizerNotice>> createTag(QPointer<MessageOrganizerModel> model, QString name) {
    if (!model) co_return OrganizerNotice::failure;
    const auto outcome = co_await model->createTagAndAttach(std::move(name));
    // Once the tag exists the prompt closes; a failed attach shows in the bar.
    if (outcome.created) co_return std::nullopt;
    // The await may outlive the model, so the pointer is tested a second time before the notice is
    // read.
    if (!model) co_return OrganizerNotice::failure;
    co_return model->notice().value_or(OrganizerNotice::failure);
}

}  // namespace

void TagStatusBar::startCreatingTag() {
    // Keeps a second prompt from opening over the first. The dialog made by present owns the
    // prompt and deletes it on closing, so it must not be deleted here.
    if (tagPrompt_) return;
    QPointer<MessageOrganizerModel> model(&model_);
    auto* prompt = new NamePromptView(
        QStringLiteral("New tag"), QStringLiteral("Tag name"), QStringLiteral("Create and Add"),
        NamePromptView::Kind::name, QString(),
        [model](QString name) { return createTag(model, std::move(name)); }, announcer_);
    tagPrompt_ = prompt;
    QDialog* dialog = PresentedSheet::present(this, prompt);
    connect(prompt, &NamePromptView::finished, dialog, &QDialog::close);
}

void TagStatusBar::startChoosingDue() {
    if (dueSheet_) return;
    // The sheet gets the bar's own clock and zone, so the day it starts on and the day the status
    // label counts from agree.
    auto* sheet = new DueDateSheet(model_, announcer_, clock_, zone_);
    dueSheet_ = sheet;
    QDialog* dialog = PresentedSheet::present(this, sheet);
    connect(sheet, &DueDateSheet::finished, dialog, &QDialog::close);
}

std::vector<QWidget*> TagStatusBar::chips() const {
    return chips_;
}

QWidget* TagStatusBar::makeChip(const TagRecord& tag) {
    auto* chip = new TagChip(tag.name, flow_);
    QPointer<MessageOrganizerModel> model(&model_);
    // The record is copied into the handler, so a click detaches the tag this chip was built for,
    // even if the model's list has changed since. The connection ends with the bar or the button,
    // whichever goes first.
    connect(chip->remove, &QToolButton::clicked, this, [model, tag] {
        if (model) model->detach(tag);
    });
    return chip;
}

// Replaces all the chips when the attached tags differ from those last built, and otherwise leaves
// the widgets, and any keyboard focus in them, alone. At the first call both key lists are empty
// if the email has no tags, so the constructor's order of the two menu buttons simply stays.
void TagStatusBar::rebuildChips() {
    const auto tags = model_.attachedTags();
    QStringList keys;
    // The id and the name together make the key, so a renamed tag rebuilds the chips as well as an
    // added, removed or moved one. The id alone would leave the old name showing.
    for (const TagRecord& tag : tags) keys << tag.id.toString() + tag.name;
    if (keys == chipKeys_) return;
    for (QWidget* chip : chips_) {
        flowLayout_->removeWidget(chip);
        // The rebuild may have been set off by a click on this very chip's remove button, so the
        // chip must survive until control is back in the event loop. Deleting it at once could
        // destroy the button while it is still emitting clicked.
        chip->deleteLater();
    }
    chips_.clear();
    // The chips come first, the menus after them.
    flowLayout_->removeWidget(addTag_);
    if (status_ != nullptr) flowLayout_->removeWidget(status_);
    for (const TagRecord& tag : tags) {
        QWidget* chip = makeChip(tag);
        chips_.push_back(chip);
        flowLayout_->addWidget(chip);
    }
    // Added again after the chips because a widget goes to the end of the layout: with tags A and
    // B the row becomes A, B, Add Tag, status.
    flowLayout_->addWidget(addTag_);
    if (status_ != nullptr) flowLayout_->addWidget(status_);
    chipKeys_ = keys;
}

// Brings every widget in line with the model; safe to repeat, as it only reads the model. The
// notice view gets its new text before the row is shown, and keeps the old text while hidden.
void TagStatusBar::refresh() {
    const auto& notice = model_.notice();
    if (notice) notice_->setNotice(tagNoticeKind(*notice), text(*notice));
    noticeRow_->setVisible(notice.has_value());
    rebuildChips();
    addTag_->setToolTip(addTagHelp());
    if (status_ != nullptr) {
        const QString text = statusText();
        status_->setText(text);
        status_->setSymbol(statusSymbol(model_.status()));
        status_->setAccessibleDescription(text);
    }
    // A longer or shorter status text changes a button's width without a widget being added or
    // removed, so the line breaks have to be worked out again.
    flowLayout_->invalidate();
}

}  // namespace vantel
