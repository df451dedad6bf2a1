// The one model behind every tracker page: the trackers, the shown tracker's stages,
// fields, values and items grouped by company, the stage-flow data of the built-in
// tracker, the selected item with its emails, checklist, history and people, the
// approvers of a shared tracker's stages, and two failure flags.
//
// Main thread only. Every store call goes through the StoreCaller and runs on the
// store's thread; the model's own work runs here between those waits. Refreshes are
// never cancelled: each takes the next generation, and after every wait only the
// refresh holding the latest one applies anything. Setters store every value and
// signal only a real change, except `people` and each approver entry a refresh adds,
// which always signal.
//
// Operations have one of three shapes: no result (a failure raises actionFailed, then
// refresh), result (a failure answers false or none, then refresh) and throwing (the
// error goes to the caller and nothing is refreshed). Without a store nothing is loaded
// and operations do nothing or answer false or none.
#pragma once

#include "Appearance/Announcements/Announcer.h"
#include "Notes/Organizer/ApprovalContext.h"
#include "Notes/Organizer/DisplayStage.h"
#include "Notes/Organizer/JobKind.h"
#include "Notes/Organizer/SharedItemList.h"
#include "Setup/StarterTracker.h"
#include "Support/Clock.h"
#include "Tracker/ApplicationFlow.h"
#include "Tracker/CompanyGroup.h"
#include "Tracker/DeadlineState.h"
#include "Tracker/ItemTimeline.h"
#include "Tracker/StoreCaller.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace vantel {

class InternshipsModel final : public QObject {
    Q_OBJECT

public:
    // Takes the URL's text: QUrl refuses the encoded Message-ID in the host place.
    using OpenURL = std::function<void(const QString& url)>;
    using ContextLookup = std::function<std::optional<ApprovalContext>(const QString& teamID)>;
    using StageApprovers = QHash<StageRef, QStringList>;

    // Without a store every load and operation does nothing. `openURL` opens an email in
    // the mail client; `announcer` speaks "Merged.".
    explicit InternshipsModel(std::unique_ptr<StoreCaller> store, const Clock& clock = Clock::system(),
                              OpenURL openURL = {}, Announcer& announcer = Announcer::silent(),
                              QObject* parent = nullptr);
    ~InternshipsModel() override;

    // The sharing context of a team's tracker; set by the environment, none by default.
    ContextLookup approvalContext;
    // The user's calendar: days of dates and the timeline's date texts. Item order uses
    // the locale given at construction.
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale = QLocale::system();

    // Whether the first reading of a large tracker's open items shows the first screen of
    // them before the rest: set by the page when it shows the list, whose first rows are
    // the first companies' (a board's columns or the chart need every item). Large is more
    // than `firstScreenAbove` items.
    bool firstScreenFirst = false;
    int firstScreenAbove = 1000;
    static constexpr int firstScreenRows = 50;

    StoreCaller* store() const { return store_.get(); }

    // Observed state.
    const std::vector<TrackerInfo>& trackers() const { return trackers_; }
    // Whether the built-in tracker held items when it was last loaded (it shows at the
    // start), so it stays in sight whether or not the user said they were job hunting.
    bool internshipsHoldItems() const { return internshipsHoldItems_; }
    const std::optional<QUuid>& trackerID() const { return trackerID_; }
    const std::vector<CompanyGroup>& groups() const { return groups_; }
    const std::optional<JobKind>& kindFilter() const { return kindFilter_; }
    const std::vector<ApplicationSummary>& unfiltered() const { return *unfiltered_; }
    // While the lists hold only the first screen of the shown tracker: the counts of all its
    // open items, which the page shows; none once they hold every item.
    const std::optional<ItemCounts>& firstScreenCounts() const { return firstScreenCounts_; }
    const std::optional<QUuid>& selected() const { return selected_; }
    const std::vector<ApplicationEmail>& emails() const { return emails_; }
    const std::vector<ChecklistEntry>& checklist() const { return checklist_; }
    const std::vector<ItemEvent>& history() const { return history_; }
    const ItemPeople& people() const { return people_; }
    const std::vector<TrackerField>& fields() const { return fields_; }
    const FieldValues& values() const { return values_; }
    bool showArchived() const { return showArchived_; }
    const std::vector<StageInfo>& stages() const { return stages_; }
    const std::vector<FlowLink>& links() const { return links_; }
    const QHash<FlowNode, int>& reached() const { return reached_; }
    bool failed() const { return failed_; }
    bool actionFailed() const { return actionFailed_; }
    // The sentence for a name the rules refused; cleared by the next try and by another item.
    const std::optional<QString>& refusal() const { return refusal_; }
    // Why a stage name or a role (an item's name word) is refused, or nothing.
    static std::optional<QString> stageNameRefusal(const QString& name);
    static std::optional<QString> roleRefusal(const QString& role, bool internships);
    static std::optional<QString> stepRefusal(const QString& text);
    static constexpr std::size_t maxChecklistSteps = 100;
    const std::optional<QString>& approvalNotice() const { return approvalNotice_; }
    const StageApprovers& stageApprovers() const { return stageApprovers_; }

    // Writes by callers and view bindings; none of them starts a load.
    void setTrackers(std::vector<TrackerInfo> value);
    void setTrackerID(std::optional<QUuid> value);
    void setGroups(std::vector<CompanyGroup> value);
    void setKindFilter(std::optional<JobKind> value);
    void setUnfiltered(std::vector<ApplicationSummary> value);
    void setSelected(std::optional<QUuid> value);
    void setEmails(std::vector<ApplicationEmail> value);
    void setChecklist(std::vector<ChecklistEntry> value);
    void setHistory(std::vector<ItemEvent> value);
    void setPeople(ItemPeople value);  // always signals
    void setFields(std::vector<TrackerField> value);
    void setValues(FieldValues value);
    void setShowArchived(bool value);
    void setStages(std::vector<StageInfo> value);
    void setLinks(std::vector<FlowLink> value);
    void setReached(QHash<FlowNode, int> value);
    void setFailed(bool value);
    void setActionFailed(bool value);
    void setRefusal(std::optional<QString> value);
    void setApprovalNotice(std::optional<QString> value);
    void setStageApprovers(StageApprovers value);

    // Derived on every read.
    std::optional<TrackerInfo> tracker() const;
    bool isInternships() const;
    std::optional<ApplicationSummary> selectedApplication() const;
    std::vector<ItemFieldDate> fieldDates() const;
    std::vector<ItemTimeline::Row> timeline() const;

    // Loading and selection.
    QCoro::Task<void> refresh();
    void refreshSoon();  // a burst of requests while one runs gives exactly one more
    // For a window that shows no tracker page: the trackers, the shown one and whether the
    // built-in tracker holds items, without the shown tracker's items, which wait for
    // refresh(). What an earlier refresh read is kept as it was, for the next to judge.
    QCoro::Task<void> refreshTrackers();
    QCoro::Task<void> select(std::optional<QUuid> item);
    QCoro::Task<void> show(std::optional<JobKind> kind);

    // Trackers and stages.
    QCoro::Task<QUuid> addTracker(QString name, std::optional<StarterTracker> from = std::nullopt);
    QCoro::Task<void> renameTracker(QUuid tracker, QString name);
    QCoro::Task<void> deleteTracker(QUuid tracker);
    QCoro::Task<std::optional<StageRef>> addStage(QString name);
    QCoro::Task<void> renameStage(StageRef stage, QString name);
    QCoro::Task<void> moveStage(StageRef stage, int offset);
    QCoro::Task<bool> deleteStage(StageRef stage);
    QCoro::Task<void> setStageEnds(StageRef stage, bool ends);
    int itemCount(const StageRef& stage) const;
    QString stageName(const DisplayStage& stage) const;

    // Items.
    QCoro::Task<bool> addItem(QString company, QString name);
    QCoro::Task<void> newApplication(QUuid email, QString role);
    QCoro::Task<void> renameRole(QUuid item, QString role);
    // The loaded item that renaming `item` to `role` would merge it into: another item of
    // its tracker and company with that role once cleaned. None in a shared tracker,
    // where such a rename is refused instead.
    std::optional<ApplicationSummary> mergeTarget(const QUuid& item, const QString& role) const;
    QCoro::Task<void> setStage(QUuid item, StageRef stage);
    QCoro::Task<void> archive(QUuid item);
    QCoro::Task<void> unarchive(QUuid item);
    QCoro::Task<void> setDeadline(QUuid item, std::optional<Clock::WallTime> deadline);
    QCoro::Task<void> moveEmail(QUuid email, QUuid item);
    QCoro::Task<void> markNotInternship(QUuid email);
    QCoro::Task<void> merge(QUuid source, QUuid target);
    void openInMail(const ApplicationEmail& email) const;
    DeadlineState deadlineState(const ApplicationSummary& item) const;
    std::optional<int> quietDays(const ApplicationSummary& item) const;

    // Checklists and fields.
    QCoro::Task<void> setChecklistEntry(QUuid entry, bool done);
    QCoro::Task<void> deleteChecklistEntry(QUuid entry);
    QCoro::Task<void> renameChecklistEntry(QUuid entry, QString text);
    QCoro::Task<bool> addChecklistEntry(QString text);
    QCoro::Task<bool> setFieldValue(std::optional<QString> value, QUuid field, QUuid item);
    QCoro::Task<void> moveField(QUuid field, int offset);
    QCoro::Task<void> deleteField(QUuid field);
    // The number of items with a value in the field; none without a store or when the
    // read fails, so a caller never mistakes "could not tell" for "no item".
    QCoro::Task<std::optional<int>> valueCount(QUuid field);
    QCoro::Task<void> renameField(QUuid field, QString name);
    QCoro::Task<QUuid> addField(QString name, ItemFieldKind kind);

    // Stage approvals of a shared tracker.
    std::vector<ApprovalContext::Member> approvalMembers() const;
    bool canSetApprovers() const;
    QStringList approverNames(const StageRef& stage) const;
    std::optional<QString> name(const std::optional<QString>& accountID) const;
    QCoro::Task<void> setApprovers(StageRef stage, QStringList accounts);
    bool canDecide(const ApplicationSummary& item) const;
    QCoro::Task<void> decide(QUuid item, bool approve, std::optional<QString> note);
    std::optional<QString> waitingText(const ApplicationSummary& item) const;

    // CSV. The export holds every item of the shown tracker, archived ones too (the listed
    // items when the store cannot give them) and never fails. The import answers the
    // sentence to show, a failure included, and reloads only after rows were added.
    QCoro::Task<QString> csv();
    QCoro::Task<QString> importCSV(QString text);

    // The clock's "now" and the shown tracker's ending stages.
    Clock::WallTime now() const { return clock_->now(); }
    QSet<StageRef> endingStages() const;

Q_SIGNALS:
    void trackersChanged();
    void trackerIDChanged();
    void groupsChanged();
    void kindFilterChanged();
    void unfilteredChanged();
    void selectedChanged();
    void emailsChanged();
    void checklistChanged();
    void historyChanged();
    void peopleChanged();
    void fieldsChanged();
    void valuesChanged();
    void showArchivedChanged();
    void stagesChanged();
    void linksChanged();
    void reachedChanged();
    void failedChanged();
    void actionFailedChanged();
    void refusalChanged();
    void approvalNoticeChanged();
    void stageApproversChanged();

private:
    using Alive = std::shared_ptr<bool>;

    QUuid shownID() const;
    // The trackers read: the shown one kept while it exists, else the built-in one.
    void takeTrackers(const std::vector<TrackerInfo>& loaded);
    // Steps of refresh(): the shown tracker's items, stages, fields and flow (false when the
    // pass stopped), and the selected item's details.
    struct HeldRead;
    QCoro::Task<bool> readShown(QUuid shown, bool archived, quint64 generation, HeldRead& held);
    // Reads the items among `items` alone and puts them in the held lists; none when the
    // store cannot, and the whole tracker is read instead.
    enum class Patched { done, stopped, cannot };
    QCoro::Task<Patched> patchShown(QUuid shown, bool archived, QSet<QUuid> items, quint64 generation);
    // The first screen of a large tracker's items, shown while the whole list is read.
    QCoro::Task<void> showFirstScreen(QUuid shown, quint64 generation);
    // The held flow paths counted into the chart's links and reached stages.
    void showHeldFlow(const HeldRead& held);
    QCoro::Task<void> readSelected(QUuid item, quint64 generation);
    std::optional<ApprovalContext> sharingContext() const;
    void clearSelectionDetails();
    // The groups of `all` (of the companies in `only`, if given), pointing into it.
    std::vector<CompanyGroup> grouped(const std::shared_ptr<const std::vector<ApplicationSummary>>& all,
                                      const std::optional<JobKind>& filter,
                                      const QSet<QString>* only = nullptr) const;
    int compareText(const QString& a, const QString& b) const;
    bool groupBefore(const CompanyGroup& a, const CompanyGroup& b) const;

    // The three operation shapes over one store call.
    template <typename Body>
    QCoro::Task<void> noResult(Body body);
    template <typename Body>
    QCoro::Task<std::optional<std::invoke_result_t<Body&, TrackerServices>>> withResult(Body body);

    std::unique_ptr<StoreCaller> store_;
    const Clock* clock_;
    OpenURL openURL_;
    Announcer* announcer_;
    std::unique_ptr<icu::Collator> collator_;
    // Cleared when the model goes, so a coroutine resuming after that stops.
    Alive alive_ = std::make_shared<bool>(true);

    std::vector<TrackerInfo> trackers_;
    bool internshipsHoldItems_ = false;
    std::optional<QUuid> trackerID_;
    std::vector<CompanyGroup> groups_;
    std::optional<JobKind> kindFilter_;
    // Never changed once made, as the groups point into it: a new list replaces it.
    ItemList unfiltered_ = std::make_shared<const std::vector<ApplicationSummary>>();
    std::optional<ItemCounts> firstScreenCounts_;
    QHash<StageRef, int> firstScreenStages_;
    // The tracker and kind of the first screen held.
    std::pair<QUuid, std::optional<JobKind>> firstScreenOf_;
    std::optional<QUuid> selected_;
    std::vector<ApplicationEmail> emails_;
    std::vector<ChecklistEntry> checklist_;
    std::vector<ItemEvent> history_;
    ItemPeople people_;
    std::vector<TrackerField> fields_;
    FieldValues values_;
    bool showArchived_ = false;
    std::vector<StageInfo> stages_;
    std::vector<FlowLink> links_;
    QHash<FlowNode, int> reached_;
    bool failed_ = false;
    bool actionFailed_ = false;
    std::optional<QString> refusal_;
    std::optional<QString> approvalNotice_;
    StageApprovers stageApprovers_;

    // What the last whole read of the shown tracker was of, and where the store's change log
    // ended before it; none once anything it holds was set from elsewhere.
    struct HeldRead {
        QUuid tracker;
        bool archived = false;
        std::optional<JobKind> filter;
        Clock::WallTime at;
        // Where the store tells each item's place (one per unfiltered_ item), so an item
        // written since is read alone and put back in its place; else the next change reads
        // the whole tracker again.
        std::vector<std::int64_t> places;
        bool placed = false;
        // The built-in tracker's flow: each item's path as an index into `paths` (the distinct
        // ones), or -1 for an item that takes none.
        std::vector<int> pathOf;
        std::vector<FlowPath> paths;
    };
    std::optional<HeldRead> held_;
    std::optional<std::int64_t> logEnd_;

    bool refreshing_ = false;
    bool refreshAgain_ = false;
    quint64 generation_ = 0;
};

}  // namespace vantel
