// The whole content of the note window: the note of the email selected in Mail, or
// why none can be shown. Three panes: writing (a note session is on screen), loading
// (a newly selected email's note is being read and nothing is on screen yet) and
// unavailable (the placeholder of the model's reason). The writing pane stacks the
// header, the organising rows, the reading question, the notices, the editor bound to
// the model's draft, the attachments row and the footer with the save status, Revert
// and the more menu; beside it, when the window is wide enough, the inspector column.
//
// The view keeps only presentation state; all note state is the model's. With the
// message organiser model the window offers the email's lists and the note's tags and
// status, as a chip row with the tags bar under it (the tags move into the "Details"
// popover when the pane is short) or as the inspector's "Lists" and "Tags" sections.
// Elements of later models (tracker, reminder, attachments) have their slots and stay
// empty until they join. Main thread only.
#pragma once

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Announcements/DelayedAnnouncement.h"
#include "Appearance/EditorDensity.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/Editor/NoteStatus.h"
#include "Notes/Models/OrganizerSubject.h"
#include "Notes/Views/InlineNotice.h"
#include "Support/Clock.h"
#include "Support/Timers.h"

#include <QPointer>

#include <QCoroTask>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vantel {

class FileChoosing;
class MessageDetailsReading;
class NoteExtrasBar;
class TodoSuggesting;
class NoteExtrasModel;
class NoteHistorySheet;
class ChainMenuButton;
class DelayedProgress;
class MarkdownEditor;
class MessageOrganizerModel;
class NoteDraftBinding;
class NoteHeaderView;
class NoteReminderModel;
class ReminderButtons;
class ReminderMenuButton;
class NoteStatusLabel;
class NoteThreadLink;
class PreferencesStore;
class ReadingConsentAsking;
class ReadingQuestion;
class TagStatusBar;
class TrackerMenuButton;
class TrackerMenuModel;
class VantelChipButton;
class UnavailableStateView;
class UndoToast;

class NoteEditorView : public QWidget {
    Q_OBJECT
public:
    struct Pane {
        enum class Case { unavailable, writing, loading };
        Case which = Case::unavailable;
        std::optional<NoteEditorModel::Unavailable> reason;  // unavailable only

        bool operator==(const Pane&) const = default;
    };

    struct Notice {
        InlineNotice::Kind kind = InlineNotice::Kind::attention;
        QString text;

        bool operator==(const Notice&) const = default;
    };

    // What the organiser load is keyed by: a change reloads the lists, tags and status.
    struct OrganizerLoadKey {
        OrganizerSubject subject;
        bool covered = false;

        bool operator==(const OrganizerLoadKey&) const = default;
    };

    // The optional models and the services of the view, given by the window's host.
    struct Options {
        // The shown email's lists, tags and status; none: no organising controls.
        MessageOrganizerModel* organizer = nullptr;
        // Whether the tags bar offers the note's status and due day.
        bool showsTracking = true;
        NoteThreadLink* threadLink = nullptr;
        ReadingConsentAsking* filer = nullptr;
        // Whether the "Mail isn't open" placeholder offers the Outlook add-in.
        std::function<bool()> showsOutlookHint;
        std::function<void(const QUrl&)> openLink;
        QUrl outlookGuide;  // the Outlook add-in's guide page
        // "Add Vantel to Thunderbird" on the placeholder of an add-on not connected;
        // none: no button.
        std::function<void()> addToThunderbird;
        Announcer* announcer = nullptr;  // none: silent
        Timers* timers = nullptr;        // none: the system's
        const Clock* clock = nullptr;    // none: the system's
        // The shown note's versions, attachments and sender card; none: no "History…" and
        // no extras bar.
        NoteExtrasModel* extras = nullptr;
        // The shown email's reminder; none: no reminder chip or "Remind Me" section.
        NoteReminderModel* reminder = nullptr;
        QTimeZone zone = QTimeZone::systemTimeZone();  // the user's calendar
        // "Add Line to Calendar…" with the caret's line; none: the command does nothing.
        std::function<void(const QString&)> calendarLine;
        FileChoosing* files = nullptr;  // none: the system's panels
        // Reads the email to suggest to-dos; none: no "Suggest To-dos" (until setSuggester).
        TodoSuggesting* suggester = nullptr;
        MessageDetailsReading* detailsReader = nullptr;  // none: the system's
        // The shown email's tracker targets and item; none: no tracker button or section.
        TrackerMenuModel* trackerMenu = nullptr;
    };

    // What the tracker menu load is keyed by; the load is skipped while covered.
    struct TrackerMenuKey {
        std::optional<ResolvedIdentity> identity;
        bool covered = false;

        bool operator==(const TrackerMenuKey&) const = default;
    };

    // What the reminder load is keyed by: saving the first note can make the email known.
    struct ReminderLoadKey {
        std::optional<MessageIdentity> identity;
        bool hasNote = false;

        bool operator==(const ReminderLoadKey&) const = default;
    };

    static constexpr int inspectorWidth = 260;
    static constexpr int inspectorMinimumPaneWidth = 641;
    static constexpr int tagsBarMinimumPaneHeight = 480;
    static constexpr int editorMinimumHeight = 140;
    static constexpr int detailsPopoverWidth = 320;
    static constexpr std::chrono::milliseconds transition{150};
    static const QString showsInspectorKey;
    static const QString advancedOrganisingKey;

    // `openAutomationSettings` runs from the permission placeholder's button; without
    // one there is no button (this platform has no settings pane to open).
    NoteEditorView(NoteEditorModel& model, PreferencesStore& preferences,
                   std::function<void()> openAutomationSettings, Options options, QWidget* parent = nullptr);
    NoteEditorView(NoteEditorModel& model, PreferencesStore& preferences,
                   std::function<void()> openAutomationSettings);
    ~NoteEditorView() override;

    // The window is covered: the content ignores input and announces nothing.
    void setInert(bool inert);
    bool isInert() const { return inert_; }
    // Asks the editor to take the keyboard focus.
    void requestFocus();

    // Derived values.
    static Pane pane(const NoteEditorModel& model);
    static NoteStatus status(const NoteEditorModel& model);
    static QString controlsKey(const NoteEditorModel& model);
    static int gutter(EditorDensity density);
    static bool showsInspector(bool preference, double paneWidth);
    static bool hasRoomForTagsBar(double paneHeight);
    static OrganizerLoadKey organizerLoadKey(const NoteEditorModel& model, bool covered);
    static ReminderLoadKey reminderLoadKey(const NoteEditorModel& model);
    static TrackerMenuKey trackerMenuKey(const NoteEditorModel& model, bool covered);
    // The organiser's offers: lists when some exist or advanced organising is on; tags
    // for an email with a Message-ID and a store.
    bool listsOffered() const;
    bool tagsOffered() const;
    // The extras bar is offered: the extras model with its note store.
    bool extrasOffered() const;
    // The "Details" popover holds something: the extras, or the tags while the pane is short.
    bool hasDetails() const;
    static std::vector<Notice> noticeItems(const NoteEditorModel& model);
    // The model's notices, then a failed tracker filing of the shown email.
    std::vector<Notice> shownNotices() const;
    static QString trackerFailureText() {
        return QStringLiteral("Vantel couldn't add this email. Try again.");
    }
    // The placeholder of a reason as this window shows it.
    static UnavailableContent placeholder(const NoteEditorModel::Unavailable& reason, bool outlookHint,
                                          bool hasAutomationAction);

    Pane currentPane() const { return pane_; }
    QString currentControlsKey() const { return controlsKey_; }
    bool isInspectorShown() const;
    bool tagsBarHasRoom() const { return hasRoomForTagsBar(paneHeight_); }
    int noticeIndex() const { return noticeIndex_; }

    // Parts of the window, for the elements that join later and for tests.
    QWidget* paneWidget() const { return paneWidget_; }
    UnavailableStateView* placeholderView() const;
    DelayedProgress* loadingProgress() const;
    DelayedProgress* switchingProgress() const { return switchingProgress_; }
    NoteHeaderView* header() const { return header_; }
    MarkdownEditor* editor() const { return editor_; }
    NoteStatusLabel* statusLabel() const { return statusLabel_; }
    InlineNotice* notice() const { return notice_; }
    QPushButton* nextNoticeButton() const { return nextNotice_; }
    QPushButton* revertButton() const { return revert_; }
    QToolButton* moreButton() const { return more_; }
    QMenu* moreMenu() const { return moreMenu_; }
    UndoToast* undoToast() const { return undoToast_; }
    // The undo of a removed attachment (with the extras).
    UndoToast* extrasUndoToast() const { return extrasToast_; }
    ReadingQuestion* readingQuestion() const { return question_; }
    QWidget* footer() const { return footer_; }
    QWidget* chipRowSlot() const { return chipRow_; }
    QWidget* tagsBarSlot() const { return tagsBar_; }
    QWidget* attachmentsSlot() const { return attachments_; }
    QScrollArea* inspectorColumn() const { return inspector_; }
    // The organising controls (none while not offered).
    ChainMenuButton* chipListsButton() const { return chipLists_; }
    TrackerMenuButton* chipTrackerButton() const { return chipTracker_; }
    TrackerMenuButton* inspectorTrackerButton() const { return inspectorTracker_; }
    VantelChipButton* detailsChip() const { return detailsChip_; }
    QWidget* detailsPopover() const;
    TagStatusBar* tagBar() const { return tagBar_; }
    TagStatusBar* popoverTagBar() const;
    ChainMenuButton* inspectorListsButton() const { return inspectorLists_; }
    ReminderMenuButton* chipReminderMenu() const { return chipReminder_; }
    ReminderButtons* inspectorReminderButtons() const { return inspectorReminder_; }
    TagStatusBar* inspectorTagBar() const { return inspectorTagBar_; }
    // The extras bars: the inspector's "This Sender", the popover's and the attachments-only one.
    NoteExtrasBar* inspectorExtrasBar() const { return inspectorExtras_; }
    NoteExtrasBar* popoverExtrasBar() const;
    NoteExtrasBar* attachmentsBar() const { return attachmentsBar_; }
    // The inspector's section titles, in order.
    QStringList inspectorSections() const;
    void setShowingDetails(bool showing);
    // "History…": the history sheet over the window; its Restore goes through restoreVersion().
    NoteHistorySheet* showHistory();
    NoteHistorySheet* historySheet() const;
    // Saves the draft, keeps the stored text as a version, then puts `text` in the draft.
    QCoro::Task<void> restoreVersion(QString text);
    // "Suggest To-dos": offered with a suggester, the on-device model allowed, reading
    // allowed and a shown email with a Message-ID; adds the new to-dos to the draft.
    bool canSuggest() const;
    void suggestTodos();
    // The suggester found at launch, given once its answer is in; never taken back.
    void setSuggester(TodoSuggesting* suggester);
    bool isSuggesting() const { return suggesting_; }
    const std::optional<QString>& suggestOutcome() const { return suggestOutcome_; }
    QToolButton* suggestButton() const { return suggest_; }

Q_SIGNALS:
    // The shown email changed, or a switch began or ended: per-email state starts over.
    void controlsKeyChanged(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showPane(const Pane& pane);
    QWidget* buildWritingPane();
    QWidget* buildFooter();
    void refreshWriting();
    void refreshNotices();
    void refreshFooter();
    void refreshLayoutRules();
    void loadOrganizer();
    void loadReminder();
    void loadTrackerMenu();
    TrackerMenuButton* makeTrackerButton();
    void refreshOrganizer();
    void buildOrganizerControls();
    void clearOrganizerControls();
    NoteExtrasBar* makeExtrasBar(int gutter, bool stacked, bool attachmentsOnly);
    void refreshAttachmentsBar();
    QCoro::Task<void> runSuggestion(QString messageID, MessageSummary summary, QUuid session);
    void setSuggestOutcome(std::optional<QString> outcome);
    bool advancedOrganising() const;
    void announceChanges(const NoteStatus& status, bool sameNote,
                         const std::optional<QString>& placeholderTitle);
    void fadeIn(QWidget* widget);
    bool reducesMotion() const;
    bool showsInspectorPreference() const;

    NoteEditorModel& model_;
    PreferencesStore& preferences_;
    std::function<void()> openAutomationSettings_;
    Options options_;
    Announcer& announcer_;
    Timers& timers_;
    const Clock& clock_;
    DelayedAnnouncement stateAnnouncement_;

    bool inert_ = false;
    int noticeIndex_ = 0;
    double paneWidth_ = 0;
    double paneHeight_ = 0;
    Pane pane_;
    bool paneShown_ = false;
    // The add-on's placeholder follows what Thunderbird shows now (switched on or off, its
    // notice gone), which no change of the model reports: read again every few seconds.
    QString shownPlaceholder_;
    TimerTicket placeholderCheck_;
    void checkPlaceholder();
    QString controlsKey_;
    std::optional<QUuid> shownSessionID_;
    std::optional<NoteStatus> lastStatus_;
    std::optional<QString> lastPlaceholderTitle_;
    bool firstRefresh_ = true;

    QVBoxLayout* paneHost_;
    QWidget* paneWidget_ = nullptr;
    QWidget* writing_ = nullptr;
    QWidget* mainColumn_ = nullptr;
    NoteHeaderView* header_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QWidget* tagsBar_ = nullptr;
    QWidget* questionRow_ = nullptr;
    ReadingQuestion* question_ = nullptr;
    QWidget* noticeRow_ = nullptr;
    InlineNotice* notice_ = nullptr;
    QPushButton* nextNotice_ = nullptr;
    QWidget* editorArea_ = nullptr;
    MarkdownEditor* editor_ = nullptr;
    NoteDraftBinding* binding_ = nullptr;
    DelayedProgress* switchingProgress_ = nullptr;
    UndoToast* undoToast_ = nullptr;
    UndoToast* extrasToast_ = nullptr;
    QWidget* attachments_ = nullptr;
    QWidget* footer_ = nullptr;
    NoteStatusLabel* statusLabel_ = nullptr;
    QPushButton* revert_ = nullptr;
    QToolButton* more_ = nullptr;
    QToolButton* suggest_ = nullptr;
    QLabel* suggestOutcomeLabel_ = nullptr;
    bool suggesting_ = false;
    std::optional<QString> suggestOutcome_;
    QPointer<NoteHistorySheet> history_;
    QMenu* moreMenu_ = nullptr;
    QWidget* divider_ = nullptr;
    QScrollArea* inspector_ = nullptr;
    QWidget* inspectorContent_ = nullptr;

    // The organiser's controls, rebuilt when their shape changes.
    struct OrganizerShape {
        QString controlsKey;
        bool lists = false;
        bool tags = false;
        int gutter = 0;
        bool extras = false;
        bool operator==(const OrganizerShape&) const = default;
    };
    std::optional<OrganizerLoadKey> organizerLoadKey_;
    std::optional<ReminderLoadKey> reminderLoadKey_;
    std::optional<TrackerMenuKey> trackerMenuKey_;
    bool trackerFailed_ = false;
    std::optional<OrganizerShape> organizerShape_;
    QWidget* chipRowContent_ = nullptr;
    ChainMenuButton* chipLists_ = nullptr;
    TrackerMenuButton* chipTracker_ = nullptr;
    TrackerMenuButton* inspectorTracker_ = nullptr;
    VantelChipButton* detailsChip_ = nullptr;
    QPointer<QWidget> detailsPopover_;
    TagStatusBar* tagBar_ = nullptr;
    QPointer<TagStatusBar> popoverTagBar_;
    ChainMenuButton* inspectorLists_ = nullptr;
    ReminderMenuButton* chipReminder_ = nullptr;
    ReminderButtons* inspectorReminder_ = nullptr;
    TagStatusBar* inspectorTagBar_ = nullptr;
    NoteExtrasBar* inspectorExtras_ = nullptr;
    QPointer<NoteExtrasBar> popoverExtras_;
    NoteExtrasBar* attachmentsBar_ = nullptr;
    QString attachmentsBarKey_;
    std::vector<QWidget*> inspectorSections_;
};

}  // namespace vantel
