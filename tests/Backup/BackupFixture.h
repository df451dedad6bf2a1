// One small, valid backup with a record in every section, for tests that break one
// field at a time. Ids are upper case, as the stores write them.
#pragma once

#include "Backup/BackupDocument.h"

#include <QDateTime>

namespace vantel::backupfixture {

inline const std::string refA = "AAAAAAAA-0000-4000-8000-000000000001";
inline const std::string refB = "AAAAAAAA-0000-4000-8000-000000000002";
inline const std::string noteA = "BBBBBBBB-0000-4000-8000-000000000001";
inline const std::string chain = "CCCCCCCC-0000-4000-8000-000000000001";
inline const std::string tag = "DDDDDDDD-0000-4000-8000-000000000001";
inline const std::string thread = "EEEEEEEE-0000-4000-8000-000000000001";
inline const std::string item = "FFFFFFFF-0000-4000-8000-000000000001";
inline const std::string stage = "12345678-0000-4000-8000-000000000001";
inline const std::string tracker = "23456789-0000-4000-8000-000000000001";
inline const std::string field = "34567890-0000-4000-8000-000000000001";
inline const std::string builtIn = "11111111-1111-4111-8111-111111111111";
inline const std::string view = "45678901-0000-4000-8000-000000000001";
// The parentheses matter: in braces, 64 and 'a' would become a string of two characters. The same
// digest is refB's fingerprint, the email label's digest and what the person card is filed under.
inline const std::string digest(64, 'a');
inline const char* definition =
    R"({"due":"any","statuses":[],"tagMatch":"any","tags":[],"text":"","version":1})";

// Builds the records afresh on each call, so a test can break its own copy without touching
// another's. Members are filled by position, so a new or moved member in a record type means going
// through these lines. The records point at each other by the ids above: change an id there, not
// in one section.
inline BackupSnapshot snapshot() {
    BackupSnapshot s;
    // The two ways to identify an email: refA has a message id and no fingerprint, refB a
    // fingerprint and no message id. The method named after them has to match the one that is
    // filled.
    s.references = {{refA, "acc", "a@x", std::nullopt, "rfc_message_id", 1000, 2000},
                    {refB, "acc", std::nullopt, digest, "composite_fingerprint", 1000, 2000}};
    s.notes = {{noteA, refA, "Hello", 1000, 2000},
               {"BBBBBBBB-0000-4000-8000-000000000002", refB, "Other", 1000, 2000}};
    s.chains = {{chain, "List", "#aaBB00", 1, 2}};
    s.chainItems = {{chain, refA, 3, 4}};
    s.emailLabels = {{refA, "Subject", digest, 5, 6}};
    s.tags = {{tag, "Urgent", std::nullopt, 7, 8}};
    s.noteTags = {{BackupNoteTag{noteA, tag}}};
    // A leap day: it exists in 2024 and would be no date at all in 2023.
    s.noteStatus = {{noteA, "open", "2024-02-29", 9}};
    s.followUpReminders = {{noteA, 1'700'000'000, 1'700'000'001, 1'600'000'000, 10}};
    s.savedViews = {{view, "Open", definition, 0, 11, 12}};
    s.noteTemplates = {{"56789012-0000-4000-8000-000000000001", "Thanks", "Thank you", 0, 13, 14}};
    s.threads = {{thread, "Acme", "acme", "acme.com", 0, 15, 16}};
    s.threadItems = {{refA, thread, "auto", 17}};
    s.threadAliases = {{BackupThreadAlias{"acme-alias", thread}}};
    // The stage is stored as text, "custom:" and the id of the custom stage below. That stage,
    // this item and the field further down all name the same tracker, so moving one of them means
    // moving the others.
    s.applications = {{item, "acme", "Acme", "Engineer", "custom:" + stage, 1, 18, R"(["CV"])", thread, 19,
                       20, 21, tracker, std::nullopt}};
    s.applicationEmails = {{refA, item, "applied", 22, "manual", 23}};
    s.applicationAliases = {{"acme", "engineer", item}};
    s.applicationIgnored = {{refA, 24}};
    s.customStages = {{stage, "Screen", std::nullopt, 1, 25, tracker, 0}};
    s.emailTags = {{refA, tag, 26}};
    s.emailStatus = {{refA, "waiting", std::nullopt, 27, 28}};
    s.emailReminders = {{refA, 1'700'000'000, std::nullopt, std::nullopt, 29}};
    s.emailPins = {{refA, 30}};
    // An earlier version, like the attachment after it, names the email reference and not a note's
    // id.
    s.noteVersions = {{"67890123-0000-4000-8000-000000000001", refB, "Earlier", 31, 32}};
    s.noteAttachments = {{"78901234-0000-4000-8000-000000000001", refB, "a.txt", "public.data", "aGk=", 33}};
    s.emailViews = {{refA, 34}};
    s.personCards = {{digest, "Met at a fair", 35}};
    s.companyNotes = {{thread, "Summary", 36}};
    s.trackers = {{builtIn, "Applications", "internships", 0, 0}, {tracker, "Leads", "custom", 1, 37}};
    s.replySnippets = {{"89012345-0000-4000-8000-000000000001", "Hi", "Hello there", 0, 38, 39}};
    s.itemChecklist = {{"90123456-0000-4000-8000-000000000001", item, "Send CV", 0, 0, 40, 41}};
    s.trackerFields = {{field, tracker, "Salary", "amount", 0, 42}};
    s.itemFieldValues = {{item, field, "100.00", 43}};
    s.itemEvents = {{"01234567-0000-4000-8000-000000000001", item, "created", "import", "saved", 44}};
    return s;
}

inline BackupDocument document() {
    // The export time is fixed, 1 May 2024 at 09:30 UTC, so the document does not vary with the
    // clock.
    return BackupDocument::make(snapshot(), QDateTime::fromSecsSinceEpoch(1'714'555'800, Qt::UTC), "1.0");
}

}  // namespace vantel::backupfixture
