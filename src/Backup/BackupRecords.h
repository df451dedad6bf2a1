// The flat records a backup carries, one per database row. Texts are UTF-8 as the
// database holds them. Each record lists its fields once, in column order, through
// `fields`: the writer, the reader and the checksum all walk that one list. A field
// tagged with a level above 0 belongs to a later format and enters the checksum in a
// pass of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantel {

using OptText = std::optional<std::string>;
using OptInt = std::optional<std::int64_t>;

// A use of this macro ends with the header of fields, so the braces that follow it are that
// function's body. The defaulted comparison covers the data members themselves: one left out of
// the body still counts for equality, though no visitor sees it. Self is deduced, so one body
// serves both a const record being read from and a mutable one being filled. The visitor gets the
// key, the member by reference and the level.
#define VANTEL_BACKUP_RECORD(Type)                \
    bool operator==(const Type&) const = default; \
    template <typename Self, typename Visitor>    \
    static void fields(Self& r, Visitor&& v)

// The email that other records hang on: they name it by its id through emailReferenceId, so a
// reference has to be known before the rows that point to it can be checked.
struct BackupReference {
    std::string id;
    OptText accountKey;
    OptText messageId;
    OptText fallbackFingerprint;
    // The text rfc_message_id marks an email that chains, labels, tags, statuses and tracker items
    // may name. Note versions and attachments accept emails with another method too.
    std::string identityMethod;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupReference) {
        v("id", r.id, 0);
        v("accountKey", r.accountKey, 0);
        v("messageId", r.messageId, 0);
        v("fallbackFingerprint", r.fallbackFingerprint, 0);
        v("identityMethod", r.identityMethod, 0);
        v("createdAt", r.createdAt, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

// A note leads to its email through emailReferenceId. Tags, statuses and reminders on notes carry
// just the note id, so the checks go through this record to learn what kind of email they sit on.
struct BackupNote {
    std::string id;
    std::string emailReferenceId;
    std::string content;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupNote) {
        v("id", r.id, 0);
        v("emailReferenceId", r.emailReferenceId, 0);
        v("content", r.content, 0);
        v("createdAt", r.createdAt, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

using BackupNoteVersion = BackupNote;  // same columns: id, email, content, created, updated

// One email may have several attachments, so the id has to be unique and emailReferenceId does
// not.
struct BackupNoteAttachment {
    std::string id;
    std::string emailReferenceId;
    std::string name;
    std::string type;
    // The size limit applies to the decoded bytes, not to this text: the four characters QQ==
    // stand for one byte, the smallest size the checks accept.
    std::string data;  // standard Base64
    std::int64_t addedAt = 0;
    VANTEL_BACKUP_RECORD(BackupNoteAttachment) {
        v("id", r.id, 0);
        v("emailReferenceId", r.emailReferenceId, 0);
        v("name", r.name, 0);
        v("type", r.type, 0);
        v("data", r.data, 0);
        v("addedAt", r.addedAt, 0);
    }
};

// Serves lists and tags alike through the alias below, so a column added here changes both
// sections. An absent color is a value of its own, distinct from an empty text.
struct BackupChain {
    std::string id;
    std::string name;
    OptText color;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupChain) {
        v("id", r.id, 0);
        v("name", r.name, 0);
        v("color", r.color, 0);
        v("createdAt", r.createdAt, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

using BackupTag = BackupChain;  // same columns: id, name, color, created, updated

// Has no id: the pair of chain and email identifies the row, and the checks refuse a second row
// with the same pair.
struct BackupChainItem {
    std::string chainId;
    std::string emailReferenceId;
    std::int64_t addedAt = 0;
    std::int64_t sortKey = 0;
    VANTEL_BACKUP_RECORD(BackupChainItem) {
        v("chainId", r.chainId, 0);
        v("emailReferenceId", r.emailReferenceId, 0);
        v("addedAt", r.addedAt, 0);
        v("sortKey", r.sortKey, 0);
    }
};

// An email has at most one label, so emailReferenceId acts as the key. The sender and the mail
// date may be absent.
struct BackupEmailLabel {
    std::string emailReferenceId;
    std::string title;
    OptText senderKey;
    OptInt mailDate;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupEmailLabel) {
        v("emailReferenceId", r.emailReferenceId, 0);
        v("title", r.title, 0);
        v("senderKey", r.senderKey, 0);
        v("mailDate", r.mailDate, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

// The pair is the whole record. Both ids must be found in the same file, in its notes and its
// tags.
struct BackupNoteTag {
    std::string noteId;
    std::string tagId;
    VANTEL_BACKUP_RECORD(BackupNoteTag) {
        v("noteId", r.noteId, 0);
        v("tagId", r.tagId, 0);
    }
};

// A note has at most one status, which is open, waiting or done. An absent dueOn means no due day
// and is valid.
struct BackupNoteStatus {
    std::string noteId;
    std::string status;
    OptText dueOn;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupNoteStatus) {
        v("noteId", r.noteId, 0);
        v("status", r.status, 0);
        v("dueOn", r.dueOn, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

// The three times marked as seconds are checked by validSeconds, while updatedAt goes through
// validTime like the times of the other records. Keep the two units apart when copying values
// between fields.
struct BackupFollowUpReminder {
    std::string noteId;
    std::int64_t remindAt = 0;  // seconds
    // When present it must be later than remindAt; an equal value is refused.
    OptInt snoozedUntil;        // seconds
    OptInt deliveredAt;         // seconds
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupFollowUpReminder) {
        v("noteId", r.noteId, 0);
        v("remindAt", r.remindAt, 0);
        v("snoozedUntil", r.snoozedUntil, 0);
        v("deliveredAt", r.deliveredAt, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

// The definition is an encoded text that SavedViewCoding can decode. The backup carries the text
// itself, so what is restored does not depend on how it was decoded.
struct BackupSavedView {
    std::string id;
    std::string name;
    std::string definition;
    std::int64_t sortKey = 0;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupSavedView) {
        v("id", r.id, 0);
        v("name", r.name, 0);
        v("definition", r.definition, 0);
        v("sortKey", r.sortKey, 0);
        v("createdAt", r.createdAt, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

// The name must be unique among the templates checked together, and the body must hold more than
// blanks.
struct BackupNoteTemplate {
    std::string id;
    std::string name;
    std::string body;
    std::int64_t sortKey = 0;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupNoteTemplate) {
        v("id", r.id, 0);
        v("name", r.name, 0);
        v("body", r.body, 0);
        v("sortKey", r.sortKey, 0);
        v("createdAt", r.createdAt, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

// Identified by email and tag together, as a note tag is by note and tag, but with the time it was
// added.
struct BackupEmailTag {
    std::string emailReferenceId;
    std::string tagId;
    std::int64_t addedAt = 0;
    VANTEL_BACKUP_RECORD(BackupEmailTag) {
        v("emailReferenceId", r.emailReferenceId, 0);
        v("tagId", r.tagId, 0);
        v("addedAt", r.addedAt, 0);
    }
};

// The email-level form of BackupNoteStatus, with the same three status words. At most one row per
// email, so emailReferenceId acts as the key.
struct BackupEmailStatus {
    std::string emailReferenceId;
    std::string status;
    OptText dueOn;
    std::int64_t since = 0;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupEmailStatus) {
        v("emailReferenceId", r.emailReferenceId, 0);
        v("status", r.status, 0);
        v("dueOn", r.dueOn, 0);
        v("since", r.since, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

// Follows the same time rules as the reminder on a note, but is keyed by the email. The three
// marked times are in seconds here too.
struct BackupEmailReminder {
    std::string emailReferenceId;
    std::int64_t remindAt = 0;  // seconds
    OptInt snoozedUntil;        // seconds
    OptInt deliveredAt;         // seconds
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupEmailReminder) {
        v("emailReferenceId", r.emailReferenceId, 0);
        v("remindAt", r.remindAt, 0);
        v("snoozedUntil", r.snoozedUntil, 0);
        v("deliveredAt", r.deliveredAt, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

struct BackupEmailPin {
    std::string emailReferenceId;
    std::int64_t pinnedAt = 0;
    VANTEL_BACKUP_RECORD(BackupEmailPin) {
        v("emailReferenceId", r.emailReferenceId, 0);
        v("pinnedAt", r.pinnedAt, 0);
    }
};

struct BackupEmailView {
    std::string emailReferenceId;
    std::int64_t viewedAt = 0;
    VANTEL_BACKUP_RECORD(BackupEmailView) {
        v("emailReferenceId", r.emailReferenceId, 0);
        v("viewedAt", r.viewedAt, 0);
    }
};

// Keyed by the sender rather than by an email, so it needs no reference in the file.
struct BackupPersonCard {
    std::string senderKey;
    std::string content;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupPersonCard) {
        v("senderKey", r.senderKey, 0);
        v("content", r.content, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

// Belongs to a BackupThread through threadId, at most one per thread.
struct BackupCompanyNote {
    std::string threadId;
    std::string content;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupCompanyNote) {
        v("threadId", r.threadId, 0);
        v("content", r.content, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

// Thread items, aliases, company notes and applications point here by id. Without a companyKey
// several threads can stand side by side; with one, the key has to be unique, aliases included.
struct BackupThread {
    std::string id;
    std::string name;
    OptText companyKey;
    OptText domain;
    // A yes or no held as the integer column it comes from; values other than 0 and 1 are refused.
    std::int64_t nameIsCustom = 0;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupThread) {
        v("id", r.id, 0);
        v("name", r.name, 0);
        v("companyKey", r.companyKey, 0);
        v("domain", r.domain, 0);
        v("nameIsCustom", r.nameIsCustom, 0);
        v("createdAt", r.createdAt, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

// Files an email under a thread. An email has at most one such row, and source is either auto or
// manual.
struct BackupThreadItem {
    std::string emailReferenceId;
    std::string threadId;
    std::string source;
    std::int64_t addedAt = 0;
    VANTEL_BACKUP_RECORD(BackupThreadItem) {
        v("emailReferenceId", r.emailReferenceId, 0);
        v("threadId", r.threadId, 0);
        v("source", r.source, 0);
        v("addedAt", r.addedAt, 0);
    }
};

// A further company key for a thread. It shares one set of keys with BackupThread, so an alias may
// not repeat the key of a thread.
struct BackupThreadAlias {
    std::string companyKey;
    std::string threadId;
    VANTEL_BACKUP_RECORD(BackupThreadAlias) {
        v("companyKey", r.companyKey, 0);
        v("threadId", r.threadId, 0);
    }
};

struct BackupApplication {
    std::string id;
    std::string companyKey;
    std::string companyName;
    std::string role;
    // Either a built-in stage or the text custom: followed by the id of a BackupCustomStage in the
    // same tracker.
    std::string stage;
    std::int64_t stageIsManual = 0;
    OptInt deadline;
    // A JSON array of strings kept as text, so an item without asks holds [] and not an empty
    // text.
    std::string asks;
    OptText threadId;
    OptInt lastEmailAt;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    // Absent in a file from before trackers; the checks then put the item in the built-in tracker
    // and fill the field.
    OptText trackerId;  // level 9
    OptInt archivedAt;  // level 11
    VANTEL_BACKUP_RECORD(BackupApplication) {
        v("id", r.id, 0);
        v("companyKey", r.companyKey, 0);
        v("companyName", r.companyName, 0);
        v("role", r.role, 0);
        v("stage", r.stage, 0);
        v("stageIsManual", r.stageIsManual, 0);
        v("deadline", r.deadline, 0);
        v("asks", r.asks, 0);
        v("threadId", r.threadId, 0);
        v("lastEmailAt", r.lastEmailAt, 0);
        v("createdAt", r.createdAt, 0);
        v("updatedAt", r.updatedAt, 0);
        // The levels here must agree with the format that brought the column: with level 0 the
        // field would join the base pass and change the checksum of a file that never had it.
        v("trackerId", r.trackerId, 9);
        v("archivedAt", r.archivedAt, 11);
    }
};

// Ties an email to one item at most. Its stage may be absent or built-in, but not a custom one.
struct BackupApplicationEmail {
    std::string emailReferenceId;
    std::string applicationId;
    OptText stage;
    OptInt mailDate;
    std::string source;
    std::int64_t addedAt = 0;
    VANTEL_BACKUP_RECORD(BackupApplicationEmail) {
        v("emailReferenceId", r.emailReferenceId, 0);
        v("applicationId", r.applicationId, 0);
        v("stage", r.stage, 0);
        v("mailDate", r.mailDate, 0);
        v("source", r.source, 0);
        v("addedAt", r.addedAt, 0);
    }
};

// Leads another pair of company and role to an existing item. The pair is unique; several pairs
// may lead to one item.
struct BackupApplicationAlias {
    std::string companyKey;
    std::string roleKey;
    std::string applicationId;
    VANTEL_BACKUP_RECORD(BackupApplicationAlias) {
        v("companyKey", r.companyKey, 0);
        v("roleKey", r.roleKey, 0);
        v("applicationId", r.applicationId, 0);
    }
};

struct BackupApplicationIgnored {
    std::string emailReferenceId;
    std::int64_t ignoredAt = 0;
    VANTEL_BACKUP_RECORD(BackupApplicationIgnored) {
        v("emailReferenceId", r.emailReferenceId, 0);
        v("ignoredAt", r.ignoredAt, 0);
    }
};

// Plays two parts: with builtin set it renames that built-in stage, and without it the record is a
// stage of its own that items reach by id.
struct BackupCustomStage {
    std::string id;
    std::string name;
    OptText builtin;
    std::int64_t sortKey = 0;
    std::int64_t createdAt = 0;
    OptText trackerId;  // level 9
    // Takes 0 or 1; an absent value is filled with 0 by the checks.
    OptInt ends;        // level 9
    VANTEL_BACKUP_RECORD(BackupCustomStage) {
        v("id", r.id, 0);
        v("name", r.name, 0);
        v("builtin", r.builtin, 0);
        v("sortKey", r.sortKey, 0);
        v("createdAt", r.createdAt, 0);
        v("trackerId", r.trackerId, 9);
        v("ends", r.ends, 9);
    }
};

// The kind is custom, except for the one built-in tracker, whose kind is internships.
struct BackupTracker {
    std::string id;
    std::string name;
    std::string kind;
    std::int64_t sortKey = 0;
    std::int64_t createdAt = 0;
    VANTEL_BACKUP_RECORD(BackupTracker) {
        v("id", r.id, 0);
        v("name", r.name, 0);
        v("kind", r.kind, 0);
        v("sortKey", r.sortKey, 0);
        v("createdAt", r.createdAt, 0);
    }
};

// The text is stored as the organiser cleans it, and done takes 0 or 1.
struct BackupChecklistEntry {
    std::string id;
    std::string applicationId;
    std::string text;
    std::int64_t done = 0;
    std::int64_t sortKey = 0;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupChecklistEntry) {
        v("id", r.id, 0);
        v("applicationId", r.applicationId, 0);
        v("text", r.text, 0);
        v("done", r.done, 0);
        v("sortKey", r.sortKey, 0);
        v("createdAt", r.createdAt, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

// Defines a field for one tracker. The kind decides which values BackupFieldValue may hold for it.
struct BackupTrackerField {
    std::string id;
    std::string trackerId;
    std::string name;
    std::string kind;
    std::int64_t sortKey = 0;
    std::int64_t createdAt = 0;
    VANTEL_BACKUP_RECORD(BackupTrackerField) {
        v("id", r.id, 0);
        v("trackerId", r.trackerId, 0);
        v("name", r.name, 0);
        v("kind", r.kind, 0);
        v("sortKey", r.sortKey, 0);
        v("createdAt", r.createdAt, 0);
    }
};

// One value per item and field, and both must belong to the same tracker. The value has to be in
// the normal form of the field's kind already.
struct BackupFieldValue {
    std::string applicationId;
    std::string fieldId;
    std::string value;
    std::int64_t updatedAt = 0;
    VANTEL_BACKUP_RECORD(BackupFieldValue) {
        v("applicationId", r.applicationId, 0);
        v("fieldId", r.fieldId, 0);
        v("value", r.value, 0);
        v("updatedAt", r.updatedAt, 0);
    }
};

// One step in an item's history. The checks accept five words for kind, and either side of the
// change may be absent.
struct BackupItemEvent {
    std::string id;
    std::string applicationId;
    std::string kind;
    OptText old;
    OptText new_;  // key "new"
    std::int64_t at = 0;
    VANTEL_BACKUP_RECORD(BackupItemEvent) {
        v("id", r.id, 0);
        v("applicationId", r.applicationId, 0);
        v("kind", r.kind, 0);
        v("old", r.old, 0);
        // The member has a trailing underscore because new is a C++ keyword; the key in the file
        // must stay new.
        v("new", r.new_, 0);
        v("at", r.at, 0);
    }
};

#undef VANTEL_BACKUP_RECORD

}  // namespace vantel
