/*
 * Keeps the note window in step with the note editor model. Each change of the model or the
 * preferences runs refresh(), which loads the side models (organiser, reminder, tracker, extras),
 * picks the pane to show, updates the writing pane and then announces what changed. The writing
 * pane is built on first need and kept, so widget members stay null until then. Work is skipped by
 * comparing small key values (pane, controls key, organiser shape, load keys) with the stored
 * ones, so a control whose build depends on something new needs that value in its key.
 */
#include "Notes/Views/NoteEditorView.h"

#include "Appearance/Views/SheetSize.h"

#include "Mail/ChosenMailClient.h"

#include "Notes/Threads/CompanyDetector.h"
#include "Tracker/TrackerMenuModel.h"
#include "Tracker/Views/TrackerMenuButton.h"

#include "Notes/Extras/NoteExtrasModel.h"
#include "Notes/MessageURL.h"
#include "Notes/Organizer/Views/PresentedSheet.h"
#include "Notes/Views/NoteExtrasBar.h"
#include "Notes/Views/NoteHistorySheet.h"

#include "Appearance/Announcements/UnavailableStateAnnouncement.h"
#include "Appearance/PreferencesStore.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/MenuAccessibility.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/UnavailableStateView.h"
#include "Appearance/Views/UndoToast.h"
#include "Appearance/Views/VantelChipButton.h"
#include "Appearance/Views/VantelStyle.h"
#include "Appearance/Views/VantelWindowBackground.h"
#include "Appearance/Views/WrapRow.h"
#include "Markdown/Views/MarkdownEditor.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "Notes/Editor/ReadingConsentAsking.h"
#include "Notes/Models/MessageOrganizerModel.h"
#include "Notes/Organizer/Views/ChainMenuButton.h"
#include "Notes/Organizer/Views/TagStatusBar.h"
#include "Notes/Reminders/NoteReminderModel.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Views/DelayedProgress.h"
#include "Notes/Views/NoteDraftBinding.h"
#include "Notes/Views/NoteHeaderView.h"
#include "Notes/Views/NoteStatusLabel.h"
#include "Notes/Views/ReadingQuestion.h"
#include "Notes/Views/ReminderControls.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantel {

// The constructor reacts to a change of these two keys only, so a further preference read through
// Defaults has to be added to its filter before it takes effect in an open window.
const QString NoteEditorView::showsInspectorKey = QStringLiteral("noteShowsInspector");
const QString NoteEditorView::advancedOrganisingKey = QStringLiteral("tobrenz.pref.advancedOrganising");

namespace {

using Reason = NoteEditorModel::Unavailable;

const QString loadingLabel = QStringLiteral("Loading note");

// A slot for an element of a later model: shown only while it holds something and its
// place in the window allows it.
QWidget* makeSlot() {
    // Comes back hidden and without a parent; the layout it is added to takes ownership.
    // Visibility is decided later by refreshLayoutRules(), while the margins are left to the
    // content.
    auto* slot = new QWidget;
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    slot->hide();
    return slot;
}

// Counts layout items, visible or not. Content dropped with deleteLater() no longer counts,
// because it is taken out of the layout first.
bool hasContent(const QWidget* slot) {
    return slot->layout() != nullptr && slot->layout()->count() > 0;
}

// The inspector's column background: the system's sidebar colour under the system
// preset, the theme's sidebar colour otherwise.
class InspectorBackground : public QWidget {
public:
    // Keeps a reference, so the preferences must outlive the widget. The preset is read at each
    // paint, so a new preset needs a repaint and nothing else.
    explicit InspectorBackground(const PreferencesStore& preferences) : preferences_(preferences) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const bool systemLook = preferences_.preset() == DesignPreset::system;
        painter.fillRect(rect(), systemLook ? palette().color(QPalette::AlternateBase)
                                            : KitEnvironment::color(this, VantelTheme::Token::sidebar));
    }

private:
    const PreferencesStore& preferences_;
};

// The 1-pixel line between the main column and the inspector.
class Divider : public QWidget {
public:
    Divider() { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), KitEnvironment::color(this, VantelTheme::Token::hairline));
    }
};

// The tint is baked into the pixmap, so an icon does not follow a theme change; refreshFooter()
// makes its icons anew for that reason.
QIcon symbolIcon(const QString& symbol, const QColor& tint, int size = 16) {
    return QIcon(SymbolIcon::pixmap(symbol, size, tint, 2.0));
}

}  // namespace

// A null announcer, timers or clock in the options falls back to the silent or system one. The
// initialisers read the member options_, since the parameter has been moved from by then, and
// members initialise in declaration order, so options_ has to stay declared ahead of them. The
// references are bound for the view's whole life, so whatever the options point to must live as
// long.
NoteEditorView::NoteEditorView(NoteEditorModel& model, PreferencesStore& preferences,
                               std::function<void()> openAutomationSettings, Options options, QWidget* parent)
    : QWidget(parent),
      model_(model),
      preferences_(preferences),
      openAutomationSettings_(std::move(openAutomationSettings)),
      options_(std::move(options)),
      announcer_(options_.announcer != nullptr ? *options_.announcer : Announcer::silent()),
      timers_(options_.timers != nullptr ? *options_.timers : Timers::system()),
      clock_(options_.clock != nullptr ? *options_.clock : Clock::system()),
      stateAnnouncement_(DelayedAnnouncement::noteWindowDelay, announcer_, timers_) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new VantelWindowBackground;
    outer->addWidget(background);
    paneHost_ = new QVBoxLayout(background);
    paneHost_->setContentsMargins(0, 0, 0, 0);
    paneHost_->setSpacing(0);
    setMinimumSize(0, 0);

    // The model reports its pending delete too, so one change is one refresh.
    connect(&model_, &NoteEditorModel::changed, this, &NoteEditorView::refresh);
    connect(&preferences_, &PreferencesStore::changed, this, &NoteEditorView::refresh);
    // Defaults reports changes of other keys too; without the filter each of them would cost a
    // full refresh.
    connect(&preferences_.defaults(), &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == showsInspectorKey || key == advancedOrganisingKey) refresh();
    });
    // A change in the organiser touches only its own controls, so it goes to refreshOrganizer()
    // and not to refresh(). Before the writing pane exists that call returns at once.
    if (options_.organizer != nullptr) {
        connect(options_.organizer, &MessageOrganizerModel::stateChanged, this,
                &NoteEditorView::refreshOrganizer);
        connect(options_.organizer, &MessageOrganizerModel::subjectChanged, this,
                &NoteEditorView::refreshOrganizer);
    }
    if (options_.filer != nullptr)
        connect(options_.filer, &ReadingConsentAsking::wantsPermissionChanged, this,
                &NoteEditorView::refresh);
    if (options_.extras != nullptr)
        connect(options_.extras, &NoteExtrasModel::changed, this, [this] {
            // The bar comes first: refreshLayoutRules() shows the attachments slot only when
            // attachmentsBar_ is set.
            refreshAttachmentsBar();
            if (writing_ != nullptr) refreshLayoutRules();
        });
    // Fills the window before it is first shown. firstRefresh_ is still true here, which keeps
    // this pass free of fades and announcements.
    refresh();
}

NoteEditorView::NoteEditorView(NoteEditorModel& model, PreferencesStore& preferences,
                               std::function<void()> openAutomationSettings)
    : NoteEditorView(model, preferences, std::move(openAutomationSettings), Options{}) {}

NoteEditorView::~NoteEditorView() = default;

// Derived values.

NoteEditorView::Pane NoteEditorView::pane(const NoteEditorModel& model) {
    // The order decides: a displayed session wins over loading, so during a switch the previous
    // note stays on screen and the loading pane appears only when there is no note to show. The
    // reason in the last case may be empty, and showPane() then shows a blank widget.
    if (model.displayedSession()) return {Pane::Case::writing, std::nullopt};
    if (model.isLoading()) return {Pane::Case::loading, std::nullopt};
    return {Pane::Case::unavailable, model.unavailable()};
}

// Falls back to the shown note's own state when NoteStatus::of() gives none: saved, with the time
// of the stored note, or new_ when nothing has been stored yet.
NoteStatus NoteEditorView::status(const NoteEditorModel& model) {
    if (auto status = NoteStatus::of(model)) return *status;
    // Switching: the previous note stays on screen and shows its own state.
    const auto& shown = model.displayedSession();
    if (shown && shown->saved) return {NoteStatus::Case::saved, shown->saved->updatedAt, std::nullopt};
    return {NoteStatus::Case::new_, std::nullopt, std::nullopt};
}

// The session id and the switching flag in one string: "none-false" without a note, the id
// followed by "-true" while another note loads. A different key rebuilds the organiser controls
// and the attachments bar, which take their enabled state when they are built, and clears the
// suggestion outcome and the tracker failure.
QString NoteEditorView::controlsKey(const NoteEditorModel& model) {
    const auto& shown = model.displayedSession();
    const QString id = shown ? shown->id.toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("none");
    return id + QStringLiteral("-") +
           (model.isSwitching() ? QStringLiteral("true") : QStringLiteral("false"));
}

int NoteEditorView::gutter(EditorDensity density) {
    return static_cast<int>(metrics(density).gutter);
}

// A pane exactly as wide as the minimum still gets the inspector.
bool NoteEditorView::showsInspector(bool preference, double paneWidth) {
    return preference && paneWidth >= inspectorMinimumPaneWidth;
}

// Zero or a negative height counts as room, so only a real measurement below the minimum takes the
// tags bar away.
bool NoteEditorView::hasRoomForTagsBar(double paneHeight) {
    return !(paneHeight > 0 && paneHeight < tagsBarMinimumPaneHeight);
}

// The order is the order of display. Several can hold at once, and a newly shown note starts at
// index 0, so an error is seen before the milder notices.
std::vector<NoteEditorView::Notice> NoteEditorView::noticeItems(const NoteEditorModel& model) {
    std::vector<Notice> items;
    if (const auto& error = model.operationError()) {
        // Both tests are needed. Only a failed save made on the way to another note holds the
        // window here and gets the longer text; another failed operation keeps its ordinary
        // message.
        const bool heldBySwitch =
            model.isSavingBeforeSwitch() && model.failedOperation() == NoteEditorModel::FailedOperation::save;
        items.push_back({InlineNotice::Kind::error,
                         heldBySwitch
                             ? QStringLiteral("Couldn't save, so this note stayed open. Press Ctrl+S to "
                                              "try again; Vantel then moves to the message selected in "
                                              "%1.")
                                   .arg(ChosenMailClient::name())
                             : StorageMessage::operationFailure(*error, model.failedOperation())});
    }
    if (const auto& held = model.liveSelectionNote())
        items.push_back({InlineNotice::Kind::attention, held->heldDraftNotice()});
    if (model.hasRecoveredDraft())
        items.push_back({InlineNotice::Kind::attention,
                         QStringLiteral("Vantel couldn't save these changes before it quit, so it kept them. "
                                        "They're here, not saved yet.")});
    const auto& shown = model.displayedSession();
    if (shown && shown->identity.primary.which() != MessageIdentity::Case::rfc)
        items.push_back(
            {InlineNotice::Kind::attention,
             QStringLiteral("%1 didn't give this message a reliable ID, so this note is matched by "
                            "the message's other details. That is a less certain match.")
                 .arg(ChosenMailClient::name())});
    return items;
}

// Depends on its arguments and on the chosen mail client. The two flags affect the Outlook hint
// and the action but not the title, which refresh() relies on when it asks for the title alone
// with fixed flags.
UnavailableContent NoteEditorView::placeholder(const Reason& reason, bool outlookHint,
                                               bool hasAutomationAction) {
    UnavailableContent content = reason.content();
    content.addToOutlook = reason.which == Reason::Case::mailNotRunning && outlookHint;
    if (reason.which == Reason::Case::permissionDenied && !ChosenMailClient::isThunderbird()) {
        // Here the mail client keeps the decision; the desktop has no settings pane for it.
        content.message =
            QStringLiteral(
                "Vantel needs permission to see which message is selected in %1, and %1 refused it. Allow "
                "Vantel in your mail client's settings; Vantel notices as soon as you do.")
                .arg(ChosenMailClient::name());
        // Without a handler the button would do nothing when pressed, so the action is taken out
        // and only the text remains.
        if (!hasAutomationAction) content.action.reset();
    }
    return content;
}

// Holds whether the note is stored as well as its identity, so the first save or a delete of the
// same note changes the key and makes loadReminder() load again. Without a note the key is the
// default one.
NoteEditorView::ReminderLoadKey NoteEditorView::reminderLoadKey(const NoteEditorModel& model) {
    const auto& shown = model.displayedSession();
    if (!shown) return {};
    return {shown->identity.primary, shown->saved.has_value()};
}

// Takes the unavailable reason along with the session, so two states that both show no note can
// still give different subjects.
NoteEditorView::OrganizerLoadKey NoteEditorView::organizerLoadKey(const NoteEditorModel& model,
                                                                  bool covered) {
    return {OrganizerSubject::forEditor(model.displayedSession(), model.unavailable()), covered};
}

bool NoteEditorView::advancedOrganising() const {
    return preferences_.defaults().boolean(advancedOrganisingKey);
}

// Existing lists keep the menu on offer with the advanced preference off, so lists made earlier
// can still be reached.
bool NoteEditorView::listsOffered() const {
    const MessageOrganizerModel* organizer = options_.organizer;
    return organizer != nullptr && (advancedOrganising() || !organizer->chains().empty());
}

bool NoteEditorView::tagsOffered() const {
    const MessageOrganizerModel* organizer = options_.organizer;
    return organizer != nullptr && organizer->hasStore() && organizer->subject().isAvailable();
}

bool NoteEditorView::extrasOffered() const {
    return options_.extras != nullptr && options_.extras->hasNotes();
}

// Counts only what the page itself has no place for. Tags qualify when their bar lacks room, so in
// a tall pane without extras there are no details and the chip goes away.
bool NoteEditorView::hasDetails() const {
    return extrasOffered() || (tagsOffered() && !tagsBarHasRoom());
}

// Null while the popover is closed: it is deleted on close, and the guarded pointers to it and its
// contents then clear themselves.
NoteExtrasBar* NoteEditorView::popoverExtrasBar() const {
    return popoverExtras_.data();
}

// The caller must have checked extrasOffered(), as the extras are dereferenced here without a
// test. The editable state is fixed at build time, so a bar has to be rebuilt when switching
// starts or ends; the controls key takes care of that for the attachments bar and the inspector.
NoteExtrasBar* NoteEditorView::makeExtrasBar(int gutterWidth, bool stacked, bool attachmentsOnly) {
    NoteExtrasBar::Options bar;
    bar.gutter = gutterWidth;
    bar.editable = !model_.isSwitching();
    bar.stacked = stacked;
    bar.attachmentsOnly = attachmentsOnly;
    bar.files = options_.files;
    // With neither an openLink option nor Thunderbird the callback stays unset. Otherwise the
    // chosen mail client gets the link first, and openLink is used only when that returns false.
    if (options_.openLink || ChosenMailClient::isThunderbird())
        bar.openInMail = [open = options_.openLink](const ThreadItem& email) {
            // An email for which no link can be made from its message ID is passed over without a
            // message.
            const auto url = messageURL(email.identity.messageID());
            if (!url || ChosenMailClient::openMessageLink(*url)) return;
            if (open) open(QUrl(*url));
        };
    return new NoteExtrasBar(*options_.extras, std::move(bar));
}

// The attachments-only bar on the note page, built afresh for each controls key.
void NoteEditorView::refreshAttachmentsBar() {
    // The extras can change before the writing pane is built, and then there is no slot to fill.
    if (attachments_ == nullptr) return;
    const bool wanted = extrasOffered() && !options_.extras->attachments().empty();
    // The gutter is appended to the controls key, so a key ending in "-false" becomes "-false16"
    // with a gutter of 16. A density change thus rebuilds the bar even though the note stays the
    // same.
    const QString key = controlsKey_ + QString::number(gutter(preferences_.density()));
    if (attachmentsBar_ != nullptr && (!wanted || key != attachmentsBarKey_)) {
        attachments_->layout()->removeWidget(attachmentsBar_);
        attachmentsBar_->hide();
        // Deferred, since the change may be raised by a control inside this bar that is still
        // running. Clearing the pointer at once lets the branch below build the replacement in the
        // same pass.
        attachmentsBar_->deleteLater();
        attachmentsBar_ = nullptr;
    }
    if (wanted && attachmentsBar_ == nullptr) {
        attachmentsBar_ = makeExtrasBar(gutter(preferences_.density()), false, true);
        attachmentsBarKey_ = key;
        attachments_->layout()->addWidget(attachmentsBar_);
    }
}

QWidget* NoteEditorView::detailsPopover() const {
    return detailsPopover_.data();
}

TagStatusBar* NoteEditorView::popoverTagBar() const {
    return popoverTagBar_.data();
}

// Reads the titles back from the accessible names that buildOrganizerControls() gives the boxes,
// from top to bottom.
QStringList NoteEditorView::inspectorSections() const {
    QStringList titles;
    for (QWidget* section : inspectorSections_) titles << section->accessibleName();
    return titles;
}

bool NoteEditorView::isInspectorShown() const {
    return showsInspector(showsInspectorPreference(), paneWidth_);
}

bool NoteEditorView::showsInspectorPreference() const {
    return preferences_.defaults().boolean(showsInspectorKey);
}

// Null in the writing and loading panes, and also in an unavailable pane without a reason, which
// is a plain widget.
UnavailableStateView* NoteEditorView::placeholderView() const {
    return qobject_cast<UnavailableStateView*>(paneWidget_);
}

// Finds only the full-pane wait. The overlay shown during a switch belongs to the editor area, and
// the pane is then the writing one, so the result is null.
DelayedProgress* NoteEditorView::loadingProgress() const {
    return pane_.which == Pane::Case::loading && paneWidget_ != nullptr
               ? paneWidget_->findChild<DelayedProgress*>()
               : nullptr;
}

bool NoteEditorView::reducesMotion() const {
    return KitEnvironment::reducesMotion(this);
}

// Inputs.

void NoteEditorView::setInert(bool inert) {
    if (inert == inert_) return;
    // Set ahead of refresh(), which reads it: the organiser and tracker keys contain it, so
    // uncovering the window loads what was skipped, and placeholder announcements are held back
    // while it is true.
    inert_ = inert;
    setEnabled(!inert);
    refresh();
}

void NoteEditorView::requestFocus() {
    if (binding_ != nullptr) binding_->requestFocus();
}

// Updates.

NoteHistorySheet* NoteEditorView::historySheet() const {
    return history_;
}

// Returns null without extras. While a sheet is up, a second call returns that one and does not
// stack another on it.
NoteHistorySheet* NoteEditorView::showHistory() {
    if (!options_.extras) return nullptr;
    if (history_) return history_;
    QPointer<NoteEditorView> self(this);
    // The callback is held by the sheet, so it reaches the view through a guarded pointer and does
    // nothing once the view is gone.
    auto* sheet = new NoteHistorySheet(*options_.extras, [self](const QString& text) {
        if (self) [[maybe_unused]]
            auto restoring = self->restoreVersion(text);
    });
    history_ = sheet;
    QDialog* dialog = PresentedSheet::present(this, sheet);
    connect(sheet, &NoteHistorySheet::finished, dialog, &QDialog::close);
    return sheet;
}

// The text is taken by value because a coroutine goes on after its caller has returned; a
// reference could point to a string that no longer exists by then.
QCoro::Task<void> NoteEditorView::restoreVersion(QString text) {
    // The text saved since the last version would be lost to the version rule: save the
    // draft and keep the stored text as a version before the restore replaces it.
    QPointer<NoteEditorView> self(this);
    // Either co_await may return to the event loop for a while, and the view, the model or the
    // extras can be deleted in that time. Each is therefore held by a guarded pointer and tested
    // again after the waits.
    QPointer<NoteEditorModel> model(&model_);
    QPointer<NoteExtrasModel> extras(options_.extras);
    if (model->isDirty()) {
        auto saving = model->save();
        co_await saving;
    }
    if (!self || !model) co_return;
    if (extras) {
        auto keeping = extras->keepStoredText();
        co_await keeping;
    }
    // The old version comes back as the draft and not as the stored note, so it passes through the
    // model like any other edit.
    if (model) model->setDraft(text);
}

// Runs on each change of the model, so its steps have to cost little when nothing they use has
// changed. The order matters: the pane must be in place before refreshWriting(), and the stored
// controls key and the notice index must be up to date before the controls that read them.
void NoteEditorView::refresh() {
    loadOrganizer();
    loadReminder();
    loadTrackerMenu();
    if (options_.extras) {
        const auto& shownNow = model_.displayedSession();
        std::optional<ResolvedIdentity> identity;
        // Stays empty during a switch, so the extras are cleared and do not go on describing the
        // note being left.
        if (shownNow && !model_.isSwitching()) identity = shownNow->identity;
        if (identity != options_.extras->identity()) {
            // Dropping the returned task does not stop the work: a QCoro coroutine runs on without
            // its handle. The summary is read only when there is an identity, which implies a
            // displayed session.
            [[maybe_unused]] auto showing =
                options_.extras->show(identity, identity ? shownNow->summary.senderAddress : std::nullopt);
        }
    }
    const Pane next = pane(model_);
    // paneShown_ forces the first pane in, because the initial value of pane_ could already equal
    // the computed one.
    if (!paneShown_ || !(next == pane_)) showPane(next);

    const QString key = controlsKey(model_);
    const bool keyChanged = key != controlsKey_;
    // Stored before refreshWriting(), where the organiser shape and the attachments bar key are
    // made from it. The emission waits until the end, so listeners find the window up to date.
    controlsKey_ = key;

    const auto& shown = model_.displayedSession();
    const std::optional<QUuid> sessionID = shown ? std::optional(shown->id) : std::nullopt;
    // Reset before the notices are drawn; otherwise a new note could open on the second notice
    // because the user had paged that far in the previous one.
    if (sessionID != shownSessionID_) noticeIndex_ = 0;

    if (pane_.which == Pane::Case::writing) refreshWriting();
    // Compared before the stored id is overwritten. Two absent sessions do not count as the same
    // note, hence the has_value() test.
    const bool sameNote = sessionID.has_value() && sessionID == shownSessionID_;
    shownSessionID_ = sessionID;

    std::optional<QString> placeholderTitle;
    if (pane_.which == Pane::Case::unavailable && pane_.reason)
        placeholderTitle = placeholder(*pane_.reason, false, true).title;
    announceChanges(status(model_), sameNote, placeholderTitle);
    firstRefresh_ = false;
    // The suggestion outcome and the tracker failure belong to the state just left. The notices
    // have already been drawn with the failure by now, so they are drawn once more without it.
    if (keyChanged) {
        setSuggestOutcome(std::nullopt);
        if (trackerFailed_) {
            trackerFailed_ = false;
            refreshNotices();
        }
        Q_EMIT controlsKeyChanged(controlsKey_);
    }
}

void NoteEditorView::announceChanges(const NoteStatus& status, bool sameNote,
                                     const std::optional<QString>& placeholderTitle) {
    // Speaks only when a status was recorded earlier and differs: new_ to saved within one note
    // says "Note saved", while the state found when the window opens is not read out.
    if (!firstRefresh_ && lastStatus_ && !(status == *lastStatus_) && sameNote) {
        // Only within one note: showing another email's stored note is not a save.
        switch (status.which) {
            case NoteStatus::Case::saved:
                announcer_.post(QStringLiteral("Note saved"));
                break;
            case NoteStatus::Case::failed:
                announcer_.post(QStringLiteral("Couldn't save the note. Your draft is still here."));
                break;
            case NoteStatus::Case::deleteFailed:
                announcer_.post(QStringLiteral("Couldn't delete the note. It is still saved."));
                break;
            default:
                break;
        }
    }
    // Recorded even when nothing was said, so the next comparison is with the last refresh and not
    // with the last announcement.
    lastStatus_ = status;

    if (!firstRefresh_ && placeholderTitle != lastPlaceholderTitle_) {
        const auto message = UnavailableStateAnnouncement::message(lastPlaceholderTitle_, placeholderTitle);
        // Scheduled with a delay, so a placeholder that flashes by is not read out. With no
        // message, or while covered, the one still waiting is cancelled and cannot be spoken after
        // its placeholder has gone.
        if (!inert_ && message)
            stateAnnouncement_.schedule(*message);
        else
            stateAnnouncement_.cancel();
    }
    lastPlaceholderTitle_ = placeholderTitle;
}

// Covers the case where the placeholder's words change while the pane value stays equal: refresh()
// compares only the pane and would leave the old text standing.
void NoteEditorView::checkPlaceholder() {
    if (pane_.which != Pane::Case::unavailable || !pane_.reason) return;
    const bool outlook = options_.showsOutlookHint && options_.showsOutlookHint();
    const UnavailableContent content =
        placeholder(*pane_.reason, outlook, static_cast<bool>(openAutomationSettings_));
    // The text is joined the same way as in showPane(), which stores it; a different form here
    // would rebuild the pane on each check. When the words differ, showPane() starts the next
    // check itself if one is still needed, so only the other branch sets the timer.
    if (content.title + u'\n' + content.message != shownPlaceholder_)
        showPane(pane_);
    else
        placeholderCheck_ = timers_.after(std::chrono::seconds(2), [this] { checkPlaceholder(); });
}

// next may be pane_ itself, as in the call from checkPlaceholder(), so pane_ must not be cleared
// before next has been read. The old case is noted before the assignment for the same reason.
void NoteEditorView::showPane(const Pane& next) {
    placeholderCheck_.cancel();
    const bool leavingWriting = paneShown_ && pane_.which == Pane::Case::writing;
    pane_ = next;
    paneShown_ = true;
    // The writing pane is kept (its editor holds the undo history); the others are
    // built afresh each time they enter, so a new wait starts its delay over.
    if (leavingWriting && writing_ != nullptr) {
        // Taking the pane out of the layout leaves its parent as it is, so it stays owned and can
        // be added back later with its contents.
        writing_->hide();
        paneHost_->removeWidget(writing_);
    } else if (paneWidget_ != nullptr && paneWidget_ != writing_) {
        // Later: the change may come from a click inside the old pane.
        paneHost_->removeWidget(paneWidget_);
        paneWidget_->hide();
        paneWidget_->deleteLater();
    }
    paneWidget_ = nullptr;

    switch (next.which) {
        case Pane::Case::writing:
            if (writing_ == nullptr) writing_ = buildWritingPane();
            paneWidget_ = writing_;
            break;
        case Pane::Case::loading: {
            auto* holder = new QWidget;
            auto* layout = new QVBoxLayout(holder);
            layout->addWidget(new DelayedProgress(loadingLabel, false, timers_), 0, Qt::AlignCenter);
            paneWidget_ = holder;
            break;
        }
        case Pane::Case::unavailable:
            if (next.reason) {
                const bool outlook = options_.showsOutlookHint && options_.showsOutlookHint();
                UnavailableStateView::Actions actions{[this] {
                                                          if (openAutomationSettings_)
                                                              openAutomationSettings_();
                                                      },
                                                      options_.addToThunderbird, options_.openLink,
                                                      options_.outlookGuide};
                UnavailableContent content =
                    placeholder(*next.reason, outlook, static_cast<bool>(openAutomationSettings_));
                if (content.action == UnavailableContent::Action::addToThunderbird &&
                    !options_.addToThunderbird)
                    content.action.reset();
                // Kept so that checkPlaceholder() can tell whether the words have changed since
                // this pane was built.
                shownPlaceholder_ = content.title + u'\n' + content.message;
                // Only this combination is checked again every two seconds; other reasons are
                // replaced when the model reports a change.
                if (next.reason->which == Reason::Case::permissionDenied && ChosenMailClient::isThunderbird())
                    placeholderCheck_ =
                        timers_.after(std::chrono::seconds(2), [this] { checkPlaceholder(); });
                paneWidget_ = new UnavailableStateView(content, std::move(actions));
            } else {
                // Without a reason there is nothing to say, but the lines after the switch need a
                // widget.
                paneWidget_ = new QWidget;
            }
            break;
    }
    // Ignored makes the layout disregard the pane's size hints, so long text or wide controls in
    // one pane do not force the window to grow.
    paneWidget_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    paneHost_->addWidget(paneWidget_);
    paneWidget_->show();
    fadeIn(paneWidget_);
}

// With reduced motion, or in the first refresh, the widget appears at full opacity at once; an
// effect left by an earlier fade is removed as well.
void NoteEditorView::fadeIn(QWidget* widget) {
    if (reducesMotion() || firstRefresh_) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    // Owned by the effect. A second fade on the same widget replaces the effect, and Qt then
    // deletes the old one together with its animation, so two fades never run against each other.
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(static_cast<int>(transition.count()));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QPropertyAnimation::finished, widget,
            [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start();
}

// Builds the fixed frame once: the main column on the left, the inspector on the right. Nothing
// here depends on which note is shown; refreshWriting() fills that in, and the slots stay hidden
// until refreshLayoutRules() shows them.
QWidget* NoteEditorView::buildWritingPane() {
    auto* pane = new QWidget;
    // Resizes of the pane reach eventFilter(), which stores the width and height that decide on
    // the inspector and the tags bar.
    pane->installEventFilter(this);
    auto* row = new QHBoxLayout(pane);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    mainColumn_ = new QWidget;
    auto* column = new QVBoxLayout(mainColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new NoteHeaderView(options_.threadLink, clock_);
    column->addWidget(header_);
    chipRow_ = makeSlot();
    column->addWidget(chipRow_);
    tagsBar_ = makeSlot();
    column->addWidget(tagsBar_);

    // The row exists even without a filer, so refreshWriting() can set its margins and visibility
    // without a null test; only the question inside is optional.
    questionRow_ = new QWidget;
    auto* questionLayout = new QVBoxLayout(questionRow_);
    if (options_.filer != nullptr) {
        ReadingConsentAsking* filer = options_.filer;
        question_ = new ReadingQuestion([filer] { filer->answerPermission(true); },
                                        [filer] { filer->answerPermission(false); });
        questionLayout->addWidget(question_);
    }
    questionRow_->hide();
    column->addWidget(questionRow_);

    noticeRow_ = new QWidget;
    auto* noticeLayout = new QHBoxLayout(noticeRow_);
    noticeLayout->setSpacing(4);
    notice_ = new InlineNotice(InlineNotice::Kind::attention, QString());
    nextNotice_ = new QPushButton;
    nextNotice_->setFlat(true);
    nextNotice_->setFont(VantelStyle::font(VantelStyle::TextStyle::caption));
    nextNotice_->setToolTip(QStringLiteral("Show the next notice"));
    auto* nextColumn = new QVBoxLayout;
    nextColumn->setContentsMargins(0, 8, 0, 0);
    nextColumn->addWidget(nextNotice_);
    nextColumn->addStretch();
    noticeLayout->addWidget(notice_, 1);
    noticeLayout->addLayout(nextColumn);
    connect(nextNotice_, &QPushButton::clicked, this, [this] {
        const auto items = shownNotices();
        if (items.empty()) return;
        // The list may have shrunk since the last click, so the index is clamped before it moves
        // on. With index 2 stored and two notices left, the shown one is 1, and (1 + 1) % 2 leads
        // back to 0. The empty case has returned above, which keeps the modulo from dividing by
        // zero.
        const int shown = std::min<int>(noticeIndex_, static_cast<int>(items.size()) - 1);
        noticeIndex_ = (shown + 1) % static_cast<int>(items.size());
        refreshNotices();
    });
    noticeRow_->hide();
    column->addWidget(noticeRow_);

    editorArea_ = new QWidget;
    // Watched so that the overlay of a switch keeps covering the whole area when it is resized.
    editorArea_->installEventFilter(this);
    auto* editorLayout = new QVBoxLayout(editorArea_);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    // The editor follows the model's draft, session and editable state by itself.
    editor_ = new MarkdownEditor;
    editor_->textView()->onCalendarLine = options_.calendarLine;
    // A paste the store would refuse is refused before it is laid out (a large one takes
    // seconds and hundreds of megabytes), with the words of the store's refusal.
    editor_->textView()->maxScalars = NoteStore::maxContentScalars;
    editor_->textView()->onTooLong = [model = QPointer<NoteEditorModel>(&model_)] {
        if (model) model->refuseTooLong(NoteStore::maxContentScalars);
    };
    editorLayout->addWidget(editor_);
    // The editor is its parent, so the binding goes when the editor goes, as its reference to the
    // editor requires.
    binding_ = new NoteDraftBinding(model_, *editor_, &preferences_, editor_);
    // Files pasted or dropped into the note are kept beside it.
    if (extrasOffered())
        editor_->setOnFiles(
            [extras = QPointer<NoteExtrasModel>(options_.extras)](const QList<IncomingFile>& files) {
                if (extras) [[maybe_unused]]
                    auto adding = extras->add(files);
            });
    editorArea_->setMinimumHeight(editorMinimumHeight);
    editorArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(editorArea_, 1);
    undoToast_ = new UndoToast(model_.deletes());
    undoToast_->attachToBottom(editorArea_);
    // Extras keep deletes of their own, apart from the note's, so each gets its own toast over the
    // editor.
    if (options_.extras != nullptr) {
        extrasToast_ = new UndoToast(options_.extras->deletes());
        extrasToast_->attachToBottom(editorArea_);
    }

    attachments_ = makeSlot();
    column->addWidget(attachments_);
    footer_ = buildFooter();
    column->addWidget(footer_);
    row->addWidget(mainColumn_, 1);

    divider_ = new Divider;
    row->addWidget(divider_);
    inspector_ = new QScrollArea;
    inspector_->setFrameShape(QFrame::NoFrame);
    inspector_->setWidgetResizable(true);
    inspector_->setFixedWidth(inspectorWidth);
    inspector_->setAccessibleName(QStringLiteral("Inspector"));
    inspectorContent_ = new InspectorBackground(preferences_);
    auto* inspectorLayout = new QVBoxLayout(inspectorContent_);
    inspectorLayout->setContentsMargins(0, 12, 0, 12);
    inspectorLayout->setSpacing(12);
    // This stretch must stay the last item: sections are inserted in front of it, which keeps them
    // together at the top.
    inspectorLayout->addStretch();
    inspector_->setWidget(inspectorContent_);
    row->addWidget(inspector_);
    divider_->hide();
    inspector_->hide();
    return pane;
}

QWidget* NoteEditorView::buildFooter() {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setSpacing(12);
    statusLabel_ = new NoteStatusLabel(clock_);
    row->addWidget(statusLabel_);
    row->addStretch(1);
    row->addSpacing(8);

    revert_ = new QPushButton(QStringLiteral("Revert"));
    revert_->setFlat(true);
    revert_->setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
    revert_->setToolTip(QStringLiteral("Discard your changes and go back to the saved note"));
    revert_->setAccessibleDescription(
        QStringLiteral("Discards your changes and goes back to the saved note"));
    connect(revert_, &QPushButton::clicked, this, [this] { model_.revert(); });
    row->addWidget(revert_);

    suggestOutcomeLabel_ =
        new KitLabel(QString(), VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    suggestOutcomeLabel_->hide();
    // Index 1 is right behind the status label and ahead of the stretch, so the outcome sits on
    // the left beside the status while the buttons keep to the right.
    row->insertWidget(1, suggestOutcomeLabel_);
    suggest_ = new QToolButton;
    suggest_->setAutoRaise(true);
    suggest_->setAccessibleName(QStringLiteral("Suggest To-dos"));
    suggest_->setToolTip(
        QStringLiteral("Suggest To-dos: the local model reads this email on this computer and "
                       "adds what it asks you to do as to-dos."));
    connect(suggest_, &QToolButton::clicked, this, &NoteEditorView::suggestTodos);
    suggest_->hide();
    row->addWidget(suggest_);

    more_ = new MenuToolButton;
    more_->setAutoRaise(true);
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    more_->setToolTip(QStringLiteral("History and Delete"));
    more_->setAccessibleName(QStringLiteral("More"));
    // The button is the parent because setMenu() does not take ownership.
    moreMenu_ = new QMenu(more_);
    if (options_.extras) {
        QAction* history = moreMenu_->addAction(QStringLiteral("History…"));
        // refreshFooter() finds the action by this object name to renew its icon, so the two
        // strings must match.
        history->setObjectName(QStringLiteral("history"));
        connect(history, &QAction::triggered, this, [this] { showHistory(); });
    }
    moreMenu_->addSeparator();
    QAction* remove = moreMenu_->addAction(QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this] { model_.deleteNoteUndoably(); });
    more_->setMenu(moreMenu_);
    row->addWidget(more_);
    return footer;
}

// Ends with refreshOrganizer(), because that applies the layout rules, which depend on the
// attachments bar made or dropped just before.
void NoteEditorView::refreshWriting() {
    const auto& shown = model_.displayedSession();
    if (!shown) return;
    const int gutterWidth = gutter(preferences_.density());
    header_->setGutter(gutterWidth);
    header_->show(shown->summary, shown->identity.primary);

    // Created when a switch begins and deleted when it ends, so each switch starts the indicator's
    // delay afresh. Further refreshes during the same switch leave it alone.
    if (model_.isSwitching() && switchingProgress_ == nullptr) {
        switchingProgress_ = new DelayedProgress(loadingLabel, true, timers_, editorArea_);
        switchingProgress_->setGeometry(editorArea_->rect());
        switchingProgress_->show();
        switchingProgress_->raise();
        // The overlay has just been raised above its siblings, so the toasts are lifted over it
        // again and Undo stays within reach during a switch.
        undoToast_->raise();
        if (extrasToast_ != nullptr) extrasToast_->raise();
    } else if (!model_.isSwitching() && switchingProgress_ != nullptr) {
        delete switchingProgress_;
        switchingProgress_ = nullptr;
    }

    // Both must hold, so the next refresh hides the question once the filer stops asking or an
    // answer has been stored.
    const bool asking = options_.filer != nullptr && options_.filer->wantsPermission() &&
                        preferences_.readingConsent() == ReadingConsent::unasked;
    questionRow_->layout()->setContentsMargins(gutterWidth, 0, gutterWidth, 8);
    // isHidden() tells whether the row itself was hidden, whatever its parents do, so a row that
    // is merely inside a hidden pane does not fade in again. It has to be read before setVisible()
    // changes it.
    if (asking && questionRow_->isHidden()) fadeIn(questionRow_);
    questionRow_->setVisible(asking);

    refreshNotices();
    refreshFooter();
    refreshAttachmentsBar();
    refreshOrganizer();
}

// Also while covered: the key holds the covered state, so uncovering reloads.
void NoteEditorView::loadOrganizer() {
    if (options_.organizer == nullptr) return;
    OrganizerLoadKey key = organizerLoadKey(model_, inert_);
    if (organizerLoadKey_ == key) return;
    // Stored first, because the next line moves the subject out of the local key and would leave
    // nothing to compare with.
    organizerLoadKey_ = key;
    options_.organizer->show(std::move(key.subject));
}

// The key is compared first, so typing, which changes only the draft, does not load the reminder
// again.
void NoteEditorView::loadReminder() {
    if (options_.reminder == nullptr) return;
    ReminderLoadKey key = reminderLoadKey(model_);
    if (reminderLoadKey_ == key) return;
    reminderLoadKey_ = key;
    [[maybe_unused]] auto loading = options_.reminder->show(std::move(key.identity));
}

NoteEditorView::TrackerMenuKey NoteEditorView::trackerMenuKey(const NoteEditorModel& model, bool covered) {
    const auto& shown = model.displayedSession();
    return {shown ? std::optional<ResolvedIdentity>(shown->identity) : std::nullopt, covered};
}

// Skipped while covered; the key holds the covered state, so uncovering loads.
void NoteEditorView::loadTrackerMenu() {
    if (options_.trackerMenu == nullptr) return;
    const TrackerMenuKey key = trackerMenuKey(model_, inert_);
    if (trackerMenuKey_ == key) return;
    trackerMenuKey_ = key;
    // The key is stored before this return, even though nothing was loaded. A note first seen
    // while covered leaves a key with covered set to true; uncovering gives the same identity with
    // false, which differs and so loads.
    if (inert_) return;
    const auto& shown = model_.displayedSession();
    // These stay empty without a note, and the menu model is still called, with no identity and no
    // company, so it does not keep the previous email.
    std::optional<QString> subject, sender;
    std::optional<Clock::WallTime> date;
    if (shown) {
        subject = shown->summary.subject;
        sender = shown->summary.senderAddress;
        date = shown->summary.date;
    }
    MessageLabel label{subject, sender, date};
    std::optional<CompanyIdentity> company =
        shown ? CompanyDetector::company(sender, subject, std::nullopt) : std::nullopt;
    [[maybe_unused]] auto loading =
        options_.trackerMenu->show(key.identity, std::move(label), std::move(company));
}

TrackerMenuButton* NoteEditorView::makeTrackerButton() {
    auto* button = new TrackerMenuButton(*options_.trackerMenu, true, announcer_);
    button->setEnabled(!model_.isSwitching() && !inert_);
    // The chip and the inspector each have such a button, and a failure in either goes to the one
    // notice row. refresh() clears it when the controls key changes.
    connect(button, &TrackerMenuButton::addFailed, this, [this] {
        trackerFailed_ = true;
        refreshNotices();
    });
    return button;
}

// The shape gathers what the controls are built from. When it is equal, only the layout rules run,
// so an open menu or popover survives an ordinary refresh; a change of note, switching state,
// density or offered features rebuilds them all.
void NoteEditorView::refreshOrganizer() {
    if (writing_ == nullptr) return;
    const OrganizerShape shape{controlsKey_, listsOffered(), tagsOffered(), gutter(preferences_.density()),
                               extrasOffered()};
    if (!(organizerShape_ == shape)) {
        clearOrganizerControls();
        // Set between the two calls because buildOrganizerControls() reads the shape through this
        // member.
        organizerShape_ = shape;
        buildOrganizerControls();
    }
    refreshLayoutRules();
}

// Later: the change may come from a menu or a click inside one of them.
void NoteEditorView::clearOrganizerControls() {
    auto drop = [](QWidget* widget) {
        if (widget == nullptr) return;
        // Hidden at once, since deletion waits for the event loop and the old control would
        // otherwise stand beside its replacement until then.
        widget->hide();
        if (QWidget* parent = widget->parentWidget(); parent != nullptr && parent->layout() != nullptr)
            parent->layout()->removeWidget(widget);
        widget->deleteLater();
    };
    // The popover is closed first, as it belongs to the details chip that is about to go.
    setShowingDetails(false);
    drop(chipRowContent_);
    drop(tagBar_);
    for (QWidget* section : inspectorSections_) drop(section);
    inspectorSections_.clear();
    // The chips are children of the row content and the inspector controls are children of their
    // sections, so they are deleted with those; here only the pointers to them are cleared.
    chipRowContent_ = nullptr;
    chipLists_ = nullptr;
    chipTracker_ = nullptr;
    inspectorTracker_ = nullptr;
    detailsChip_ = nullptr;
    tagBar_ = nullptr;
    inspectorLists_ = nullptr;
    inspectorTagBar_ = nullptr;
    chipReminder_ = nullptr;
    inspectorReminder_ = nullptr;
    inspectorExtras_ = nullptr;
}

// Makes the chips and the inspector sections side by side, though only one set shows at a time.
// Crossing the inspector's width limit is then a matter of visibility and needs no rebuild.
void NoteEditorView::buildOrganizerControls() {
    MessageOrganizerModel* organizer = options_.organizer;
    NoteReminderModel* reminder = options_.reminder;
    if (organizer == nullptr && reminder == nullptr && options_.trackerMenu == nullptr) return;
    // The subject is looked up at the moment it is asked for, so it is that of the note shown then
    // and not of the one shown at build time.
    ReminderContext reminderContext{&clock_, options_.zone, QLocale(), [this]() -> std::optional<QString> {
                                        const auto& shown = model_.displayedSession();
                                        return shown ? shown->summary.subject : std::nullopt;
                                    }};
    const bool switching = model_.isSwitching();
    const int gutterWidth = organizerShape_->gutter;

    chipRowContent_ = new QWidget;
    KitEnvironment::setChipMenus(chipRowContent_, true);
    chipRowContent_->setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
    auto* chips = new WrapRow(8, 4, chipRowContent_);
    chips->setContentsMargins(gutterWidth, 0, gutterWidth, 8);
    if (options_.trackerMenu != nullptr) {
        chipTracker_ = makeTrackerButton();
        chips->addWidget(chipTracker_);
    }
    // This flag comes from listsOffered() and is true only with an organiser, so the dereference
    // needs no test. The tags and extras flags vouch for their models in the same way.
    if (organizerShape_->lists) {
        chipLists_ = new ChainMenuButton(*organizer, true, announcer_);
        chipLists_->setEnabled(!switching);
        chips->addWidget(chipLists_);
    }
    if (reminder != nullptr) {
        chipReminder_ = new ReminderMenuButton(*reminder, reminderContext, announcer_);
        chipReminder_->setSwitching(switching);
        chips->addWidget(chipReminder_);
    }
    if (organizerShape_->tags || organizerShape_->extras) {
        detailsChip_ = new VantelChipButton(QStringLiteral("Details"));
        MenuAccessibility::expose(detailsChip_, nullptr);  // the popover, once open
        detailsChip_->setSymbol(QStringLiteral("info.circle"));
        detailsChip_->setAccessibleName(QStringLiteral("Details"));
        connect(detailsChip_, &QPushButton::clicked, this, [this] { setShowingDetails(!detailsPopover_); });
        chips->addWidget(detailsChip_);
    }
    chipRow_->layout()->addWidget(chipRowContent_);

    if (organizerShape_->tags) {
        tagBar_ = new TagStatusBar(*organizer, gutterWidth, options_.showsTracking, announcer_, clock_);
        tagBar_->setEnabled(!switching);
        tagsBar_->layout()->addWidget(tagBar_);
    }

    auto* column = static_cast<QVBoxLayout*>(inspectorContent_->layout());
    // Wraps a control in a titled box. Padded content gets the 12-pixel side margins and keeps its
    // own width at the left; the rest spans the column and brings its own margins.
    auto section = [this, column](const QString& title, QWidget* content, bool padded) {
        auto* box = new QWidget;
        box->setAccessibleName(title);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        auto* heading = new KitLabel(title, VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary,
                                     QFont::DemiBold);
        heading->setContentsMargins(12, 0, 12, 0);
        stack->addWidget(heading);
        if (padded) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(12, 0, 12, 0);
            row->addWidget(content, 0, Qt::AlignLeft);
            stack->addLayout(row);
        } else {
            stack->addWidget(content);
        }
        // The last item is the stretch, so count() - 1 puts each box directly above it and the
        // sections appear in the order of the calls.
        column->insertWidget(column->count() - 1, box);
        inspectorSections_.push_back(box);
    };
    if (options_.trackerMenu != nullptr) {
        inspectorTracker_ = makeTrackerButton();
        section(QStringLiteral("Tracker"), inspectorTracker_, true);
    }
    if (reminder != nullptr) {
        inspectorReminder_ = new ReminderButtons(*reminder, reminderContext, announcer_);
        inspectorReminder_->setSwitching(switching);
        section(QStringLiteral("Remind Me"), inspectorReminder_, false);
        inspectorReminder_->setContentsMargins(12, 0, 12, 0);
    }
    if (organizerShape_->lists) {
        inspectorLists_ = new ChainMenuButton(*organizer, true, announcer_);
        inspectorLists_->setEnabled(!switching);
        section(QStringLiteral("Lists"), inspectorLists_, true);
    }
    if (organizerShape_->tags) {
        inspectorTagBar_ = new TagStatusBar(*organizer, 12, options_.showsTracking, announcer_, clock_);
        inspectorTagBar_->setEnabled(!switching);
        section(QStringLiteral("Tags"), inspectorTagBar_, false);
    }
    if (organizerShape_->extras) {
        inspectorExtras_ = makeExtrasBar(12, true, false);
        section(QStringLiteral("This Sender"), inspectorExtras_, false);
    }
}

// Opening is refused when there is nothing to show, no chip to hang it on, or an inspector that
// already shows the same things. These cases take the closing path, so a popover that is still
// open then goes away too.
void NoteEditorView::setShowingDetails(bool showing) {
    if (!showing || !hasDetails() || detailsChip_ == nullptr || isInspectorShown()) {
        if (detailsPopover_) detailsPopover_->close();
        return;
    }
    if (detailsPopover_) return;
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setAccessibleName(QStringLiteral("Details"));
    popover->setFixedWidth(detailsPopoverWidth);
    auto* stack = new QVBoxLayout(popover);
    stack->setContentsMargins(0, 12, 0, 12);
    stack->setSpacing(12);
    // The same test as in hasDetails(), so the tags appear either on the page or in the popover.
    if (tagsOffered() && !tagsBarHasRoom()) {
        popoverTagBar_ =
            new TagStatusBar(*options_.organizer, 12, options_.showsTracking, announcer_, clock_);
        popoverTagBar_->setEnabled(!model_.isSwitching());
        stack->addWidget(popoverTagBar_);
    }
    if (extrasOffered()) {
        popoverExtras_ = makeExtrasBar(12, false, false);
        stack->addWidget(popoverExtras_);
    }
    detailsPopover_ = popover;
    MenuAccessibility::expose(detailsChip_, popover);
    // The tags and chips wrap within the fixed width, so the height follows from it.
    auto fit = [popover] {
        popover->setFixedHeight(popover->layout()->totalHeightForWidth(detailsPopoverWidth));
    };
    fit();
    // An added or removed attachment changes the height. The fit waits for the next turn of the
    // event loop, so the bar can handle the same signal first; with the popover as context, both
    // the connection and the waiting call end when it is deleted.
    if (popoverExtras_)
        connect(options_.extras, &NoteExtrasModel::changed, popover,
                [popover, fit] { QTimer::singleShot(0, popover, fit); });
    // Below the chip, kept on the chip's screen (the note window often stands at its right edge).
    const QRect anchor(detailsChip_->mapToGlobal(QPoint(0, 0)), detailsChip_->size());
    if (const QScreen* screen = detailsChip_->screen())
        popover->move(SheetSize::below(anchor, popover->size(), screen->availableGeometry()));
    else
        popover->move(anchor.bottomLeft() + QPoint(0, 5));
    popover->show();
}

std::vector<NoteEditorView::Notice> NoteEditorView::shownNotices() const {
    std::vector<Notice> items = noticeItems(model_);
    if (trackerFailed_) items.push_back({InlineNotice::Kind::attention, trackerFailureText()});
    return items;
}

void NoteEditorView::refreshNotices() {
    const auto items = shownNotices();
    // Fades in only when the row comes up from hidden. Paging through notices or replacing one
    // keeps the row steady.
    if (!items.empty() && noticeRow_->isHidden()) fadeIn(noticeRow_);
    noticeRow_->setVisible(!items.empty());
    if (items.empty()) return;
    const int gutterWidth = gutter(preferences_.density());
    noticeRow_->layout()->setContentsMargins(gutterWidth, 8, gutterWidth, 8);
    const int count = static_cast<int>(items.size());
    // Clamped for display only. With index 2 and a list that has shrunk to one notice, the first
    // is shown and the paging button is hidden.
    const int shown = std::min(noticeIndex_, count - 1);
    notice_->setNotice(items[shown].kind, items[shown].text);
    nextNotice_->setVisible(count >= 2);
    const QString position = QString::number(shown + 1);
    const QString total = QString::number(count);
    nextNotice_->setText(position + QStringLiteral(" of ") + total);
    nextNotice_->setAccessibleName(QStringLiteral("Notice ") + position + QStringLiteral(" of ") + total +
                                   QStringLiteral(". Show the next one"));
}

// Needs the widgets from buildFooter(), so a caller that can run before the writing pane is built
// has to test footer_ first.
void NoteEditorView::refreshFooter() {
    const int gutterWidth = gutter(preferences_.density());
    footer_->layout()->setContentsMargins(gutterWidth, 12, gutterWidth, 12);
    footer_->setEnabled(!model_.isSwitching());
    statusLabel_->setStatus(status(model_));
    // Offered only when there are unsaved changes and an operation has failed. Ordinary unsaved
    // typing does not bring the button up.
    revert_->setVisible(model_.isDirty() && model_.operationError().has_value());
    revert_->setEnabled(!model_.isSaving());
    const auto& shown = model_.displayedSession();
    // History and Delete act on a stored note, so the menu stays away until the first save.
    more_->setVisible(shown && shown->saved);
    more_->setEnabled(!model_.isSaving() && !model_.isDeleting());
    const QColor secondary = KitEnvironment::color(this, VantelTheme::Token::inkSecondary);
    more_->setIcon(symbolIcon(QStringLiteral("ellipsis.circle"), secondary));
    suggest_->setVisible(canSuggest());
    // One suggestion runs at a time, and the hourglass marks it. Visibility is separate: the
    // button disappears altogether when canSuggest() no longer holds.
    suggest_->setEnabled(!suggesting_ && !model_.isSwitching());
    suggest_->setIcon(
        symbolIcon(suggesting_ ? QStringLiteral("hourglass") : QStringLiteral("sparkles"), secondary));
    // The action is missing when there were no extras as the footer was built, hence the test.
    if (auto* history = moreMenu_->findChild<QAction*>(QStringLiteral("history")))
        history->setIcon(symbolIcon(QStringLiteral("clock.arrow.circlepath"), secondary));
    QPalette revertPalette = revert_->palette();
    revertPalette.setColor(QPalette::ButtonText, secondary);
    revert_->setPalette(revertPalette);
}

// Applies one choice: with the inspector shown, the chip row, tags bar and attachments are hidden,
// and without it they appear as far as they have content and room. It changes visibility and
// closes the popover but builds nothing, so it can run on each resize.
void NoteEditorView::refreshLayoutRules() {
    const bool inspector = isInspectorShown();
    divider_->setVisible(inspector);
    inspector_->setVisible(inspector);
    const bool details = hasDetails();
    if (detailsChip_ != nullptr) {
        detailsChip_->setVisible(details);
        detailsChip_->setToolTip(tagsBarHasRoom() ? QStringLiteral("The sender and attachments")
                                                  : QStringLiteral("Tags, the sender and attachments"));
    }
    // Closes a popover whose contents have just found a place in the inspector, or that has
    // nothing left to show.
    if (!details || inspector) setShowingDetails(false);
    // An empty row is hidden altogether; its bottom margin would otherwise leave a gap under the
    // header.
    chipRow_->setVisible(!inspector && (chipTracker_ != nullptr || chipLists_ != nullptr ||
                                        chipReminder_ != nullptr || (detailsChip_ != nullptr && details)));
    tagsBar_->setVisible(!inspector && tagsBarHasRoom() && hasContent(tagsBar_));
    attachments_->setVisible(!inspector && attachmentsBar_ != nullptr);
}

bool NoteEditorView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == writing_) {
            // This is the width of the whole pane, inspector included. Showing or hiding the
            // inspector therefore does not change the number the decision rests on, and the layout
            // cannot flip back and forth.
            paneWidth_ = writing_->width();
            paneHeight_ = writing_->height();
            refreshLayoutRules();
        } else if (watched == editorArea_ && switchingProgress_ != nullptr) {
            switchingProgress_->setGeometry(editorArea_->rect());
        }
    }
    // The event is only observed. Passing on the base result lets the watched widget handle its
    // resize as usual.
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantel
