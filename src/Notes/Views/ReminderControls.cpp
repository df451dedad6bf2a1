/*
 * Two forms of one reminder control, a menu button and a panel of buttons, show the state of a
 * shared NoteReminderModel and change it only by asking the model. A choice runs one of the small
 * free functions below, which checks that the model still exists, reads "now" from the context's
 * clock and starts the operation without waiting for it. The model's change signals then run
 * refresh(), which sets the whole look again from the current state, so no handler has to know
 * what changed. The switching flag is the one thing set from outside that also decides whether the
 * controls can be used.
 */
#include "Notes/Views/ReminderControls.h"

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/MenuMnemonics.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"
#include "Appearance/Views/WrapRow.h"
#include "Notes/Reminders/NoteReminderModel.h"
#include "Support/Clock.h"
#include "Support/SkeletonDate.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// The tick count is handed on unconverted, so skeletonDate must count in the same unit as
// FollowUpTime.
QString formatted(FollowUpTime at, const char* skeleton, const QTimeZone& zone, const QLocale& locale) {
    return skeletonDate(at.time_since_epoch().count(), skeleton, zone.id(), locale);
}

// The context only borrows its clock: a clock given there has to outlive the controls and the menu
// entries that hold a copy of the context.
const Clock& clockOf(const ReminderContext& context) {
    return context.clock != nullptr ? *context.clock : Clock::system();
}

// The model's operations, started and left to run; their outcome comes back as the
// model's state.
void remind(QPointer<NoteReminderModel> model, const ReminderContext& context, FollowUpQuickChoice choice) {
    // The QPointer turns null when the model is destroyed, so a choice made through a leftover
    // menu entry does nothing.
    if (!model) return;
    [[maybe_unused]] auto reminding =
        model->remind(choice, followUpTime(clockOf(context).now()), context.zone);
}

void remindIfNoReply(QPointer<NoteReminderModel> model, const ReminderContext& context) {
    if (!model) return;
    // The subject is asked for at the moment of the choice, not when the controls are built. A
    // context without the callback and a callback that has no subject look the same to the model:
    // both pass nullopt.
    std::optional<QString> subject = context.subject ? context.subject() : std::nullopt;
    [[maybe_unused]] auto reminding =
        model->remindIfNoReply(std::move(subject), followUpTime(clockOf(context).now()), context.zone);
}

void clear(QPointer<NoteReminderModel> model) {
    if (!model) return;
    [[maybe_unused]] auto clearing = model->clear();
}

// Both forms speak the failure, but only the one on screen, so it is heard once.
void announceFailure(const QWidget& form, const NoteReminderModel& model, Announcer& announcer) {
    // failedChanged tells only that the flag changed, so the flag itself is tested too; otherwise
    // a failure being cleared would be spoken as a new one.
    if (model.failed() && form.isVisible()) announcer.post(ReminderTexts::failure);
}

}  // namespace

// Without a time waitsForReply is ignored. With one, Tuesday 9:00 in US English reads like "Tue
// 9:00 AM", and like "No reply by Tue 9:00 AM" when waitsForReply is true.
QString ReminderTexts::chipLabel(const std::optional<FollowUpTime>& at, bool waitsForReply,
                                 const QTimeZone& zone, const QLocale& locale) {
    if (!at) return remindMe;
    const QString time = formatted(*at, "EEEjmm", zone, locale);
    return waitsForReply ? QStringLiteral("No reply by ") + time : time;
}

QString ReminderTexts::inspectorLabel(FollowUpTime at, bool waitsForReply, const QTimeZone& zone,
                                      const QLocale& locale) {
    const QString time = formatted(at, "EEEEjmm", zone, locale);
    return waitsForReply ? QStringLiteral("If no reply by ") + time : time;
}

// A follow-up and a plain reminder give the same value here; the difference reaches the listener
// through the chip's accessible name, which contains chipLabel().
QString ReminderTexts::spokenValue(const std::optional<FollowUpTime>& at, const QTimeZone& zone,
                                   const QLocale& locale) {
    if (!at) return QStringLiteral("Not set");
    return QStringLiteral("Set for ") + formatted(*at, "yMMMdjmm", zone, locale);
}

// The model and the announcer are held by reference and must outlive the button; the context is
// the button's own copy.
ReminderMenuButton::ReminderMenuButton(NoteReminderModel& model, ReminderContext context,
                                       Announcer& announcer, QWidget* parent)
    : VantelMenuButton(QString(), parent),
      model_(model),
      context_(std::move(context)),
      announcer_(announcer) {
    menu_ = new QMenu(this);
    setMenu(menu_);
    // QMenu does not show its actions' tool tips unless told to, and the no-reply entry explains
    // itself in one.
    menu_->setToolTipsVisible(true);
    // The menu is filled at each opening, so "Clear Reminder" appears or not by the model's state
    // at that moment.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        fillMenu(*menu_, menuEntries());
        // The tip is attached by finding the action by its title after the menu is filled. The
        // text here must stay equal to the one in menuEntries(), or the tip silently goes missing.
        for (QAction* action : menu_->actions())
            if (MenuMnemonics::plain(action->text()) == QStringLiteral("If No Reply in 3 Days"))
                action->setToolTip(ReminderTexts::noReplyTip);
    });
    connect(&model_, &NoteReminderModel::emailIDChanged, this, &ReminderMenuButton::refresh);
    connect(&model_, &NoteReminderModel::remindAtChanged, this, &ReminderMenuButton::refresh);
    connect(&model_, &NoteReminderModel::waitsForReplyChanged, this, &ReminderMenuButton::refresh);
    // The chip shows nothing of a failure, so this signal leads to the announcement alone and
    // needs no refresh().
    connect(&model_, &NoteReminderModel::failedChanged, this,
            [this] { announceFailure(*this, model_, announcer_); });
    // The signals report later changes only, so the first state has to be fetched here.
    refresh();
}

// The flag stays until the next call: a caller that passes true must pass false once the switch is
// over, or the button remains disabled.
void ReminderMenuButton::setSwitching(bool switching) {
    switching_ = switching;
    refresh();
}

// Each action holds a guarded model pointer and its own copy of the context, so the entries stay
// usable after the button is gone. "Now" is read when an action runs: a menu opened at 23:59 on
// Monday and used at 00:01 on Tuesday counts from Tuesday. Availability and switching are not
// looked at here; the disabled button is what keeps the menu shut.
std::vector<MenuEntry> ReminderMenuButton::menuEntries() const {
    QPointer<NoteReminderModel> model(&model_);
    const ReminderContext context = context_;
    std::vector<MenuEntry> entries{
        MenuEntry::item(QStringLiteral("Tomorrow Morning"),
                        [model, context] { remind(model, context, FollowUpQuickChoice::tomorrow()); }),
        MenuEntry::item(QStringLiteral("In 3 Days"),
                        [model, context] { remind(model, context, FollowUpQuickChoice::inThreeDays()); }),
        MenuEntry::item(QStringLiteral("Next Week"),
                        [model, context] { remind(model, context, FollowUpQuickChoice::nextWeek()); }),
        MenuEntry::divider(),
        MenuEntry::item(QStringLiteral("If No Reply in 3 Days"),
                        [model, context] { remindIfNoReply(model, context); }),
    };
    if (model_.remindAt()) {
        entries.push_back(MenuEntry::divider());
        entries.push_back(MenuEntry::item(QStringLiteral("Clear Reminder"), [model] { clear(model); }));
    }
    return entries;
}

QString ReminderMenuButton::accessibleValue() const {
    return ReminderTexts::spokenValue(model_.remindAt(), context_.zone, context_.locale);
}

void ReminderMenuButton::refresh() {
    const QString label =
        ReminderTexts::chipLabel(model_.remindAt(), model_.waitsForReply(), context_.zone, context_.locale);
    setText(label);
    setSymbol(model_.remindAt() ? QStringLiteral("bell.fill") : QStringLiteral("bell"));
    // Switching disables the button but leaves the tool tip alone, so the text about writing a
    // note first appears only when the model is really unavailable.
    setEnabled(model_.isAvailable() && !switching_);
    setToolTip(model_.isAvailable() ? ReminderTexts::availableTip : ReminderTexts::unavailable);
    // Without a reminder the label is already "Remind Me"; adding the prefix then would make the
    // name say it twice.
    setAccessibleName(model_.remindAt() ? QStringLiteral("Remind Me, ") + label : ReminderTexts::remindMe);
    setAccessibleDescription(accessibleValue());
    // The new label can be longer or shorter than the old one, so the layout is told to ask for
    // the size again.
    updateGeometry();
}

// Builds both faces of the section, the explanation and the controls, and leaves it to refresh()
// to show one of them. Widgets made here without a parent get one when their layout takes them, so
// the form owns them all.
ReminderButtons::ReminderButtons(NoteReminderModel& model, ReminderContext context, Announcer& announcer,
                                 QWidget* parent)
    : QWidget(parent), model_(model), context_(std::move(context)), announcer_(announcer) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    unavailable_ = new KitLabel(ReminderTexts::unavailable, VantelStyle::TextStyle::caption,
                                VantelTheme::Token::inkSecondary);
    unavailable_->setWordWrap(true);
    outer->addWidget(unavailable_);

    controls_ = new QWidget;
    auto* stack = new QVBoxLayout(controls_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    outer->addWidget(controls_);

    row_ = new QWidget;
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    auto* bell = new QLabel;
    // refresh() finds this label by its object name, as no member points to it.
    bell->setObjectName(QStringLiteral("bell.fill"));
    row->addWidget(bell);
    rowText_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::ink);
    rowText_->setWordWrap(true);
    row->addWidget(rowText_, 1);
    clear_ = new QPushButton(QStringLiteral("Clear"));
    clear_->setFlat(true);
    clear_->setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
    clear_->setAccessibleName(QStringLiteral("Clear reminder"));
    row->addWidget(clear_);
    stack->addWidget(row_);
    QPointer<NoteReminderModel> guarded(&model_);
    connect(clear_, &QPushButton::clicked, this, [guarded] { clear(guarded); });

    choices_ = new QWidget;
    auto* wrap = new WrapRow(4, 4, choices_);
    const QFont small = VantelStyle::font(VantelStyle::TextStyle::footnote);
    // The title doubles as the object name, which button() searches for, so titles must be unique
    // among the choices.
    auto addChoice = [&](const QString& title, std::function<void()> action, const QString& tip = {}) {
        auto* button = new QPushButton(title);
        button->setObjectName(title);
        button->setFont(small);
        button->setToolTip(tip);
        connect(button, &QPushButton::clicked, this, std::move(action));
        wrap->addWidget(button);
    };
    // This must name the member, because the constructor's parameter has already been moved from.
    // Capturing the reference by reference binds the actions to context_ itself, which is still
    // there after this local name has ended.
    const ReminderContext& held = context_;
    addChoice(QStringLiteral("Tomorrow"),
              [guarded, &held] { remind(guarded, held, FollowUpQuickChoice::tomorrow()); });
    addChoice(QStringLiteral("In 3 Days"),
              [guarded, &held] { remind(guarded, held, FollowUpQuickChoice::inThreeDays()); });
    addChoice(QStringLiteral("Next Week"),
              [guarded, &held] { remind(guarded, held, FollowUpQuickChoice::nextWeek()); });
    addChoice(
        QStringLiteral("If No Reply"), [guarded, &held] { remindIfNoReply(guarded, held); },
        ReminderTexts::noReplyTip);
    stack->addWidget(choices_);

    // The failure text sits inside the controls, so it disappears with them when the model becomes
    // unavailable.
    failure_ = new KitLabel(ReminderTexts::failure, VantelStyle::TextStyle::caption, VantelTheme::Token::ink);
    failure_->setFixedColor(VantelStyle::error());
    failure_->setWordWrap(true);
    stack->addWidget(failure_);

    connect(&model_, &NoteReminderModel::emailIDChanged, this, &ReminderButtons::refresh);
    connect(&model_, &NoteReminderModel::remindAtChanged, this, &ReminderButtons::refresh);
    connect(&model_, &NoteReminderModel::waitsForReplyChanged, this, &ReminderButtons::refresh);
    // Unlike the chip, this form also shows the failure, so the text is updated before it is
    // spoken.
    connect(&model_, &NoteReminderModel::failedChanged, this, [this] {
        refresh();
        announceFailure(*this, model_, announcer_);
    });
    refresh();
}

void ReminderButtons::setSwitching(bool switching) {
    switching_ = switching;
    refresh();
}

// Takes the short titles of this form ("Tomorrow", not "Tomorrow Morning") and returns null for an
// unknown one. The Clear button lies outside the choices and is reached through clearButton().
QPushButton* ReminderButtons::button(const QString& title) const {
    return choices_->findChild<QPushButton*>(title);
}

void ReminderButtons::refresh() {
    const bool available = model_.isAvailable();
    unavailable_->setVisible(!available);
    controls_->setVisible(available);
    // Disabling the container disables everything in it, the Clear button included.
    controls_->setEnabled(!switching_);
    const auto& at = model_.remindAt();
    row_->setVisible(at.has_value());
    // Without a time the old text and bell stay as they are, which nobody sees because the row is
    // hidden.
    if (at) {
        rowText_->setText(
            ReminderTexts::inspectorLabel(*at, model_.waitsForReply(), context_.zone, context_.locale));
        auto* bell = row_->findChild<QLabel*>(QStringLiteral("bell.fill"));
        // The bell is drawn as high as one line of the text beside it and in that text's colour,
        // so it is made again at each refresh with a time.
        const int side = rowText_->fontMetrics().height();
        bell->setPixmap(SymbolIcon::pixmap(QStringLiteral("bell.fill"), side, rowText_->textColor(),
                                           devicePixelRatioF()));
    }
    failure_->setVisible(model_.failed());
}

}  // namespace vantel
