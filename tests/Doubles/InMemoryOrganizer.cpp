/*
 * Builds chains, tags, threads and statuses around one list of emails, which emailFor() fills the
 * first time a message is used. The other records point to emails by id and are matched by
 * scanning, so results keep insertion order unless a method sorts them. Nothing here removes an
 * email; deleting a chain, tag or thread only cuts the links, and that is why ids held in a chain
 * can be looked up without a null check. Calls pass through enter(), directly or by way of another
 * call, for counting and for the armed failure.
 */
#include "Doubles/InMemoryOrganizer.h"

#include "Markdown/Checklist.h"
#include "Notes/NormalForms/SenderNormalizer.h"
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/RecordLimits.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

#include <algorithm>

namespace vantel {

namespace {

template <typename Items>
Items limited(Items items, int limit) {
    // Cuts the list to its first entries and treats a limit below 1 as 1. Five items with limit 3
    // leave three, and with limit 0 one; the inner minimum stops resize() from growing a shorter
    // list.
    items.resize(std::min<std::size_t>(items.size(), std::size_t(std::max(limit, 1))));
    return items;
}

}  // namespace

void InMemoryOrganizer::enter() {
    // Counted before the failure check, so a call that throws the armed failure is still counted.
    ++calls_;
    if (nextFailure_) {
        OrganizerError failure = std::move(*nextFailure_);
        nextFailure_.reset();
        throw failure;
    }
}

InMemoryOrganizer::Email* InMemoryOrganizer::findEmail(const MessageIdentity& identity) {
    // Compares with the one identity given. Callers pass a message's primary identity, so its
    // fallback is not tried here.
    for (Email& email : emails_)
        if (email.identity == identity) return &email;
    return nullptr;
}

InMemoryOrganizer::Email* InMemoryOrganizer::findEmail(const QUuid& id) {
    for (Email& email : emails_)
        if (email.id == id) return &email;
    return nullptr;
}

InMemoryOrganizer::Email* InMemoryOrganizer::emailOfNote(const QUuid& noteID) {
    // An email without a note holds an empty optional, which equals no id, not even a null one.
    for (Email& email : emails_)
        if (email.noteID == noteID) return &email;
    return nullptr;
}

InMemoryOrganizer::Email& InMemoryOrganizer::emailFor(const MessageIdentity& identity,
                                                      const MessageLabel& label) {
    // The label matters only when the email is new. A known email keeps its first title, date and
    // sender, whatever a later label says.
    if (Email* found = findEmail(identity)) return *found;
    Email email{QUuid::createUuid(),
                identity,
                OrganizerNaming::cleanTitle(label.title),
                std::nullopt,
                label.mailDate,
                std::nullopt,
                std::nullopt,
                {},
                std::nullopt};
    // A sender that cannot be normalized leaves senderKey empty, so the email does not turn up in
    // lists for a sender.
    if (label.sender)
        if (auto sender = SenderNormalizer::normalize(*label.sender)) email.senderKey = sender->senderKey;
    emails_.push_back(std::move(email));
    return emails_.back();
}

QUuid InMemoryOrganizer::addNote(const MessageIdentity& identity, const std::optional<QString>& title,
                                 const std::optional<QUuid>& id) {
    Email& email = emailFor(identity, MessageLabel{title, std::nullopt, std::nullopt});
    // An email keeps the note id it already has, and the id passed in is then ignored. Use the
    // returned id, not the argument, to refer to the note.
    if (!email.noteID) email.noteID = id.value_or(QUuid::createUuid());
    // The title doubles as the note's text, and adding again for the same email replaces that
    // text.
    notes_.insert(*email.noteID, title.value_or(QStringLiteral("Note")));
    return *email.noteID;
}

void InMemoryOrganizer::requireFreeKey(const QString& key, const std::optional<QUuid>& except,
                                       bool tagsTable) const {
    // Chains and tags are checked separately, so a chain and a tag may share a name. On a rename,
    // except holds the record's own id so that it does not clash with itself; when empty it
    // differs from every id and excludes nothing.
    if (tagsTable) {
        for (const auto& [tag, tagKey] : tags_)
            if (tagKey == key && tag.id != except) throw error(OrganizerError::Case::nameTaken);
    } else {
        for (const Chain& chain : chains_)
            if (chain.key == key && chain.record.id != except) throw error(OrganizerError::Case::nameTaken);
    }
}

// MARK: Lists

std::vector<ChainRecord> InMemoryOrganizer::chains() {
    enter();
    std::vector<const Chain*> sorted;
    for (const Chain& chain : chains_) sorted.push_back(&chain);
    // Most recently changed first. The key settles ties, which are common when a test clock stands
    // still.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Chain* a, const Chain* b) {
        if (a->record.updatedAt != b->record.updatedAt) return a->record.updatedAt > b->record.updatedAt;
        return a->key < b->key;
    });
    std::vector<ChainRecord> records;
    for (const Chain* chain : sorted) {
        // The count is filled in on a copy; the stored record is not kept up to date as items come
        // and go.
        ChainRecord record = chain->record;
        record.itemCount = int(chain->items.size());
        records.push_back(record);
    }
    return records;
}

std::vector<ChainRecord> InMemoryOrganizer::chains(const QString& senderKey) {
    std::vector<ChainRecord> records;
    for (const ChainRecord& record : chains()) {
        // The record was made from chains_ a moment ago and nothing has changed since, so the
        // search always finds it.
        const Chain& chain = *std::find_if(chains_.begin(), chains_.end(),
                                           [&](const Chain& c) { return c.record.id == record.id; });
        for (const auto& [email, sortKey] : chain.items)
            if (findEmail(email)->senderKey == senderKey) {
                records.push_back(record);
                // One matching email is enough. Without the break, a chain with three emails from
                // the sender would be listed three times.
                break;
            }
    }
    return records;
}

ChainItemRecord InMemoryOrganizer::itemRecord(const Chain& chain, const Email& email,
                                              std::int64_t sortKey) const {
    ChainItemRecord item;
    item.id = email.id;
    item.chainID = chain.record.id;
    item.identity = email.identity;
    item.title = email.title;
    item.senderKey = email.senderKey;
    item.mailDate = email.mailDate;
    item.sortKey = sortKey;
    item.noteID = email.noteID;
    // The status belongs to the email and not to the chain, so an email in two chains shows the
    // same status in both.
    if (auto status = emailStatuses_.find(email.id); status != emailStatuses_.end()) {
        item.status = status->second.status;
        item.dueOn = status->second.dueOn;
    }
    item.tagIDs = sortedTags(email);
    if (email.noteID) item.notePreview = OrganizerStore::firstLine(notes_.value(*email.noteID));
    return item;
}

std::vector<ChainItemRecord> InMemoryOrganizer::items(const QUuid& chainID) {
    enter();
    // An unknown chain gives an empty list rather than notFound.
    std::vector<ChainItemRecord> records;
    for (const Chain& chain : chains_)
        if (chain.record.id == chainID)
            for (const auto& [email, sortKey] : chain.items)
                records.push_back(itemRecord(chain, *findEmail(email), sortKey));
    return records;
}

ChainRecord InMemoryOrganizer::createChain(const QString& name, const std::optional<QString>& color) {
    enter();
    // The checks run in the order name, color, duplicate, which settles the error reported when
    // several are wrong. All come before the chain is stored.
    const QString cleaned = cleanedOrThrow(name);
    if (!OrganizerNaming::isValidColor(color)) throw error(OrganizerError::Case::invalidColor);
    const QString key = OrganizerNaming::nameKey(cleaned);
    requireFreeKey(key, std::nullopt, false);
    // Read once, so a new chain has equal creation and update times.
    const auto now = clock_->now();
    chains_.push_back(Chain{ChainRecord{QUuid::createUuid(), cleaned, color, now, now, 0}, key, {}, 0});
    return chains_.back().record;
}

ChainRecord InMemoryOrganizer::renameChain(const QUuid& id, const QString& name) {
    enter();
    // The name is checked before the chain is looked up, so a bad name is reported even for an
    // unknown id.
    const QString cleaned = cleanedOrThrow(name);
    const QString key = OrganizerNaming::nameKey(cleaned);
    for (Chain& chain : chains_)
        if (chain.record.id == id) {
            // The chain's own id is excepted, so a new spelling that gives the same key is
            // accepted.
            requireFreeKey(key, id, false);
            chain.record.name = cleaned;
            chain.key = key;
            chain.record.updatedAt = clock_->now();
            ChainRecord record = chain.record;
            record.itemCount = int(chain.items.size());
            return record;
        }
    throw error(OrganizerError::Case::notFound);
}

bool InMemoryOrganizer::deleteChain(const QUuid& id) {
    enter();
    const auto before = chains_.size();
    // Only the chain and its links go. The emails keep their notes, tags, statuses and threads.
    std::erase_if(chains_, [&](const Chain& chain) { return chain.record.id == id; });
    return chains_.size() != before;
}

ChainItemRecord InMemoryOrganizer::addItem(const QUuid& chainID, const ResolvedIdentity& message,
                                           const MessageLabel& label) {
    enter();
    OrganizerStore::requireUsable(message);
    for (Chain& chain : chains_) {
        if (chain.record.id != chainID) continue;
        // Done only once the chain is found, so a call for an unknown chain adds no email.
        Email& email = emailFor(message.primary, label);
        for (const auto& item : chain.items)
            if (item.first == email.id) throw error(OrganizerError::Case::alreadyInChain);
        // The new item goes one past the largest key. Keys 0, 1 and 3 give 4, and an empty chain
        // gives 0. Counting the items instead would give 3 in the first case and clash with the
        // last item.
        std::int64_t sortKey = 0;
        for (const auto& item : chain.items) sortKey = std::max(sortKey, item.second + 1);
        chain.items.emplace_back(email.id, sortKey);
        // Also moves the chain to the front of chains(), which sorts by this time.
        chain.record.updatedAt = clock_->now();
        return itemRecord(chain, email, sortKey);
    }
    throw error(OrganizerError::Case::notFound);
}

bool InMemoryOrganizer::removeItem(const QUuid& chainID, const ResolvedIdentity& message) {
    OrganizerStore::requireUsable(message);
    const Email* email = findEmail(message.primary);
    if (!email) {
        // The other path is counted inside the overload called below. An unknown message never
        // gets there, so it is counted here.
        enter();
        return false;
    }
    return removeItem(chainID, email->id);
}

bool InMemoryOrganizer::removeItem(const QUuid& chainID, const QUuid& referenceID) {
    enter();
    for (Chain& chain : chains_) {
        if (chain.record.id != chainID) continue;
        const auto before = chain.items.size();
        std::erase_if(chain.items, [&](const auto& item) { return item.first == referenceID; });
        // When nothing was removed the update time stays as it was, so the chain keeps its place
        // in the sorted list.
        if (chain.items.size() == before) return false;
        chain.record.updatedAt = clock_->now();
        return true;
    }
    return false;
}

// MARK: Tags and statuses

std::vector<TagRecord> InMemoryOrganizer::tags() {
    enter();
    auto sorted = tags_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<TagRecord> records;
    for (auto [tag, key] : sorted) {
        // Both counts are worked out afresh on a copy. A tag on three emails, two of which have
        // notes, gives an emailCount of 3 and a noteCount of 2.
        tag.noteCount = 0;
        tag.emailCount = 0;
        for (const Email& email : emails_) {
            // This is 0 or 1, because the methods that add tags check for the id first.
            const int tagged = int(email.emailTags.count(tag.id));
            tag.emailCount += tagged;
            if (email.noteID) tag.noteCount += tagged;
        }
        records.push_back(tag);
    }
    return records;
}

TagRecord InMemoryOrganizer::createTag(const QString& name, const std::optional<QString>& color) {
    enter();
    const QString cleaned = cleanedOrThrow(name);
    if (!OrganizerNaming::isValidColor(color)) throw error(OrganizerError::Case::invalidColor);
    const QString key = OrganizerNaming::nameKey(cleaned);
    // The last argument picks the tag list for the check, so only other tags can clash.
    requireFreeKey(key, std::nullopt, true);
    const auto now = clock_->now();
    tags_.emplace_back(TagRecord{QUuid::createUuid(), cleaned, color, now, now, 0, 0}, key);
    return tags_.back().first;
}

TagRecord InMemoryOrganizer::renameTag(const QUuid& id, const QString& name) {
    enter();
    const QString cleaned = cleanedOrThrow(name);
    const QString key = OrganizerNaming::nameKey(cleaned);
    for (auto& [tag, tagKey] : tags_)
        if (tag.id == id) {
            requireFreeKey(key, id, true);
            tag.name = cleaned;
            tagKey = key;
            tag.updatedAt = clock_->now();
            return tag;
        }
    throw error(OrganizerError::Case::notFound);
}

void InMemoryOrganizer::setTagColor(const QUuid& id, const std::optional<QString>& color) {
    enter();
    if (!OrganizerNaming::isValidColor(color)) throw error(OrganizerError::Case::invalidColor);
    for (auto& [tag, key] : tags_)
        if (tag.id == id) {
            tag.color = color;
            tag.updatedAt = clock_->now();
            return;
        }
    throw error(OrganizerError::Case::notFound);
}

bool InMemoryOrganizer::deleteTag(const QUuid& id) {
    enter();
    const auto before = tags_.size();
    std::erase_if(tags_, [&](const auto& tag) { return tag.first.id == id; });
    // The id must also leave each email, or items would go on listing a tag that no longer exists.
    for (Email& email : emails_) email.emailTags.removeAll(id);
    return tags_.size() != before;
}

void InMemoryOrganizer::attachTag(const QUuid& tagID, const QUuid& noteID) {
    enter();
    const bool tagExists =
        std::any_of(tags_.begin(), tags_.end(), [&](const auto& tag) { return tag.first.id == tagID; });
    Email* email = emailOfNote(noteID);
    // A missing tag or note is reported before the identity check, so an unknown note gives
    // notFound and not requiresMessageID.
    if (!tagExists || !email) throw error(OrganizerError::Case::notFound);
    if (email->identity.which() == MessageIdentity::Case::fingerprint)
        throw error(OrganizerError::Case::requiresMessageID);
    // Attaching twice changes nothing, which keeps the counts in tags() right.
    if (!email->emailTags.contains(tagID)) email->emailTags.push_back(tagID);
}

bool InMemoryOrganizer::detachTag(const QUuid& tagID, const QUuid& noteID) {
    enter();
    Email* email = emailOfNote(noteID);
    // False both when no email has this note and when the note's email does not carry the tag.
    return email && email->emailTags.removeAll(tagID) > 0;
}

NoteStatusRecord InMemoryOrganizer::setStatus(TrackerStatus status, const std::optional<QString>& dueOn,
                                              const QUuid& noteID) {
    enter();
    if (dueOn && !OrganizerNaming::isValidDay(*dueOn)) throw error(OrganizerError::Case::invalidDueDate);
    const Email* email = emailOfNote(noteID);
    if (!email) throw error(OrganizerError::Case::notFound);
    if (email->identity.which() == MessageIdentity::Case::fingerprint)
        throw error(OrganizerError::Case::requiresMessageID);
    const std::int64_t now = clock_->nowMilliseconds();
    auto found = emailStatuses_.find(email->id);
    // Setting the same status again keeps its start time. A status set at 1000 and repeated at
    // 5000 with a new due day has since 1000 and an update time of 5000; a different status at
    // 6000 starts again at 6000.
    const std::int64_t since =
        found != emailStatuses_.end() && found->second.status == status ? found->second.since : now;
    // Stored under the email's id although callers pass the note's id. The record is replaced
    // whole, so leaving out dueOn clears an earlier due day.
    emailStatuses_[email->id] = EmailStatus{status, dueOn, since, now};
    return NoteStatusRecord{noteID, status, dueOn, wallTimeFromMilliseconds(now)};
}

bool InMemoryOrganizer::clearStatus(const QUuid& noteID) {
    enter();
    const Email* email = emailOfNote(noteID);
    return email && emailStatuses_.erase(email->id) > 0;
}

QUuid InMemoryOrganizer::ensureEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                                     std::optional<Clock::WallTime> mailDate,
                                     const std::optional<QString>& sender) {
    enter();
    OrganizerStore::requireThreadable(message);
    // Returns the id of an email already known by this identity; the details given are then
    // ignored.
    return emailFor(message.primary, MessageLabel{title, sender, mailDate}).id;
}

// Sorts by the id's text, so the result does not depend on the order in which tags were attached.
// It works on a copy, and the email keeps its own order.
QList<QUuid> InMemoryOrganizer::sortedTags(const Email& email) {
    QList<QUuid> ids = email.emailTags;
    std::sort(ids.begin(), ids.end(),
              [](const QUuid& a, const QUuid& b) { return uuidString(a) < uuidString(b); });
    return ids;
}

MessageOrganization InMemoryOrganizer::organization(const ResolvedIdentity& message) {
    enter();
    OrganizerStore::requireUsable(message);
    MessageOrganization organization;
    const Email* email = findEmail(message.primary);
    // An unknown message is no error; it gives an empty result.
    if (!email) return organization;
    // Goes through chains() so that the ids follow its order, most recently changed first.
    for (const ChainRecord& chain : chains())
        for (const Chain& stored : chains_)
            if (stored.record.id == chain.id &&
                std::any_of(stored.items.begin(), stored.items.end(),
                            [&](const auto& item) { return item.first == email->id; }))
                organization.chainIDs.push_back(chain.id);
    organization.noteID = email->noteID;
    organization.tagIDs = sortedTags(*email);
    if (auto status = emailStatuses_.find(email->id); status != emailStatuses_.end())
        organization.status =
            NoteStatusRecord{email->noteID.value_or(QUuid()), status->second.status, status->second.dueOn,
                             wallTimeFromMilliseconds(status->second.updatedAt)};
    organization.title = email->title;
    return organization;
}

std::vector<TrackerGroup> InMemoryOrganizer::tracker(const TrackerFilter& filter) {
    enter();
    std::vector<TrackerGroup> groups;
    // A group is made for each status even if it stays empty. Entries are later placed by the
    // status's numeric value, so allTrackerStatuses has to list them in enum order.
    for (TrackerStatus status : allTrackerStatuses) groups.push_back(TrackerGroup{status, {}});
    std::vector<NoteStatusRecord> rows;
    // An email needs both a note and a status to get a row.
    for (const Email& email : emails_)
        if (auto status = emailStatuses_.find(email.id); email.noteID && status != emailStatuses_.end())
            rows.push_back(NoteStatusRecord{*email.noteID, status->second.status, status->second.dueOn,
                                            wallTimeFromMilliseconds(status->second.updatedAt)});
    std::stable_sort(rows.begin(), rows.end(), [](const NoteStatusRecord& a, const NoteStatusRecord& b) {
        // Rows with a due day come before rows without one. Past this line either both have a day
        // or neither does, so the next line reads the values only when they exist.
        if (a.dueOn.has_value() != b.dueOn.has_value()) return a.dueOn.has_value();
        // Earlier due days come first, compared as text. After that the latest change wins, and
        // the note id gives equal rows a fixed order.
        if (a.dueOn != b.dueOn) return *a.dueOn < *b.dueOn;
        if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
        return uuidString(a.noteID) < uuidString(b.noteID);
    });
    for (const NoteStatusRecord& row : rows) {
        // The statuses act as a list of what is allowed, so an empty one lets no row through.
        if (!filter.statuses.contains(row.status)) continue;
        const Email* email = emailOfNote(row.noteID);
        const QList<QUuid> tagIDs = sortedTags(*email);
        if (filter.tagID && !tagIDs.contains(*filter.tagID)) continue;
        // All chains that hold the email are collected before the filter is applied, because the
        // entry lists every one of them and not just the chain asked for.
        QList<QUuid> chainIDs;
        for (const Chain& chain : chains_)
            if (std::any_of(chain.items.begin(), chain.items.end(),
                            [&](const auto& item) { return item.first == email->id; }))
                chainIDs.push_back(chain.record.id);
        std::sort(chainIDs.begin(), chainIDs.end(),
                  [](const QUuid& a, const QUuid& b) { return uuidString(a) < uuidString(b); });
        if (filter.chainID && !chainIDs.contains(*filter.chainID)) continue;
        groups[std::size_t(row.status)].entries.push_back(
            TrackerEntry{row.noteID, email->id, email->identity, row.status, row.dueOn, row.updatedAt,
                         row.updatedAt, email->title, tagIDs, chainIDs});
    }
    return groups;
}

// MARK: Threads

ThreadItem InMemoryOrganizer::threadItem(const Email& email) const {
    ThreadItem item;
    item.id = email.id;
    item.identity = email.identity;
    item.title = email.title;
    item.mailDate = email.mailDate;
    // Copied in the order the tags were attached, unlike chain items and tracker entries, which
    // use sortedTags().
    item.tagIDs = email.emailTags;
    if (auto status = emailStatuses_.find(email.id); status != emailStatuses_.end()) {
        item.status = status->second.status;
        item.dueOn = status->second.dueOn;
        // Taken from the start of the present status and not from its last update, so changing
        // only the due day does not reset it.
        item.statusSince = wallTimeFromMilliseconds(status->second.since);
    }
    if (auto reminder = reminders_.find(email.id); reminder != reminders_.end())
        item.remindAt = wallTimeOfMilliseconds(reminder->second.effectiveAt().time_since_epoch().count());
    item.pinned = pins_.contains(email.id);
    if (email.noteID) {
        // Preview and open tasks are both read from the current note text, so a changed note shows
        // in the next item built.
        item.notePreview = OrganizerStore::firstLine(notes_.value(*email.noteID));
        item.openTasks = int(Checklist::openLines(notes_.value(*email.noteID)).size());
    }
    return item;
}

std::vector<ThreadSummary> InMemoryOrganizer::threads() {
    enter();
    std::vector<ThreadSummary> summaries;
    for (ThreadSummary summary : threads_) {
        // Recounted on a copy at each call, since the methods that move emails do not maintain the
        // stored count.
        summary.itemCount = 0;
        for (const Email& email : emails_) summary.itemCount += email.threadID == summary.id ? 1 : 0;
        summaries.push_back(summary);
    }
    return summaries;
}

std::vector<ThreadItem> InMemoryOrganizer::threadItems(const QUuid& threadID) {
    enter();
    std::vector<ThreadItem> items;
    // Items come in the order the emails were first stored, which need not be the order of their
    // mail dates. thread() takes positions from this order.
    for (const Email& email : emails_)
        if (email.threadID == threadID) items.push_back(threadItem(email));
    return items;
}

std::optional<ThreadPosition> InMemoryOrganizer::thread(const MessageIdentity& identity) {
    // A message known only by fingerprint is treated as having no place in a thread.
    const Email* email =
        identity.which() == MessageIdentity::Case::fingerprint ? nullptr : findEmail(identity);
    if (!email || !email->threadID) return std::nullopt;
    const QUuid threadID = *email->threadID;
    const QUuid emailID = email->id;
    for (const ThreadSummary& summary : threads()) {
        if (summary.id != threadID) continue;
        const auto items = threadItems(threadID);
        // Positions start at 1, so the item at index 1 is reported as the second.
        for (std::size_t index = 0; index < items.size(); ++index)
            if (items[index].id == emailID) return ThreadPosition{summary, int(index) + 1};
    }
    return std::nullopt;
}

std::optional<QUuid> InMemoryOrganizer::record(const ResolvedIdentity& message, const MessageLabel& label,
                                               const std::optional<CompanyIdentity>& company,
                                               const QStringList& parentMessageIDs) {
    enter();
    OrganizerStore::requireThreadable(message);
    // An email that already has a thread stays there. Otherwise a parent's thread is preferred,
    // and the company's is the last choice.
    if (Email* email = findEmail(message.primary); email && email->threadID) return email->threadID;
    std::optional<QUuid> thread;
    // Only the first 20 parents are looked at. The first one with a thread decides; the loops run
    // on, but the check on thread stops a later parent from replacing it. With 25 parents, the
    // last five have no effect.
    for (const QString& parent : parentMessageIDs.mid(0, 20))
        for (const Email& email : emails_)
            if (!thread && !parent.isEmpty() && email.identity.messageID() == parent && email.threadID)
                thread = email.threadID;
    if (!thread && company) {
        // The first message of a company creates its thread. Later ones with the same key join it,
        // even if their company name is written differently.
        if (!companyThreads_.contains(company->key)) {
            const QUuid id = QUuid::createUuid();
            threads_.push_back(ThreadSummary{id, company->name, company->domain, 0, std::nullopt});
            companyThreads_.insert(company->key, id);
        }
        thread = companyThreads_.value(company->key);
    }
    // With neither a parent's thread nor a company there is nowhere to file the message, and no
    // email is stored for it.
    if (!thread) return std::nullopt;
    // The email may already be known through a note or a chain; it then keeps its details and only
    // gains the thread.
    emailFor(message.primary, label).threadID = thread;
    return thread;
}

void InMemoryOrganizer::recordView(const MessageIdentity& identity) {
    enter();
    if (identity.which() == MessageIdentity::Case::fingerprint) return;
    // Only a known email is marked, so viewing a message does not store it. A later view
    // overwrites the time of the earlier one.
    if (Email* email = findEmail(identity)) email->viewedAt = clock_->now();
}

QUuid InMemoryOrganizer::newThread(const QString& name, const std::vector<QUuid>& emails) {
    // The name is checked before enter(), so a rejected name is not counted and leaves an armed
    // failure waiting for the next call.
    const QString cleaned = cleanedOrThrow(name);
    if (!RecordLimits::isCompanyName(cleaned)) throw error(OrganizerError::Case::invalidName);
    enter();
    const QUuid id = QUuid::createUuid();
    threads_.push_back(ThreadSummary{id, cleaned, std::nullopt, 0, std::nullopt});
    // move() counts itself through enter(), so this takes one off and the whole operation counts
    // as a single call. The armed failure was used up by the first enter() and cannot strike
    // halfway.
    --calls_;
    move(emails, id);
    return id;
}

void InMemoryOrganizer::move(const std::vector<QUuid>& emails, const QUuid& threadID) {
    enter();
    // The target is checked before any email is touched, so a failed move changes nothing.
    if (std::none_of(threads_.begin(), threads_.end(),
                     [&](const ThreadSummary& t) { return t.id == threadID; }))
        throw error(OrganizerError::Case::notFound);
    // Only emails that are already in a thread are moved. Unknown ids and unfiled emails are
    // passed over without an error.
    for (const QUuid& id : emails)
        if (Email* email = findEmail(id); email && email->threadID) email->threadID = threadID;
    // Sweeps all threads and not just those emptied now, so one emptied earlier by remove() goes
    // here as well. A thread with a company note stays even without emails.
    std::erase_if(threads_, [&](const ThreadSummary& t) {
        return !companyNotes_.contains(t.id) &&
               std::none_of(emails_.begin(), emails_.end(),
                            [&](const Email& e) { return e.threadID == t.id; });
    });
}

void InMemoryOrganizer::merge(const QUuid& source, const QUuid& target) {
    enter();
    const auto exists = [&](const QUuid& id) {
        return std::any_of(threads_.begin(), threads_.end(),
                           [&](const ThreadSummary& t) { return t.id == id; });
    };
    // Merging a thread into itself is refused as notFound, before any company key is changed.
    if (source == target || !exists(source) || !exists(target)) throw error(OrganizerError::Case::notFound);
    // Company keys that led to the source now lead to the target, so later mail from that company
    // is filed in the merged thread. Without this, record() would go on using the source's id.
    for (auto it = companyThreads_.begin(); it != companyThreads_.end(); ++it)
        if (it.value() == source) it.value() = target;
    std::vector<QUuid> moved;
    for (const Email& email : emails_)
        if (email.threadID == source) moved.push_back(email.id);
    // Offsets the count that move() adds. That call also removes the source once it is empty,
    // unless it has a company note.
    --calls_;
    move(moved, target);
}

void InMemoryOrganizer::rename(const QUuid& threadID, const QString& name) {
    // As in newThread(), a bad name throws before the call is counted.
    const QString cleaned = cleanedOrThrow(name);
    if (!RecordLimits::isCompanyName(cleaned)) throw error(OrganizerError::Case::invalidName);
    enter();
    for (ThreadSummary& thread : threads_)
        if (thread.id == threadID) {
            thread.name = cleaned;
            return;
        }
    throw error(OrganizerError::Case::notFound);
}

void InMemoryOrganizer::remove(const QUuid& email) {
    enter();
    // Takes the email out of its thread and keeps the rest of it. The thread itself remains, even
    // if empty, until the next move() or merge().
    if (Email* found = findEmail(email)) found->threadID.reset();
}

void InMemoryOrganizer::forgetItemsWithoutNotes() {
    enter();
    // Emails without a note lose only their thread; their tags, chains and statuses stay.
    for (Email& email : emails_)
        if (!email.noteID) email.threadID.reset();
}

// MARK: Email tags

void InMemoryOrganizer::setEmailTag(const QUuid& tagID, const QUuid& email, bool attached) {
    enter();
    Email* found = findEmail(email);
    const bool tagExists =
        std::any_of(tags_.begin(), tags_.end(), [&](const auto& tag) { return tag.first.id == tagID; });
    // Checked for detaching as well, so removing an unknown tag is an error here, while
    // detachTag() just returns false.
    if (!found || !tagExists) throw error(OrganizerError::Case::notFound);
    if (attached && !found->emailTags.contains(tagID)) found->emailTags.push_back(tagID);
    if (!attached) found->emailTags.removeAll(tagID);
}

std::vector<ThreadItem> InMemoryOrganizer::taggedEmails(const QUuid& tagID) {
    enter();
    std::vector<ThreadItem> items;
    for (const Email& email : emails_)
        if (email.emailTags.contains(tagID)) items.push_back(threadItem(email));
    return items;
}

std::vector<ThreadItem> InMemoryOrganizer::searchEmails(const SearchQuery& query, int limit) {
    enter();
    // Without this an empty word list would match all emails, since all_of is true for an empty
    // range.
    if (query.isEmpty()) return {};
    std::vector<ThreadItem> items;
    for (const Email& email : emails_) {
        // The line break between title and note stops a word from matching across the join: with
        // title "ab" and note "cd", searching for "bc" finds nothing.
        const QString haystack =
            OrganizerStore::searchFold(email.title.value_or(QString()) + QLatin1Char('\n') +
                                       (email.noteID ? notes_.value(*email.noteID) : QString()));
        // Each word has to occur, but in any order and in either part, so one may be in the title
        // and another in the note. Both sides are folded the same way before they are compared.
        const bool matches = std::all_of(query.words.begin(), query.words.end(), [&](const QString& word) {
            return haystack.contains(OrganizerStore::searchFold(word));
        });
        if (matches && (!query.senderKey || email.senderKey == query.senderKey))
            items.push_back(threadItem(email));
    }
    // Surplus items are dropped from the front, so the latest stored emails remain, still oldest
    // first. Five matches with limit 2 give the fourth and fifth.
    if (items.size() > std::size_t(std::max(limit, 1)))
        items.erase(items.begin(), items.end() - std::max(limit, 1));
    return items;
}

std::vector<ThreadItem> InMemoryOrganizer::allEmails(int limit) {
    enter();
    std::vector<ThreadItem> items;
    for (const Email& email : emails_) items.push_back(threadItem(email));
    // Keeps the tail of the list as searchEmails() does, and treats a limit below 1 as 1.
    if (items.size() > std::size_t(std::max(limit, 1)))
        items.erase(items.begin(), items.end() - std::max(limit, 1));
    return items;
}

QHash<QUuid, QString> InMemoryOrganizer::noteTexts(const std::vector<QUuid>& emails) {
    enter();
    // Emails that are unknown or have no note are left out, so a missing key means no note and not
    // an empty one.
    QHash<QUuid, QString> texts;
    for (const QUuid& id : emails)
        if (const Email* email = findEmail(id); email && email->noteID)
            texts.insert(id, notes_.value(*email->noteID));
    return texts;
}

int InMemoryOrganizer::addPremadeTags(const QStringList& names) {
    int created = 0;
    for (const QString& name : names) {
        const QString key = OrganizerNaming::nameKey(name);
        // Looks at the current list for each name, so a name repeated in the input is created
        // once. This also keeps createTag() from throwing nameTaken.
        if (std::any_of(tags_.begin(), tags_.end(), [&](const auto& tag) { return tag.second == key; }))
            continue;
        // May throw for a name it does not accept. Tags created earlier in the loop then stay.
        createTag(name, std::nullopt);
        ++created;
    }
    return created;
}

// MARK: People and recents

void InMemoryOrganizer::setPersonCard(const QString& senderKey, const QString& text) {
    enter();
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
    // Measured after trimming, so blank space around the text does not use up the limit. Text that
    // is blank throughout removes the card.
    if (Text::scalarCount(trimmed) > maxCardScalars) throw error(OrganizerError::Case::invalidValue);
    if (trimmed.isEmpty())
        cards_.remove(senderKey);
    else
        cards_.insert(senderKey, trimmed);
}

std::optional<QString> InMemoryOrganizer::personCard(const QString& senderKey) {
    enter();
    // The explicit check tells a missing card from a stored one, because value() would return an
    // empty string for an unknown key.
    if (!cards_.contains(senderKey)) return std::nullopt;
    return cards_.value(senderKey);
}

void InMemoryOrganizer::setCompanyNote(const QUuid& threadID, const QString& text) {
    enter();
    if (std::none_of(threads_.begin(), threads_.end(),
                     [&](const ThreadSummary& t) { return t.id == threadID; }))
        throw error(OrganizerError::Case::notFound);
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
    // Blank text skips the limit check because it means removal. The thread then also loses the
    // protection from the sweep in move() that its note gave it.
    if (!trimmed.isEmpty() && !RecordLimits::fits(RecordLimits::companySummary, trimmed))
        throw error(OrganizerError::Case::invalidValue);
    if (trimmed.isEmpty())
        companyNotes_.remove(threadID);
    else
        companyNotes_.insert(threadID, trimmed);
}

std::optional<QString> InMemoryOrganizer::companyNote(const QUuid& threadID) {
    enter();
    if (!companyNotes_.contains(threadID)) return std::nullopt;
    return companyNotes_.value(threadID);
}

std::vector<ThreadItem> InMemoryOrganizer::emails(const QString& senderKey, int limit) {
    enter();
    std::vector<ThreadItem> items;
    // Walks backwards so that the latest stored emails come first, which is what limited() then
    // keeps.
    for (auto it = emails_.rbegin(); it != emails_.rend(); ++it)
        if (it->senderKey == senderKey) items.push_back(threadItem(*it));
    return limited(items, limit);
}

std::vector<SenderTask> InMemoryOrganizer::tasks(const std::optional<QString>& senderKey, int limit) {
    enter();
    std::vector<SenderTask> tasks;
    int notes = 0;
    // The limit counts notes and not tasks. With limit 2 and notes holding three and four open
    // tasks, all seven are returned; a note with no open task still uses up one place.
    for (auto it = emails_.rbegin(); it != emails_.rend() && notes < std::max(limit, 1); ++it) {
        if ((senderKey && it->senderKey != senderKey) || !it->noteID) continue;
        ++notes;
        // The message id is filled in only when tasks from all senders are listed, and left empty
        // when one sender was asked for.
        const auto messageID = senderKey ? std::nullopt : it->identity.messageID();
        for (const auto& item : Checklist::openItems(notes_.value(*it->noteID)))
            tasks.push_back(SenderTask{it->id, it->title, item.text, messageID, item.occurrence});
    }
    return tasks;
}

std::vector<SenderTask> InMemoryOrganizer::openTasks(const QString& senderKey, int limit) {
    return tasks(senderKey, limit);
}

std::vector<SenderTask> InMemoryOrganizer::allOpenTasks(int limit) {
    return tasks(std::nullopt, limit);
}

QSet<QUuid> InMemoryOrganizer::applicationIDs(const QString&) {
    enter();
    // No applications are kept here, so the result is empty for every sender, though the call can
    // still be made to fail.
    return {};
}

int InMemoryOrganizer::clearViews() {
    enter();
    // Counts only emails that had a view time, so a second call in a row returns 0.
    int cleared = 0;
    for (Email& email : emails_)
        if (email.viewedAt) {
            email.viewedAt.reset();
            ++cleared;
        }
    return cleared;
}

std::vector<ThreadItem> InMemoryOrganizer::recentlyViewed(int limit) {
    enter();
    std::vector<const Email*> viewed;
    for (const Email& email : emails_)
        if (email.viewedAt) viewed.push_back(&email);
    // Only emails with a view time were collected, so both values can be read here. The latest
    // view comes first, and equal times keep the order in which the emails were stored.
    std::stable_sort(viewed.begin(), viewed.end(),
                     [](const Email* a, const Email* b) { return *a->viewedAt > *b->viewedAt; });
    std::vector<ThreadItem> items;
    for (const Email* email : viewed) items.push_back(threadItem(*email));
    return limited(items, limit);
}

std::vector<ThreadItem> InMemoryOrganizer::recentlyNoted(int limit) {
    enter();
    std::vector<ThreadItem> items;
    // The order follows when the emails were stored, not when their notes were written or changed.
    for (auto it = emails_.rbegin(); it != emails_.rend(); ++it)
        if (it->noteID) items.push_back(threadItem(*it));
    return limited(items, limit);
}

std::vector<ThreadedEmail> InMemoryOrganizer::threadedEmails(int limit) {
    enter();
    std::vector<ThreadedEmail> emails;
    // A thread, a note or a tag is each enough to be listed. An email that is merely in a chain is
    // left out.
    for (auto it = emails_.rbegin(); it != emails_.rend(); ++it)
        if (it->threadID || it->noteID || !it->emailTags.isEmpty())
            emails.push_back(ThreadedEmail{it->threadID, threadItem(*it)});
    return limited(emails, limit);
}

std::optional<QString> InMemoryOrganizer::senderKey(const QUuid& email) {
    enter();
    const Email* found = findEmail(email);
    // Empty both for an unknown email and for a known one without a usable sender, so callers
    // cannot tell the two apart.
    return found ? found->senderKey : std::nullopt;
}

std::optional<QString> InMemoryOrganizer::messageID(const QUuid& email) {
    enter();
    const Email* found = findEmail(email);
    // An unknown email gives an empty result instead of notFound.
    return found ? found->identity.messageID() : std::nullopt;
}

}  // namespace vantel
