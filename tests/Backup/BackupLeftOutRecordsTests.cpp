// One bad organiser record of each kind, as an older version or another program could have
// stored it: the backup still succeeds, mends the record or leaves it out (with what hangs
// only from it) and names it, holds everything else and restores in both modes.
#include "Backup/BackupDatabase.h"
#include "Backup/BackupError.h"
#include "Backup/BackupExporter.h"
#include "Backup/BackupReader.h"
#include "Notes/Organizer/ItemFieldKind.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/TrackerInfo.h"
#include "Notes/RecordLimits.h"
#include "Notes/Stores/NoteStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include "QuotedText.h"
#include "RestoreFixture.h"

#include <functional>
#include <map>

namespace vantel {
namespace {

// 15 January 2027, 08:00 UTC. The last row expects this time in records that have no usable time
// of their own, so it has to be fixed and within the range a backup takes.
const QDateTime leftOutExportedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
// The first factor is the start of the year 10000 in milliseconds, one past the last moment
// allowed. Ten times that is far out of range but still fits 64 bits.
const std::int64_t farFuture = 253'402'300'800'000LL * 10;

// An email known by its message id alone. Both stores below are given the same identity, so the
// notes and the organiser records meet on one email.
ResolvedIdentity leftOutEmail(const QString& messageID) {
    return {MessageIdentity::rfc(QStringLiteral("acct"), messageID), std::nullopt};
}

// A store with a record of every kind: two noted emails, one filed into Acme and tagged,
// the other on a list; an item of Acme with a step and a field value; a tracker of its own
// with a stage and an item at it; a saved view, a template, a snippet and a person card.
struct EveryRecordStore {
    // Fills the database through the stores themselves, so every record starts out valid. The rows
    // of the test find records by the names and roles given here ("Recruiting", "Follow up",
    // "Engineer" and so on); rename one here and its row has to follow.
    EveryRecordStore() {
        const ResolvedIdentity offer = leftOutEmail(QStringLiteral("offer@acme.com"));
        const ResolvedIdentity other = leftOutEmail(QStringLiteral("other@x"));
        {
            // Its own block closes the note store before the organiser store opens the same file.
            NoteStore notes(path);
            notes.save(QStringLiteral("A note"), offer);
            notes.save(QStringLiteral("Another note"), other);
        }
        OrganizerStore o(path);
        const MessageLabel label{QStringLiteral("Offer letter"), std::nullopt, std::nullopt};
        // The company's id is needed for the summary below, so this email must really be filed:
        // the answer is dereferenced straight away.
        const QUuid acme = *o.record(offer, label, CompanyIdentity{"acme.com", "Acme", "acme.com"}, {});
        o.setCompanyNote(acme, QStringLiteral("Good people"));
        o.tagEmail(offer, QStringLiteral("Offer letter"), QStringLiteral("Recruiting"));
        const ChainRecord chain = o.createChain(QStringLiteral("Follow up"), std::nullopt);
        o.addItem(chain.id, other, MessageLabel{QStringLiteral("Other"), std::nullopt, std::nullopt});
        o.createSavedView(QStringLiteral("Open"), {});
        o.createTemplate(QStringLiteral("Thanks"), QStringLiteral("Thank you for your time."));
        o.createSnippet(QStringLiteral("Availability"), QStringLiteral("I am free on Tuesday."));
        o.setPersonCard(QString(64, u'c'), QStringLiteral("Met at the fair"));
        const QUuid item = o.newApplication(std::nullopt, QStringLiteral("acme.com"), QStringLiteral("Acme"),
                                            QStringLiteral("Engineer"), {});
        o.addChecklistEntry(QStringLiteral("Send the portfolio"), item);
        // The field goes on the internships tracker and its value on the Engineer item, so the
        // value hangs from two records. Losing either the field or the item takes it along, as two
        // rows expect.
        const QUuid salary =
            o.addField(QStringLiteral("Salary"), ItemFieldKind::amount, TrackerInfo::internshipsID());
        o.setFieldValue(QStringLiteral("100"), salary, item);
        const QUuid grants = o.addTracker(QStringLiteral("Grants"));
        const StageRef drafting = o.addStage(QStringLiteral("Drafting"), grants);
        const QUuid grant = o.newApplication(grants, QStringLiteral("fund"), QStringLiteral("Fund"),
                                             QStringLiteral("Grant"), {});
        // Puts the Grant item at the custom stage, so that it depends on both the stage and the
        // tracker. Spoiling either one must cost this item, while the Engineer item stays.
        o.setStage(grant, drafting);
    }
    // The folder has to be declared before the path, which is made from it; members are set up in
    // this order, before the constructor's body runs.
    test::TemporaryFolder folder;
    QString path = folder.file(QStringLiteral("vantel.sqlite"));
};

using Sizes = std::map<std::string, std::size_t>;

// Counts the records of each section by name. It takes a snapshot as well as a loaded backup,
// since both name their sections alike, and so lets the two be compared directly.
template <typename Backup>
Sizes recordCounts(const Backup& b) {
    Sizes sizes{{"references", b.references.size()}, {"notes", b.notes.size()}};
#define VANTEL_X(key, Type, level) sizes[#key] = b.key.size();
    // The list of optional sections expands to one line each, with the section's name as the key.
    // A section added to that list is counted here without further work; references and notes are
    // not optional and are written out above.
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    return sizes;
}

// Answers a reference into the section, so the caller changes the record in place. Without a match
// it reports a failure and answers the first record only to have something to return, so the
// section must not be empty.
template <typename Record>
Record& namedRecord(std::vector<Record>& section, const std::string& name) {
    for (Record& r : section)
        if (r.name == name) return r;
    ADD_FAILURE() << "no record named " << name;
    return section.front();
}
// Items are told apart by role, which differs between the two that the store holds: "Engineer" and
// "Grant".
BackupApplication& itemWithRoleOf(BackupSnapshot& s, const std::string& role) {
    for (BackupApplication& r : s.applications)
        if (r.role == role) return r;
    ADD_FAILURE() << "no item " << role;
    return s.applications.front();
}

// The whole message as the exporter words it. What is passed in must end with its own full stop,
// because the closing sentence follows directly.
QString leftOutOf(const QString& named) {
    return QStringLiteral("Left out of this backup: ") + named +
           QStringLiteral(" Everything else was backed up.");
}

// One case: how to spoil a good snapshot, and what the export must then say, drop and mend. The
// last member may be left out of a row, and is then an empty function that the test skips.
struct LeftOutRow {
    const char* kind;
    std::function<void(BackupSnapshot&)> spoil;
    QString leftOut;  // empty: mended, nothing left out
    Sizes fewer;      // sections that lose records, and how many
    std::function<void(const ValidatedBackup&)> mended = {};
};

TEST(BackupLeftOutRecords, OneBadRecordOfEachKindIsMendedOrLeftOutNamedAndTheRestRestores) {
    // One character over the limit of 80. In messages such a name is cut to its first 40
    // characters and an ellipsis, within curly quotes, which is what the next line builds.
    const std::string tooLong(81, 'x');
    const QString shortened = QStringLiteral("\u201C") + QString(40, u'x') + QStringLiteral("\u2026\u201D");
    // Each row counts the spoiled record and all that falls with it. A bad tracker, for instance,
    // costs one tracker, its stage, the item at that stage and the item's event, though the
    // message mentions only the item. A row must list every section that shrinks, since all counts
    // are compared.
    const std::vector<LeftOutRow> rows = {
        {"tag",
         [&](BackupSnapshot& s) { namedRecord(s.tags, "Recruiting").name = tooLong; },
         leftOutOf(QStringLiteral("The tag ") + shortened +
                   QStringLiteral(" has a name longer than 80 characters. Rename it to back up.")),
         {{"tags", 1}, {"emailTags", 1}}},
        {"list",
         [&](BackupSnapshot& s) { namedRecord(s.chains, "Follow up").name = "Later\a"; },
         leftOutOf(
             QStringLiteral("The list \u201CLater\a\u201D has a name with a control character. Rename it to "
                            "back up.")),
         {{"chains", 1}, {"chainItems", 1}}},
        {"company",
         [&](BackupSnapshot& s) { namedRecord(s.threads, "Acme").name = "jobs@acme"; },
         leftOutOf(QStringLiteral(
             "The company \u201Cjobs@acme\u201D has a name with \u201C@\u201D. Rename it to back "
             "up.")),
         {{"threads", 1}, {"threadItems", 1}, {"companyNotes", 1}, {"threadAliases", 0}},
         [](const ValidatedBackup& b) {
             // The items outlive the company: only the link is cleared, as it would otherwise
             // point at a record that is not in the backup.
             for (const auto& item : b.applications)
                 EXPECT_FALSE(item.threadId) << "kept without its company";
         }},
        {"company summary",
         [&](BackupSnapshot& s) { s.companyNotes.front().content = std::string(100'001, 's'); },
         leftOutOf(
             QStringLiteral("The summary of Acme is longer than 100,000 characters. Shorten it to back up.")),
         {{"companyNotes", 1}}},
        {"tracker",
         [&](BackupSnapshot& s) { namedRecord(s.trackers, "Grants").name = tooLong; },
         leftOutOf(
             QStringLiteral("The tracker ") + shortened +
             QStringLiteral(" has a name longer than 80 characters. Rename it to back up. With it: 1 item.")),
         {{"trackers", 1}, {"customStages", 1}, {"applications", 1}, {"itemEvents", 1}}},
        {"stage",
         [&](BackupSnapshot& s) { namedRecord(s.customStages, "Drafting").name = "   "; },
         leftOutOf(QStringLiteral("A stage has no name. Name it to back up. With it: 1 item.")),
         {{"customStages", 1}, {"applications", 1}, {"itemEvents", 1}}},
        {"field",
         [&](BackupSnapshot& s) { namedRecord(s.trackerFields, "Salary").kind = "colour"; },
         leftOutOf(QStringLiteral("The field \u201CSalary\u201D, which a backup can't hold.")),
         {{"trackerFields", 1}, {"itemFieldValues", 1}}},
        {"item",
         [&](BackupSnapshot& s) { itemWithRoleOf(s, "Engineer").role = "me@acme"; },
         leftOutOf(QStringLiteral("The item \u201CAcme \u2013 me@acme\u201D. The role of \u201CAcme \u2013 "
                                  "me@acme\u201D holds \u201C@\u201D. Rename it to back up.")),
         {{"applications", 1}, {"itemChecklist", 1}, {"itemFieldValues", 1}, {"itemEvents", 1}}},
        {"checklist step",
         [&](BackupSnapshot& s) { s.itemChecklist.front().text = " \t "; },
         leftOutOf(QStringLiteral(
             "A checklist step of \u201CAcme \u2013 Engineer\u201D is empty. Delete it to back "
             "up.")),
         {{"itemChecklist", 1}}},
        {"field value",
         [&](BackupSnapshot& s) { s.itemFieldValues.front().value = "one hundred"; },
         leftOutOf(QStringLiteral(
             "The \u201CSalary\u201D of \u201CAcme \u2013 Engineer\u201D holds a value its field "
             "does not take. Change it to back up.")),
         {{"itemFieldValues", 1}}},
        {"template",
         [&](BackupSnapshot& s) { namedRecord(s.noteTemplates, "Thanks").body = "  "; },
         leftOutOf(
             QStringLiteral("The template \u201CThanks\u201D is empty. Add some text to it to back up.")),
         {{"noteTemplates", 1}}},
        {"reply snippet",
         [&](BackupSnapshot& s) {
             // One character over the limit of 100,000.
             namedRecord(s.replySnippets, "Availability").body = std::string(100'001, 'a');
         },
         leftOutOf(
             QStringLiteral("The reply snippet \u201CAvailability\u201D is longer than 100,000 characters. "
                            "Shorten it to back up.")),
         {{"replySnippets", 1}}},
        {"saved view",
         [&](BackupSnapshot& s) { namedRecord(s.savedViews, "Open").definition = "{}"; },
         leftOutOf(QStringLiteral(
             "The saved view \u201COpen\u201D has a filter this version of Vantel cannot read. "
             "Delete the saved view to back up.")),
         {{"savedViews", 1}}},
        {"person card",
         [&](BackupSnapshot& s) { s.personCards.front().content = std::string(100'001, 'p'); },
         leftOutOf(QStringLiteral("A person card is longer than 100,000 characters. Shorten it to back up.")),
         {{"personCards", 1}}},
        {"item deadline (only the value goes)",
         [&](BackupSnapshot& s) { itemWithRoleOf(s, "Engineer").deadline = farFuture; },
         leftOutOf(
             QStringLiteral("The deadline of \u201CAcme \u2013 Engineer\u201D is not between the years 1970 "
                            "and 9999. Change it to back up.")),
         {},
         [](const ValidatedBackup& b) {
             // The item itself is kept, so this row has a message but no section that loses
             // records.
             for (const auto& item : b.applications) EXPECT_FALSE(item.deadline);
         }},
        {"times out of range (mended)",
         [&](BackupSnapshot& s) {
             // The tag, the list and the company each keep one good time beside the bad one, from
             // which the bad one can be mended.
             namedRecord(s.tags, "Recruiting").createdAt = farFuture;
             namedRecord(s.chains, "Follow up").updatedAt = -1;
             namedRecord(s.threads, "Acme").updatedAt = farFuture;
             // A tracker has no second time to fall back on, so this one has to take the time of
             // the export.
             namedRecord(s.trackers, "Grants").createdAt = -5;
             namedRecord(s.customStages, "Drafting").createdAt = farFuture;
             // Two of the item's times are spoiled here, which leaves its update time as the good
             // one to borrow.
             itemWithRoleOf(s, "Grant").createdAt = farFuture;
             itemWithRoleOf(s, "Grant").archivedAt = -1;
             namedRecord(s.noteTemplates, "Thanks").updatedAt = farFuture;
             s.chainItems.front().addedAt = farFuture;
             s.itemChecklist.front().createdAt = -1;
             s.companyNotes.front().updatedAt = farFuture;
             s.emailTags.front().addedAt = farFuture;
         },
         QString(),
         {},
         [](const ValidatedBackup& b) {
             // Record times are in milliseconds, so the export time is converted before it is
             // compared.
             const auto at = leftOutExportedAt.toMSecsSinceEpoch();
             for (const auto& tag : b.tags) EXPECT_EQ(tag.createdAt, tag.updatedAt) << "its other time";
             for (const auto& chain : b.chains) EXPECT_EQ(chain.updatedAt, chain.createdAt);
             // Only the spoiled tracker is checked; the others keep the times they had.
             for (const auto& tracker : b.trackers)
                 if (tracker.name == "Grants") EXPECT_EQ(tracker.createdAt, at) << "the export's";
             for (const auto& item : b.applications)
                 if (item.role == "Grant") EXPECT_EQ(item.archivedAt, item.updatedAt);
             EXPECT_EQ(b.chainItems.front().addedAt, at);
         }},
    };

    // The store is filled and read once for all rows. Its snapshot and counts are the good state
    // from which each row starts.
    EveryRecordStore store;
    const BackupSnapshot base = BackupDatabase::snapshot(store.path);
    const Sizes all = recordCounts(base);
    // Stops the test if a section that the rows rely on is empty, since a record that was never
    // there could not be missed. The sections named here are excused from that.
    for (const auto& [section, count] : all)
        if (section != "noteTags" && section != "noteStatus" && section != "followUpReminders" &&
            section != "applicationEmails" && section != "applicationAliases" &&
            section != "applicationIgnored" && section != "threadAliases" && section != "emailStatus" &&
            section != "emailReminders" && section != "emailPins" && section != "noteVersions" &&
            section != "noteAttachments" && section != "emailViews" && section != "itemEvents")
            ASSERT_GT(count, 0u) << section << " seeded";

    for (const LeftOutRow& row : rows) {
        SCOPED_TRACE(row.kind);
        // A fresh copy, so the damage of one row does not reach the next.
        BackupSnapshot spoiled = base;
        row.spoil(spoiled);
        const QString path = store.folder.file(QStringLiteral("backup.json"));
        BackupExporter::Result result;
        try {
            result = BackupExporter::exportSnapshot(spoiled, path, QStringLiteral("1.0"), leftOutExportedAt,
                                                    BackupLimits{}, std::nullopt);
        } catch (const BackupError& error) {
            ADD_FAILURE() << error.message().toStdString() << " / " << error.text().toStdString();
            // The file has the same name in every row. Going on after a failed export could read
            // the previous row's backup and judge this row by it.
            continue;
        }
        EXPECT_EQ(result.leftOut, row.leftOut);

        const BackupReader::LoadedBackup loaded = BackupReader::load(path, BackupLimits{});
        Sizes expected = all;
        // A misspelt section adds an entry of its own, and taking away more than there is wraps
        // round to a huge count; either way the comparison below fails.
        for (const auto& [section, count] : row.fewer) expected[section] -= count;
        EXPECT_EQ(recordCounts(loaded.plaintext), expected) << "everything else is in the backup";
        // Calling an empty function would throw, so rows without this check are passed over.
        if (row.mended) row.mended(loaded.plaintext);

        restoretest::Database replaced;
        EXPECT_NO_THROW(replaced.restore(loaded.plaintext, RestoreMode::replaceAll));
        // Counts again from the restored database, which shows that the restore itself dropped
        // nothing the file held.
        EXPECT_EQ(recordCounts(BackupDatabase::snapshot(replaced.path)), expected) << "restored whole";
        // Merging gets a database of its own, so it does not meet the records just restored. Here
        // it is enough that nothing is thrown.
        restoretest::Database merged;
        EXPECT_NO_THROW(merged.restore(loaded.plaintext, RestoreMode::merge));
    }
}

}  // namespace
}  // namespace vantel
