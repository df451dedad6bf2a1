// Trackers and tracker items kept in memory, for model tests. Names, roles, checklist
// texts and values follow the store's cleaning, limits and errors (invalidName, nameTaken,
// notFound, invalidValue); filing files by company and role key (parents and aliases are
// not followed) and moves stages by the store's advance rule. Emails become known through
// trackerReference(). failNext() makes the next call throw, once. Not thread-safe.
#pragma once

#include "Notes/Organizer/ApplicationServing.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Support/Clock.h"

#include <map>

namespace vantel {

// Keeps trackers, items and emails in separate maps and ties them together by id. An email names
// the item it is filed under, while stages and fields live inside their tracker, and events,
// checklist entries and field values live inside their item. Calls that carry only the id of an
// inner record, such as a field or a checklist entry, therefore have to find its owner first.
// Setup calls write straight into this state and can arm one failure ahead of the call under test.
class InMemoryApplications final : public ApplicationServing {
public:
    explicit InMemoryApplications(const Clock& clock = Clock::system());

    // Test setup.
    void failNext(OrganizerError error) { nextFailure_ = std::move(error); }
    // Replaces everything stored for the item. The item is not looked up, so people can be set for
    // an id that is not in items_ yet.
    void setPeople(const QUuid& item, ItemPeople people) { people_[item] = std::move(people); }
    int calls() const { return calls_; }
    // Marks a tracker as shared with a team (absent: not shared).
    void share(const QUuid& tracker, std::optional<QString> teamID) {
        // The at() lookup throws std::out_of_range for an unknown tracker, not the OrganizerError
        // that the serving calls use, so a wrong id in test setup shows up as a different kind of
        // exception.
        trackers_.at(tracker).info.teamID = std::move(teamID);
    }

    std::vector<TrackerInfo> trackers() override;
    QUuid addTracker(const QString& name) override;
    void renameTracker(const QUuid& tracker, const QString& name) override;
    void deleteTracker(const QUuid& tracker) override;
    std::vector<StageInfo> stages(const QUuid& tracker) override;
    StageRef addStage(const QString& name, const QUuid& tracker) override;
    void renameStage(const StageRef& stage, const QString& name) override;
    int deleteStage(const StageRef& stage) override;
    void moveStage(const StageRef& stage, int offset) override;
    void setStageEnds(const StageRef& stage, bool ends) override;

    std::vector<ApplicationSummary> applications(const std::optional<QUuid>& tracker,
                                                 bool includeArchived) override;
    std::vector<ApplicationSummary> applications() override;
    std::optional<ApplicationSummary> application(const MessageIdentity& email) override;
    std::vector<ApplicationEmail> emails(const QUuid& item) override;
    std::vector<FlowPath> flowPaths(Clock::WallTime now, const std::optional<JobKind>& kind) override;
    QUuid newApplication(const std::optional<QUuid>& tracker, const QString& companyKey,
                         const QString& companyName, const QString& role,
                         const std::vector<QUuid>& emails) override;
    using ApplicationServing::file;
    // Declaring this override would hide the base class's other overloads of the same name, so the
    // using line above has to stay for callers that use those through this type. The same holds
    // for importItems below.
    std::optional<QUuid> file(const ResolvedIdentity& email, const InternshipReading& reading,
                              const MessageLabel& label, const QStringList& parentMessageIDs) override;
    QUuid trackerReference(const ResolvedIdentity& email, const MessageLabel& label,
                           const std::optional<CompanyIdentity>& company) override;
    void moveEmail(const QUuid& email, const QUuid& item) override;
    void markNotInternship(const QUuid& email) override;
    void renameRole(const QUuid& item, const QString& role) override;
    void mergeApplication(const QUuid& source, const QUuid& target) override;
    void setStage(const QUuid& item, const StageRef& stage) override;
    void setDeadline(const QUuid& item, const std::optional<Clock::WallTime>& deadline) override;
    void archive(const QUuid& item) override;
    void unarchive(const QUuid& item) override;
    // Keeps no approvers, so every row starts where it says whatever the author.
    using ApplicationServing::importItems;
    int importItems(const std::vector<TrackerImport::Row>& rows, const QUuid& tracker,
                    const QString& fallbackRole, const std::optional<QString>& author,
                    const std::optional<TeamRoles>& roles) override;
    std::vector<ItemEvent> history(const QUuid& item) override;
    ItemPeople people(const QUuid& item) override;

    std::vector<ChecklistEntry> checklist(const QUuid& item) override;
    QUuid addChecklistEntry(const QString& text, const QUuid& item) override;
    void renameChecklistEntry(const QUuid& entry, const QString& text) override;
    void setChecklistEntry(const QUuid& entry, bool done) override;
    void deleteChecklistEntry(const QUuid& entry) override;
    std::vector<TrackerField> fields(const QUuid& tracker) override;
    QUuid addField(const QString& name, ItemFieldKind kind, const QUuid& tracker) override;
    void renameField(const QUuid& field, const QString& name) override;
    void deleteField(const QUuid& field) override;
    void moveField(const QUuid& field, int offset) override;
    FieldValues fieldValues(const QUuid& tracker) override;
    void setFieldValue(const std::optional<QString>& value, const QUuid& field, const QUuid& item) override;
    int valueCount(const QUuid& field) override;
    std::vector<ItemFieldDate> dateFieldValues() override;

private:
    // Stages and fields are held by value in their tracker, so erasing the tracker from trackers_
    // drops them too. Their place in the vector is their order.
    struct Tracker {
        TrackerInfo info;
        std::vector<StageInfo> ownStages;  // in order
        std::vector<TrackerField> fields;  // in order
    };
    struct Item {
        ApplicationSummary summary;
        // Stored beside the summary because findItem() looks for an item by tracker, company key
        // and role key, not by the role text that is shown.
        QString roleKey;
        bool imported = false;
        std::vector<ItemEvent> events;
        std::vector<ChecklistEntry> checklist;
        // Keyed by field id, while the fields themselves belong to the tracker. Removing a field
        // there does not by itself remove its values here.
        QHash<QUuid, QString> values;  // field -> value
    };
    struct Email {
        ApplicationEmail email;
        // Empty while the email is known but filed under no item. This is separate from the
        // ignored flag, so an email can be unfiled without being ignored.
        std::optional<QUuid> item;
        bool ignored = false;
    };

    void enter();
    // Reads the clock anew on each call, so a test clock that is moved forward takes effect at
    // once.
    Clock::WallTime now() const { return clock_->now(); }
    // The reference points into a map node. It stays good while other trackers are added or
    // erased, and ends when this tracker is erased.
    Tracker& requireTracker(const QUuid& id);
    Item& requireItem(const QUuid& id);
    // Gives the tracker together with a position in its stage vector. The position holds only
    // until a stage is added, removed or moved, so use it before any such change.
    std::pair<Tracker*, std::size_t> ownStage(const StageRef& stage);
    // Field calls such as renameField() receive only the field id, and fields are stored inside
    // their tracker, so the owner has to be searched for.
    Tracker* fieldTracker(const QUuid& field);
    void requireFreeName(const QString& cleaned, const std::optional<QUuid>& except);
    StageRef startStage(const Tracker& tracker);
    void event(Item& item, ItemEvent::Kind kind, std::optional<QString> oldValue,
               std::optional<QString> newValue);
    QUuid insertItem(const QUuid& tracker, const QString& companyKey, const QString& companyName,
                     const QString& role, const StageRef& stage, bool manual, bool imported);
    std::optional<QUuid> findItem(const QUuid& tracker, const QString& companyKey, const QString& roleKey);
    void link(const QUuid& email, const QUuid& item, ThreadItemSource source);
    void refresh(Item& item);
    void removeIfEmptied(const QUuid& item);
    void merge(const QUuid& source, const QUuid& target);
    ApplicationSummary summaryOf(const Item& item) const;

    // A plain pointer that owns nothing, so the clock has to outlive this object.
    const Clock* clock_;
    std::map<QUuid, Tracker> trackers_;
    // A std::map walks its keys in id order, which says nothing about the order of the trackers.
    // That order is held here, so adding or deleting a tracker must change both this list and
    // trackers_.
    std::vector<QUuid> trackerOrder_;
    // One map for the whole object, keyed by built-in stage. A name held here belongs to no single
    // tracker, unlike the names in ownStages.
    std::map<ApplicationStage, QString> builtinNames_;
    std::map<QUuid, Item> items_;
    std::map<QUuid, Email> emails_;
    std::map<QUuid, ItemPeople> people_;
    // Room for one failure only: a second failNext() before it is used replaces the first.
    std::optional<OrganizerError> nextFailure_;
    int calls_ = 0;
};

}  // namespace vantel
