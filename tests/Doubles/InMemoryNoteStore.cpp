/*
 * Stores one entry per email, holding its note, the note's earlier versions and its attachments.
 * Each call starts with begin(), which counts it and may throw the armed error. Reads find an
 * entry by primary identity and then by fallback; writes go through entryOrNew(), and deletions
 * end in dropIfUnused(). Entries sit in a vector, so a pointer or reference to one is good only
 * until an entry is added or erased.
 */
#include "Doubles/InMemoryNoteStore.h"

#include "Notes/Stores/NoteAttachmentLimits.h"
#include "Notes/Stores/NoteStore.h"
#include "Support/Text.h"

#include <algorithm>

namespace vantel {

// QCoro 0.8 moves from a non-const lvalue given to co_return, so stored values are
// returned as explicit copies.
namespace {

// Rounds to the nearest millisecond, with halves going to the even one: 1.5 ms and 2.5 ms both
// become 2. Times in results and in the version rule share this precision.
std::int64_t storedMilliseconds(Clock::WallTime time) {
    return std::chrono::round<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

Clock::WallTime storedWallTime(std::int64_t ms) {
    return wallTimeClampedOfMilliseconds(ms);
}

}  // namespace

void InMemoryNoteStore::begin() {
    // Counted before the failure check, so failed calls count too. The callers are coroutines, so
    // the error is kept in the task and thrown where it is awaited.
    ++calls;
    if (failNext) {
        const NoteStoreError error = *failNext;
        failNext.reset();
        throw error;
    }
}

InMemoryNoteStore::Entry* InMemoryNoteStore::entry(const ResolvedIdentity& identity) {
    // The primary identity is tried against all entries before the fallback, so an exact match
    // wins even when a fallback match stands earlier in the list.
    for (const MessageIdentity* wanted :
         {&identity.primary, identity.fallback ? &*identity.fallback : nullptr}) {
        if (!wanted) continue;
        for (Entry& candidate : entries_)
            if (candidate.identity == *wanted) return &candidate;
    }
    return nullptr;
}

InMemoryNoteStore::Entry& InMemoryNoteStore::entryOrNew(const ResolvedIdentity& identity) {
    if (Entry* found = entry(identity)) {
        // An entry found by its fallback takes the primary identity, so later lookups need no
        // fallback. A fingerprint does not replace the stored identity.
        if (identity.primary.which() != MessageIdentity::Case::fingerprint)
            found->identity = identity.primary;
        return *found;
    }
    Entry fresh{identity.primary, std::nullopt, 0, {}, {}};
    entries_.push_back(std::move(fresh));
    return entries_.back();
}

// Versions alone do not keep an entry alive. Erasing shifts the later entries down by one, so
// indexes past this one are stale afterwards.
void InMemoryNoteStore::dropIfUnused(std::size_t index) {
    if (!entries_[index].note && entries_[index].attachments.empty())
        entries_.erase(entries_.begin() + index);
}

QCoro::Task<std::optional<Note>> InMemoryNoteStore::note(ResolvedIdentity identity) {
    begin();
    Entry* found = entry(identity);
    if (!found || !found->note) co_return std::nullopt;
    co_return std::optional<Note>(found->note);
}

QCoro::Task<Note> InMemoryNoteStore::save(QString content, ResolvedIdentity identity) {
    begin();
    // Both content checks run before entryOrNew(), so a rejected save leaves no empty entry
    // behind.
    if (Text::trimmedWhitespaceAndNewlines(content).isEmpty()) throw NoteStoreError::emptyContent();
    if (Text::scalarCount(content) > NoteStore::maxContentScalars)
        throw NoteStoreError::contentTooLong(NoteStore::maxContentScalars);
    const std::int64_t now = storedMilliseconds(clock_->now());
    Entry& stored = entryOrNew(identity);
    // The entry may already exist without a note, because attachments can be added first. A first
    // save creates no version, and saving after a deletion gives a new id and row number.
    if (!stored.note) {
        stored.note =
            Note{QUuid::createUuid(), stored.identity, content, storedWallTime(now), storedWallTime(now)};
        stored.rowID = nextRowID_++;
        co_return Note(*stored.note);
    }
    Note& note = *stored.note;
    // A version is kept when the text really changed and enough time has passed since the last one
    // was kept. If that was at 1000 and the interval is T, a change at 1000 + T - 1 only
    // overwrites, while one at 1000 + T keeps the old text. The first change always keeps it.
    if (!Text::canonicallyEqual(note.content, content) &&
        (stored.versions.empty() ||
         now - stored.versions.back().supersededAt >= NoteStore::versionInterval)) {
        StoredVersion version;
        version.version.id = QUuid::createUuid();
        version.version.content = note.content;
        // Guards against a clock that was set back: with the last update at 5000 and now at 4000,
        // savedAt is 4000, never later than supersededAt.
        version.version.savedAt = storedWallTime(std::min(now, storedMilliseconds(note.updatedAt)));
        version.supersededAt = now;
        stored.versions.push_back(version);
        // Versions are added one at a time, so dropping the single oldest is enough to return to
        // the limit.
        if (stored.versions.size() > static_cast<std::size_t>(NoteStore::keptVersions))
            stored.versions.erase(stored.versions.begin());
    }
    note.content = content;
    note.updatedAt = storedWallTime(now);
    // entryOrNew() may have just given the entry a new identity, so the note's copy has to follow.
    note.identity = stored.identity;
    co_return Note(note);
}

QCoro::Task<bool> InMemoryNoteStore::deleteNote(ResolvedIdentity identity) {
    begin();
    Entry* found = entry(identity);
    if (!found) co_return false;
    const bool had = found->note.has_value();
    found->note.reset();
    found->versions.clear();
    // The pointer's distance from the start of the vector is the index. The entry survives if it
    // has attachments; otherwise found is dangling after this call.
    dropIfUnused(static_cast<std::size_t>(found - entries_.data()));
    co_return had;
}

QCoro::Task<std::optional<NoteRecord>> InMemoryNoteStore::noteRecord(QUuid id) {
    begin();
    for (const Entry& stored : entries_) {
        if (stored.note && stored.note->id == id)
            co_return NoteRecord{id,
                                 stored.rowID,
                                 stored.note->identity,
                                 stored.note->content,
                                 stored.note->createdAt,
                                 stored.note->updatedAt};
    }
    co_return std::nullopt;
}

QCoro::Task<std::vector<NoteVersion>> InMemoryNoteStore::versions(ResolvedIdentity identity) {
    begin();
    std::vector<NoteVersion> result;
    // Versions are stored oldest first and walked backwards, so the newest comes first in the
    // result.
    if (Entry* found = entry(identity))
        for (auto it = found->versions.rbegin(); it != found->versions.rend(); ++it)
            result.push_back(it->version);
    co_return result;
}

QCoro::Task<bool> InMemoryNoteStore::keepVersion(ResolvedIdentity identity) {
    begin();
    Entry* found = entry(identity);
    if (!found || !found->note) co_return false;
    const Note& note = *found->note;
    // The time interval does not apply here. Only a newest version with the same text stops
    // another from being kept.
    if (!found->versions.empty() &&
        Text::canonicallyEqual(found->versions.back().version.content, note.content))
        co_return false;
    const std::int64_t now = storedMilliseconds(clock_->now());
    StoredVersion version;
    version.version.id = QUuid::createUuid();
    version.version.content = note.content;
    version.version.savedAt = storedWallTime(std::min(now, storedMilliseconds(note.updatedAt)));
    // Also restarts the interval that save() measures, so an ordinary save soon after this keeps
    // no further version.
    version.supersededAt = now;
    found->versions.push_back(version);
    if (found->versions.size() > static_cast<std::size_t>(NoteStore::keptVersions))
        found->versions.erase(found->versions.begin());
    co_return true;
}

QCoro::Task<NoteAttachment> InMemoryNoteStore::addAttachment(QString name, QString type, QByteArray data,
                                                             ResolvedIdentity identity) {
    begin();
    if (data.isEmpty()) throw NoteStoreError::emptyContent();
    if (data.size() > NoteAttachmentLimits::maxBytes)
        throw NoteStoreError::contentTooLong(NoteAttachmentLimits::maxBytes);
    const NoteAttachment attachment{QUuid::createUuid(), NoteAttachmentLimits::cleanName(name),
                                    NoteAttachmentLimits::cleanType(type), data.size(),
                                    storedWallTime(storedMilliseconds(clock_->now()))};
    // Reached only after the size checks. It may create an entry that has attachments and no note.
    entryOrNew(identity).attachments.emplace_back(attachment, data);
    co_return NoteAttachment(attachment);
}

QCoro::Task<std::vector<NoteAttachment>> InMemoryNoteStore::attachments(ResolvedIdentity identity) {
    begin();
    std::vector<NoteAttachment> result;
    if (Entry* found = entry(identity))
        for (const auto& [attachment, data] : found->attachments) result.push_back(attachment);
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> InMemoryNoteStore::attachmentData(QUuid id) {
    begin();
    for (const Entry& stored : entries_)
        for (const auto& [attachment, data] : stored.attachments)
            if (attachment.id == id) co_return QByteArray(data);
    co_return std::nullopt;
}

QCoro::Task<bool> InMemoryNoteStore::removeAttachment(QUuid id) {
    begin();
    // Walks by index because dropIfUnused() needs one. The return right after it matters, since
    // the list may have shifted.
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        auto& list = entries_[index].attachments;
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const auto& pair) { return pair.first.id == id; });
        if (it == list.end()) continue;
        list.erase(it);
        dropIfUnused(index);
        co_return true;
    }
    co_return false;
}

}  // namespace vantel
