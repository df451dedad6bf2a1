/*
 * Removes one refused record from a backup snapshot together with the records that refer to it,
 * and puts such a record into words for the user. leaveOut() picks the section by the kind string,
 * takes the record's id, erases the record, then erases its dependents by that id and last sweeps
 * out emails that no remaining record uses. name() follows ids from a link record to the things it
 * joins. Both take a position in the section as it stands, so the name must be asked for before
 * the removal shifts later records down.
 */
#include "Backup/BackupLeftOutRecords.h"

#include "Backup/BackupChecks.h"
#include "Backup/BackupReader.h"
#include "Support/Text.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace vantel {

using namespace backupchecks;

namespace {

using LeftOutIds = std::unordered_set<std::string>;

// Ids compared as the reader compares them: canonical when they parse, else as stored.
std::string leftOutKey(const std::string& id) {
    // Two spellings of one id that parse to the same canonical form give the same key, so a link
    // written differently from its target is still found. An id that does not parse matches only
    // the exact same text.
    return BackupReader::canonicalId(id).value_or(id);
}

// Whitespace is collapsed before the cut, so a run of blanks does not use up the 40 characters;
// the quotes are added afterwards and do not count.
QString leftOutQuoted(const std::string& text) {
    return QStringLiteral("\u201C") + Text::truncatedCharacters(Text::collapseWhitespace(q(text)), 40) +
           QStringLiteral("\u201D");
}

// `field` picks the id to test out of a record, so one function serves a section's own ids and its
// links to others. `keys` must already have gone through leftOutKey(), since only the record's
// side is converted here. An empty set erases nothing.
template <typename Record, typename Field>
void eraseLeftOut(std::vector<Record>& section, Field field, const LeftOutIds& keys) {
    if (keys.empty()) return;
    std::erase_if(section, [&](const Record& r) { return keys.contains(leftOutKey(field(r))); });
}

// The id at `index`, unless another record of the section carries it too: a repeated id
// leaves its dependents with the record that keeps it.
template <typename Record>
LeftOutIds soleLeftOutId(const std::vector<Record>& section, std::size_t index) {
    const std::string id = leftOutKey(section[index].id);
    // With tags A, B, A and index 2, the first A matches at i = 0 and the set comes back empty, so
    // links to A stay. With index 1 the set is {B} and its links go.
    for (std::size_t i = 0; i < section.size(); ++i)
        if (i != index && leftOutKey(section[i].id) == id) return {};
    return {id};
}

// The items themselves may already be gone: after a single refused application is erased by
// position, only the five dependent sections still have something to erase here.
void dropLeftOutItems(BackupSnapshot& s, const LeftOutIds& items) {
    if (items.empty()) return;
    eraseLeftOut(s.applications, [](const auto& r) { return r.id; }, items);
    const auto item = [](const auto& r) { return r.applicationId; };
    eraseLeftOut(s.applicationEmails, item, items);
    eraseLeftOut(s.applicationAliases, item, items);
    eraseLeftOut(s.itemChecklist, item, items);
    eraseLeftOut(s.itemFieldValues, item, items);
    eraseLeftOut(s.itemEvents, item, items);
}

// The custom stage an item stands at, as the reader reads "custom:<id>".
std::optional<std::string> leftOutStage(const BackupApplication& item) {
    // Only a stage with the prefix at position 0 names a custom stage. The prefix is 7 characters
    // long, so "custom:ab12" yields the key of "ab12".
    if (item.stage.rfind("custom:", 0) != 0) return std::nullopt;
    return leftOutKey(item.stage.substr(7));
}

// A reference nothing holds any more is no email of the backup: it goes with its subject.
void dropUnheldEmails(BackupSnapshot& s) {
    // The references still in use are collected first, across the whole snapshot, and the rest
    // erased afterwards. A section with an emailReferenceId that is missing from this list would
    // not keep its emails, so a new one must be added here.
    LeftOutIds held;
    const auto hold = [&](const auto& section) {
        for (const auto& r : section) held.insert(leftOutKey(r.emailReferenceId));
    };
    hold(s.notes);
    hold(s.chainItems);
    hold(s.threadItems);
    hold(s.applicationEmails);
    hold(s.applicationIgnored);
    hold(s.emailTags);
    hold(s.emailStatus);
    hold(s.emailReminders);
    hold(s.emailPins);
    hold(s.noteVersions);
    hold(s.noteAttachments);
    hold(s.emailViews);
    // References are erased by their own id, labels by the reference they describe. A label does
    // not hold its email: when only a label is left, both go.
    std::erase_if(s.references, [&](const BackupReference& r) { return !held.contains(leftOutKey(r.id)); });
    std::erase_if(s.emailLabels,
                  [&](const BackupEmailLabel& r) { return !held.contains(leftOutKey(r.emailReferenceId)); });
}

// An index past the end changes nothing and gives false, which leaveOut() turns into
// Left::nothing. A removal moves each later record down by one, so indexes taken earlier no longer
// fit them.
template <typename Record>
bool eraseAt(std::vector<Record>& section, std::size_t index) {
    if (index >= section.size()) return false;
    section.erase(section.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Finds the words for an id in the snapshot, with a general phrase when the id leads nowhere, so a
// link to an absent record still gets a readable name. It keeps only a reference to the snapshot,
// which must outlive it.
class LeftOutNamer {
public:
    explicit LeftOutNamer(const BackupSnapshot& s) : s_(s) {}

    QString email(const std::string& reference) const {
        for (const auto& label : s_.emailLabels)
            if (leftOutKey(label.emailReferenceId) == leftOutKey(reference) && !isBlank(label.title))
                return QStringLiteral("the email ") + leftOutQuoted(label.title);
        return QStringLiteral("an email without a subject");
    }
    QString noteEmail(const std::string& note) const {
        for (const auto& n : s_.notes)
            if (leftOutKey(n.id) == leftOutKey(note)) return email(n.emailReferenceId);
        return QStringLiteral("an email without a subject");
    }
    template <typename Record>
    QString named(const std::vector<Record>& section, const std::string& id, const QString& noun) const {
        // The noun must start with "the ": when no record has the id, mid(4) cuts those four
        // characters, so "the company" becomes "a company".
        for (const auto& r : section)
            if (leftOutKey(r.id) == leftOutKey(id)) return noun + QLatin1Char(' ') + leftOutQuoted(r.name);
        return QStringLiteral("a ") + noun.mid(4);
    }
    QString company(const std::string& id) const {
        return named(s_.threads, id, QStringLiteral("the company"));
    }
    QString item(const std::string& id) const {
        for (const auto& r : s_.applications)
            if (leftOutKey(r.id) == leftOutKey(id))
                return QStringLiteral("the item \u201C") +
                       Text::truncatedCharacters(Text::collapseWhitespace(q(r.companyName)), 40) +
                       QStringLiteral(" \u2013 ") +
                       Text::truncatedCharacters(Text::collapseWhitespace(q(r.role)), 40) +
                       QStringLiteral("\u201D");
        return QStringLiteral("an item");
    }

private:
    const BackupSnapshot& s_;
};

// These are the kinds leaveOut() has a branch for. A kind added to one must be added to the other,
// or handles() would promise what leaveOut() does not do, or the reverse.
constexpr std::array leftOutKinds = {"chain",
                                     "tag",
                                     "thread",
                                     "tracker",
                                     "stage",
                                     "field",
                                     "application",
                                     "saved view",
                                     "template",
                                     "snippet",
                                     "chain item",
                                     "note tag",
                                     "status",
                                     "follow-up reminder",
                                     "thread email",
                                     "thread alias",
                                     "application email",
                                     "application alias",
                                     "ignored email",
                                     "checklist entry",
                                     "field value",
                                     "history entry",
                                     "person card",
                                     "company summary"};

}  // namespace

bool BackupLeftOutRecords::handles(const std::string& kind) {
    return std::find(leftOutKinds.begin(), leftOutKinds.end(), kind) != leftOutKinds.end();
}

BackupLeftOutRecords::Left BackupLeftOutRecords::leaveOut(BackupSnapshot& s, const std::string& kind,
                                                          std::size_t n) {
    bool left = false;
    if (kind == "chain" && n < s.chains.size()) {
        // The id is read before eraseAt(), because afterwards position n holds the next record or
        // nothing. The branches below that remove dependents keep the same order.
        const LeftOutIds id = soleLeftOutId(s.chains, n);
        left = eraseAt(s.chains, n);
        eraseLeftOut(s.chainItems, [](const auto& r) { return r.chainId; }, id);
    } else if (kind == "tag" && n < s.tags.size()) {
        const LeftOutIds id = soleLeftOutId(s.tags, n);
        left = eraseAt(s.tags, n);
        eraseLeftOut(s.noteTags, [](const auto& r) { return r.tagId; }, id);
        eraseLeftOut(s.emailTags, [](const auto& r) { return r.tagId; }, id);
    } else if (kind == "thread" && n < s.threads.size()) {
        const LeftOutIds id = soleLeftOutId(s.threads, n);
        left = eraseAt(s.threads, n);
        const auto thread = [](const auto& r) { return r.threadId; };
        eraseLeftOut(s.threadItems, thread, id);
        eraseLeftOut(s.threadAliases, thread, id);
        eraseLeftOut(s.companyNotes, thread, id);
        // An item names its company only as a link: it stays, without the link.
        for (BackupApplication& item : s.applications)
            if (item.threadId && id.contains(leftOutKey(*item.threadId))) item.threadId.reset();
    } else if (kind == "tracker" && n < s.trackers.size()) {
        // The Applications tracker is added again by the reader, with its items.
        const LeftOutIds id =
            leftOutKey(s.trackers[n].id) == builtInTrackerId ? LeftOutIds{} : soleLeftOutId(s.trackers, n);
        // For the built-in tracker the set is empty, so its stages, fields and items all stay.
        left = eraseAt(s.trackers, n);
        // A stage or item without a trackerId counts as the built-in tracker's, so it is untouched
        // when another tracker goes.
        const auto tracker = [](const auto& r) { return r.trackerId.value_or(builtInTrackerId); };
        eraseLeftOut(s.customStages, tracker, id);
        // Field values hang from a field, and an item's emails, aliases and history from the item,
        // not from the tracker. The ids of both are therefore collected while the fields and items
        // are still there to be read.
        LeftOutIds fields, items;
        for (const auto& f : s.trackerFields)
            if (id.contains(leftOutKey(f.trackerId))) fields.insert(leftOutKey(f.id));
        for (const auto& i : s.applications)
            if (id.contains(leftOutKey(tracker(i)))) items.insert(leftOutKey(i.id));
        eraseLeftOut(s.trackerFields, [](const auto& r) { return r.id; }, fields);
        eraseLeftOut(s.itemFieldValues, [](const auto& r) { return r.fieldId; }, fields);
        dropLeftOutItems(s, items);
    } else if (kind == "stage" && n < s.customStages.size()) {
        // Items are taken along only for a stage that is not marked builtin and whose id no other
        // stage repeats; otherwise the stage goes alone.
        const LeftOutIds id = s.customStages[n].builtin ? LeftOutIds{} : soleLeftOutId(s.customStages, n);
        left = eraseAt(s.customStages, n);
        LeftOutIds items;
        for (const auto& i : s.applications)
            if (const auto stage = leftOutStage(i); stage && id.contains(*stage))
                items.insert(leftOutKey(i.id));
        dropLeftOutItems(s, items);
    } else if (kind == "field" && n < s.trackerFields.size()) {
        const LeftOutIds id = soleLeftOutId(s.trackerFields, n);
        left = eraseAt(s.trackerFields, n);
        eraseLeftOut(s.itemFieldValues, [](const auto& r) { return r.fieldId; }, id);
    } else if (kind == "application" && n < s.applications.size()) {
        BackupApplication& item = s.applications[n];
        // A deadline no calendar shows is left out before the item is.
        if (item.deadline && !validTime(*item.deadline)) {
            // Only the value is cleared and n still points at the same item, so a second refusal
            // with the same index reaches the removal below. Returning here also skips the email
            // sweep, since no record has gone.
            item.deadline.reset();
            return Left::value;
        }
        const LeftOutIds id = soleLeftOutId(s.applications, n);
        left = eraseAt(s.applications, n);
        dropLeftOutItems(s, id);
    } else if (kind == "saved view") {
        // From here on no dependents are erased, so no id is needed, and eraseAt() makes the range
        // check that the conditions above make themselves.
        left = eraseAt(s.savedViews, n);
    } else if (kind == "template") {
        left = eraseAt(s.noteTemplates, n);
    } else if (kind == "snippet") {
        left = eraseAt(s.replySnippets, n);
    } else if (kind == "chain item") {
        left = eraseAt(s.chainItems, n);
    } else if (kind == "note tag") {
        left = eraseAt(s.noteTags, n);
    } else if (kind == "status") {
        left = eraseAt(s.noteStatus, n);
    } else if (kind == "follow-up reminder") {
        left = eraseAt(s.followUpReminders, n);
    } else if (kind == "thread email") {
        left = eraseAt(s.threadItems, n);
    } else if (kind == "thread alias") {
        left = eraseAt(s.threadAliases, n);
    } else if (kind == "application email") {
        left = eraseAt(s.applicationEmails, n);
    } else if (kind == "application alias") {
        left = eraseAt(s.applicationAliases, n);
    } else if (kind == "ignored email") {
        left = eraseAt(s.applicationIgnored, n);
    } else if (kind == "checklist entry") {
        left = eraseAt(s.itemChecklist, n);
    } else if (kind == "field value") {
        left = eraseAt(s.itemFieldValues, n);
    } else if (kind == "history entry") {
        left = eraseAt(s.itemEvents, n);
    } else if (kind == "person card") {
        left = eraseAt(s.personCards, n);
    } else if (kind == "company summary") {
        left = eraseAt(s.companyNotes, n);
    }
    if (!left) return Left::nothing;
    // An erased link may have been the last one to its email. Leaving out the only list an email
    // stood on, for example, drops its reference and label too, unless a note, tag or other holder
    // still uses it.
    dropUnheldEmails(s);
    return Left::record;
}

QString BackupLeftOutRecords::name(const BackupSnapshot& s, const std::string& kind, std::size_t n) {
    const LeftOutNamer names(s);
    const auto at = [&](const auto& section) { return n < section.size() ? &section[n] : nullptr; };
    if (kind == "chain" && at(s.chains)) return QStringLiteral("the list ") + leftOutQuoted(s.chains[n].name);
    if (kind == "tag" && at(s.tags)) return QStringLiteral("the tag ") + leftOutQuoted(s.tags[n].name);
    if (kind == "thread" && at(s.threads))
        return QStringLiteral("the company ") + leftOutQuoted(s.threads[n].name);
    if (kind == "tracker" && at(s.trackers))
        return QStringLiteral("the tracker ") + leftOutQuoted(s.trackers[n].name);
    if (kind == "stage" && at(s.customStages))
        return QStringLiteral("the stage ") + leftOutQuoted(s.customStages[n].name);
    if (kind == "field" && at(s.trackerFields))
        return QStringLiteral("the field ") + leftOutQuoted(s.trackerFields[n].name);
    if (kind == "saved view" && at(s.savedViews))
        return QStringLiteral("the saved view ") + leftOutQuoted(s.savedViews[n].name);
    if (kind == "template" && at(s.noteTemplates))
        return QStringLiteral("the template ") + leftOutQuoted(s.noteTemplates[n].name);
    if (kind == "snippet" && at(s.replySnippets))
        return QStringLiteral("the reply snippet ") + leftOutQuoted(s.replySnippets[n].name);
    if (kind == "application" && at(s.applications)) return names.item(s.applications[n].id);
    // The pointer is set only if the kind matches and the index is in range. A link is named by
    // both ends, such as "the email “Offer” on the list “Urgent”", and each end falls back
    // separately: with the list missing it ends in "on a list".
    if (const auto* r = kind == "chain item" ? at(s.chainItems) : nullptr)
        return names.email(r->emailReferenceId) + QStringLiteral(" on ") +
               names.named(s.chains, r->chainId, QStringLiteral("the list"));
    if (const auto* r = kind == "note tag" ? at(s.noteTags) : nullptr)
        return names.named(s.tags, r->tagId, QStringLiteral("the tag")) + QStringLiteral(" on ") +
               names.noteEmail(r->noteId);
    if (const auto* r = kind == "status" ? at(s.noteStatus) : nullptr)
        return QStringLiteral("the status of ") + names.noteEmail(r->noteId);
    if (const auto* r = kind == "follow-up reminder" ? at(s.followUpReminders) : nullptr)
        return QStringLiteral("the reminder on ") + names.noteEmail(r->noteId);
    if (const auto* r = kind == "thread email" ? at(s.threadItems) : nullptr)
        return names.email(r->emailReferenceId) + QStringLiteral(" in ") + names.company(r->threadId);
    if (const auto* r = kind == "thread alias" ? at(s.threadAliases) : nullptr)
        return QStringLiteral("another name of ") + names.company(r->threadId);
    if (const auto* r = kind == "application email" ? at(s.applicationEmails) : nullptr)
        return names.email(r->emailReferenceId) + QStringLiteral(" of ") + names.item(r->applicationId);
    if (const auto* r = kind == "application alias" ? at(s.applicationAliases) : nullptr)
        return QStringLiteral("another name of ") + names.item(r->applicationId);
    if (const auto* r = kind == "ignored email" ? at(s.applicationIgnored) : nullptr)
        return QStringLiteral("the ignoring of ") + names.email(r->emailReferenceId);
    if (const auto* r = kind == "checklist entry" ? at(s.itemChecklist) : nullptr)
        return QStringLiteral("a checklist step of ") + names.item(r->applicationId);
    if (const auto* r = kind == "field value" ? at(s.itemFieldValues) : nullptr)
        return names.named(s.trackerFields, r->fieldId, QStringLiteral("the field")) +
               QStringLiteral(" of ") + names.item(r->applicationId);
    if (const auto* r = kind == "history entry" ? at(s.itemEvents) : nullptr)
        return QStringLiteral("a history entry of ") + names.item(r->applicationId);
    if (const auto* r = kind == "company summary" ? at(s.companyNotes) : nullptr)
        return QStringLiteral("the summary of ") + names.company(r->threadId);
    if (kind == "person card") return QStringLiteral("a person card");
    // Reached by an unknown kind, and by a known one other than a person card when the index is
    // past the end.
    return QStringLiteral("a record");
}

}  // namespace vantel
