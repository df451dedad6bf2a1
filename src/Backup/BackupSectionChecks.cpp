// The record checks of every section after the references and notes. Each section is
// checked in file order; the first failing check ends the read with its sentence, unless
// a collecting read notes the record and goes on (skipRefused).
#include "Backup/BackupSectionChecks.h"

#include "Backup/BackupChecks.h"
#include "Backup/BackupReader.h"
#include "Notes/Organizer/ItemFieldKind.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/SavedViews/SavedViewCoding.h"

#include <nlohmann/json.hpp>

#include <array>

namespace vantel {

using namespace backupchecks;
using Ids = BackupReader::Ids;

namespace {

// A section that the file does not have is checked as an empty one. The empty vector is static
// because a reference to it leaves the function; a section that is present is returned without a
// copy and lives as long as its payload.
template <typename T>
const std::vector<T>& sectionOrEmpty(const std::optional<std::vector<T>>& section) {
    static const std::vector<T> empty;
    return section ? *section : empty;
}
// The stored form has no absent state, so it comes back as it is. With both overloads the checks
// below can be written once for either payload.
template <typename T>
const StoredSection<T>& sectionOrEmpty(const StoredSection<T>& section) {
    return section;
}

// `each(record, n)` with a copy of every record held, or every record read from the store.
template <typename Record, typename Each>
void eachRecord(const std::vector<Record>& records, Each&& each) {
    for (std::size_t n = 0; n < records.size(); ++n) {
        // The callbacks rewrite ids and names and then move the record out, so they work on a copy
        // and the caller's vector stays as it was read.
        Record r = records[n];
        each(r, n);
    }
}
template <typename Record, typename Each>
void eachRecord(const StoredSection<Record>& records, Each&& each) {
    // The position passed to the callback must count from 0 in file order, as in the vector form,
    // since the refusal sentences are built from it.
    records.forEach(each);
}

// Gives nothing for a text that is no id. The sets and lookups below hold this form, so two
// spellings that reduce to the same id count as one.
std::optional<std::string> canonical(const std::string& text) {
    return BackupReader::canonicalId(text);
}

// A name the organiser accepts: the cleaned text, or nothing.
std::optional<std::string> cleanName(const std::string& name) {
    const auto cleaned = OrganizerNaming::cleanName(q(name));
    if (!cleaned) return std::nullopt;
    return s(*cleaned);
}

// Expects a name that cleanName has already accepted. Repeats are judged by this key, while the
// record keeps the cleaned name.
std::string nameKey(const std::string& cleaned) {
    return s(OrganizerNaming::nameKey(q(cleaned)));
}

// Compares exactly, so Open with a capital is refused.
bool isStatus(const std::string& status) {
    return status == "open" || status == "waiting" || status == "done";
}
bool isSource(const std::string& source) {
    return source == "auto" || source == "manual";
}
// No day is valid; a day that is given has to pass the organiser's own test.
bool isDay(const OptText& day) {
    return !day || OrganizerNaming::isValidDay(q(*day));
}

}  // namespace

BackupReader::ReferenceIndex::ReferenceIndex(const std::vector<BackupReference>& refs,
                                             const std::vector<BackupNote>& notes) {
    // Lookups pass canonical ids, so the references and notes must arrive with their ids already
    // in that form. A reference written differently would not be found and the rows that point to
    // it would be refused.
    references.reserve(refs.size());
    for (std::size_t n = 0; n < refs.size(); ++n) add(refs[n], n);
    noteRefs.reserve(notes.size());
    // Note-level rows carry no email, so this map gives the way from a note to its reference. If
    // an id came twice, emplace would keep the first.
    for (const auto& note : notes) noteRefs.emplace(note.id, note.emailReferenceId);
}

// Answers false for an id that is already known and leaves the first entry in place. The
// comparison with rfc_message_id is made once here, so later checks need not read the reference
// again.
bool BackupReader::ReferenceIndex::add(const BackupReference& reference, std::size_t position) {
    return references.emplace(reference.id, Entry{position, reference.identityMethod == "rfc_message_id"})
        .second;
}

// MARK: Lists, tags and status

namespace {

// Checks lists and tags, which have the same columns; kind is just the word for the sentences. The
// result holds the accepted records in file order.
template <typename Records>
std::vector<BackupChain> checkNamed(const Records& records, const char* kind) {
    Ids ids, names;
    std::vector<BackupChain> out;
    eachRecord(records, [&](BackupChain& r, std::size_t n) {
        // The try surrounds one record, so when skipRefused returns, the loop goes on with the
        // next one. A refused record does not reach out, because the push is the last step.
        try {
            const auto id = canonical(r.id);
            // The insert both tests and records the id, and the || keeps it from running on an
            // absent one. A fail leaves by exception, which is why *id can be used below without
            // another test.
            if (!id || !ids.insert(*id).second) fail(kind, n, "has an invalid or repeated id.");
            const auto name = cleanName(r.name);
            // The name is cleaned first and compared by its key, so two texts that differ just in
            // what cleaning or the key removes count as repeated.
            if (!name || !names.insert(nameKey(*name)).second)
                fail(kind, n, "has an invalid or repeated name.");
            if (!OrganizerNaming::isValidColor(r.color ? std::optional<QString>(q(*r.color))
                                                       : std::nullopt) ||
                !validTime(r.createdAt) || !validTime(r.updatedAt))
                fail(kind, n, "is not valid.");
            // From here on the record carries the canonical id and the cleaned name, which is the
            // spelling that items pointing to it are compared with.
            r.id = *id;
            r.name = *name;
            out.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
    return out;
}

}  // namespace

namespace backupchecks {

template <typename Payload, typename Out>
void organiserChecks(const Payload& p, const BackupReader::ReferenceIndex& references, Out& out) {
    const auto& noteRefs = references.noteRefs;

    // The order of this function matters: lists come before their items and tags before the note
    // tags, because each later loop asks whether its target was accepted.
    out.chains = checkNamed(sectionOrEmpty(p.chains), "chain");
    Ids chainIds;
    // Built from the accepted lists and not from the ids seen, so an item of a refused list is
    // refused as well.
    for (const auto& c : out.chains) chainIds.insert(c.id);

    Ids pairs;
    const auto& items = sectionOrEmpty(p.chainItems);
    eachRecord(items, [&](BackupChainItem& r, std::size_t n) {
        try {
            const auto chain = canonical(r.chainId);
            if (!chain || !chainIds.contains(*chain))
                fail("chain item", n, "points to something that is not in the file.");
            const auto ref = canonical(r.emailReferenceId);
            // Presence and identity are tested apart, so an unknown email and an email without an
            // RFC Message-ID get different sentences.
            if (!ref || !references.contains(*ref))
                fail("chain item", n, "points to something that is not in the file.");
            if (!references.isRfc(*ref)) fail("chain item", n, "is not an RFC Message-ID message.");
            // The set holds the canonical ids joined by a slash, so the same email may be in two
            // lists but not twice in one.
            if (!pairs.insert(*chain + "/" + *ref).second) fail("chain item", n, "repeats a membership.");
            // The sort key may be negative; it is the magnitude that is limited.
            if (!validTime(r.addedAt) || !withinMagnitude(r.sortKey, RecordLimits::listSortKeys))
                fail("chain item", n, "is not valid.");
            r.chainId = *chain;
            r.emailReferenceId = *ref;
            out.chainItems.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    Ids labelled;
    const auto& labels = sectionOrEmpty(p.emailLabels);
    eachRecord(labels, [&](BackupEmailLabel& r, std::size_t n) {
        try {
            const auto ref = canonical(r.emailReferenceId);
            // The insert comes last, so just known messages enter the set. A second label for a
            // message is refused even when its title is the same.
            if (!ref || !references.contains(*ref) || !labelled.insert(*ref).second)
                fail("label", n, "has an invalid, repeated or unknown message.");
            if (!references.isRfc(*ref)) fail("label", n, "is not an RFC Message-ID message.");
            bool titleOk = !isBlank(r.title) && fits(RecordLimits::labelTitle, r.title);
            // The cast matters where char is signed: the byte 0xC3, the first of é in UTF-8, would
            // be -61 and count as below 0x20. With it, é passes, while a tab (0x09) or a line
            // break is refused.
            for (const char c : r.title)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) titleOk = false;
            if (!titleOk) fail("label", n, "has an invalid title.");
            // A label without a sender is accepted; just a key that is given has to be well
            // formed.
            if (r.senderKey && !isSenderKey(*r.senderKey)) fail("label", n, "has an invalid sender key.");
            if (!validTime(r.updatedAt) || !validTime(r.mailDate)) fail("label", n, "has an invalid time.");
            r.emailReferenceId = *ref;
            out.emailLabels.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    out.tags = checkNamed(sectionOrEmpty(p.tags), "tag");
    Ids tagIds;
    for (const auto& t : out.tags) tagIds.insert(t.id);

    // The set still holds pairs of lists and emails, which have no meaning for the note tags.
    pairs.clear();
    const auto& noteTags = sectionOrEmpty(p.noteTags);
    eachRecord(noteTags, [&](BackupNoteTag& r, std::size_t n) {
        try {
            const auto note = canonical(r.noteId);
            if (!note || !noteRefs.contains(*note))
                fail("note tag", n, "points to something that is not in the file.");
            const auto tag = canonical(r.tagId);
            if (!tag || !tagIds.contains(*tag))
                fail("note tag", n, "points to something that is not in the file.");
            // A tag on a note needs an RFC email too, and the note knows just its reference. The
            // lookup cannot fail, since the note was found above.
            if (!references.isRfc(noteRefs.at(*note)))
                fail("note tag", n, "is not on an RFC Message-ID message.");
            // A note may have several tags and a tag several notes; just the same pair twice is
            // refused.
            if (!pairs.insert(*note + "/" + *tag).second) fail("note tag", n, "repeats an attachment.");
            r.noteId = *note;
            r.tagId = *tag;
            out.noteTags.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    Ids withStatus;
    const auto& statuses = sectionOrEmpty(p.noteStatus);
    eachRecord(statuses, [&](BackupNoteStatus& r, std::size_t n) {
        try {
            const auto note = canonical(r.noteId);
            // Refuses a second status for a note rather than letting the later one win, so the
            // outcome does not hang on the order in the file.
            if (!note || !noteRefs.contains(*note) || !withStatus.insert(*note).second)
                fail("status", n, "has an unknown or repeated note.");
            if (!references.isRfc(noteRefs.at(*note)))
                fail("status", n, "is not on an RFC Message-ID message.");
            if (!isStatus(r.status) || !isDay(r.dueOn) || !validTime(r.updatedAt))
                fail("status", n, "is not valid.");
            r.noteId = *note;
            out.noteStatus.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
}

// MARK: Follow-up reminders, saved views and templates

template <typename Payload, typename Out>
void format3Checks(const Payload& p, const BackupReader::ReferenceIndex& references,
                   const BackupLimits& limits, Out& out) {
    // Reminders depend on the notes of the file. Saved views and templates stand by themselves and
    // need no reference.
    const auto& noteRefs = references.noteRefs;

    Ids reminded;
    const auto& reminders = sectionOrEmpty(p.followUpReminders);
    eachRecord(reminders, [&](BackupFollowUpReminder& r, std::size_t n) {
        try {
            const auto note = canonical(r.noteId);
            if (!note || !noteRefs.contains(*note) || !reminded.insert(*note).second)
                fail("follow-up reminder", n, "has an unknown or repeated note.");
            if (!references.isRfc(noteRefs.at(*note)))
                fail("follow-up reminder", n, "is not on an RFC Message-ID message.");
            // A snooze must move the reminder forward: with remindAt at 1000, a snoozedUntil of
            // 1000 is refused and 1001 passes that test. Both optional times may be absent, and a
            // delivered time is not compared with the other two.
            if (!validSeconds(r.remindAt) ||
                (r.snoozedUntil && (*r.snoozedUntil <= r.remindAt || !validSeconds(*r.snoozedUntil))) ||
                (r.deliveredAt && !validSeconds(*r.deliveredAt)) || !validTime(r.updatedAt))
                fail("follow-up reminder", n, "is not valid.");
            r.noteId = *note;
            out.followUpReminders.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    Ids ids, names;
    const auto& views = sectionOrEmpty(p.savedViews);
    eachRecord(views, [&](BackupSavedView& r, std::size_t n) {
        try {
            const auto id = canonical(r.id);
            if (!id || !ids.insert(*id).second) fail("saved view", n, "has an invalid or repeated id.");
            const auto name = cleanName(r.name);
            if (!name || !names.insert(nameKey(*name)).second)
                fail("saved view", n, "has an invalid or repeated name.");
            // A definition of a newer version is carried as it is, for a later version to read.
            bool readable = r.definition.size() >= 2;
            // A text under two bytes is refused without being decoded.
            if (readable) {
                // The decoder can refuse in two ways, by an exception or by the kind unreadable,
                // and both lead to the same sentence. The inner catch is needed because the outer
                // one takes just BackupError, and another exception would end even a collecting
                // read.
                try {
                    const auto content = SavedViewCoding::decode(q(r.definition));
                    readable = content.kind != SavedViewContent::Kind::unreadable;
                } catch (const std::exception&) {
                    readable = false;
                }
            }
            if (!readable) fail("saved view", n, "has a definition this version of Vantel cannot read.");
            if (!withinMagnitude(r.sortKey, RecordLimits::listSortKeys) || !validTime(r.createdAt) ||
                !validTime(r.updatedAt))
                fail("saved view", n, "is not valid.");
            // The definition is left as the file holds it; the decoded content served for the
            // verdict alone.
            r.id = *id;
            r.name = *name;
            out.savedViews.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    // Views and templates have separate ids and names, so a template may share its name with a
    // view.
    ids.clear();
    names.clear();
    const auto& templates = sectionOrEmpty(p.noteTemplates);
    eachRecord(templates, [&](BackupNoteTemplate& r, std::size_t n) {
        try {
            const auto id = canonical(r.id);
            if (!id || !ids.insert(*id).second) fail("template", n, "has an invalid or repeated id.");
            const auto name = cleanName(r.name);
            if (!name || !names.insert(nameKey(*name)).second)
                fail("template", n, "has an invalid or repeated name.");
            // The length is measured by scalarCount, not in bytes, so letters that take several
            // bytes in UTF-8 do not use up the limit faster. The sentence adds 1 to n, so the
            // record at position 0 is called template 1.
            if (isBlank(r.body) || scalarCount(r.body) > limits.maxContentScalars)
                failRecord("template", n,
                           QStringLiteral("template %1 is empty or longer than the %2-character limit.")
                               .arg(n + 1)
                               .arg(limits.maxContentScalars));
            if (!withinMagnitude(r.sortKey, RecordLimits::listSortKeys) || !validTime(r.createdAt) ||
                !validTime(r.updatedAt))
                fail("template", n, "is not valid.");
            r.id = *id;
            r.name = *name;
            out.noteTemplates.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
}

// MARK: Companies

template <typename Payload, typename Out>
void format4Checks(const Payload& p, const BackupReader::ReferenceIndex& references, Out& out) {
    // The company keys outlive the first loop on purpose: the aliases are tested against the same
    // set, so a key leads to one thread whether it comes from a thread or an alias. The thread ids
    // are kept for the items and aliases too.
    Ids ids, companyKeys;
    // Brings a key to composed Unicode form for comparison: é as one code point and e with a
    // combining accent become the same key. The record keeps the spelling it had in the file.
    const auto composedKey = [](const std::string& key) {
        return s(q(key).normalized(QString::NormalizationForm_C));
    };
    const auto& threads = sectionOrEmpty(p.threads);
    eachRecord(threads, [&](BackupThread& r, std::size_t n) {
        try {
            const auto id = canonical(r.id);
            if (!id || !ids.insert(*id).second) fail("thread", n, "has an invalid or repeated id.");
            const auto name = cleanName(r.name);
            // An @ is refused, so an email address cannot stand as the name of a thread. Repeated
            // names are accepted here, unlike in lists and tags.
            if (!name || name->find('@') != std::string::npos) fail("thread", n, "has an invalid name.");
            // A thread without a company key skips this test, so there may be several of them.
            if (r.companyKey &&
                (!isValidKey(*r.companyKey) || !companyKeys.insert(composedKey(*r.companyKey)).second))
                fail("thread", n, "has an invalid or repeated company.");
            if (r.domain && !isValidKey(*r.domain)) fail("thread", n, "has an invalid domain.");
            if (!validTime(r.createdAt) || !validTime(r.updatedAt) ||
                (r.nameIsCustom != 0 && r.nameIsCustom != 1))
                fail("thread", n, "is not valid.");
            r.id = *id;
            r.name = *name;
            out.threads.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    // An email is filed under one thread at most, whichever thread the second row names.
    Ids filed;
    const auto& items = sectionOrEmpty(p.threadItems);
    eachRecord(items, [&](BackupThreadItem& r, std::size_t n) {
        try {
            const auto ref = canonical(r.emailReferenceId);
            if (!ref || !references.isRfc(*ref) || !filed.insert(*ref).second)
                fail("thread email", n, "has an unknown, repeated or non-RFC message.");
            const auto thread = canonical(r.threadId);
            if (!thread || !ids.contains(*thread)) fail("thread email", n, "is in an unknown thread.");
            if (!isSource(r.source) || !validTime(r.addedAt)) fail("thread email", n, "is not valid.");
            r.emailReferenceId = *ref;
            r.threadId = *thread;
            out.threadItems.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    const auto& aliases = sectionOrEmpty(p.threadAliases);
    eachRecord(aliases, [&](BackupThreadAlias& r, std::size_t n) {
        try {
            // An alias is refused if a thread or an earlier alias has taken its key, even when
            // both would lead to the same thread.
            if (!isValidKey(r.companyKey) || !companyKeys.insert(composedKey(r.companyKey)).second)
                fail("thread alias", n, "is not valid.");
            const auto thread = canonical(r.threadId);
            if (!thread || !ids.contains(*thread)) fail("thread alias", n, "is not valid.");
            r.threadId = *thread;
            out.threadAliases.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
    // Companies without emails or summaries are kept: items and summaries may still name
    // them, and dropping them would make the file refuse its own items.
}

// MARK: Trackers

template <typename Records>
std::vector<BackupTracker> trackerChecks(const Records& trackers) {
    // Returns the trackers in file order, with the built-in one added in front when the file has
    // none. Items and fields can then rely on it being there.
    Ids ids, names;
    std::vector<BackupTracker> out;
    bool hasBuiltIn = false;
    eachRecord(trackers, [&](BackupTracker& r, std::size_t n) {
        try {
            const auto id = canonical(r.id);
            if (!id || !ids.insert(*id).second) fail("tracker", n, "is not valid.");
            const auto name = cleanName(r.name);
            // Names are compared in lower case here, not by nameKey: Reading and READING count as
            // repeated. The search for applications further down depends on the set holding
            // lower-case names.
            if (!name || !names.insert(s(q(*name).toLower())).second) fail("tracker", n, "is not valid.");
            // The kind internships is accepted just together with the built-in id, so no second
            // tracker can claim it. The built-in id itself may also come with the kind custom.
            if (!(r.kind == "custom" || (r.kind == "internships" && *id == builtInTrackerId)) ||
                !withinMagnitude(r.sortKey, RecordLimits::trackerSortKeys) || !validTime(r.createdAt))
                fail("tracker", n, "is not valid.");
            if (*id == builtInTrackerId) hasBuiltIn = true;
            r.id = *id;
            r.name = *name;
            out.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
    // A file from before trackers has none, yet its items belong to the built-in tracker. The
    // added record is filled in column order: id, name, kind, sort key 0, creation time 0.
    if (!hasBuiltIn) {
        // The added tracker would repeat this name, so the file is refused. The refusal is raised
        // outside the loop and concerns no single record, so it goes straight to the caller even
        // in a collecting read.
        if (names.contains("applications"))
            fail(QStringLiteral("a tracker is named Applications but is not the Applications tracker."));
        out.insert(out.begin(), BackupTracker{builtInTrackerId, "Applications", "internships", 0, 0});
    }
    return out;
}

// MARK: Tracker items

template <typename Payload, typename Out>
void format5Checks(const Payload& p, const BackupReader::ReferenceIndex& references, const Ids& threads,
                   const Ids& trackers, Out& out) {
    // Tells three cases apart: an absent id means the built-in tracker, a known id gives its
    // canonical form, and an invalid or unknown one gives nothing, which the callers refuse.
    const auto tracker = [&](const OptText& id) -> std::optional<std::string> {
        if (!id) return std::string(builtInTrackerId);
        const auto c = canonical(*id);
        if (!c || !trackers.contains(*c)) return std::nullopt;
        return c;
    };

    std::unordered_map<std::string, std::string> customStages;  // stage id to tracker
    Ids stageIds, renamed;
    const auto& stages = sectionOrEmpty(p.customStages);
    // Stages have to be read before the items, because stageOK looks up custom stages in the map
    // that this loop fills.
    eachRecord(stages, [&](BackupCustomStage& r, std::size_t n) {
        try {
            const auto id = canonical(r.id);
            if (!id || !stageIds.insert(*id).second) fail("stage", n, "has an invalid or repeated id.");
            const auto name = cleanName(r.name);
            if (!name) fail("stage", n, "has an invalid name.");
            const auto owner = tracker(r.trackerId);
            // An absent ends is accepted and becomes 0 below; a given one must be 0 or 1. Both
            // faults share one sentence.
            if (!owner || (r.ends && *r.ends != 0 && *r.ends != 1))
                fail("stage", n, "names an unknown tracker.");
            // A built-in stage can be renamed once, and just in the built-in tracker, since the
            // other trackers do not use the built-in stages.
            if (r.builtin && (!isBuiltInStage(*r.builtin) || !renamed.insert(*r.builtin).second ||
                              *owner != builtInTrackerId))
                fail("stage", n, "renames an unknown or repeated stage.");
            if (!withinMagnitude(r.sortKey, RecordLimits::trackerSortKeys) || !validTime(r.createdAt))
                fail("stage", n, "is not valid.");
            // A rename is left out of the map, so an item cannot name it through custom: and its
            // id; it has to use the built-in stage. The map is filled after the last check, so a
            // refused stage is not in it.
            if (!r.builtin) customStages.emplace(*id, *owner);
            r.id = *id;
            r.name = *name;
            // The absent values are made explicit, so an accepted stage has both a tracker and an
            // ends value whatever format the file had.
            r.trackerId = *owner;
            r.ends = r.ends.value_or(0);
            out.customStages.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    // A stage is right just for its own tracker: built-in stages belong to the built-in tracker,
    // and a custom stage to the tracker that defined it. A stage of one custom tracker is
    // therefore refused on an item of another.
    const auto stageOK = [&](const std::string& stage, const std::string& owner) {
        if (isBuiltInStage(stage)) return owner == builtInTrackerId;
        // Searching backwards from position 0 can match just at the start, which makes this a test
        // for the prefix. The prefix has seven characters, so substr(7) leaves the id.
        if (stage.rfind("custom:", 0) != 0) return false;
        const auto id = canonical(stage.substr(7));
        if (!id) return false;
        const auto found = customStages.find(*id);
        return found != customStages.end() && found->second == owner;
    };

    Ids itemIds, itemKeys;
    const auto& items = sectionOrEmpty(p.applications);
    eachRecord(items, [&](BackupApplication& r, std::size_t n) {
        try {
            const auto id = canonical(r.id);
            if (!id || !itemIds.insert(*id).second) fail("application", n, "has an invalid or repeated id.");
            if (!isValidKey(r.companyKey)) fail("application", n, "has an invalid company or role.");
            const auto companyName = cleanName(r.companyName);
            if (!companyName || companyName->find('@') != std::string::npos)
                fail("application", n, "has an invalid company or role.");
            const auto role = OrganizerStore::cleanRole(q(r.role));
            if (!role) fail("application", n, "has an invalid company or role.");
            const auto owner = tracker(r.trackerId);
            if (!owner) fail("application", n, "names an unknown tracker.");
            // The zero bytes keep the parts apart: without them company ab with role c and company
            // a with role bc would both end in abc. The tracker is part of the key, so the same
            // company and role may appear once in each tracker.
            const std::string itemKey =
                *owner + '\0' + r.companyKey + '\0' + s(OrganizerStore::roleKey(*role));
            if (!itemKeys.insert(itemKey).second) fail("application", n, "repeats a company and role.");
            // Comes before the general test so that a stage from a newer version gets advice to
            // update. A text that starts with custom: but names no known stage passes here and is
            // refused as not valid below.
            if (!isBuiltInStage(r.stage) && r.stage.rfind("custom:", 0) != 0)
                fail("application", n,
                     "is at a stage this version of Vantel doesn't know. The backup may come from a newer "
                     "version; "
                     "update Vantel and try again.");
            bool valid = stageOK(r.stage, *owner) && (r.stageIsManual == 0 || r.stageIsManual == 1);
            if (valid) {
                // The last argument turns off exceptions: broken JSON gives a discarded value, for
                // which is_array is false, so the item is refused like others that are not valid.
                // An empty array is accepted.
                const auto asks = nlohmann::json::parse(r.asks, nullptr, false);
                valid = asks.is_array() && asks.size() <= RecordLimits::maxAsks;
                if (valid)
                    for (const auto& ask : asks) {
                        // This test has to come first, since get_ref throws for a value that is
                        // not a string, and that exception would escape the catch for BackupError.
                        if (!ask.is_string()) {
                            valid = false;
                            break;
                        }
                        const auto& text = ask.get_ref<const std::string&>();
                        // An ask is limited in length and may not contain an @, like the company
                        // name.
                        if (!fits(RecordLimits::ask, text) || text.find('@') != std::string::npos) {
                            valid = false;
                            break;
                        }
                    }
            }
            valid = valid && validTime(r.deadline) && validTime(r.lastEmailAt) && validTime(r.createdAt) &&
                    validTime(r.updatedAt) && validTime(r.archivedAt);
            if (!valid) fail("application", n, "is not valid.");
            // An item may be without a company. One that names a company needs it among the
            // threads the caller passed in, so the threads have to be checked first.
            if (r.threadId) {
                const auto thread = canonical(*r.threadId);
                if (!thread || !threads.contains(*thread))
                    fail("application", n, "names an unknown company.");
                r.threadId = *thread;
            }
            // Company name and role are stored cleaned and an absent tracker is written out. The
            // company key and the asks stay as the file has them.
            r.id = *id;
            r.companyName = *companyName;
            r.role = s(*role);
            r.trackerId = *owner;
            out.applications.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    Ids filed;
    const auto& emails = sectionOrEmpty(p.applicationEmails);
    eachRecord(emails, [&](BackupApplicationEmail& r, std::size_t n) {
        try {
            const char* unknown = "has an unknown, repeated or non-RFC message, or an unknown application.";
            const auto ref = canonical(r.emailReferenceId);
            // An email can belong to one item at most, so a second row is refused even if it names
            // another item.
            if (!ref || !references.isRfc(*ref) || !filed.insert(*ref).second)
                fail("application email", n, unknown);
            const auto item = canonical(r.applicationId);
            if (!item || !itemIds.contains(*item)) fail("application email", n, unknown);
            // The stage here is the one of the email, not of the item, and may be absent. A
            // custom: stage is refused, because just the built-in test is applied.
            if ((r.stage && !isBuiltInStage(*r.stage)) || !isSource(r.source) || !validTime(r.mailDate) ||
                !validTime(r.addedAt))
                fail("application email", n, "is not valid.");
            r.emailReferenceId = *ref;
            r.applicationId = *item;
            out.applicationEmails.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    Ids aliasKeys;
    const auto& aliases = sectionOrEmpty(p.applicationAliases);
    eachRecord(aliases, [&](BackupApplicationAlias& r, std::size_t n) {
        try {
            // The key is joined with a zero byte, as for the items, but without a tracker: a pair
            // of company and role can be an alias once in the whole file.
            if (!isValidKey(r.companyKey) || !isValidKey(r.roleKey) ||
                !aliasKeys.insert(r.companyKey + '\0' + r.roleKey).second)
                fail("application alias", n, "is not valid.");
            const auto item = canonical(r.applicationId);
            if (!item || !itemIds.contains(*item)) fail("application alias", n, "is not valid.");
            r.applicationId = *item;
            out.applicationAliases.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    Ids ignored;
    const auto& ignores = sectionOrEmpty(p.applicationIgnored);
    eachRecord(ignores, [&](BackupApplicationIgnored& r, std::size_t n) {
        try {
            const auto ref = canonical(r.emailReferenceId);
            // The time is tested together with the message, so both faults give the same sentence.
            // The set is separate from the one for filed emails.
            if (!ref || !references.isRfc(*ref) || !ignored.insert(*ref).second || !validTime(r.ignoredAt))
                fail("ignored email", n, "is not valid.");
            r.emailReferenceId = *ref;
            out.applicationIgnored.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
    // Items without emails are kept: the store keeps hand-made, imported and shared items,
    // and their history and company would otherwise refuse the whole file.
}

// MARK: Tags on emails, email status, reminders and pins, note extras

template <typename Payload, typename Out>
void emailTagChecks(const Payload& p, const BackupReader::ReferenceIndex& references, const Ids& tags,
                    Out& out) {
    // Here out is the list itself and not a struct with sections, so the records are pushed onto
    // it directly.
    Ids pairs;
    const auto& records = sectionOrEmpty(p.emailTags);
    eachRecord(records, [&](BackupEmailTag& r, std::size_t n) {
        try {
            const auto ref = canonical(r.emailReferenceId);
            const auto tag = canonical(r.tagId);
            // The tags passed in have to come from the checked tag section, in canonical form;
            // otherwise tags the file does have would count as unknown.
            if (!ref || !references.isRfc(*ref) || !tag || !tags.contains(*tag) ||
                !pairs.insert(*ref + *tag).second || !validTime(r.addedAt))
                fail("email tag", n, "has an unknown, repeated or non-RFC message, or an unknown tag.");
            r.emailReferenceId = *ref;
            r.tagId = *tag;
            out.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
}

namespace {

// An RFC reference that no earlier record of the section named.
template <typename Record>
std::string onceOnRfc(const Record& r, const BackupReader::ReferenceIndex& references, Ids& seen,
                      const char* kind, std::size_t n) {
    const auto ref = canonical(r.emailReferenceId);
    // The insert is the last condition, so an unknown email does not enter the set. The return is
    // reached just with a valid id, because fail leaves by exception.
    if (!ref || !references.isRfc(*ref) || !seen.insert(*ref).second) fail(kind, n, "is not valid.");
    return *ref;
}

}  // namespace

template <typename Payload, typename Out>
void format7Checks(const Payload& p, const BackupReader::ReferenceIndex& references, Out& out) {
    // One set serves the three sections and is cleared between them: an email may have a status, a
    // reminder and a pin, but not two of the same.
    Ids seen;
    const auto& statuses = sectionOrEmpty(p.emailStatus);
    eachRecord(statuses, [&](BackupEmailStatus& r, std::size_t n) {
        try {
            // The id is replaced at once and the rest tested afterwards. That is harmless for a
            // refused record, since it is not pushed.
            r.emailReferenceId = onceOnRfc(r, references, seen, "email status", n);
            if (!isStatus(r.status) || !isDay(r.dueOn) || !validTime(r.since) || !validTime(r.updatedAt))
                fail("email status", n, "is not valid.");
            out.emailStatus.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
    seen.clear();
    const auto& reminders = sectionOrEmpty(p.emailReminders);
    eachRecord(reminders, [&](BackupEmailReminder& r, std::size_t n) {
        try {
            r.emailReferenceId = onceOnRfc(r, references, seen, "email reminder", n);
            // The same rules as for a reminder on a note: a snooze has to end after remindAt, and
            // a delivered time just has to be in range.
            if (!validSeconds(r.remindAt) ||
                (r.snoozedUntil && (*r.snoozedUntil <= r.remindAt || !validSeconds(*r.snoozedUntil))) ||
                (r.deliveredAt && !validSeconds(*r.deliveredAt)) || !validTime(r.updatedAt))
                fail("email reminder", n, "is not valid.");
            out.emailReminders.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
    seen.clear();
    const auto& pins = sectionOrEmpty(p.emailPins);
    eachRecord(pins, [&](BackupEmailPin& r, std::size_t n) {
        try {
            r.emailReferenceId = onceOnRfc(r, references, seen, "pinned email", n);
            if (!validTime(r.pinnedAt)) fail("pinned email", n, "is not valid.");
            out.emailPins.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
}

template <typename Payload, typename Out>
void format8Checks(const Payload& p, const BackupReader::ReferenceIndex& references, const Ids& threads,
                   const BackupLimits& limits, Out& out) {
    // Refuses an empty text and one over the limit. Unlike the template check it does not call
    // isBlank, so a text made of spaces passes.
    const auto content = [&](const std::string& text) {
        return !text.empty() && scalarCount(text) <= limits.maxContentScalars;
    };

    Ids ids;
    const auto& versions = sectionOrEmpty(p.noteVersions);
    eachRecord(versions, [&](BackupNoteVersion& r, std::size_t n) {
        try {
            const auto id = canonical(r.id);
            const auto ref = canonical(r.emailReferenceId);
            // Asks for a known reference and not for an RFC one, because notes may sit on emails
            // identified in another way. Several versions may share an email, so just the id is
            // unique. An updatedAt equal to createdAt passes; an earlier one does not.
            if (!id || !ids.insert(*id).second || !ref || !references.contains(*ref) || !content(r.content) ||
                !validTime(r.createdAt) || !validTime(r.updatedAt) || r.updatedAt < r.createdAt)
                fail("note version", n, "is not valid.");
            r.id = *id;
            r.emailReferenceId = *ref;
            out.noteVersions.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
    ids.clear();
    const auto& attachments = sectionOrEmpty(p.noteAttachments);
    eachRecord(attachments, [&](BackupNoteAttachment& r, std::size_t n) {
        try {
            const auto id = canonical(r.id);
            const auto ref = canonical(r.emailReferenceId);
            // Gives nothing for text that is not proper Base64. The size is that of the decoded
            // data and has to lie between 1 and the limit, both included, so an empty attachment
            // is refused.
            const auto size = base64DecodedSize(r.data);
            if (!id || !ids.insert(*id).second || !ref || !references.contains(*ref) ||
                !fits(RecordLimits::attachmentName, r.name) || !fits(RecordLimits::attachmentType, r.type) ||
                !size || *size < 1 || *size > RecordLimits::attachmentBytes || !validTime(r.addedAt))
                fail("attachment", n, "is not valid.");
            r.id = *id;
            r.emailReferenceId = *ref;
            out.noteAttachments.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
    // Starts empty for the viewed emails, then is cleared and used for sender keys, and then for
    // thread ids. Without the clearing, keys of one kind would remain among those of another.
    Ids seen;
    const auto& views = sectionOrEmpty(p.emailViews);
    eachRecord(views, [&](BackupEmailView& r, std::size_t n) {
        try {
            r.emailReferenceId = onceOnRfc(r, references, seen, "viewed email", n);
            if (!validTime(r.viewedAt)) fail("viewed email", n, "is not valid.");
            out.emailViews.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
    seen.clear();
    const auto& cards = sectionOrEmpty(p.personCards);
    eachRecord(cards, [&](BackupPersonCard& r, std::size_t n) {
        try {
            // The sender key takes the place of an id. It is compared and stored as written,
            // without a canonical form.
            if (!isSenderKey(r.senderKey) || !seen.insert(r.senderKey).second || !content(r.content) ||
                !validTime(r.updatedAt))
                fail("person card", n, "is not valid.");
            out.personCards.push_back(BackupPersonCard(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
    seen.clear();
    const auto& summaries = sectionOrEmpty(p.companyNotes);
    eachRecord(summaries, [&](BackupCompanyNote& r, std::size_t n) {
        try {
            const auto thread = canonical(r.threadId);
            // A summary needs a thread that the caller passed in, and a thread has one summary at
            // most.
            if (!thread || !threads.contains(*thread) || !seen.insert(*thread).second ||
                !content(r.content) || !validTime(r.updatedAt))
                fail("company summary", n, "is not valid.");
            r.threadId = *thread;
            out.companyNotes.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
}

// MARK: Item data and reply snippets

template <typename Payload, typename Out>
void format11Checks(const Payload& p, const std::unordered_map<std::string, std::string>& items,
                    const Ids& trackers, Out& out) {
    // The map items leads from the canonical id of an item to its tracker. The checklist and the
    // history need just the ids; the field values need the tracker as well.
    Ids ids;
    const auto& entries = sectionOrEmpty(p.itemChecklist);
    eachRecord(entries, [&](BackupChecklistEntry& r, std::size_t n) {
        try {
            const auto id = canonical(r.id);
            const auto item = canonical(r.applicationId);
            const auto text = OrganizerStore::cleanChecklistText(q(r.text));
            // The limits apply to the cleaned text, since that is what is stored: an entry with
            // nothing left after cleaning is refused, and one that was too long just before
            // cleaning passes.
            if (!id || !ids.insert(*id).second || !item || !items.contains(*item) || !text ||
                text->isEmpty() || !fits(RecordLimits::checklistText, s(*text)) ||
                (r.done != 0 && r.done != 1) || !withinMagnitude(r.sortKey, RecordLimits::trackerSortKeys) ||
                !validTime(r.createdAt) || !validTime(r.updatedAt))
                fail("checklist entry", n, "is not valid.");
            r.id = *id;
            r.applicationId = *item;
            r.text = s(*text);
            out.itemChecklist.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    // What a value needs to know about its field: the tracker it belongs to, and the kind that
    // decides the normal form.
    struct Field {
        std::string tracker;
        ItemFieldKind kind;
    };
    std::unordered_map<std::string, Field> fieldMap;
    Ids names;
    const auto& fields = sectionOrEmpty(p.trackerFields);
    eachRecord(fields, [&](BackupTrackerField& r, std::size_t n) {
        try {
            const auto id = canonical(r.id);
            // The map doubles as the set of ids seen. An entry is added after the last check, so
            // the values of a refused field are refused too.
            if (!id || fieldMap.contains(*id)) fail("field", n, "is not valid.");
            const auto owner = canonical(r.trackerId);
            const auto name = cleanName(r.name);
            if (!owner || !trackers.contains(*owner) || !name ||
                !names.insert(*owner + '\0' + nameKey(*name)).second)
                fail("field", n, "is not valid.");
            const auto kind = itemFieldKindFromRaw(q(r.kind));
            if (!kind || !withinMagnitude(r.sortKey, RecordLimits::trackerSortKeys) ||
                !validTime(r.createdAt))
                fail("field", n, "is not valid.");
            fieldMap.emplace(*id, Field{*owner, *kind});
            r.id = *id;
            r.trackerId = *owner;
            r.name = *name;
            // The kind is written back from the parsed value, so an accepted record holds the
            // standard spelling.
            r.kind = s(rawValue(*kind));
            out.trackerFields.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    Ids pairs;
    const auto& values = sectionOrEmpty(p.itemFieldValues);
    eachRecord(values, [&](BackupFieldValue& r, std::size_t n) {
        try {
            const auto item = canonical(r.applicationId);
            const auto field = canonical(r.fieldId);
            // Has to come before the lookups below, which read both ids.
            if (!item || !field) fail("field value", n, "is not valid.");
            const auto f = fieldMap.find(*field);
            const auto i = items.find(*item);
            // The item and the field must belong to the same tracker: a value for a field of
            // tracker A is refused on an item of tracker B. The two end tests come first, because
            // the comparison reads through both iterators.
            if (f == fieldMap.end() || i == items.end() || i->second != f->second.tracker ||
                !pairs.insert(*item + *field).second)
                fail("field value", n, "is not valid.");
            // The value must equal its own normal form. It is refused and not corrected, unlike
            // names, so the text that is stored is the text from the file.
            const auto normal = normalized(f->second.kind, q(r.value));
            if (!normal || s(*normal) != r.value || !validTime(r.updatedAt))
                fail("field value", n, "is not valid.");
            r.applicationId = *item;
            r.fieldId = *field;
            out.itemFieldValues.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });

    ids.clear();
    const auto& events = sectionOrEmpty(p.itemEvents);
    // A history entry with another word is refused, so a new kind of event has to be added here
    // before a file that holds it can be read.
    static const std::array<const char*, 5> kinds = {"created", "stage", "deadline", "archived",
                                                     "unarchived"};
    // An absent side of the change is valid. A given one is limited in length and may not contain
    // an @, like the asks of an item.
    const auto shortText = [](const OptText& text) {
        return !text || (fits(RecordLimits::historyText, *text) && text->find('@') == std::string::npos);
    };
    eachRecord(events, [&](BackupItemEvent& r, std::size_t n) {
        try {
            const auto id = canonical(r.id);
            const auto item = canonical(r.applicationId);
            bool known = false;
            // Compares a std::string with a C string, so the letters are compared and not the
            // addresses.
            for (const char* kind : kinds) known = known || r.kind == kind;
            if (!id || !ids.insert(*id).second || !item || !items.contains(*item) || !known ||
                !shortText(r.old) || !shortText(r.new_) || !validTime(r.at))
                fail("history entry", n, "is not valid.");
            r.id = *id;
            r.applicationId = *item;
            out.itemEvents.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
}

template <typename Records>
std::vector<BackupNoteTemplate> templateChecks(const Records& records, const QString& word,
                                               const BackupLimits& limits) {
    // Keeps the converted word alive for the whole loop, since fail takes a pointer into it.
    const std::string kind = s(word);
    Ids ids, names;
    std::vector<BackupNoteTemplate> out;
    eachRecord(records, [&](BackupNoteTemplate& r, std::size_t n) {
        try {
            const auto id = canonical(r.id);
            const auto name = cleanName(r.name);
            // Applies nearly the same rules as the templates in format3Checks, but has one
            // sentence for all faults and takes its sort key limit from the trackers. A change to
            // the rules may be needed in both places.
            if (!id || !ids.insert(*id).second || !name || !names.insert(nameKey(*name)).second ||
                isBlank(r.body) || scalarCount(r.body) > limits.maxContentScalars ||
                !withinMagnitude(r.sortKey, RecordLimits::trackerSortKeys) || !validTime(r.createdAt) ||
                !validTime(r.updatedAt))
                fail(kind.c_str(), n, "is not valid.");
            r.id = *id;
            r.name = *name;
            out.push_back(std::move(r));
        } catch (const BackupError& refusal) {
            skipRefused(refusal);
        }
    });
    return out;
}

// The templates are defined in a source file, so other sources can link just to the versions
// instantiated here. A new check for stored sections, or a changed signature, has to be entered in
// this list too.
#define VANTEL_SECTION_CHECKS(Payload, Organiser, Format3, Format4, Format5, EmailTags, Format7, Format8,    \
                              Format11)                                                                      \
    template void organiserChecks(const Payload&, const BackupReader::ReferenceIndex&, Organiser&);          \
    template void format3Checks(const Payload&, const BackupReader::ReferenceIndex&, const BackupLimits&,    \
                                Format3&);                                                                   \
    template void format4Checks(const Payload&, const BackupReader::ReferenceIndex&, Format4&);              \
    template void format5Checks(const Payload&, const BackupReader::ReferenceIndex&, const Ids&, const Ids&, \
                                Format5&);                                                                   \
    template void emailTagChecks(const Payload&, const BackupReader::ReferenceIndex&, const Ids&,            \
                                 EmailTags&);                                                                \
    template void format7Checks(const Payload&, const BackupReader::ReferenceIndex&, Format7&);              \
    template void format8Checks(const Payload&, const BackupReader::ReferenceIndex&, const Ids&,             \
                                const BackupLimits&, Format8&);                                              \
    template void format11Checks(const Payload&, const std::unordered_map<std::string, std::string>&,        \
                                 const Ids&, Format11&);
// Instantiates the stored form. The form in memory needs no entry, because the member functions
// below use it in this same source and so instantiate it themselves.
VANTEL_SECTION_CHECKS(StoredPayload, StoredOrganiser, StoredFormat3, StoredFormat4, StoredFormat5,
                      Marked<BackupEmailTag>, StoredFormat7, StoredFormat8, StoredFormat11)
#undef VANTEL_SECTION_CHECKS

template std::vector<BackupTracker> trackerChecks(const StoredSection<BackupTracker>&);
// These two take a single section instead of a payload and so stand outside the list above.
template std::vector<BackupNoteTemplate> templateChecks(const StoredSection<BackupNoteTemplate>&,
                                                        const QString&, const BackupLimits&);

}  // namespace backupchecks

// This and the functions below run the same checks on a document held in memory. Each fills a
// fresh result, so a refusal that ends the read leaves no half-filled sections behind.
BackupReader::OrganiserSections BackupReader::validateOrganiser(const BackupDocument::Payload& p,
                                                                const ReferenceIndex& references) {
    OrganiserSections out;
    organiserChecks(p, references, out);
    return out;
}

BackupReader::Format3Sections BackupReader::validateFormat3(const BackupDocument::Payload& p,
                                                            const ReferenceIndex& references,
                                                            const BackupLimits& limits) {
    Format3Sections out;
    format3Checks(p, references, limits, out);
    return out;
}

BackupReader::Format4Sections BackupReader::validateFormat4(const BackupDocument::Payload& p,
                                                            const ReferenceIndex& references) {
    Format4Sections out;
    format4Checks(p, references, out);
    return out;
}

// The result is never empty: a file without trackers still gives the built-in one.
std::vector<BackupTracker> BackupReader::validateTrackers(const std::vector<BackupTracker>& trackers) {
    return trackerChecks(trackers);
}

// The threads and trackers are sets of canonical ids, so the sections of format 4 and the trackers
// have to be checked before this is called.
BackupReader::Format5Sections BackupReader::validateFormat5(const BackupDocument::Payload& p,
                                                            const ReferenceIndex& references,
                                                            const Ids& threads, const Ids& trackers) {
    Format5Sections out;
    format5Checks(p, references, threads, trackers, out);
    return out;
}

std::vector<BackupEmailTag> BackupReader::validateEmailTags(const BackupDocument::Payload& p,
                                                            const ReferenceIndex& references,
                                                            const Ids& tags) {
    std::vector<BackupEmailTag> out;
    emailTagChecks(p, references, tags, out);
    return out;
}

BackupReader::Format7Sections BackupReader::validateFormat7(const BackupDocument::Payload& p,
                                                            const ReferenceIndex& references) {
    Format7Sections out;
    format7Checks(p, references, out);
    return out;
}

// Needs the thread ids for the company summaries alone; versions, attachments and views go by the
// references, and person cards by the sender.
BackupReader::Format8Sections BackupReader::validateFormat8(const BackupDocument::Payload& p,
                                                            const ReferenceIndex& references,
                                                            const Ids& threads, const BackupLimits& limits) {
    Format8Sections out;
    format8Checks(p, references, threads, limits, out);
    return out;
}

// The items must map to the tracker that format5Checks settled on, with absent ones already filled
// in; otherwise field values of the built-in tracker would not match.
BackupReader::Format11Sections BackupReader::validateFormat11(
    const BackupDocument::Payload& p, const std::unordered_map<std::string, std::string>& items,
    const Ids& trackers) {
    Format11Sections out;
    format11Checks(p, items, trackers, out);
    return out;
}

// The word goes into the sentence of a refusal, so one function can serve several sections made of
// templates.
std::vector<BackupNoteTemplate> BackupReader::validateTemplates(
    const std::vector<BackupNoteTemplate>& records, const QString& word, const BackupLimits& limits) {
    return templateChecks(records, word, limits);
}

}  // namespace vantel
