// Reading a backup for a restore: the bounded file read, the header, the checksum and
// the strict decode, then every record check. Nothing a damaged or hostile file holds
// gets past `validate`; a restore accepts only a ValidatedBackup.
#pragma once

#include "Backup/BackupDocument.h"
#include "Backup/BackupEnvelope.h"
#include "Backup/BackupError.h"
#include "Backup/BackupStoredPayload.h"
#include "Backup/SecureBytes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantel {

struct DecodedBackup;

struct ValidatedBackup {
    std::vector<BackupReference> references;
    std::vector<BackupNote> notes;
    QDateTime exportedAt;
    std::string appVersion;
    bool integrityVerified = false;
#define VANTEL_X(key, Type, level) std::vector<Type> key;
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    bool isFormat2 = false, isFormat3 = false, isFormat4 = false, isFormat5 = false, isFormat6 = false;
    bool isFormat7 = false, isFormat8 = false, isFormat9 = false, isFormat10 = false, isFormat11 = false;
    std::int64_t schemaVersion = 0;
    bool operator==(const ValidatedBackup&) const = default;

    // Distinct account keys among the references; references without one not counted.
    std::int64_t accountCount() const;
};

class BackupReader {
public:
    // A sealed file chosen for a restore: what inspect found in its header and length, and
    // which file it was, so that opening it reads that very file again, a chunk at a time.
    // The header's salt and nonce prefix name the sealing, so the identity is its size and
    // time, not its inode: FAT, exFAT and some network mounts renumber an unchanged file.
    struct SealedFile {
        struct Identity {
            std::int64_t size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
            bool operator==(const Identity&) const = default;
        };
        QString path;
        BackupEnvelope::Sealed sealed;  // no container: the file is not held
        Identity identity;
        bool operator==(const SealedFile&) const = default;
    };

    // The result of loading a chosen file: a plain backup that passed every check, or
    // an envelope whose header and length passed inspect and that waits for a
    // passphrase or the recovery key (then `open` reads it).
    struct LoadedBackup {
        ValidatedBackup plaintext;  // empty when `encrypted` is set
        std::optional<SealedFile> encrypted;
    };

    static constexpr const char* envelopeMagic = "TBRZSENC";

    static LoadedBackup load(const QString& path, const BackupLimits& limits);
    // The chosen sealed file opened with a passphrase or recovery key and decoded as its
    // chunks authenticate, so that neither the file nor its text is ever whole in memory;
    // the checks and their results are parse's. changedSinceChosen when the file is no
    // longer the one inspected; BackupCancelled from the derivation.
    static ValidatedBackup open(const SealedFile& file, const SecretBytes& secret, const BackupLimits& limits,
                                const std::atomic<bool>* cancel = nullptr);
    // parse over a text handed over piece by piece: `next` gives the following piece, valid
    // until it is called again, and false at the end. A throw from it is parse's throw.
    using Pieces = std::function<bool(const char*& data, std::size_t& size)>;
    static ValidatedBackup parsePieces(const Pieces& next, const BackupLimits& limits);
    static ValidatedBackup parse(const QByteArray& bytes, const BackupLimits& limits);
    // The same, wiping the text once it is decoded: the text and the records it holds are
    // not kept together through the checks.
    static ValidatedBackup parse(SecureBytes& text, const BackupLimits& limits);
    static ValidatedBackup validate(const BackupDocument& document, const BackupLimits& limits);
    // The same checks, taking the references and notes over instead of copying them and
    // letting go of each other section once it is checked.
    static ValidatedBackup validate(BackupDocument&& document, const BackupLimits& limits);
    // Every record the checks refuse, in one read, for a writer that leaves them out: empty
    // when the document passes. A failure that names no record ends the read; it is thrown
    // when no record was refused before it, else the refusals so far are the answer (the
    // rest is judged once they are out).
    static std::vector<BackupError> refusals(const BackupDocument& document, const BackupLimits& limits);
    // The same checks over a payload left in the store, of a document of the current version
    // (`header`'s fields, no records): throws the first refusal, as validate does.
    static void checkStored(const BackupDocument& header, const StoredPayload& payload,
                            const BackupLimits& limits);

    // Reads from the descriptor's position to its end; tooLarge past maximumBytes.
    static QByteArray readBounded(int fd, std::int64_t maximumBytes);
    // The bound load applies to a file that starts with the envelope magic.
    static std::int64_t envelopeBound(std::int64_t maxFileBytes);

    static bool isDigest(const std::string& text);
    static std::string identityKey(const std::optional<std::string>& account,
                                   const std::optional<std::string>& messageID,
                                   const std::optional<std::string>& fingerprint);
    // The canonical upper-case text of a strict 8-4-4-4-12 UUID, either letter case.
    static std::optional<std::string> canonicalId(const std::string& text);
    // The same in place: false, and the text left as it was, when it is no such UUID.
    static bool makeCanonicalId(std::string& text);

    // The section checks, in the order validate runs them.
    using Ids = std::unordered_set<std::string>;
    // The checked references and notes as the section checks look them up, filled once
    // per read; it keeps its own copies of the ids, so the records need not stay.
    struct ReferenceIndex {
        struct Entry {
            std::size_t position;
            bool rfc;  // known by Message-ID
        };
        struct Hash {
            using is_transparent = void;
            std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
        };
        template <typename Value>
        using Map = std::unordered_map<std::string, Value, Hash, std::equal_to<>>;
        Map<Entry> references;
        Map<std::string> noteRefs;  // note id to reference id

        ReferenceIndex() = default;
        explicit ReferenceIndex(const std::vector<BackupReference>& refs,
                                const std::vector<BackupNote>& notes = {});
        // False when the reference's id is already there.
        bool add(const BackupReference& reference, std::size_t position);
        bool contains(std::string_view id) const { return references.contains(id); }
        bool isRfc(std::string_view id) const {
            const auto found = references.find(id);
            return found != references.end() && found->second.rfc;
        }
    };
    struct OrganiserSections {
        std::vector<BackupChain> chains;
        std::vector<BackupChainItem> chainItems;
        std::vector<BackupEmailLabel> emailLabels;
        std::vector<BackupTag> tags;
        std::vector<BackupNoteTag> noteTags;
        std::vector<BackupNoteStatus> noteStatus;
    };
    static OrganiserSections validateOrganiser(const BackupDocument::Payload& payload,
                                               const ReferenceIndex& refs);
    struct Format3Sections {
        std::vector<BackupFollowUpReminder> followUpReminders;
        std::vector<BackupSavedView> savedViews;
        std::vector<BackupNoteTemplate> noteTemplates;
    };
    static Format3Sections validateFormat3(const BackupDocument::Payload& payload, const ReferenceIndex& refs,
                                           const BackupLimits& limits);
    struct Format4Sections {
        std::vector<BackupThread> threads;
        std::vector<BackupThreadItem> threadItems;
        std::vector<BackupThreadAlias> threadAliases;
    };
    static Format4Sections validateFormat4(const BackupDocument::Payload& payload,
                                           const ReferenceIndex& refs);
    static std::vector<BackupTracker> validateTrackers(const std::vector<BackupTracker>& trackers);
    struct Format5Sections {
        std::vector<BackupApplication> applications;
        std::vector<BackupApplicationEmail> applicationEmails;
        std::vector<BackupApplicationAlias> applicationAliases;
        std::vector<BackupApplicationIgnored> applicationIgnored;
        std::vector<BackupCustomStage> customStages;
    };
    static Format5Sections validateFormat5(const BackupDocument::Payload& payload, const ReferenceIndex& refs,
                                           const Ids& threads, const Ids& trackers);
    static std::vector<BackupEmailTag> validateEmailTags(const BackupDocument::Payload& payload,
                                                         const ReferenceIndex& refs, const Ids& tags);
    struct Format7Sections {
        std::vector<BackupEmailStatus> emailStatus;
        std::vector<BackupEmailReminder> emailReminders;
        std::vector<BackupEmailPin> emailPins;
    };
    static Format7Sections validateFormat7(const BackupDocument::Payload& payload,
                                           const ReferenceIndex& refs);
    struct Format8Sections {
        std::vector<BackupNoteVersion> noteVersions;
        std::vector<BackupNoteAttachment> noteAttachments;
        std::vector<BackupEmailView> emailViews;
        std::vector<BackupPersonCard> personCards;
        std::vector<BackupCompanyNote> companyNotes;
    };
    static Format8Sections validateFormat8(const BackupDocument::Payload& payload, const ReferenceIndex& refs,
                                           const Ids& threads, const BackupLimits& limits);
    struct Format11Sections {
        std::vector<BackupChecklistEntry> itemChecklist;
        std::vector<BackupTrackerField> trackerFields;
        std::vector<BackupFieldValue> itemFieldValues;
        std::vector<BackupItemEvent> itemEvents;
    };
    static Format11Sections validateFormat11(const BackupDocument::Payload& payload,
                                             const std::unordered_map<std::string, std::string>& items,
                                             const Ids& trackers);
    static std::vector<BackupNoteTemplate> validateTemplates(const std::vector<BackupNoteTemplate>& records,
                                                             const QString& word, const BackupLimits& limits);

private:
    static ValidatedBackup validateRecords(const BackupDocument& document,
                                           std::vector<BackupReference> references,
                                           std::vector<BackupNote> notes, const BackupLimits& limits,
                                           bool keep, BackupDocument::Payload* owned = nullptr);
    static ValidatedBackup checkDecoded(DecodedBackup&& decoded, bool named, const BackupLimits& limits);
};

}  // namespace vantel
