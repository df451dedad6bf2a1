/*
 * Reads a tracker's items, groups, stages, fields, flow and the selected item's details from the
 * store in coroutines, and publishes them through setters that signal changes. A refresh first
 * asks what was written since the last read, then keeps the lists, patches the written items in,
 * or reads everything again. held_ describes what the last whole read left and is dropped when
 * that state is set from elsewhere. After each wait a coroutine checks alive_ before touching the
 * model, and refresh passes also check generation_, so a newer pass ends an older one.
 */
#include "Tracker/InternshipsModel.h"

#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/PlacedMerge.h"
#include "Support/Allocator.h"
#include "Support/IcuText.h"
#include "Support/Text.h"

#include <QPointer>

#include <unicode/coll.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace vantel {

namespace {

// Stores the value; true when it differs from the one held.
template <typename T>
bool changed(T& field, T value) {
    // The new value replaces the old even when equal: groups equal to the held ones would
    // otherwise go on pointing into an older item list. References into the old value don't
    // outlive the call, whatever it returns.
    if (field == value) {
        field = std::move(value);
        return false;
    }
    field = std::move(value);
    return true;
}

// Item lists and group heads compare by their newest email, a missing one counting as
// the distant past.
Clock::WallTime activity(const ApplicationSummary& item) {
    return item.lastEmailAt.value_or(Clock::WallTime::min());
}

// Falls back from the locale's collator to the root one, and to null when that fails too;
// compareText then compares without ICU. The status is reset in between because ICU calls do
// nothing when handed a failed status.
std::unique_ptr<icu::Collator> standardCollator(const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(locale.name().toUtf8().constData()), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return nullptr;
    }
    // The localized standard comparison: case ignored, runs of digits by value.
    collator->setStrength(icu::Collator::SECONDARY);
    // With this, "Team 9" sorts before "Team 10".
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return collator;
}

// The tables a tracker page's items, stages, fields, values and flow are read from.
constexpr StoreChanges::Tables trackerTables =
    StoreChanges::of({StoreChanges::applications, StoreChanges::applicationEmails,
                      StoreChanges::itemChecklist, StoreChanges::customStages, StoreChanges::trackerFields,
                      StoreChanges::itemFieldValues, StoreChanges::trackers});

// Depends on the order of the nodes as well as on which they are. Collisions only cost time, since
// the map still compares whole paths.
struct PathHash {
    size_t operator()(const FlowPath& path) const noexcept {
        size_t seed = path.size();
        for (const FlowNode& node : path) seed = seed * 31 ^ qHash(node);
        return seed;
    }
};

// The index of `path` among `paths`, added when new.
int internPath(std::unordered_map<FlowPath, int, PathHash>& index, std::vector<FlowPath>& paths,
               FlowPath path) {
    // The key is a copy, so the path itself can still be moved into the list. With two paths held,
    // a new one gets index 2 and a known one its old index. This holds only while index and paths
    // are filled together, so a caller starting from existing paths must enter them in the map
    // first.
    const auto [at, added] = index.try_emplace(path, int(paths.size()));
    if (added) paths.push_back(std::move(path));
    return at->second;
}

// The selected item's emails, checklist, history and people.
struct ItemDetails {
    std::vector<ApplicationEmail> emails;
    std::vector<ChecklistEntry> checklist;
    std::vector<ItemEvent> history;
    ItemPeople people;
};

// Meant to run inside a single store call. If one of the four reads throws, the caller gets none
// of them, so details of different reads aren't mixed.
ItemDetails detailsOf(ApplicationServing& store, const QUuid& item) {
    return {store.emails(item), store.checklist(item), store.history(item), store.people(item)};
}

// Clearing the failure comes last, once all four parts are in place.
void showDetails(InternshipsModel& model, ItemDetails details) {
    model.setEmails(std::move(details.emails));
    model.setChecklist(std::move(details.checklist));
    model.setHistory(std::move(details.history));
    model.setPeople(std::move(details.people));
    model.setFailed(false);
}

}  // namespace

// The clock and the announcer are kept as pointers and must outlive the model. A null store is
// accepted: both refreshes then return at once.
InternshipsModel::InternshipsModel(std::unique_ptr<StoreCaller> store, const Clock& clock, OpenURL openURL,
                                   Announcer& announcer, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      clock_(&clock),
      openURL_(std::move(openURL)),
      announcer_(&announcer),
      collator_(standardCollator(locale)) {}

// Coroutines still waiting on the store hold copies of this shared flag, and read it when they
// resume to learn that the model is gone.
InternshipsModel::~InternshipsModel() {
    *alive_ = false;
}

// MARK: Setters

using Reached = QHash<FlowNode, int>;

// The type is a single macro argument, so one with a comma in it, such as QHash<FlowNode, int>,
// needs an alias like Reached above.
#define VANTEL_SETTER(Name, member, Type, signal)               \
    void InternshipsModel::Name(Type value) {                   \
        if (changed(member, std::move(value))) Q_EMIT signal(); \
    }

// A change to what a whole read holds, from anywhere, makes the next refresh read it again.
#define VANTEL_HELD_SETTER(Name, member, Type, signal)  \
    void InternshipsModel::Name(Type value) {           \
        if (!changed(member, std::move(value))) return; \
        held_.reset();                                  \
        Q_EMIT signal();                                \
    }

// The held setters cover what refresh compares or patchShown builds on. They drop held_ even when
// a read of this model calls them, which is why those reads work on a HeldRead of their own and
// store it last.
VANTEL_SETTER(setTrackers, trackers_, std::vector<TrackerInfo>, trackersChanged)
VANTEL_HELD_SETTER(setTrackerID, trackerID_, std::optional<QUuid>, trackerIDChanged)
VANTEL_HELD_SETTER(setGroups, groups_, std::vector<CompanyGroup>, groupsChanged)
VANTEL_HELD_SETTER(setKindFilter, kindFilter_, std::optional<JobKind>, kindFilterChanged)
VANTEL_SETTER(setEmails, emails_, std::vector<ApplicationEmail>, emailsChanged)
VANTEL_SETTER(setChecklist, checklist_, std::vector<ChecklistEntry>, checklistChanged)
VANTEL_SETTER(setHistory, history_, std::vector<ItemEvent>, historyChanged)
VANTEL_HELD_SETTER(setFields, fields_, std::vector<TrackerField>, fieldsChanged)
VANTEL_HELD_SETTER(setValues, values_, FieldValues, valuesChanged)
VANTEL_HELD_SETTER(setShowArchived, showArchived_, bool, showArchivedChanged)
VANTEL_HELD_SETTER(setStages, stages_, std::vector<StageInfo>, stagesChanged)
VANTEL_HELD_SETTER(setLinks, links_, std::vector<FlowLink>, linksChanged)
VANTEL_HELD_SETTER(setReached, reached_, Reached, reachedChanged)
VANTEL_SETTER(setFailed, failed_, bool, failedChanged)
VANTEL_SETTER(setActionFailed, actionFailed_, bool, actionFailedChanged)
VANTEL_SETTER(setRefusal, refusal_, std::optional<QString>, refusalChanged)
VANTEL_SETTER(setApprovalNotice, approvalNotice_, std::optional<QString>, approvalNoticeChanged)
VANTEL_SETTER(setStageApprovers, stageApprovers_, StageApprovers, stageApproversChanged)

#undef VANTEL_SETTER
#undef VANTEL_HELD_SETTER

void InternshipsModel::setUnfiltered(std::vector<ApplicationSummary> value) {
    // Leaving a first screen signals even when the rows are equal, because the counts and stages
    // that came with it are gone. The list is replaced and not edited, since groups point into the
    // old one.
    const bool firstScreen = firstScreenCounts_.has_value();
    firstScreenCounts_.reset();
    firstScreenStages_.clear();
    if (*unfiltered_ == value && !firstScreen) return;
    unfiltered_ = sharedItemList(std::move(value));
    held_.reset();
    Q_EMIT unfilteredChanged();
}

void InternshipsModel::setSelected(std::optional<QUuid> value) {
    if (!changed(selected_, std::move(value))) return;
    // A refused name was about the item shown before.
    setRefusal(std::nullopt);
    Q_EMIT selectedChanged();
}

// The tests after cleanName only choose the wording for a name already refused. Control characters
// are reported before length, and whatever is left gets the request for a name. Length is counted
// after whitespace is collapsed, so a run of blanks doesn't use up the limit.
std::optional<QString> InternshipsModel::stageNameRefusal(const QString& name) {
    if (OrganizerNaming::cleanName(name)) return std::nullopt;
    // Blanks and line breaks are folded into spaces; other control characters are refused.
    for (const char32_t scalar : name.toUcs4())
        if ((scalar < 0x20 && scalar != u'\t' && scalar != u'\n' && scalar != u'\r' && scalar != 0x0b &&
             scalar != 0x0c) ||
            (scalar >= 0x7f && scalar < 0xa0))
            return QStringLiteral("A stage name can't hold control characters.");
    if (Text::scalarCount(Text::collapseWhitespace(name)) > OrganizerNaming::maxNameScalars)
        return QStringLiteral("Use a stage name of up to %1 characters.")
            .arg(OrganizerNaming::maxNameScalars);
    return QStringLiteral("Give the stage a name.");
}

// As with stage names, cleanRole decides and the rest picks the message. Any refusal without an
// "@" is worded as a missing role or name.
std::optional<QString> InternshipsModel::roleRefusal(const QString& role, bool internships) {
    if (OrganizerStore::cleanRole(role)) return std::nullopt;
    const QString word = internships ? QStringLiteral("role") : QStringLiteral("name");
    if (role.contains(u'@')) return QStringLiteral("A ") + word + QStringLiteral(" can't contain \"@\".");
    return QStringLiteral("Give it a ") + word + QStringLiteral(".");
}

// Signals on every call, even when the people are the same, unlike the setters made by the macros.
void InternshipsModel::setPeople(ItemPeople value) {
    people_ = std::move(value);
    Q_EMIT peopleChanged();
}

// MARK: Derived

QUuid InternshipsModel::shownID() const {
    // Before a tracker is chosen the built-in one stands in, so reads have an id from the start.
    return trackerID_.value_or(TrackerInfo::internshipsID());
}

// Empty both when no tracker is chosen and when the chosen id isn't among the loaded trackers. The
// result is a copy, so it stays valid when trackers_ is replaced during a wait.
std::optional<TrackerInfo> InternshipsModel::tracker() const {
    if (!trackerID_) return std::nullopt;
    for (const TrackerInfo& tracker : trackers_)
        if (tracker.id == *trackerID_) return tracker;
    return std::nullopt;
}

// The loaded tracker's own flag decides. Until it is loaded, no id or the built-in id counts as
// internships. The kind filter applies only when this is true.
bool InternshipsModel::isInternships() const {
    if (const auto shown = tracker()) return shown->isInternships;
    return !trackerID_ || *trackerID_ == TrackerInfo::internshipsID();
}

// Searches the list before the kind filter, so an item the filter hides is still found. While a
// first screen shows, only its rows can be found.
std::optional<ApplicationSummary> InternshipsModel::selectedApplication() const {
    if (!selected_) return std::nullopt;
    for (const ApplicationSummary& item : unfiltered())
        if (item.id == *selected_) return item;
    return std::nullopt;
}

std::vector<ItemFieldDate> InternshipsModel::fieldDates() const {
    // These pointers into fields_ last only for this call, during which nothing changes the
    // fields.
    std::vector<const TrackerField*> dateFields;
    for (const TrackerField& field : fields_)
        if (field.kind == ItemFieldKind::date) dateFields.push_back(&field);
    std::vector<ItemFieldDate> dates;
    if (dateFields.empty()) return dates;
    for (auto item = values_.cbegin(); item != values_.cend(); ++item) {
        for (const TrackerField* field : dateFields) {
            const auto value = item.value().constFind(field->id);
            // An item without a value for the field, or with one that gives no day, adds no date.
            if (value == item.value().cend()) continue;
            if (const auto date = ItemFieldDate::dateFromDay(value.value(), zone))
                dates.push_back({item.key(), field->id, field->name, *date});
        }
    }
    return dates;
}

std::vector<ItemTimeline::Row> InternshipsModel::timeline() const {
    // History keeps stages in stored form; text that doesn't parse as a stage is shown as it
    // stands.
    const auto name = [this](const QString& stored) {
        if (const auto ref = StageRef::fromRaw(stored)) return stageName(DisplayStage::of(*ref));
        return stored;
    };
    return ItemTimeline::rows(emails_, history_, name, zone, locale);
}

QSet<StageRef> InternshipsModel::endingStages() const {
    QSet<StageRef> ends;
    for (const StageInfo& stage : stages_)
        if (stage.ends) ends.insert(stage.ref);
    return ends;
}

// Needs a loaded tracker with a team and a callback that has been set; otherwise there is no
// context to share in.
std::optional<ApprovalContext> InternshipsModel::sharingContext() const {
    const auto shown = tracker();
    if (!shown || !shown->teamID || !approvalContext) return std::nullopt;
    return approvalContext(*shown->teamID);
}

// Negative, zero or positive, as a three-way comparison. Texts that differ only in case compare
// equal, so the stable sorts that use this leave them in their earlier order.
int InternshipsModel::compareText(const QString& a, const QString& b) const {
    if (!collator_) return QString::compare(a, b, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator_->compare(icuAlias(a), icuAlias(b), status);
    if (U_FAILURE(status)) return QString::compare(a, b, Qt::CaseInsensitive);
    return static_cast<int>(result);
}

// Builds the groups from the items that pass the kind filter and, when `only` is given, belong to
// one of its companies. For companies A, B, A, C the sizes are 2, 1, 1 and the starts 0, 2, 3, so
// the shared array holds both A items, then B, then C. A company with no item left gets no group.
std::vector<CompanyGroup> InternshipsModel::grouped(const ItemList& all, const std::optional<JobKind>& filter,
                                                    const QSet<QString>* only) const {
    // Each group's items counted first, then placed in one array the groups share, each
    // group's run where its count puts it: no allocation a group.
    const std::vector<ApplicationSummary>& items = *all;
    std::vector<QString> keys;
    QHash<QString, std::size_t> index;
    std::vector<std::size_t> sizes;
    // The largest value marks an item left out, so group numbers must stay below it.
    std::vector<std::uint32_t> groupOf(items.size(), std::numeric_limits<std::uint32_t>::max());
    for (std::size_t n = 0; n < items.size(); ++n) {
        const ApplicationSummary& item = items[n];
        if ((filter && jobKind(item.role) != filter) || (only && !only->contains(item.companyKey))) continue;
        const auto found = index.constFind(item.companyKey);
        if (found != index.cend()) {
            ++sizes[found.value()];
            groupOf[n] = std::uint32_t(found.value());
            continue;
        }
        groupOf[n] = std::uint32_t(sizes.size());
        index.insert(item.companyKey, sizes.size());
        keys.push_back(item.companyKey);
        sizes.push_back(1);
    }
    std::vector<std::size_t> from(sizes.size(), 0);
    for (std::size_t at = 1; at < sizes.size(); ++at) from[at] = from[at - 1] + sizes[at - 1];
    GroupItems::Pointers order(sizes.empty() ? 0 : from.back() + sizes.back());
    // A second copy of the starts serves as write positions; `from` itself is needed again for
    // sorting and for making the groups.
    std::vector<std::size_t> filled = from;
    for (std::size_t n = 0; n < items.size(); ++n)
        if (groupOf[n] != std::numeric_limits<std::uint32_t>::max()) order[filled[groupOf[n]]++] = &items[n];
    // Newest email first, then by role.
    const auto earlier = [this](const ApplicationSummary* a, const ApplicationSummary* b) {
        if (activity(*a) != activity(*b)) return activity(*a) > activity(*b);
        return compareText(a->role, b->role) < 0;
    };
    for (std::size_t at = 0; at < sizes.size(); ++at)
        if (sizes[at] > 1)
            std::stable_sort(order.begin() + std::ptrdiff_t(from[at]),
                             order.begin() + std::ptrdiff_t(from[at] + sizes[at]), earlier);
    const auto shared = std::make_shared<const GroupItems::Pointers>(std::move(order));
    std::vector<CompanyGroup> groups;
    groups.reserve(sizes.size());
    for (std::size_t at = 0; at < sizes.size(); ++at) {
        // Read after the sort, so the name is the one on the group's newest item, should its items
        // spell it differently.
        const QString name = (*shared)[from[at]]->companyName;
        groups.push_back({keys[at], name, GroupItems(all, shared, from[at], sizes[at])});
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [this](const CompanyGroup& a, const CompanyGroup& b) { return groupBefore(a, b); });
    return groups;
}

// Looks only at each group's first item, so the items must be sorted already and a group can't be
// empty. patchShown inserts by this same order, so a change here applies to both ways of building
// the list.
bool InternshipsModel::groupBefore(const CompanyGroup& a, const CompanyGroup& b) const {
    const auto first = activity(a.applications.front()), second = activity(b.applications.front());
    if (first != second) return first > second;
    return compareText(a.name, b.name) < 0;
}

void InternshipsModel::clearSelectionDetails() {
    setEmails({});
    setChecklist({});
    setHistory({});
    setPeople({});
}

// MARK: Loading

void InternshipsModel::takeTrackers(const std::vector<TrackerInfo>& loaded) {
    setTrackers(loaded);
    // An empty list leaves the chosen tracker alone. When a loaded list lacks it, the choice and
    // the selection are dropped, and the loop below moves on to the internships tracker, so the
    // model doesn't stay on an id that is gone.
    if (trackerID_ && !loaded.empty() &&
        std::none_of(loaded.begin(), loaded.end(),
                     [&](const TrackerInfo& t) { return t.id == *trackerID_; })) {
        setTrackerID(std::nullopt);
        setSelected(std::nullopt);
        setEmails({});
    }
    if (!trackerID_) {
        for (const TrackerInfo& t : loaded)
            if (t.isInternships) {
                setTrackerID(t.id);
                break;
            }
    }
}

QCoro::Task<void> InternshipsModel::refreshTrackers() {
    if (!store_) co_return;
    // A refresh running meanwhile goes on: both read the trackers, in the order asked.
    const Alive alive = alive_;
    struct Read {
        std::vector<TrackerInfo> trackers;
        bool builtinHoldsItems = false;
    };
    Read read;
    try {
        // showArchived_ is copied at the time of asking, so the store's work doesn't reach into
        // the model.
        auto loading = store_->call([archived = showArchived_](TrackerServices s) {
            return Read{s.applications.trackers(),
                        s.applications.holdsItems(TrackerInfo::internshipsID(), archived)};
        });
        read = co_await loading;
    } catch (...) {
        if (*alive) setFailed(true);
        co_return;
    }
    if (!*alive) co_return;
    takeTrackers(read.trackers);
    // Shares the trackers' signal, so it can fire a second time after takeTrackers.
    if (internshipsHoldItems_ != read.builtinHoldsItems) {
        internshipsHoldItems_ = read.builtinHoldsItems;
        Q_EMIT trackersChanged();
    }
}

QCoro::Task<void> InternshipsModel::refresh() {
    if (!store_) co_return;
    // Raised before the first wait. With passes 4 and 5 both waiting, pass 4 sees 5 when it
    // resumes and returns without publishing, whichever answer comes first.
    const quint64 generation = ++generation_;
    const Alive alive = alive_;
    // The flag must be tested first: after destruction generation_ can't be read.
    const auto current = [&] { return *alive && generation == generation_; };

    // 2, 3: the trackers and the shown one, with what the store's log says was written since
    // the last read (asked first, so a write made meanwhile is seen by the next refresh).
    // The selected item's details come with them: a refresh that keeps the lists needs no
    // other call.
    struct First {
        std::optional<StoreChanges> changes;
        std::vector<TrackerInfo> trackers;
        std::optional<ItemDetails> details;
    };
    First first;
    // Details are worth asking for only when the lists may be kept, which needs a held read.
    const std::optional<QUuid> asked = held_ ? selected_ : std::nullopt;
    try {
        auto loading = store_->call([after = logEnd_, asked](TrackerServices s) {
            First read;
            read.changes = s.applications.changesAfter(after);
            read.trackers = s.applications.trackers();
            // An item gone or unreadable is left to the later steps, which say so.
            if (asked) {
                try {
                    read.details = detailsOf(s.applications, *asked);
                } catch (...) {
                }
            }
            return read;
        });
        first = co_await loading;
    } catch (...) {
        if (current()) setFailed(true);
        co_return;
    }
    if (!current()) co_return;
    // Must come before shownID and the filter are taken, since it can change the tracker and
    // thereby drop held_.
    takeTrackers(first.trackers);
    const QUuid shown = shownID();
    const bool archived = showArchived_;
    const std::optional<JobKind> filter = isInternships() ? kindFilter_ : std::nullopt;
    const Clock::WallTime readAt = now();
    const std::optional<std::int64_t> logEnd =
        first.changes ? std::optional<std::int64_t>(first.changes->end) : std::nullopt;
    // What the last whole read holds stays where no logged write can have changed it, for the
    // same tracker and filters, within the hour (the flow's quiet items count from now). A
    // shared tracker's approvers are kept outside the log, so it is always read.
    const std::optional<TrackerInfo> shownInfo = tracker();
    // A list read at 10:00 can be kept at 10:59 but not at 11:00, nor at 9:50 if the clock was set
    // back. An earlier failure also forces a whole read.
    const bool same = held_ && first.changes && !failed_ && held_->tracker == shown &&
                      held_->archived == archived && held_->filter == filter && readAt >= held_->at &&
                      readAt - held_->at < std::chrono::hours(1) && !(shownInfo && shownInfo->teamID);
    // Writes to other tables don't count against keeping.
    const bool keep = same && !first.changes->touches(trackerTables);
    // Where the log names every item written and nothing else of the tracker, only those
    // items are read again.
    const bool patch = same && !keep && held_->placed && first.changes->onlyItems(trackerTables);
    if (keep) {
        // The log position moves on although nothing was read, so the next refresh asks only about
        // later writes. held_->at stays, here and after a patch, so the hour runs from the last
        // whole read.
        logEnd_ = logEnd;
    } else {
        Patched patched = Patched::cannot;
        if (patch) {
            auto patching = patchShown(shown, archived, first.changes->items, generation);
            patched = co_await patching;
            // A stopped patch returns before logEnd_ moves, so the next refresh is told of the
            // same writes again. Only `cannot` goes on to the whole read.
            if (patched == Patched::stopped) co_return;
        }
        if (patched == Patched::cannot) {
            // A list not yet read of this tracker, a large one, shows its first rows first; a
            // refresh while they show (a row clicked) goes on to the whole read.
            const bool holdsShown = (held_ && held_->tracker == shown && held_->archived == archived &&
                                     held_->filter == filter) ||
                                    (firstScreenCounts_ && firstScreenOf_ == std::pair(shown, filter));
            if (firstScreenFirst && !archived && !holdsShown) {
                auto showing = showFirstScreen(shown, generation);
                co_await showing;
                if (!current()) co_return;
            }
            HeldRead held;
            held.tracker = shown;
            held.archived = archived;
            held.filter = filter;
            held.at = readAt;
            auto reading = readShown(shown, archived, generation, held);
            const bool read = co_await reading;
            // A tracker read whole reads pages from much of the store and leaves the heap
            // of its copies: both go back once the work settles.
            HeapTrim::afterLargeWork();
            // A read that failed or was overtaken leaves logEnd_ where it was.
            if (!read) co_return;
            // Stored only now, because the setters called in readShown have been dropping held_
            // all along.
            held_ = std::move(held);
        }
        // This is the position from before the lists were read. A write that landed meanwhile is
        // reported once more next time and read twice, but not missed.
        logEnd_ = logEnd;
    }

    // 11 to 13: the selected item.
    if (!selected_) {
        setFailed(false);
        co_return;
    }
    const QUuid item = *selected_;
    // Looks in the unfiltered list, so changing the kind filter doesn't drop the selection; an
    // item deleted, or archived while archived ones are hidden, does.
    if (std::none_of(unfiltered().begin(), unfiltered().end(),
                     [&](const ApplicationSummary& i) { return i.id == item; })) {
        setSelected(std::nullopt);
        clearSelectionDetails();
        setFailed(false);
        co_return;
    }
    // The selection may have been set anew during the wait, so details asked for another item
    // aren't shown. After a patch or a whole read they are read again below.
    if (keep && first.details && asked == item) {
        showDetails(*this, std::move(*first.details));
        co_return;
    }
    auto details = readSelected(item, generation);
    co_await details;
}

// Shows the first rows of a long list while the whole read is still to come. It returns no result
// because the caller goes on to that read in any case, so a failure here is passed over.
QCoro::Task<void> InternshipsModel::showFirstScreen(QUuid shown, quint64 generation) {
    const Alive alive = alive_;
    const std::optional<JobKind> kind = isInternships() ? kindFilter_ : std::nullopt;
    std::optional<FirstScreen> screen;
    std::vector<StageInfo> stages;
    try {
        auto loading = store_->call([shown, kind, above = firstScreenAbove](TrackerServices s) {
            std::pair<std::optional<FirstScreen>, std::vector<StageInfo>> read;
            read.first = s.applications.firstScreen(shown, kind, firstScreenRows, above);
            // The rows name their stages.
            if (read.first) read.second = s.applications.stages(shown);
            return read;
        });
        std::tie(screen, stages) = co_await loading;
    } catch (...) {
        // The whole read that follows says whether the store fails.
        co_return;
    }
    // If the rows are already the whole list, say 30 of 30, nothing is shown here, since the read
    // that follows brings the same rows. With 30 of 500 they are published.
    if (!*alive || generation != generation_ || shownID() != shown || !screen ||
        screen->items.size() >= std::size_t(screen->counts.all))
        co_return;
    setStages(std::move(stages));
    if (isInternships() && internshipsHoldItems_ != (screen->counts.all > 0)) {
        internshipsHoldItems_ = screen->counts.all > 0;
        Q_EMIT trackersChanged();
    }
    // Set directly, since setUnfiltered would clear the first-screen counts and stages. held_ goes
    // because the list is now only a part, and firstScreenOf_ keeps a refresh in the meantime from
    // showing the same screen again.
    unfiltered_ = std::make_shared<const std::vector<ApplicationSummary>>(std::move(screen->items));
    firstScreenCounts_ = screen->counts;
    firstScreenStages_ = std::move(screen->stages);
    firstScreenOf_ = {shown, kind};
    held_.reset();
    Q_EMIT unfilteredChanged();
    setGroups(grouped(unfiltered_, kind));
}

// Reads the tracker in several store calls and publishes each part as it arrives, so a later
// failure leaves the earlier parts shown. Returns false when it failed or was overtaken. `held` is
// filled along the way, also from inside the store call, and so must live until this ends; the
// caller stores it on success.
QCoro::Task<bool> InternshipsModel::readShown(QUuid shown, bool archived, quint64 generation,
                                              HeldRead& held) {
    const Alive alive = alive_;
    const auto current = [&] { return *alive && generation == generation_; };

    // 4, 5: the items, grouped; for the built-in tracker, the flow paths of its unarchived
    // items from the same read (8 to 10 name the flow).
    const std::optional<JobKind> kind = isInternships() ? kindFilter_ : std::nullopt;
    const bool builtin = shown == TrackerInfo::internshipsID();
    std::vector<ApplicationSummary> items;
    std::vector<FlowPath> paths;
    try {
        const Clock::WallTime at = now();
        auto loading = store_->call([shown, archived, builtin, at, kind, &held](TrackerServices s) {
            std::pair<std::vector<ApplicationSummary>, std::vector<FlowPath>> read;
            // Places are what lets a later refresh patch this list. They count only when there is
            // exactly one for each item.
            if (std::optional<PlacedItems> placed = s.applications.placedApplications(shown, archived)) {
                read.first = std::move(placed->items);
                held.places = std::move(placed->places);
                held.placed = held.places.size() == read.first.size();
            } else {
                read.first = s.applications.applications(shown, archived);
            }
            if (builtin) {
                if (!archived) {
                    read.second = s.applications.flowPaths(read.first, at, kind);
                } else {
                    std::vector<ApplicationSummary> open;
                    std::copy_if(read.first.begin(), read.first.end(), std::back_inserter(open),
                                 [](const ApplicationSummary& item) { return !item.archivedAt; });
                    read.second = s.applications.flowPaths(open, at, kind);
                }
            }
            return read;
        });
        std::tie(items, paths) = co_await loading;
    } catch (...) {
        if (current()) setFailed(true);
        co_return false;
    }
    // The tracker can be switched by its setter without a new generation, so the id is checked as
    // well.
    if (!current() || shownID() != shown) co_return false;
    if (isInternships() && internshipsHoldItems_ != !items.empty()) {
        internshipsHoldItems_ = !items.empty();
        Q_EMIT trackersChanged();
    }
    const auto takesPath = [&](const ApplicationSummary& item) {
        return !item.archivedAt && takesFlowPath(item, kind);
    };
    // Paths are handed out below by position, so their number must match the items that take one.
    // If not, the list is marked as unfit for patching and the flow is computed straight from the
    // paths.
    if (builtin && held.placed)
        held.placed = std::size_t(std::count_if(items.begin(), items.end(), takesPath)) == paths.size();
    if (builtin && held.placed) {
        // Each open item's path, as the store read them in list order.
        std::unordered_map<FlowPath, int, PathHash> distinct;
        // For an open, an archived and an open item with paths P and P, held.paths becomes [P] and
        // pathOf [0, -1, 0].
        held.pathOf.reserve(items.size());
        std::size_t next = 0;
        for (const ApplicationSummary& item : items)
            held.pathOf.push_back(takesPath(item) ? internPath(distinct, held.paths, std::move(paths[next++]))
                                                  : -1);
        paths.clear();
        showHeldFlow(held);
    }
    setUnfiltered(std::move(items));
    // Built on unfiltered_ itself, because patchShown later requires every group to point into
    // that very list.
    setGroups(grouped(unfiltered_, kind));

    // 6, 7: the stages and, in a shared tracker, their approvers.
    std::vector<StageInfo> loadedStages;
    try {
        auto loading = store_->call([shown](TrackerServices s) { return s.applications.stages(shown); });
        loadedStages = co_await loading;
    } catch (...) {
        if (current()) setFailed(true);
        co_return false;
    }
    if (!current()) co_return false;
    setStages(loadedStages);
    // Emptied first, so approvers from the tracker shown before don't linger while the new ones
    // come in one stage at a time.
    setStageApprovers({});
    const std::optional<TrackerInfo> shownTracker = tracker();
    if (shownTracker && shownTracker->teamID && approvalContext && store_->servesApprovals()) {
        if (const std::optional<ApprovalContext> context = approvalContext(*shownTracker->teamID)) {
            const TeamRoles roles = context->roles();
            for (const StageInfo& stage : loadedStages) {
                // Only custom stages have an id to ask approvers by; built-in ones are skipped.
                const QUuid* custom = stage.ref.customID();
                if (!custom) continue;
                QStringList approvers;
                try {
                    auto loading = store_->call([id = *custom, roles](TrackerServices s) {
                        return s.approvals->approvers(id, roles);
                    });
                    approvers = co_await loading;
                } catch (...) {
                    if (current()) setFailed(true);
                    co_return false;
                }
                if (!current()) co_return false;
                stageApprovers_.insert(stage.ref, approvers);
                Q_EMIT stageApproversChanged();
            }
        }
    }

    // 8 to 10: fields and values; the flow paths came with the items.
    std::pair<std::vector<TrackerField>, FieldValues> data;
    try {
        auto loading = store_->call([shown](TrackerServices s) {
            return std::pair(s.applications.fields(shown), s.applications.fieldValues(shown));
        });
        data = co_await loading;
    } catch (...) {
        if (current()) setFailed(true);
        co_return false;
    }
    if (!current()) co_return false;
    setFields(std::move(data.first));
    setValues(std::move(data.second));
    // When the items are placed, showHeldFlow has already published the flow. For other trackers
    // paths is empty.
    if (!builtin || !held.placed) {
        setLinks(ApplicationFlow::links(paths));
        setReached(ApplicationFlow::reached(paths));
    }
    co_return true;
}

// Counts how many items take each distinct path: pathOf [0, -1, 0, 1] gives times [2, 1]. After a
// patch a path may have no items left; it stays in the list with 0, so the other indexes keep
// their meaning.
void InternshipsModel::showHeldFlow(const HeldRead& held) {
    std::vector<int> times(held.paths.size(), 0);
    for (const int path : held.pathOf)
        if (path >= 0) ++times[std::size_t(path)];
    setLinks(ApplicationFlow::links(held.paths, times));
    setReached(ApplicationFlow::reached(held.paths, times));
}

// Reads only the written items and works them into the held list, groups, values and flow.
// `stopped` means failed or overtaken, `cannot` that the caller must read everything, and `done`
// that all is published. Both early results are given before any list is changed.
QCoro::Task<InternshipsModel::Patched> InternshipsModel::patchShown(QUuid shown, bool archived,
                                                                    QSet<QUuid> ids, quint64 generation) {
    const Alive alive = alive_;
    const auto current = [&] { return *alive && generation == generation_; };
    const std::optional<JobKind> kind = isInternships() ? kindFilter_ : std::nullopt;
    std::optional<PlacedItems> read;
    try {
        auto loading = store_->call([shown, archived, ids, at = now(), kind](TrackerServices s) {
            return s.applications.placedApplications(shown, archived, ids, at, kind);
        });
        read = co_await loading;
    } catch (...) {
        if (current()) setFailed(true);
        co_return Patched::stopped;
    }
    if (!current() || shownID() != shown) co_return Patched::stopped;
    const bool builtin = shown == TrackerInfo::internshipsID();
    // Anything set from elsewhere meanwhile, or a read the lists cannot take, reads them whole.
    const std::vector<ApplicationSummary>& old = *unfiltered_;
    // A setter may have dropped held_ during the wait. The places and paths run parallel to the
    // list, so a difference in length would pair items with the wrong ones.
    if (!read || !held_ || !held_->placed || held_->places.size() != old.size() ||
        (builtin && held_->pathOf.size() != old.size()) || read->places.size() != read->items.size() ||
        read->paths.size() != read->items.size())
        co_return Patched::cannot;
    // Tests by address, not by id: further down a group's item is turned into a list index by
    // subtracting pointers, which has meaning only within this one array.
    const auto inOld = [&](const ApplicationSummary& item) {
        return !old.empty() && &item >= old.data() && &item < old.data() + old.size();
    };
    for (const CompanyGroup& group : groups_)
        if (!std::all_of(group.applications.begin(), group.applications.end(), inOld))
            co_return Patched::cannot;
    // Taken out here and put back at the end. There is no wait in between, so no other pass can
    // find it missing.
    HeldRead held = std::move(*held_);

    std::unordered_map<FlowPath, int, PathHash> distinct;
    // Entering the known paths first keeps their numbers, which the untouched items still refer
    // to.
    if (builtin)
        for (std::size_t n = 0; n < held.paths.size(); ++n) distinct.emplace(held.paths[n], int(n));
    // Moves the path out of the read, so it may be called only once for each item.
    const auto pathOfRead = [&](std::size_t n) {
        if (!builtin || !read->paths[n]) return -1;
        return internPath(distinct, held.paths, std::move(*read->paths[n]));
    };

    // The items written leave the held list and their new rows go in where the store's
    // order puts them. The held list never changes (the groups point into it): the new one
    // is a copy.
    PlacedMerge merged = mergePlaced(old, held.places, ids, *read);
    // Both the old and the new company of an item count: one moved from A to B changes A's group
    // as well as B's.
    QSet<QString> companies;
    for (const ApplicationSummary& item : read->items) companies.insert(item.companyKey);
    for (const std::size_t o : merged.goneAt) companies.insert(old[o].companyKey);
    const bool same = merged.same;
    std::vector<int> pathOf;
    if (builtin) {
        // Sized from the merged items, so this must come before they are moved into the new list.
        // If b of [a, b, c] was rewritten and now comes first, a and c carry their paths to
        // positions 1 and 2, and position 0 gets the path just read.
        pathOf.assign(merged.items.size(), -1);
        std::vector<bool> gone(old.size(), false);
        for (const std::size_t o : merged.goneAt) gone[o] = true;
        for (std::size_t o = 0; o < old.size(); ++o)
            if (!gone[o]) pathOf[merged.movedTo[o]] = held.pathOf[o];
        for (std::size_t n = 0; n < merged.cameAt.size(); ++n) pathOf[merged.cameAt[n]] = pathOfRead(n);
    }
    std::vector<std::size_t> movedTo = std::move(merged.movedTo);
    std::vector<std::int64_t> places = std::move(merged.places);
    // When nothing in the rows changed, the same list is kept, and with it the groups that point
    // into it.
    const ItemList made = same ? unfiltered_ : sharedItemList(std::move(merged.items));
    const std::vector<ApplicationSummary>& items = *made;

    // Only the companies of the items written are grouped again; each goes back where the
    // groups' order puts it. The others point into the new list.
    const ItemList all = made;
    std::vector<CompanyGroup> groups;
    if (!same) {
        groups.reserve(groups_.size() + companies.size());
        GroupItems::Pointers order;
        order.reserve(old.size());
        std::vector<std::size_t> from;
        from.reserve(groups_.size());
        for (const CompanyGroup& group : groups_) {
            // Recorded for skipped groups too, so that from[g] goes on matching groups_[g].
            from.push_back(order.size());
            if (companies.contains(group.id)) continue;
            for (const ApplicationSummary& item : group.applications)
                order.push_back(&items[movedTo[std::size_t(&item - old.data())]]);
        }
        const auto shared = std::make_shared<const GroupItems::Pointers>(std::move(order));
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            const CompanyGroup& group = groups_[g];
            if (companies.contains(group.id)) continue;
            groups.push_back(
                {group.id, group.name, GroupItems(all, shared, from[g], group.applications.size())});
        }
        for (CompanyGroup& group : grouped(all, kind, &companies)) {
            // The groups carried over keep their order, since none of their items changed, so a
            // search by groupBefore finds the place. A company whose last item left isn't among
            // the regrouped ones and so disappears.
            const auto at = std::upper_bound(
                groups.begin(), groups.end(), group,
                [this](const CompanyGroup& a, const CompanyGroup& b) { return groupBefore(a, b); });
            groups.insert(at, std::move(group));
        }
    }

    FieldValues values = values_;
    bool valuesMoved = false;
    for (const QUuid& id : ids) {
        const auto was = values.constFind(id);
        const auto fresh = read->values.constFind(id);
        // Covers values added, changed and removed. An item with none before and after, or with
        // equal ones, is passed over, so valuesChanged is sent only for a real difference.
        const bool had = was != values.cend(), has = fresh != read->values.cend();
        if (had == has && (!had || *was == *fresh)) continue;
        valuesMoved = true;
        if (has)
            values.insert(id, *fresh);
        else
            values.remove(id);
    }

    if (isInternships() && internshipsHoldItems_ != !items.empty()) {
        internshipsHoldItems_ = !items.empty();
        Q_EMIT trackersChanged();
    }
    if (!same) {
        // List and groups are both replaced before either signal, so a listener to the first
        // doesn't find new items beside groups of the old list.
        unfiltered_ = all;
        groups_ = std::move(groups);
        Q_EMIT unfilteredChanged();
        Q_EMIT groupsChanged();
    }
    if (valuesMoved) {
        values_ = std::move(values);
        Q_EMIT valuesChanged();
    }
    // Stored even when the rows are unchanged, as the places belong to the latest merge.
    held.places = std::move(places);
    if (builtin) {
        held.pathOf = std::move(pathOf);
        showHeldFlow(held);
    }
    // Comes after showHeldFlow, whose setters reset held_ when the flow changes.
    held_ = std::move(held);
    co_return Patched::done;
}

// On failure the details shown before stay and only the failed flag changes.
QCoro::Task<void> InternshipsModel::readSelected(QUuid item, quint64 generation) {
    const Alive alive = alive_;
    const auto current = [&] { return *alive && generation == generation_; };
    ItemDetails details;
    try {
        auto loading = store_->call([item](TrackerServices s) { return detailsOf(s.applications, item); });
        details = co_await loading;
    } catch (...) {
        if (current()) setFailed(true);
        co_return;
    }
    if (!current()) co_return;
    showDetails(*this, std::move(details));
}

namespace {

QCoro::Task<void> refreshWhileAsked(QPointer<InternshipsModel> model, bool* again, bool* running,
                                    std::shared_ptr<bool> alive);

}  // namespace

// Folds requests together: three calls during a running pass lead to one further pass, not three.
// The task isn't awaited; it reports back through the two flags.
void InternshipsModel::refreshSoon() {
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    refreshWhileAsked(QPointer<InternshipsModel>(this), &refreshAgain_, &refreshing_, alive_);
}

namespace {

// Holds the model weakly: a model gone between two refreshes ends the loop.
QCoro::Task<void> refreshWhileAsked(QPointer<InternshipsModel> model, bool* again, bool* running,
                                    std::shared_ptr<bool> alive) {
    if (!model) co_return;
    *again = false;
    do {
        *again = false;
        // The request flag is lowered before the pass starts, so a call arriving during the pass
        // is kept and runs the loop again.
        auto pass = model->refresh();
        co_await pass;
        // Both flag pointers lead into the model, so this check must come before either is used
        // again. From here to lowering the running flag there is no wait in which a request could
        // be lost.
        if (!*alive || !model) co_return;
    } while (*again);
    *running = false;
}

}  // namespace

// The selection changes at once and its details follow with the refresh. Clearing the selection
// empties the details without waiting for the store.
QCoro::Task<void> InternshipsModel::select(std::optional<QUuid> item) {
    setSelected(item);
    if (!item) clearSelectionDetails();
    auto pass = refresh();
    co_await pass;
}

QCoro::Task<void> InternshipsModel::show(std::optional<JobKind> kind) {
    if (kind == kindFilter_) co_return;
    // Also drops held_, so the refresh below reads the list anew under this filter instead of
    // keeping or patching the old one.
    setKindFilter(kind);
    auto pass = refresh();
    co_await pass;
}

}  // namespace vantel
