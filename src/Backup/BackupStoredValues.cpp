/*
 * Mends the stored values that a backup can correct without asking the user, and puts the refusal
 * of a record into words. Preparation rewrites the payload in place: times, subjects, asks,
 * colours and sort keys. Explaining changes nothing: it takes the kind and index from the error,
 * finds that record in the payload, repeats the tests for its kind until one fails, and joins
 * subject, fault and remedy into a message. The index is a place in the section, so the payload
 * must still hold its records in the order the checks saw them.
 */
#include "Backup/BackupStoredValues.h"

#include "Backup/BackupChecks.h"
#include "Backup/BackupReader.h"
#include "Notes/Organizer/ItemFieldKind.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/RecordLimits.h"
#include "Notes/SavedViews/SavedViewCoding.h"
#include "Support/Text.h"

#include <QLocale>

#include <nlohmann/json.hpp>

#include <unordered_map>
#include <unordered_set>

namespace vantel {

using namespace backupchecks;

namespace {

// Null for an index past the end, which the callers turn into no explanation. The pointer leads
// into the vector passed in, so that vector must outlive its use.
template <typename T>
const T* at(const std::vector<T>& section, std::size_t index) {
    return index < section.size() ? &section[index] : nullptr;
}

QString number(std::int64_t value) {
    // The fixed locale groups digits the same way on every system, to match the English sentences
    // around it: 20000 reads "20,000".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(value));
}

// A stored name as the user would recognise it: white space collapsed, long ones cut.
QString shown(const std::string& name) {
    // White space is collapsed before the cut, so runs of spaces do not use up the 40 characters.
    return QStringLiteral("\u201C") + Text::truncatedCharacters(Text::collapseWhitespace(q(name)), 40) +
           QStringLiteral("\u201D");
}

// The fault carries no full stop and the remedy must read on into "to back up". For a repeated tag
// name the parts join to: Two tags are named “Work” in a way a backup cannot tell apart. Rename
// one of them to back up.
QString sentence(const QString& subject, const QString& fault, const QString& remedy) {
    return subject + QLatin1Char(' ') + fault + QStringLiteral(". ") + remedy +
           QStringLiteral(" to back up.");
}

// Why a name does not clean, worded after the subject; none when it cleans (and, for a
// company, holds no "@").
std::optional<QString> nameFault(const std::string& name, bool companyName = false) {
    // Cleaning decides whether there is a fault at all; the tests after it only find out which one
    // to report, and a name that fits neither of the first two is reported as too long.
    const QString text = q(name);
    if (const auto cleaned = OrganizerNaming::cleanName(text)) {
        if (companyName && !RecordLimits::isCompanyName(*cleaned))
            return QStringLiteral("has a name with \u201C@\u201D");
        return std::nullopt;
    }
    for (const char32_t scalar : Text::scalars(text))
        if (Text::isControl(scalar) && !Text::isWhiteSpace(scalar))
            return QStringLiteral("has a name with a control character");
    // nameOf and company compare against this exact wording to choose "Name it" over "Rename it",
    // so a change here has to be made there too.
    if (Text::collapseWhitespace(text).isEmpty()) return QStringLiteral("has no name");
    return QStringLiteral("has a name longer than %1 characters").arg(number(RecordLimits::name.most));
}

// Why a note-like text breaks its entry: empty, or longer than the limit.
std::optional<QString> contentFault(const std::string& text, const RecordLimits::Length& length,
                                    bool blankIsEmpty) {
    // With blankIsEmpty, text of white space alone counts as empty: so for notes, templates and
    // snippets, but not for note versions, person cards and company summaries. The wording is
    // compared in note and body to choose the remedy.
    if (text.empty() || (blankIsEmpty && isBlank(text))) return QStringLiteral("is empty");
    // A text of exactly the limit still passes.
    if (scalarCount(text) > length.most)
        return QStringLiteral("is longer than %1 characters").arg(number(length.most));
    return std::nullopt;
}

QString timeFault() {
    return QStringLiteral("is not between the years 1970 and 9999");
}

// Serves one refusal. Each kind has a method that repeats the tests a user can act on, in a fixed
// order, and words the first that fails. None means the record looks right to these tests or
// cannot be found, so the refusal had some other cause.
class Explainer {
public:
    // Keeps references to the payload and to the kind's string, so both must outlive the object;
    // explain at the end of the file uses it within a single expression.
    Explainer(const BackupDocument::Payload& data, const BackupError::Record& record)
        : d_(data), kind_(record.kind), n_(record.index) {}

    // The strings must match the kinds the checks put in the error, letter for letter. A kind not
    // listed here gives no explanation rather than a wrong one.
    std::optional<QString> explain() const {
        if (kind_ == "note") return note();
        if (kind_ == "chain") return named(orEmpty(d_.chains), QStringLiteral("list"));
        if (kind_ == "tag") return named(orEmpty(d_.tags), QStringLiteral("tag"));
        if (kind_ == "saved view") return savedView();
        if (kind_ == "template") return body(orEmpty(d_.noteTemplates), QStringLiteral("template"));
        if (kind_ == "snippet") return body(orEmpty(d_.replySnippets), QStringLiteral("reply snippet"));
        if (kind_ == "thread") return company();
        if (kind_ == "tracker") return nameOf(orEmpty(d_.trackers), QStringLiteral("tracker"));
        if (kind_ == "stage") return nameOf(orEmpty(d_.customStages), QStringLiteral("stage"));
        if (kind_ == "field") return nameOf(orEmpty(d_.trackerFields), QStringLiteral("field"));
        if (kind_ == "application") return item();
        if (kind_ == "checklist entry") return checklistEntry();
        if (kind_ == "field value") return fieldValue();
        if (kind_ == "note version") return noteVersion();
        if (kind_ == "person card") return personCard();
        if (kind_ == "company summary") return companySummary();
        return std::nullopt;
    }

private:
    // The email's stored subject, quoted; a plain phrase without one.
    QString email(const std::string& reference) const {
        for (const auto& label : orEmpty(d_.emailLabels))
            if (label.emailReferenceId == reference) return shown(label.title);
        return QStringLiteral("an email without a subject");
    }
    // Company and role are cut separately, so a long company name cannot push the role out of the
    // message. The result looks like “North – Editor”.
    QString itemName(const BackupApplication& item) const {
        return QStringLiteral("\u201C") +
               Text::truncatedCharacters(Text::collapseWhitespace(q(item.companyName)), 40) +
               QStringLiteral(" \u2013 ") +
               Text::truncatedCharacters(Text::collapseWhitespace(q(item.role)), 40) +
               QStringLiteral("\u201D");
    }
    // Both ids are compared in canonical form, so an id written in another accepted spelling still
    // finds its item. The first match wins, and null tells the caller that there is no item to
    // name.
    const BackupApplication* itemWithId(const std::string& id) const {
        const auto canonical = BackupReader::canonicalId(id);
        for (const auto& item : orEmpty(d_.applications))
            if (BackupReader::canonicalId(item.id) == canonical) return &item;
        return nullptr;
    }

    std::optional<QString> note() const {
        const BackupNote* note = at(d_.notes, n_);
        if (!note) return std::nullopt;
        // Only the text is looked at. A note refused for another reason, such as a repeated id,
        // gets no sentence from here.
        const auto fault = contentFault(note->content, RecordLimits::noteContent, true);
        if (!fault) return std::nullopt;
        return sentence(QStringLiteral("The note on ") + email(note->emailReferenceId), *fault,
                        *fault == QLatin1String("is empty") ? QStringLiteral("Add some text or delete it")
                                                            : QStringLiteral("Shorten it"));
    }

    // A family whose names are unique and whose colour is checked with them.
    std::optional<QString> named(const std::vector<BackupChain>& records, const QString& noun) const {
        const BackupChain* record = at(records, n_);
        if (!record) return std::nullopt;
        // The name comes before the colour, so a record with both faults is reported for its name
        // first. In a payload that went through prepare, mendColours has already dropped
        // unreadable colours.
        if (auto fault = nameOf(records, noun)) return fault;
        if (!OrganizerNaming::isValidColor(record->color ? std::optional<QString>(q(*record->color))
                                                         : std::nullopt))
            return sentence(QStringLiteral("The ") + noun + QLatin1Char(' ') + shown(record->name),
                            QStringLiteral("has a colour this version of Vantel cannot read"),
                            QStringLiteral("Choose another colour"));
        return std::nullopt;
    }

    // A name that does not clean, or whose key an earlier record of the family took.
    template <typename Record>
    std::optional<QString> nameOf(const std::vector<Record>& records, const QString& noun) const {
        const Record* record = at(records, n_);
        if (!record) return std::nullopt;
        const auto fault = nameFault(record->name);
        if (fault && *fault == QLatin1String("has no name"))
            return sentence(QStringLiteral("A ") + noun, *fault, QStringLiteral("Name it"));
        if (fault)
            return sentence(QStringLiteral("The ") + noun + QLatin1Char(' ') + shown(record->name), *fault,
                            QStringLiteral("Rename it"));
        // The inner dereference relies on nameFault having found nothing, which happens only when
        // the name cleans.
        const QString key = OrganizerNaming::nameKey(*OrganizerNaming::cleanName(q(record->name)));
        // Only records before this one are compared, since the later of two equal names is the one
        // reported. With index 2, records 0 and 1 are tried; at has already shown that 2 lies
        // inside the section. Earlier names that do not clean have no key and are passed over.
        for (std::size_t i = 0; i < n_; ++i) {
            const auto earlier = OrganizerNaming::cleanName(q(records[i].name));
            if (earlier && OrganizerNaming::nameKey(*earlier) == key)
                return sentence(
                    QStringLiteral("Two ") + noun + QStringLiteral("s are named ") + shown(record->name),
                    QStringLiteral("in a way a backup cannot tell apart"),
                    QStringLiteral("Rename one of them"));
        }
        return std::nullopt;
    }

    std::optional<QString> savedView() const {
        const BackupSavedView* view = at(orEmpty(d_.savedViews), n_);
        if (!view) return std::nullopt;
        if (auto fault = nameOf(orEmpty(d_.savedViews), QStringLiteral("saved view"))) return fault;
        // The length is tested first, so an oversized definition is never handed to the decoder.
        bool readable =
            RecordLimits::fits(RecordLimits::savedViewDefinition, std::string_view(view->definition));
        if (readable) {
            try {
                // Decoding can fail in two ways, by throwing or by returning the unreadable kind,
                // and both lead to the same sentence.
                readable =
                    SavedViewCoding::decode(q(view->definition)).kind != SavedViewContent::Kind::unreadable;
            } catch (const std::exception&) {
                readable = false;
            }
        }
        if (readable) return std::nullopt;
        return sentence(QStringLiteral("The saved view ") + shown(view->name),
                        QStringLiteral("has a filter this version of Vantel cannot read"),
                        QStringLiteral("Delete the saved view"));
    }

    std::optional<QString> body(const std::vector<BackupNoteTemplate>& records, const QString& noun) const {
        const BackupNoteTemplate* record = at(records, n_);
        if (!record) return std::nullopt;
        // Templates and reply snippets share one record type, so this serves both; each is
        // searched for repeated names within its own section only.
        if (auto fault = nameOf(records, noun)) return fault;
        const auto fault = contentFault(record->body, RecordLimits::templateBody, true);
        if (!fault) return std::nullopt;
        return sentence(QStringLiteral("The ") + noun + QLatin1Char(' ') + shown(record->name), *fault,
                        *fault == QLatin1String("is empty") ? QStringLiteral("Add some text to it")
                                                            : QStringLiteral("Shorten it"));
    }

    std::optional<QString> company() const {
        const BackupThread* thread = at(orEmpty(d_.threads), n_);
        if (!thread) return std::nullopt;
        // Unlike nameOf, this looks for no earlier company of the same name: only the name itself
        // is judged, and it may not hold "@".
        const auto fault = nameFault(thread->name, true);
        if (!fault) return std::nullopt;
        if (*fault == QLatin1String("has no name"))
            return sentence(QStringLiteral("A company"), *fault, QStringLiteral("Name it"));
        return sentence(QStringLiteral("The company ") + shown(thread->name), *fault,
                        QStringLiteral("Rename it"));
    }

    // Company, role, deadline and stage are tested in that order and the first fault is reported.
    // An item with several faults needs one round for each.
    std::optional<QString> item() const {
        const BackupApplication* item = at(orEmpty(d_.applications), n_);
        if (!item) return std::nullopt;
        const QString name = itemName(*item);
        if (const auto fault = nameFault(item->companyName, true))
            return sentence(QStringLiteral("The company of ") + name, *fault, QStringLiteral("Rename it"));
        if (!OrganizerStore::cleanRole(q(item->role)))
            return sentence(QStringLiteral("The role of ") + name,
                            item->role.find('@') != std::string::npos ? QStringLiteral("holds \u201C@\u201D")
                                                                      : QStringLiteral("is empty"),
                            QStringLiteral("Rename it"));
        // The deadline is the one item time that prepare leaves as it is, so a bad one reaches the
        // user instead of being replaced silently.
        if (item->deadline && !validTime(*item->deadline))
            return sentence(QStringLiteral("The deadline of ") + name, timeFault(),
                            QStringLiteral("Change it"));
        if (!stageHeld(*item))
            return sentence(name, QStringLiteral("is at a stage its tracker does not have"),
                            QStringLiteral("Move it to another stage"));
        return std::nullopt;
    }

    // True when the item's stage belongs to the item's tracker. A missing tracker id stands for
    // the built-in tracker, both on the item and on a stage.
    bool stageHeld(const BackupApplication& item) const {
        const std::string tracker =
            BackupReader::canonicalId(item.trackerId.value_or(builtInTrackerId)).value_or(std::string());
        // Built-in stages belong to the built-in tracker alone; an item of another tracker must
        // name a custom stage.
        if (isBuiltInStage(item.stage)) return tracker == builtInTrackerId;
        if (item.stage.rfind("custom:", 0) != 0) return false;
        // "custom:" is 7 characters long, so "custom:ab" leaves "ab" as the id to look up.
        const auto id = BackupReader::canonicalId(item.stage.substr(7));
        for (const auto& stage : orEmpty(d_.customStages))
            if (id && BackupReader::canonicalId(stage.id) == id && !stage.builtin &&
                BackupReader::canonicalId(stage.trackerId.value_or(builtInTrackerId)) == tracker)
                return true;
        return false;
    }

    // The sentence names the item, so an entry whose item is not in the payload gets no
    // explanation.
    std::optional<QString> checklistEntry() const {
        const BackupChecklistEntry* entry = at(orEmpty(d_.itemChecklist), n_);
        if (!entry) return std::nullopt;
        const BackupApplication* item = itemWithId(entry->applicationId);
        if (!item) return std::nullopt;
        const auto cleaned = OrganizerStore::cleanChecklistText(q(entry->text));
        // Text that cleans can still break the limit, so both tests have to pass.
        if (cleaned && RecordLimits::fits(RecordLimits::checklistText, *cleaned)) return std::nullopt;
        const bool empty = Text::collapseWhitespace(q(entry->text)).isEmpty();
        return sentence(QStringLiteral("A checklist step of ") + itemName(*item),
                        empty ? QStringLiteral("is empty")
                              : QStringLiteral("is longer than %1 characters")
                                    .arg(number(RecordLimits::checklistText.most)),
                        empty ? QStringLiteral("Delete it") : QStringLiteral("Shorten it"));
    }

    std::optional<QString> fieldValue() const {
        const BackupFieldValue* value = at(orEmpty(d_.itemFieldValues), n_);
        if (!value) return std::nullopt;
        const BackupApplication* item = itemWithId(value->applicationId);
        const auto fieldId = BackupReader::canonicalId(value->fieldId);
        for (const auto& field : orEmpty(d_.trackerFields)) {
            // Skips other fields. Without an id or an item nothing matches, and the search ends
            // with no explanation.
            if (!fieldId || BackupReader::canonicalId(field.id) != fieldId || !item) continue;
            const auto kind = itemFieldKindFromRaw(q(field.kind));
            // A value must already be in the normal form of its field's kind: one that normalises
            // to different text is as wrong as one that does not normalise. A kind that is not
            // recognised has no normal form, so any value of such a field is reported.
            const auto normal = kind ? normalized(*kind, q(value->value)) : std::nullopt;
            if (normal && s(*normal) == value->value) return std::nullopt;
            return sentence(
                QStringLiteral("The ") + shown(field.name) + QStringLiteral(" of ") + itemName(*item),
                QStringLiteral("holds a value its field does not take"), QStringLiteral("Change it"));
        }
        return std::nullopt;
    }

    std::optional<QString> noteVersion() const {
        const BackupNoteVersion* version = at(orEmpty(d_.noteVersions), n_);
        if (!version) return std::nullopt;
        // White space alone is accepted in an old version, though not in a current note.
        const auto fault = contentFault(version->content, RecordLimits::noteVersionContent, false);
        if (!fault) return std::nullopt;
        return sentence(
            QStringLiteral("An earlier version of the note on ") + email(version->emailReferenceId), *fault,
            QStringLiteral("Delete the note history in Stored Data"));
    }

    std::optional<QString> personCard() const {
        const BackupPersonCard* card = at(orEmpty(d_.personCards), n_);
        if (!card) return std::nullopt;
        const auto fault = contentFault(card->content, RecordLimits::personCard, false);
        if (!fault) return std::nullopt;
        return sentence(QStringLiteral("A person card"), *fault, QStringLiteral("Shorten it"));
    }

    std::optional<QString> companySummary() const {
        const BackupCompanyNote* summary = at(orEmpty(d_.companyNotes), n_);
        if (!summary) return std::nullopt;
        const auto fault = contentFault(summary->content, RecordLimits::companySummary, false);
        if (!fault) return std::nullopt;
        QString company = QStringLiteral("a company");
        // Testing the id first keeps two unreadable ids from counting as equal, because two empty
        // optionals compare equal. If no company matches, the message says "a company".
        const auto id = BackupReader::canonicalId(summary->threadId);
        for (const auto& thread : orEmpty(d_.threads))
            if (id && BackupReader::canonicalId(thread.id) == id)
                company = Text::truncatedCharacters(Text::collapseWhitespace(q(thread.name)), 40);
        return sentence(QStringLiteral("The summary of ") + company, *fault, QStringLiteral("Shorten it"));
    }

    const BackupDocument::Payload& d_;
    const std::string& kind_;
    std::size_t n_;
};

// Tells whether the stored JSON can stay exactly as it is. Parsing with exceptions off turns
// malformed text into a value that is not an array, so it fails the first test. An empty array
// passes; one entry that is no string, does not fit or holds "@" fails the whole list.
bool asksFit(const std::string& asks) {
    const auto json = nlohmann::json::parse(asks, nullptr, false);
    if (!json.is_array() || json.size() > static_cast<std::size_t>(RecordLimits::maxAsks)) return false;
    for (const auto& ask : json)
        if (!ask.is_string() || !fits(RecordLimits::ask, ask.get_ref<const std::string&>()) ||
            ask.get_ref<const std::string&>().find('@') != std::string::npos)
            return false;
    return true;
}

// Builds the list again from whatever strings can be read. Malformed JSON, or JSON that is not an
// array, hands storableAsks an empty list; entries that are not strings are dropped and the others
// keep their order.
std::string storedAsks(const std::string& asks) {
    QStringList texts;
    const auto json = nlohmann::json::parse(asks, nullptr, false);
    if (json.is_array())
        for (const auto& ask : json)
            if (ask.is_string()) texts.append(q(ask.get_ref<const std::string&>()));
    nlohmann::json kept = nlohmann::json::array();
    for (const QString& ask : OrganizerStore::storableAsks(texts)) kept.push_back(s(ask));
    return kept.dump();
}

// Numbers a group's keys 0, 1, ... in the order its records stand, when one of them lies
// outside the bound.
template <typename Record, typename Group>
void renumber(std::optional<std::vector<Record>>& section, std::int64_t bound, Group group) {
    // The first pass finds the groups with a key outside the bound, the second numbers every
    // record of those groups. Keys 4, one outside the bound and 9 become 0, 1 and 2: mending only
    // the middle one could give it a key its neighbours already use, or move it. Groups with no
    // such key keep theirs.
    if (!section) return;
    std::unordered_set<std::string> outside;
    for (const Record& r : *section)
        if (!withinMagnitude(r.sortKey, bound)) outside.insert(group(r));
    if (outside.empty()) return;
    std::unordered_map<std::string, std::int64_t> next;
    for (Record& r : *section) {
        const std::string key = group(r);
        if (outside.contains(key)) r.sortKey = next[key]++;
    }
}

// A created and an updated time of which one or both are out of range: the other one,
// else `nowMs`.
void mendTimes(std::int64_t& createdAt, std::int64_t& updatedAt, std::int64_t nowMs) {
    // With only the created time out of range, it takes the updated time, and the other way round;
    // with both out of range, both become nowMs. Times in range are never changed, even when
    // updated lies before created.
    if (validTime(createdAt) && validTime(updatedAt)) return;
    const std::int64_t fallback = validTime(createdAt) ? createdAt : validTime(updatedAt) ? updatedAt : nowMs;
    if (!validTime(createdAt)) createdAt = fallback;
    if (!validTime(updatedAt)) updatedAt = fallback;
}

}  // namespace

// Meant to run before the checks, since it changes the values they test. Absent sections stay
// absent. nowMs is written without a test of its own, so it must itself be a valid time.
void BackupStoredValues::prepare(BackupDocument::Payload& data, std::int64_t nowMs) {
    for (BackupReference& reference : data.emailReferences)
        mendTimes(reference.createdAt, reference.updatedAt, nowMs);
    for (BackupNote& note : data.notes) mendTimes(note.createdAt, note.updatedAt, nowMs);
    // An email's subject is the mail client's, kept as every new one is: cleaned and cut.
    if (data.emailLabels)
        for (BackupEmailLabel& label : *data.emailLabels) {
            // A title that is already fine is left byte for byte; only one that is blank, too long
            // or holds a control character goes through cleanTitle.
            bool clean = !isBlank(label.title) && fits(RecordLimits::labelTitle, label.title);
            // The cast matters where char is signed: the first byte of "é" in UTF-8, 0xC3, would
            // otherwise be -61, fall below 0x20 and mark ordinary text as unclean.
            for (const char c : label.title)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) clean = false;
            if (!clean) label.title = s(OrganizerNaming::cleanTitle(q(label.title)));
            // The mail date is optional and can be dropped, while the update time must hold a
            // value and so takes nowMs.
            if (label.mailDate && !validTime(*label.mailDate)) label.mailDate.reset();
            if (!validTime(label.updatedAt)) label.updatedAt = nowMs;
        }
    // A mail date the client got wrong is no date, as when it is stored now.
    if (data.applicationEmails)
        for (BackupApplicationEmail& email : *data.applicationEmails)
            if (email.mailDate && !validTime(*email.mailDate)) email.mailDate.reset();
    if (data.applications)
        for (BackupApplication& item : *data.applications) {
            if (item.lastEmailAt && !validTime(*item.lastEmailAt)) item.lastEmailAt.reset();
            // What the email asked for is read from it, and kept as a new reading is.
            if (!asksFit(item.asks)) item.asks = storedAsks(item.asks);
        }
    // Any other time out of range takes its record's other time, else the export's: a
    // clock gone wrong is no reason to leave a tag, list, company or item out.
    const auto mendTime = [&](std::int64_t& time) {
        if (!validTime(time)) time = nowMs;
    };
    // For records with both a created and an updated time, where one can stand in for the other;
    // mendEach takes those with a single time, which can only fall back to nowMs.
    const auto mendPairs = [&](auto& section) {
        if (section)
            for (auto& r : *section) mendTimes(r.createdAt, r.updatedAt, nowMs);
    };
    const auto mendEach = [&](auto& section, auto field) {
        if (section)
            for (auto& r : *section) mendTime(field(r));
    };
    mendPairs(data.chains);
    mendPairs(data.tags);
    mendPairs(data.savedViews);
    mendPairs(data.noteTemplates);
    mendPairs(data.replySnippets);
    mendPairs(data.threads);
    // Must come before the archive step below, which copies updatedAt and needs it in range by
    // then.
    mendPairs(data.applications);
    mendPairs(data.itemChecklist);
    // The lambdas spell out the reference return type because mendTime writes through it; a plain
    // auto return would yield a copy, which does not bind to its parameter.
    mendEach(data.chainItems, [](auto& r) -> std::int64_t& { return r.addedAt; });
    mendEach(data.noteStatus, [](auto& r) -> std::int64_t& { return r.updatedAt; });
    mendEach(data.followUpReminders, [](auto& r) -> std::int64_t& { return r.updatedAt; });
    mendEach(data.threadItems, [](auto& r) -> std::int64_t& { return r.addedAt; });
    mendEach(data.applicationEmails, [](auto& r) -> std::int64_t& { return r.addedAt; });
    mendEach(data.applicationIgnored, [](auto& r) -> std::int64_t& { return r.ignoredAt; });
    mendEach(data.customStages, [](auto& r) -> std::int64_t& { return r.createdAt; });
    mendEach(data.trackers, [](auto& r) -> std::int64_t& { return r.createdAt; });
    mendEach(data.trackerFields, [](auto& r) -> std::int64_t& { return r.createdAt; });
    mendEach(data.itemFieldValues, [](auto& r) -> std::int64_t& { return r.updatedAt; });
    mendEach(data.itemEvents, [](auto& r) -> std::int64_t& { return r.at; });
    mendEach(data.emailTags, [](auto& r) -> std::int64_t& { return r.addedAt; });
    mendEach(data.emailReminders, [](auto& r) -> std::int64_t& { return r.updatedAt; });
    mendEach(data.emailPins, [](auto& r) -> std::int64_t& { return r.pinnedAt; });
    mendEach(data.emailViews, [](auto& r) -> std::int64_t& { return r.viewedAt; });
    mendEach(data.personCards, [](auto& r) -> std::int64_t& { return r.updatedAt; });
    mendEach(data.companyNotes, [](auto& r) -> std::int64_t& { return r.updatedAt; });
    mendEach(data.noteAttachments, [](auto& r) -> std::int64_t& { return r.addedAt; });
    // Here the pair is since and updatedAt, names mendPairs does not know, so the section has its
    // own loop.
    if (data.emailStatus)
        for (BackupEmailStatus& status : *data.emailStatus) mendTimes(status.since, status.updatedAt, nowMs);
    // An item archived at a time no clock shows was archived when last changed.
    if (data.applications)
        for (BackupApplication& item : *data.applications)
            if (item.archivedAt && !validTime(*item.archivedAt)) item.archivedAt = item.updatedAt;
    // A colour this version can't read is none, as the store gives a tag or list without one.
    const auto mendColours = [](auto& section) {
        if (section)
            for (auto& r : *section)
                if (!OrganizerNaming::isValidColor(r.color ? std::optional<QString>(q(*r.color))
                                                           : std::nullopt))
                    r.color.reset();
    };
    mendColours(data.chains);
    mendColours(data.tags);

    // Sort keys only order their records: keys outside the bound are numbered afresh in
    // the order they stand, as the store does before it goes past the bound.
    renumber(data.chainItems, RecordLimits::listSortKeys, [](const auto& r) { return r.chainId; });
    // A constant key makes the whole section one group, so a single key outside the bound
    // renumbers every record in it.
    renumber(data.savedViews, RecordLimits::listSortKeys, [](const auto&) { return std::string(); });
    renumber(data.noteTemplates, RecordLimits::listSortKeys, [](const auto&) { return std::string(); });
    renumber(data.replySnippets, RecordLimits::trackerSortKeys, [](const auto&) { return std::string(); });
    renumber(data.trackers, RecordLimits::trackerSortKeys, [](const auto&) { return std::string(); });
    renumber(data.customStages, RecordLimits::trackerSortKeys, [](const auto& r) {
        // Built-in and custom stages of one tracker are counted apart, each from 0. The zero
        // character separates the tracker id from the mark.
        return r.trackerId.value_or(std::string()) + '\0' + (r.builtin ? "b" : "c");
    });
    renumber(data.trackerFields, RecordLimits::trackerSortKeys, [](const auto& r) { return r.trackerId; });
    renumber(data.itemChecklist, RecordLimits::trackerSortKeys,
             [](const auto& r) { return r.applicationId; });
}

std::optional<QString> BackupStoredValues::explain(const BackupError& refusal,
                                                   const BackupDocument::Payload& data) {
    // A refusal of another kind, or one that names no record, leaves nothing to look up.
    if (refusal.kind() != BackupError::Case::invalid || !refusal.record()) return std::nullopt;
    return Explainer(data, *refusal.record()).explain();
}

}  // namespace vantel
