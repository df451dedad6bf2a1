/*
 * Shows one email's status, reminder, pin and tags, and sends every change to the Home model.
 * Clicks do not edit the panel's own data: the model's change signals lead to scheduleRebuild, and
 * rebuild then looks the email up by id and makes the upper part anew. The new-tag row and the
 * refusal line lie outside that part and live as long as the panel. Only add waits for the model's
 * answer, because it has to show whether the name was refused.
 */
#include "Home/Views/Emails/EmailPanel.h"

#include "Support/Text.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/MenuAccessibility.h"
#include "Appearance/Views/MenuArrow.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Home/Lists/EmailFollowUpWords.h"
#include "Home/Views/Emails/EmailFollowUpMenu.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <vector>

namespace vantel {

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// Draws the symbol for the widget's pixel ratio, so it stays sharp at 16 logical pixels on a dense
// screen.
QIcon symbolIcon(const QString& name, const QColor& tint, const QWidget* widget) {
    return QIcon(SymbolIcon::pixmap(name, 16, tint, widget->devicePixelRatioF()));
}

// The room of a checkmark, so checked and unchecked titles line up.
QIcon blankIcon(const QWidget* widget) {
    // The pixmap is made in device pixels and then told its ratio: at a ratio of 2 it holds 32 by
    // 32 pixels and still takes 16 by 16 in the layout, the same as a checkmark.
    const qreal ratio = widget->devicePixelRatioF();
    QPixmap blank(QSize(16, 16) * ratio);
    blank.setDevicePixelRatio(ratio);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

}  // namespace

EmailPanel::EmailPanel(EmailListServices services, QUuid itemID,
                       std::function<void(const ThreadItem&)> pickReminder, QWidget* parent)
    : QWidget(parent), services_(services), itemID_(itemID), pickReminder_(std::move(pickReminder)) {
    setObjectName(QStringLiteral("emailPanel"));
    setAccessibleName(QStringLiteral("Email"));
    setFixedWidth(panelWidth);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(8);

    // Everything inside content_ is thrown away on each rebuild. What must survive one belongs in
    // the root layout beside it.
    content_ = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(8);
    root->addWidget(content_);

    // Kept out of content_ so that a reload while the user is typing loses neither the text nor
    // the focus.
    auto* newRow = new QWidget(this);
    newRow->setObjectName(QStringLiteral("newTagRow"));
    auto* newLayout = new QHBoxLayout(newRow);
    newLayout->setContentsMargins(0, 0, 0, 0);
    field_ = new QLineEdit(newRow);
    field_->setPlaceholderText(QStringLiteral("New tag"));
    field_->setAccessibleName(QStringLiteral("New tag"));
    add_ = new QPushButton(QStringLiteral("Add"), newRow);
    newLayout->addWidget(field_, 1);
    newLayout->addWidget(add_);
    root->addWidget(newRow);
    refusal_ = new KitLabel(QStringLiteral("Use a shorter name."), VantelStyle::TextStyle::caption,
                            VantelTheme::Token::attentionInk);
    refusal_->hide();
    root->addWidget(refusal_);
    // textChanged also fires when add clears the field, which turns the button off again. The
    // refusal handler below uses textEdited, which fires for the user's edits only.
    connect(field_, &QLineEdit::textChanged, this, &EmailPanel::updateAddEnabled);
    // A refused name was about the text as it stood.
    connect(field_, &QLineEdit::textEdited, this, [this] {
        if (!refused_) return;
        refused_ = false;
        refusal_->hide();
        fitWindow();
    });
    // Return reaches add even while the Add button is disabled, so add checks for a blank name
    // itself.
    connect(field_, &QLineEdit::returnPressed, this, &EmailPanel::add);
    connect(add_, &QPushButton::clicked, this, &EmailPanel::add);
    updateAddEnabled();

    HomeModel* home = services_.home;
    // The email may come from several of the model's lists, so a change in any of them can alter
    // what the panel has to show. The signals only schedule the work, as one reload may send
    // several of them.
    const auto later = [this] { scheduleRebuild(); };
    for (auto signal :
         {&HomeModel::tagsChanged, &HomeModel::itemsChanged, &HomeModel::taggedItemsChanged,
          &HomeModel::pinnedChanged, &HomeModel::followedChanged, &HomeModel::searchResultsChanged,
          &HomeModel::smartItemsChanged, &HomeModel::viewItemsChanged, &HomeModel::recentlyNotedChanged,
          &HomeModel::recentlyViewedChanged})
        connect(home, signal, this, later);
    // The first build runs at once, so the panel has its content and size before it is shown.
    rebuild();
}

// Gathers a burst of signals into one rebuild on the next turn of the event loop: three signals in
// a row start one timer. The timer is bound to the panel and does not fire once the panel is gone.
void EmailPanel::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so a signal that arrives during the rebuild schedules another
        // one.
        rebuildPending_ = false;
        rebuild();
    });
}

// The symbols and tag names are drawn in the appearance's colours: a new one redraws them.
bool EmailPanel::event(QEvent* event) {
    // Events can reach the panel before the constructor has made content_, hence the check.
    if (KitEnvironment::isRestyleEvent(event->type()) && content_) scheduleRebuild();
    return QWidget::event(event);
}

void EmailPanel::updateAddEnabled() {
    // A name of spaces alone counts as empty.
    add_->setEnabled(!field_->text().trimmed().isEmpty());
}

// The popover holding the panel is sized once when shown: it follows the panel's new size,
// so a refusal line shown later is not cut.
void EmailPanel::fitWindow() {
    // The panel takes its new size first, and the popup around it then follows. Qt::Popup is made
    // of several bits and shares one with ordinary windows, so the whole value is compared; a test
    // for non-zero would resize a normal window too.
    adjustSize();
    if (QWidget* top = window(); top != this && (top->windowFlags() & Qt::Popup) == Qt::Popup)
        top->adjustSize();
}

void EmailPanel::rebuild() {
    HomeModel& home = *services_.home;
    // Looked up afresh each time and copied, so the buttons made below act on the email as it is
    // drawn now.
    const std::optional<ThreadItem> email = home.email(itemID_);
    found_ = email.has_value();
    // The buttons of the old content may be the ones whose click led here.
    QLayout* layout = content_->layout();
    // Empties the old content. Deletion waits for the event loop, so each widget is hidden first,
    // or it would show through the new content until then. A layout item belongs to the caller
    // once taken out, so it is deleted here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // These point at the widgets just discarded. They are reset before the early return below, so
    // the accessors give empty lists and nulls for an email that is gone.
    tagRows_.clear();
    segments_.clear();
    words_ = nullptr;
    pin_ = nullptr;
    remind_ = nullptr;
    // The field's parent is the whole new-tag row, so the Add button hides along with it.
    field_->parentWidget()->setVisible(found_);
    refusal_->setVisible(found_ && refused_);
    if (!email) {
        tagsScroll_ = false;
        layout->addWidget(new KitLabel(QStringLiteral("This email is no longer here."),
                                       VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary));
        return;
    }

    auto* subject = new KitLabel(email->title.value_or(QStringLiteral("No Subject")),
                                 VantelStyle::TextStyle::headline, VantelTheme::Token::ink);
    subject->setWordWrap(true);
    // Room for two lines: with a line spacing of 18 that is 38 pixels. Longer subjects are cut
    // there.
    subject->setMaximumHeight(subject->fontMetrics().lineSpacing() * 2 + 2);
    layout->addWidget(subject);

    auto* segments = new QWidget;
    segments->setAccessibleName(QStringLiteral("Status"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the others.
    auto* group = new QButtonGroup(segments);
    // "None" carries nullopt, so the comparison below checks it exactly when the email has no
    // status, and clicking it clears the status.
    std::vector<std::pair<QString, std::optional<TrackerStatus>>> choices{
        {QStringLiteral("None"), std::nullopt}};
    for (const TrackerStatus status : allTrackerStatuses) choices.emplace_back(displayWord(status), status);
    for (const auto& [title, status] : choices) {
        auto* segment = new QPushButton(title, segments);
        segment->setCheckable(true);
        // Four equal segments across the panel's fixed width, whatever their words need.
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        segment->setChecked(email->status == status);
        group->addButton(segment);
        segmentRow->addWidget(segment);
        segments_ << segment;
        // The click checks the segment at once. The next rebuild sets it again from the model's
        // email.
        connect(segment, &QPushButton::clicked, this, [this, item = *email, status] {
            startOnHome(*services_.home, [item, status](HomeModel& m) { return m.setStatus(status, item); });
        });
    }
    layout->addWidget(segments);

    const QColor secondary = KitEnvironment::color(this, VantelTheme::Token::inkSecondary);
    auto* followRow = new QWidget;
    auto* follow = new QHBoxLayout(followRow);
    follow->setContentsMargins(0, 0, 0, 0);
    auto* remind = new MenuToolButton(followRow);
    remind->setPopupMode(QToolButton::InstantPopup);
    MenuArrow::giveRoom(remind);
    remind->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    remind->setIcon(symbolIcon(QStringLiteral("bell"), secondary, this));
    const QString remindTitle = email->remindAt ? EmailFollowUpWords::reminder(*email->remindAt, home.zone)
                                                : QStringLiteral("Remind Me");
    remind->setText(remindTitle);
    remind->setAccessibleName(remindTitle);
    auto* menu = new QMenu(remind);
    // The menu is filled with the email as it stands now. Each rebuild makes a new menu, which
    // keeps its ticks and titles in step with the rest of the panel.
    fillMenu(menu, EmailFollowUpMenu::commands(home, *email, *services_.clock, [this, item = *email] {
                 if (pickReminder_) pickReminder_(item);
             }));
    remind->setMenu(menu);
    follow->addWidget(remind);
    follow->addStretch(1);
    auto* pin = new QPushButton(followRow);
    pin->setFlat(true);
    pin->setIcon(
        symbolIcon(email->pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"), secondary, this));
    pin->setToolTip(email->pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin to the top of Today"));
    pin->setAccessibleName(email->pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    connect(pin, &QPushButton::clicked, this, [this, item = *email] {
        startOnHome(*services_.home, [item](HomeModel& m) { return m.togglePin(item); });
    });
    follow->addWidget(pin);
    pin_ = pin;
    remind_ = remind;
    layout->addWidget(followRow);

    // The line needs both a status and a due day. A status alone shows in the segments, and a due
    // day alone gets no line here.
    if (email->status && email->dueOn) {
        words_ = new KitLabel(EmailFollowUpWords::status(*email->status, email->dueOn, home.zone),
                              VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
        layout->addWidget(words_);
    }
    layout->addWidget(divider(content_));
    auto* heading = new KitLabel(QStringLiteral("Tags"), VantelStyle::TextStyle::callout,
                                 VantelTheme::Token::ink, QFont::DemiBold);
    heading->setAccessibleDescription(QStringLiteral("heading"));
    layout->addWidget(heading);
    // Adds its rows at the end of the content layout, so it has to run after the heading and
    // before the closing divider.
    rebuildTags(*email);
    layout->addWidget(divider(content_));
    // Comes last, when the full height is known.
    fitWindow();
}

// Adds one checkable row per tag, either straight into the content or inside a scroll area. With
// no tags at all it adds nothing and the heading stands alone.
void EmailPanel::rebuildTags(const ThreadItem& email) {
    const std::vector<TagRecord>& tags = services_.home->tags();
    if (tags.empty()) {
        tagsScroll_ = false;
        return;
    }
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const QColor accent = KitEnvironment::color(this, VantelTheme::Token::accent);
    const QColor ink = KitEnvironment::color(this, VantelTheme::Token::ink);
    for (const TagRecord& tag : tags) {
        const bool on = email.tagIDs.contains(tag.id);
        auto* row = new QPushButton(Text::menuLiteral(tag.name), rows);
        row->setFlat(true);
        row->setCheckable(true);
        row->setChecked(on);
        // The ring of the focused row takes the room of its padding, so the title stays put.
        row->setStyleSheet(
            QStringLiteral(
                "QPushButton { text-align: left; padding: 4px 8px; border: none; color: %1; }"
                "QPushButton:focus { padding: 2px 6px; border: 2px solid %2; border-radius: 6px; }")
                .arg(ink.name(), accent.name()));
        // Several tags can be on: a checkmark as a menu's many-of items have, not a radio's disc.
        row->setIcon(on ? symbolIcon(QStringLiteral("checkmark"), accent, this) : blankIcon(this));
        row->setAccessibleName(tag.name);
        row->setAccessibleDescription(on ? QStringLiteral("Takes the tag off this email")
                                         : QStringLiteral("Puts the tag on this email"));
        // The title's width is ignored, so a long tag name cannot push against the panel's fixed
        // width.
        row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The id and the email are copied, because the tag list this loop walks may be replaced
        // before the click.
        connect(row, &QPushButton::clicked, this, [this, id = tag.id, email] {
            startOnHome(*services_.home, [id, email](HomeModel& m) { return m.toggle(id, email); });
        });
        column->addWidget(row);
        tagRows_ << row;
    }
    // Eight tags are laid out in full and the ninth brings the scroll area. The flag is set again
    // on every rebuild, so removing a tag can bring the plain column back.
    tagsScroll_ = int(tags.size()) >= scrollingFrom;
    if (!tagsScroll_) {
        content_->layout()->addWidget(rows);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(scrollHeight);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the rows, so they go with it at the next rebuild.
    scroll->setWidget(rows);
    content_->layout()->addWidget(scroll);
}

// Asks the model to create the typed tag on this email, then shows the outcome. It returns at
// once, and the rest runs when the model answers.
void EmailPanel::add() {
    const QString name = field_->text();
    const std::optional<ThreadItem> email = services_.home->email(itemID_);
    // The email may have gone since the last rebuild. Nothing is created then, and the typed text
    // stays.
    if (!email) return;
    if (name.trimmed().isEmpty()) return;
    // The lambda captures nothing and gets everything as parameters. A coroutine keeps its
    // parameters across a wait, while the lambda object itself is gone once this statement ends,
    // and captures would go with it.
    [](QPointer<EmailPanel> self, QPointer<HomeModel> home, QString typed,
       ThreadItem item) -> QCoro::Task<void> {
        if (!home) co_return;
        auto creating = home->createTag(std::move(typed), std::move(item));
        const std::optional<TagRecord> tag = co_await creating;
        // The panel may have been closed while the model was working, so it is checked before any
        // member is touched.
        if (!self) co_return;
        // No tag in the answer means the name was refused. The flag is kept as well as the label's
        // visibility, so a rebuild can show the line again.
        self->refused_ = !tag.has_value();
        self->refusal_->setVisible(self->refused_ && self->found_);
        // A refused name stays in the field to be shortened.
        if (!self->refused_) self->field_->clear();
        // The refusal line may have appeared or gone, which changes the height the popup needs.
        self->fitWindow();
    }(QPointer<EmailPanel>(this), QPointer<HomeModel>(services_.home), name, *email);
}

}  // namespace vantel
