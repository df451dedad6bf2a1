/*
 * Holds the built-in tracker templates and creates trackers from them in a store. Names, stages
 * and fields are not kept per object but looked up by kind_ in one shared table. make() first
 * turns down a name that is already in use, then adds the tracker, its stages and its fields in
 * that order, because stages and fields are attached through the id that adding the tracker
 * returns.
 */
#include "Setup/StarterTracker.h"

#include "Notes/Organizer/OrganizerNaming.h"
#include "Support/Text.h"

namespace vantel {

namespace {

using Kind = StarterTracker::Kind;
using Stage = StarterTracker::Stage;
using Field = StarterTracker::Field;

// `raw` has several uses: fromRaw() recognises a starter by it, name() is built from it for every
// kind but dealFlow, and the setup sentences show it. A change to it reaches all of them.
struct Template {
    Kind kind;
    const char* raw;
    QStringList open;
    QStringList ending;
    std::vector<Field> fields;
};

// The rows must stand in the order of the Kind enum, since templateOf() uses the kind as an index
// without a check. A misplaced row would give a tracker another one's stages, and a kind without a
// row would read past the end. allCases() and the setup menu follow this order too.
const std::vector<Template>& templates() {
    static const std::vector<Template> all{
        {Kind::deals,
         "deals",
         {"Lead", "Proposal", "Negotiating"},
         {"Won", "Lost"},
         {{"Value", ItemFieldKind::amount}}},
        {Kind::clients, "clients", {"Prospect", "Active", "Paused"}, {"Ended"}, {}},
        {Kind::vendors, "vendors", {"Requested", "Quoted", "Ordered"}, {"Received"}, {}},
        {Kind::invoices, "invoices", {"Sent", "Overdue"}, {"Paid"}, {}},
        {Kind::events,
         "events",
         {"Inquiry", "Booked", "Confirmed"},
         {"Wrapped up"},
         {{"Venue", ItemFieldKind::text}, {"Date", ItemFieldKind::date}}},
        {Kind::hiring,
         "hiring",
         {"Applied", "Screen", "Interview"},
         {"Offer", "Declined"},
         {{"Owner", ItemFieldKind::person}}},
        {Kind::approvals, "approvals", {"Requested", "In review"}, {"Approved", "Rejected"}, {}},
        {Kind::dealFlow,
         "dealFlow",
         {"Sourced", "First meeting", "Diligence", "Term sheet"},
         {"Invested", "Passed"},
         {{"Check size", ItemFieldKind::amount}, {"Lead partner", ItemFieldKind::person}}},
        {Kind::fundraising,
         "fundraising",
         {"Contacted", "Pitched", "Follow-up", "Diligence"},
         {"Committed", "Passed"},
         {{"Amount", ItemFieldKind::amount}, {"Partner", ItemFieldKind::person}}},
        {Kind::bookings,
         "bookings",
         {"Inquiry", "Hold", "Negotiating", "Contracted"},
         {"Performed", "Declined"},
         {{"Fee", ItemFieldKind::amount}, {"Date", ItemFieldKind::date}, {"Venue", ItemFieldKind::text}}},
    };
    return all;
}

const Template& templateOf(Kind kind) {
    return templates()[static_cast<std::size_t>(kind)];
}

// Case folded without a locale, then composed: how tracker names are told apart.
QString comparisonKey(const QString& name) {
    return Text::nfc(Text::foldCase(name));
}

}  // namespace

std::vector<StarterTracker> StarterTracker::allCases() {
    std::vector<StarterTracker> all;
    for (const Template& entry : templates()) all.emplace_back(entry.kind);
    return all;
}

std::optional<StarterTracker> StarterTracker::fromRaw(const QString& raw) {
    for (const Template& entry : templates())
        if (raw == QLatin1String(entry.raw)) return StarterTracker(entry.kind);
    return std::nullopt;
}

QString StarterTracker::rawValue() const {
    return QLatin1String(templateOf(kind_).raw);
}

QString StarterTracker::name() const {
    // Raising the first letter turns "deals" into "Deals", but would turn "dealFlow" into
    // "DealFlow", without the space.
    if (kind_ == Kind::dealFlow) return QStringLiteral("Deal Flow");
    const QString raw = rawValue();
    return raw.left(1).toUpper() + raw.mid(1);
}

std::vector<Stage> StarterTracker::stages() const {
    const Template& entry = templateOf(kind_);
    std::vector<Stage> result;
    // Open stages go before the ending ones, and addStages() creates them in that order: for deals
    // Lead, Proposal and Negotiating, then Won and Lost marked as ends.
    for (const QString& name : entry.open) result.push_back({name, false});
    for (const QString& name : entry.ending) result.push_back({name, true});
    return result;
}

std::vector<Field> StarterTracker::fields() const {
    return templateOf(kind_).fields;
}

bool StarterTracker::make(ApplicationServing& store, const std::optional<QString>& given) const {
    const QString name = given.value_or(this->name());
    // When cleanName() yields nothing, the key is made from the name as it was given.
    const QString key = comparisonKey(OrganizerNaming::cleanName(name).value_or(name));
    // Keys ignore case, so an existing tracker called "deals" stops a new "Deals", and the store
    // is left unchanged.
    for (const TrackerInfo& tracker : store.trackers())
        if (comparisonKey(tracker.name) == key) return false;
    addStages(store.addTracker(name), store);
    return true;
}

void StarterTracker::addStages(const QUuid& tracker, ApplicationServing& store) const {
    for (const Stage& stage : stages()) {
        const StageRef ref = store.addStage(stage.name, tracker);
        // Open stages are not touched again and stay as addStage() made them.
        if (stage.ends) store.setStageEnds(ref, true);
    }
    // Templates with an empty field list, such as clients and invoices, add nothing here.
    for (const Field& field : fields()) store.addField(field.name, field.kind, tracker);
}

}  // namespace vantel
