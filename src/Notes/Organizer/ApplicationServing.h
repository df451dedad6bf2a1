// Trackers, their stages and fields, tracker items and everything kept on them, as the
// models reach them. Synchronous, one call at a time (see OrganizerServing.h); every
// operation may throw OrganizerError. Each write is one immediate transaction.
#pragma once

#include <QSet>

#include "Notes/Database/ChangeLog.h"
#include "Notes/Organizer/ApplicationEmail.h"
#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/ChecklistEntry.h"
#include "Notes/Organizer/CompanyIdentity.h"
#include "Notes/Organizer/FlowNode.h"
#include "Notes/Organizer/InternshipReading.h"
#include "Notes/Organizer/ItemEvent.h"
#include "Notes/Organizer/ItemFieldDate.h"
#include "Notes/Organizer/ItemPeople.h"
#include "Notes/Organizer/JobKind.h"
#include "Notes/Organizer/MessageLabel.h"
#include "Notes/Organizer/StageInfo.h"
#include "Notes/Organizer/TeamRoles.h"
#include "Notes/Organizer/TrackerField.h"
#include "Notes/Organizer/TrackerImport.h"
#include "Notes/Organizer/TrackerInfo.h"
#include "Notes/ResolvedIdentity.h"

#include <QHash>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace vantel {

// Item id -> (field id -> value text).
using FieldValues = QHash<QUuid, QHash<QUuid, QString>>;

// A tracker's items as a page keeps them, with what it takes to put an item read again in
// its place: each item's first sort key (its latest email, else its last change, in ms),
// newest first, then company name and role.
struct PlacedItems {
    std::vector<ApplicationSummary> items;  // in applications() order
    std::vector<std::int64_t> places;       // one per item
    // Of the items read alone only: the built-in tracker's flow path of each open item that
    // has one (none at saved or of another kind), and the values of the tracker's fields.
    std::vector<std::optional<FlowPath>> paths;
    FieldValues values;
};

// The first screen of a tracker's open items, for a page to show before the whole list is
// read: every open item of the companies whose newest emails come first, until their items
// of the kind number at least the rows asked, in applications() order; and the counts of
// all the tracker's open items, and of those at each stage.
struct FirstScreen {
    std::vector<ApplicationSummary> items;
    ItemCounts counts;
    QHash<StageRef, int> stages;
};

class ApplicationServing {
public:
    virtual ~ApplicationServing() = default;

    // Trackers and stages.
    virtual std::vector<TrackerInfo> trackers() = 0;
    virtual QUuid addTracker(const QString& name) = 0;
    virtual void renameTracker(const QUuid& tracker, const QString& name) = 0;
    virtual void deleteTracker(const QUuid& tracker) = 0;
    virtual std::vector<StageInfo> stages(const QUuid& tracker) = 0;
    virtual StageRef addStage(const QString& name, const QUuid& tracker) = 0;
    virtual void renameStage(const StageRef& stage, const QString& name) = 0;
    virtual int deleteStage(const StageRef& stage) = 0;
    virtual void moveStage(const StageRef& stage, int offset) = 0;
    virtual void setStageEnds(const StageRef& stage, bool ends) = 0;

    // Items.
    virtual std::vector<ApplicationSummary> applications(const std::optional<QUuid>& tracker,
                                                         bool includeArchived) = 0;
    virtual std::vector<ApplicationSummary> applications() = 0;
    // The unarchived items among `ids`, in the order of applications(): where the store can,
    // without reading every item.
    virtual std::vector<ApplicationSummary> applications(const QSet<QUuid>& ids) {
        std::vector<ApplicationSummary> items;
        for (ApplicationSummary& item : applications(std::nullopt, false))
            if (ids.contains(item.id)) items.push_back(std::move(item));
        return items;
    }
    // applications(tracker, includeArchived) with each item's place (every tracker's items
    // without one); none where the store cannot tell the places, and the list is then read
    // whole on every change.
    virtual std::optional<PlacedItems> placedApplications(const std::optional<QUuid>& tracker,
                                                          bool includeArchived) {
        (void)tracker;
        (void)includeArchived;
        return std::nullopt;
    }
    // The same of the items among `ids` alone (an item gone, archived or in another tracker
    // is left out), with a tracker's flow paths as of `now` for `kind` and field values.
    virtual std::optional<PlacedItems> placedApplications(const std::optional<QUuid>& tracker,
                                                          bool includeArchived, const QSet<QUuid>& ids,
                                                          Clock::WallTime now,
                                                          const std::optional<JobKind>& kind) {
        (void)tracker;
        (void)includeArchived;
        (void)ids;
        (void)now;
        (void)kind;
        return std::nullopt;
    }
    // None for a tracker of `above` open items or fewer (it is read whole at once), where
    // the store cannot tell the first companies without reading every item, or where they
    // cannot be told from the rest (items with no email, or too many alike).
    virtual std::optional<FirstScreen> firstScreen(const QUuid& tracker, const std::optional<JobKind>& kind,
                                                   int rows, int above) {
        (void)tracker;
        (void)kind;
        (void)rows;
        (void)above;
        return std::nullopt;
    }
    // Whether the tracker holds an item (an archived one only with `includeArchived`):
    // where the store can, without reading them.
    virtual bool holdsItems(const QUuid& tracker, bool includeArchived) {
        return !applications(tracker, includeArchived).empty();
    }
    virtual std::optional<ApplicationSummary> application(const MessageIdentity& email) = 0;
    virtual std::vector<ApplicationEmail> emails(const QUuid& item) = 0;
    virtual std::vector<FlowPath> flowPaths(Clock::WallTime now, const std::optional<JobKind>& kind) = 0;
    // The same over the built-in tracker's items just read (its unarchived ones, in list
    // order): where the store can, without reading them again.
    virtual std::vector<FlowPath> flowPaths(const std::vector<ApplicationSummary>& items, Clock::WallTime now,
                                            const std::optional<JobKind>& kind) {
        (void)items;
        return flowPaths(now, kind);
    }
    virtual QUuid newApplication(const std::optional<QUuid>& tracker, const QString& companyKey,
                                 const QString& companyName, const QString& role,
                                 const std::vector<QUuid>& emails) = 0;
    virtual std::optional<QUuid> file(const ResolvedIdentity& email, const InternshipReading& reading,
                                      const MessageLabel& label, const QStringList& parentMessageIDs) = 0;
    std::optional<QUuid> file(const ResolvedIdentity& email, const InternshipReading& reading,
                              const MessageLabel& label) {
        return file(email, reading, label, {});
    }
    virtual QUuid trackerReference(const ResolvedIdentity& email, const MessageLabel& label,
                                   const std::optional<CompanyIdentity>& company) = 0;
    virtual void moveEmail(const QUuid& email, const QUuid& item) = 0;
    virtual void markNotInternship(const QUuid& email) = 0;
    virtual void renameRole(const QUuid& item, const QString& role) = 0;
    virtual void mergeApplication(const QUuid& source, const QUuid& target) = 0;
    virtual void setStage(const QUuid& item, const StageRef& stage) = 0;
    virtual void setDeadline(const QUuid& item, const std::optional<Clock::WallTime>& deadline) = 0;
    virtual void archive(const QUuid& item) = 0;
    virtual void unarchive(const QUuid& item) = 0;
    // `author` and `roles` as requestStage takes them: a row whose stage needs an approval
    // the author cannot give starts at the tracker's first own stage with a request for
    // that stage, as a received new item does. Without an author rows start where they say.
    virtual int importItems(const std::vector<TrackerImport::Row>& rows, const QUuid& tracker,
                            const QString& fallbackRole, const std::optional<QString>& author,
                            const std::optional<TeamRoles>& roles) = 0;
    int importItems(const std::vector<TrackerImport::Row>& rows, const QUuid& tracker,
                    const QString& fallbackRole) {
        return importItems(rows, tracker, fallbackRole, std::nullopt, std::nullopt);
    }
    virtual std::vector<ItemEvent> history(const QUuid& item) = 0;
    virtual ItemPeople people(const QUuid& item) = 0;

    // Checklists, fields and values.
    virtual std::vector<ChecklistEntry> checklist(const QUuid& item) = 0;
    virtual QUuid addChecklistEntry(const QString& text, const QUuid& item) = 0;
    virtual void renameChecklistEntry(const QUuid& entry, const QString& text) = 0;
    virtual void setChecklistEntry(const QUuid& entry, bool done) = 0;
    virtual void deleteChecklistEntry(const QUuid& entry) = 0;
    virtual std::vector<TrackerField> fields(const QUuid& tracker) = 0;
    virtual QUuid addField(const QString& name, ItemFieldKind kind, const QUuid& tracker) = 0;
    virtual void renameField(const QUuid& field, const QString& name) = 0;
    virtual void deleteField(const QUuid& field) = 0;
    virtual void moveField(const QUuid& field, int offset) = 0;
    virtual FieldValues fieldValues(const QUuid& tracker) = 0;
    virtual void setFieldValue(const std::optional<QString>& value, const QUuid& field,
                               const QUuid& item) = 0;
    virtual int valueCount(const QUuid& field) = 0;
    virtual std::vector<ItemFieldDate> dateFieldValues() = 0;

    // What the writes after entry `after` of the store's change log changed (as
    // ThreadServing's); none where no log is kept, and a reader then reads everything.
    virtual std::optional<StoreChanges> changesAfter(std::optional<std::int64_t> after) {
        (void)after;
        return std::nullopt;
    }
};

}  // namespace vantel
