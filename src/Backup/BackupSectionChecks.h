// The record checks of the sections after the references and notes, over a payload held in
// memory (BackupReader's validate) or left in the store (the exporter's check before it
// writes). Over the store, the checked records are not kept: a section of emails only marks
// the references it holds, and only the sections later checks look records up in are kept.
#pragma once

#include "Backup/BackupReader.h"
#include "Backup/BackupStoredPayload.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace vantel::backupchecks {

// A checked section of which nothing is kept; with an index, each record marks its email used.
template <typename Record>
struct Marked {
    const BackupReader::ReferenceIndex* index = nullptr;
    std::vector<bool>* used = nullptr;

    void push_back(const Record& record) {
        if constexpr (requires { record.emailReferenceId; }) {
            if (!index) return;
            if (const auto found = index->references.find(record.emailReferenceId);
                found != index->references.end())
                (*used)[found->second.position] = true;
        }
    }
};

struct StoredOrganiser {
    std::vector<BackupChain> chains;
    Marked<BackupChainItem> chainItems;
    Marked<BackupEmailLabel> emailLabels;
    std::vector<BackupTag> tags;
    Marked<BackupNoteTag> noteTags;
    Marked<BackupNoteStatus> noteStatus;
};
struct StoredFormat3 {
    Marked<BackupFollowUpReminder> followUpReminders;
    Marked<BackupSavedView> savedViews;
    Marked<BackupNoteTemplate> noteTemplates;
};
struct StoredFormat4 {
    std::vector<BackupThread> threads;
    Marked<BackupThreadItem> threadItems;
    Marked<BackupThreadAlias> threadAliases;
};
struct StoredFormat5 {
    std::vector<BackupApplication> applications;
    Marked<BackupApplicationEmail> applicationEmails;
    Marked<BackupApplicationAlias> applicationAliases;
    Marked<BackupApplicationIgnored> applicationIgnored;
    Marked<BackupCustomStage> customStages;
};
struct StoredFormat7 {
    Marked<BackupEmailStatus> emailStatus;
    Marked<BackupEmailReminder> emailReminders;
    Marked<BackupEmailPin> emailPins;
};
struct StoredFormat8 {
    Marked<BackupNoteVersion> noteVersions;
    Marked<BackupNoteAttachment> noteAttachments;
    Marked<BackupEmailView> emailViews;
    Marked<BackupPersonCard> personCards;
    Marked<BackupCompanyNote> companyNotes;
};
struct StoredFormat11 {
    Marked<BackupChecklistEntry> itemChecklist;
    Marked<BackupTrackerField> trackerFields;
    Marked<BackupFieldValue> itemFieldValues;
    Marked<BackupItemEvent> itemEvents;
};

using Ids = BackupReader::Ids;

template <typename Payload, typename Out>
void organiserChecks(const Payload& p, const BackupReader::ReferenceIndex& references, Out& out);
template <typename Payload, typename Out>
void format3Checks(const Payload& p, const BackupReader::ReferenceIndex& references,
                   const BackupLimits& limits, Out& out);
template <typename Payload, typename Out>
void format4Checks(const Payload& p, const BackupReader::ReferenceIndex& references, Out& out);
template <typename Records>
std::vector<BackupTracker> trackerChecks(const Records& trackers);
template <typename Payload, typename Out>
void format5Checks(const Payload& p, const BackupReader::ReferenceIndex& references, const Ids& threads,
                   const Ids& trackers, Out& out);
template <typename Payload, typename Out>
void emailTagChecks(const Payload& p, const BackupReader::ReferenceIndex& references, const Ids& tags,
                    Out& out);
template <typename Payload, typename Out>
void format7Checks(const Payload& p, const BackupReader::ReferenceIndex& references, Out& out);
template <typename Payload, typename Out>
void format8Checks(const Payload& p, const BackupReader::ReferenceIndex& references, const Ids& threads,
                   const BackupLimits& limits, Out& out);
template <typename Payload, typename Out>
void format11Checks(const Payload& p, const std::unordered_map<std::string, std::string>& items,
                    const Ids& trackers, Out& out);
template <typename Records>
std::vector<BackupNoteTemplate> templateChecks(const Records& records, const QString& word,
                                               const BackupLimits& limits);

}  // namespace vantel::backupchecks
