// The backup document: one JSON object around the payload of 35 sections. Optional
// sections are std::optional arrays, because an absent key and an empty array are
// different values (the checksum and the level checks tell them apart).
#pragma once

#include "Backup/BackupRecords.h"
#include "Notes/RecordLimits.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantel {

// The optional payload sections in payload order: key, record type, format level.
// emailReferences, notes (level 1, required) and reminders (reserved) stand apart.
#define VANTEL_BACKUP_OPTIONAL_SECTIONS(X)             \
    X(chains, BackupChain, 2)                          \
    X(chainItems, BackupChainItem, 2)                  \
    X(emailLabels, BackupEmailLabel, 2)                \
    X(tags, BackupTag, 2)                              \
    X(noteTags, BackupNoteTag, 2)                      \
    X(noteStatus, BackupNoteStatus, 2)                 \
    X(followUpReminders, BackupFollowUpReminder, 3)    \
    X(savedViews, BackupSavedView, 3)                  \
    X(noteTemplates, BackupNoteTemplate, 3)            \
    X(threads, BackupThread, 4)                        \
    X(threadItems, BackupThreadItem, 4)                \
    X(threadAliases, BackupThreadAlias, 4)             \
    X(applications, BackupApplication, 5)              \
    X(applicationEmails, BackupApplicationEmail, 5)    \
    X(applicationAliases, BackupApplicationAlias, 5)   \
    X(applicationIgnored, BackupApplicationIgnored, 5) \
    X(customStages, BackupCustomStage, 5)              \
    X(emailTags, BackupEmailTag, 6)                    \
    X(emailStatus, BackupEmailStatus, 7)               \
    X(emailReminders, BackupEmailReminder, 7)          \
    X(emailPins, BackupEmailPin, 7)                    \
    X(noteVersions, BackupNoteVersion, 8)              \
    X(noteAttachments, BackupNoteAttachment, 8)        \
    X(emailViews, BackupEmailView, 8)                  \
    X(personCards, BackupPersonCard, 8)                \
    X(companyNotes, BackupCompanyNote, 8)              \
    X(trackers, BackupTracker, 9)                      \
    X(replySnippets, BackupNoteTemplate, 10)           \
    X(itemChecklist, BackupChecklistEntry, 11)         \
    X(trackerFields, BackupTrackerField, 11)           \
    X(itemFieldValues, BackupFieldValue, 11)           \
    X(itemEvents, BackupItemEvent, 11)

// The rows of the 34 backed-up tables, read in one transaction.
struct BackupSnapshot {
    std::vector<BackupReference> references;
    std::vector<BackupNote> notes;
#define VANTEL_X(key, Type, level) std::vector<Type> key;
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    bool operator==(const BackupSnapshot&) const = default;
};

// Bounds on every read of a backup; writing uses none.
struct BackupLimits {
    std::int64_t maxFileBytes = 268'435'456;
    std::int64_t maxRecords = 200'000;
    std::int64_t maxContentScalars = RecordLimits::noteContent.most;
    bool operator==(const BackupLimits&) const = default;
};

struct StoredPayload;

class BackupDocument {
public:
    static constexpr const char* formatName = "com.tobrenz.backup";
    static constexpr std::int64_t currentSchemaVersion = 14;

    // A section kept only so that old documents naming it are read: any JSON value
    // decodes, all values are equal, and it encodes as {}.
    struct Reserved {
        bool operator==(const Reserved&) const { return true; }
    };

    struct Payload {
        std::vector<BackupReference> emailReferences;
        std::vector<BackupNote> notes;
        std::optional<std::vector<Reserved>> reminders;
#define VANTEL_X(key, Type, level) std::optional<std::vector<Type>> key;
        VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
        bool operator==(const Payload&) const = default;

        bool isExtended() const;
        bool hasFormat8Arrays() const;
        bool hasFormat9Fields() const;
        bool hasFormat11Data() const;
        // The highest level with a present key (1 when none of levels 2 to 11 is).
        int formatLevel() const;
    };

    std::string format;
    std::int64_t schemaVersion = 0;
    std::string exportedAt;
    std::string appVersion;
    Payload data;
    std::optional<std::string> dataSha256;
    bool operator==(const BackupDocument&) const = default;

    static BackupDocument make(const BackupSnapshot& snapshot, const QDateTime& exportedAt,
                               const QString& appVersion);
    // The same, taking the records over instead of copying them.
    static BackupDocument make(BackupSnapshot&& snapshot, const QDateTime& exportedAt,
                               const QString& appVersion);
    // The records back out of a document made so; the document is left without them.
    static BackupSnapshot takeRecords(BackupDocument&& document);
    // Pretty-printed UTF-8 JSON, keys sorted at every level, "/" unescaped, with
    // dataSha256 filled in. Throws std::runtime_error only for text that is not UTF-8.
    QByteArray encoded() const;
    // The same text handed to `write` in pieces of about `piece` bytes, so that it is never
    // held whole; the buffer the pieces pass through is wiped after. Throws as encoded() does.
    using Sink = std::function<void(const char* data, std::size_t size)>;
    void encode(const Sink& write, std::size_t piece = std::size_t{1} << 20) const;
    // The same with the payload left in the store (this document's own is not written): the
    // store is read twice, once for the checksum and once for the text.
    void encode(const StoredPayload& stored, const Sink& write,
                std::size_t piece = std::size_t{1} << 20) const;
    // Internet date-time with a required zone, optionally with fractional seconds.
    static std::optional<QDateTime> parseTimestamp(const QString& text);
};

}  // namespace vantel
