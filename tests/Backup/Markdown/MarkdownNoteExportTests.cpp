/*
 * Checks how notes and templates become Markdown files, first as text in memory and then as a
 * folder on disk. The text tests call the exporter's steps one at a time: gathering tags and
 * status, quoting, naming and rendering. The folder tests run a whole export into a temporary
 * folder and look at what is left there, using the beforeWrite hook to make a write fail or a name
 * be taken at a chosen moment. They share one snapshot, two golden texts and a fixed date, so a
 * change to the snapshot also touches the golden bytes, the expected names and the count of
 * writes.
 */
#include "Backup/BackupError.h"
#include "Backup/MarkdownNoteExport.h"
#include "MarkdownTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace vantel::test {
namespace {

using Export = MarkdownNoteExport;

const std::int64_t may1 = 1'714'555'800'000;  // 2024-05-01T09:30:00Z
const QDateTime exportDay = QDateTime::fromMSecsSinceEpoch(may1, QTimeZone::utc());

// The reference id is derived from the note id, so a row for REF-N1 belongs to note N1. The update
// falls 61 seconds after creation, which turns 09:30:00 into 09:31:01 and shows up any mix-up of
// the two dates.
BackupNote note(const std::string& id, const std::string& content, std::int64_t created = may1) {
    return BackupNote{id, "REF-" + id, content, created, created + 61'000};
}

// Pins the zone so that the expected day does not hang on the machine's own: ten hours behind UTC,
// 09:30Z still falls on 30 April.
Export::Options utc() {
    Export::Options options;
    options.zone = QTimeZone::utc();
    return options;
}

// Gives the first note every kind of front matter, and the second, x, nothing beyond its id and
// dates, since REF-x has no row among the references.
BackupSnapshot twoNotesAndATemplate() {
    BackupSnapshot s;
    s.references = {{"REF-1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "acct-1", "m1@example.com", std::nullopt,
                     "rfc_message_id", 1, 1}};
    s.notes = {note("1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "# Call back\nAsk about the offer."),
               note("x", "short id\n")};
    s.tags = {{"T1", "beta", std::nullopt, 1, 1},
              {"T2", "Alpha", std::nullopt, 1, 1},
              {"T3", "alpha", std::nullopt, 1, 1}};
    // The tags are linked in the order beta, Alpha, alpha and must come out as Alpha, alpha, beta.
    // The last link names a tag id without a tag row and must leave no trace in the list.
    s.noteTags = {{"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "T1"},
                  {"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "T2"},
                  {"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "T3"},
                  {"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "missing"}};
    s.noteStatus = {{"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "waiting", "2024-05-03", 1}};
    // Reminder times are in seconds although note dates are in milliseconds: 1'714'640'400 is
    // 2024-05-02T09:00:00Z, and the snooze is 86'400 seconds, one day, later.
    s.followUpReminders = {
        {"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", 1'714'640'400, 1'714'726'800, std::nullopt, 1}};
    s.noteTemplates = {
        {"AB12CD34-0000-4000-8000-000000000001", "Thanks \"quick\"", "Thank you!", 0, may1, may1}};
    s.replySnippets = {{"CD34EF56-0000-4000-8000-000000000001", "Hi", "Hello there", 0, may1, may1}};
    return s;
}

// The note's content has no final line break, so the one at the end here is added by the export.
const QByteArray goldenNote =
    "---\n"
    "tobrenz_note_id: \"1B4E28BA-2FA1-11D2-883F-0016D3CCA427\"\n"
    "message_id: \"m1@example.com\"\n"
    "account: \"acct-1\"\n"
    "created: \"2024-05-01T09:30:00Z\"\n"
    "updated: \"2024-05-01T09:31:01Z\"\n"
    "tags: [\"Alpha\", \"alpha\", \"beta\"]\n"
    "status: \"waiting\"\n"
    "due: \"2024-05-03\"\n"
    "remind_at: \"2024-05-02T09:00:00Z\"\n"
    "snoozed_until: \"2024-05-03T09:00:00Z\"\n"
    "---\n"
    "\n"
    "# Call back\nAsk about the offer.\n";

// The literal is escaped twice: the file itself holds \"quick\" with one backslash before each
// inner quote.
const QByteArray goldenTemplate =
    "---\n"
    "tobrenz_template_id: \"AB12CD34-0000-4000-8000-000000000001\"\n"
    "name: \"Thanks \\\"quick\\\"\"\n"
    "created: \"2024-05-01T09:30:00Z\"\n"
    "updated: \"2024-05-01T09:30:00Z\"\n"
    "---\n"
    "\n"
    "Thank you!\n";

TEST(MarkdownNoteExportText, TheEmailsTagsStatusAndReminderAreTheNotes) {
    // What Home, the commands and the notifications write sits on the note's email.
    BackupSnapshot s;
    s.notes = {note("N1", "one"), note("N2", "two")};
    s.tags = {{"T1", "beta", std::nullopt, 1, 1}, {"T2", "Alpha", std::nullopt, 1, 1}};
    s.noteTags = {{"N1", "T1"}};
    // N1 has T1 both from its own link and from its email, yet beta must be listed once. REF-none
    // belongs to no note, so the result stays at two entries.
    s.emailTags = {{"REF-N1", "T1", 1}, {"REF-N1", "T2", 1}, {"REF-N2", "T1", 1}, {"REF-none", "T2", 1}};
    s.noteStatus = {{"N1", "open", std::nullopt, 1}};
    // Competes with the note's own status "open" above; the email's "done" has to win and bring
    // its due date along.
    s.emailStatus = {{"REF-N1", "done", "2024-05-03", 1, 2}};
    s.emailReminders = {{"REF-N2", 1'714'640'400, 1'714'726'800, std::nullopt, 1}};
    const auto organised = Export::organisations(s);
    ASSERT_EQ(organised.size(), 2u);
    const Export::Organisation& first = organised.at(QStringLiteral("N1"));
    EXPECT_EQ(first.tags, (QStringList{"Alpha", "beta"}));
    EXPECT_EQ(first.status, QStringLiteral("done"));
    EXPECT_EQ(first.dueOn, QStringLiteral("2024-05-03"));
    // The single reminder sits on REF-N2, so N1 must stay without one.
    EXPECT_FALSE(first.remindAt);
    const Export::Organisation& second = organised.at(QStringLiteral("N2"));
    EXPECT_EQ(second.tags, QStringList{"beta"});
    EXPECT_EQ(second.remindAt, 1'714'640'400);
    EXPECT_EQ(second.snoozedUntil, 1'714'726'800);
}

TEST(MarkdownNoteExportText, QuotesEveryScalarAsTheTableSays) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"t\tn\nr\r", "\"t\\tn\\nr\\r\""},
        {QString(QChar(0x01)) + QChar(0x7F) + QChar(0x85), "\"\\u0001\\u007F\\u0085\""},
        {QString("a") + QChar(0x2028) + QChar(0x2029) + "b", "\"a\\u2028\\u2029b\""},
        {QString::fromUtf8("é😀"), QString::fromUtf8("\"é😀\"")},
    };
    for (const auto& [value, quoted] : cases)
        EXPECT_EQ(Export::yamlQuoted(value), quoted) << value.toStdString();
}

TEST(MarkdownNoteExportText, NamesFilesByIdOrPositionAndNeverTwiceAlike) {
    // Carries the names taken so far from one call to the next, so the order of the calls below
    // decides which name gets a number.
    QSet<QString> used;
    // The two ids share their first eight characters once case is ignored, so both lead to the
    // base name note-1b4e28ba.
    const BackupNote shared1 = note("1b4e28ba-aaaa", ""), shared2 = note("1B4E28BA-bbbb", "");
    EXPECT_EQ(Export::uniqueName(Export::baseName(shared1, 1), used), "note-1b4e28ba.md");
    EXPECT_EQ(Export::uniqueName(Export::baseName(shared2, 2), used), "note-1b4e28ba-2.md");
    // An id like this one gives way to the note's position, padded to eight digits: 7 becomes
    // 00000007.
    EXPECT_EQ(Export::baseName(note("xyz-12", ""), 7), "note-00000007");
    EXPECT_EQ(Export::uniqueName("note-00000003", used), "note-00000003.md");
    EXPECT_EQ(Export::uniqueName("note-00000003", used), "note-00000003-2.md");
    // Keys are NFC and lower-cased: names that differ only so still get numbers.
    EXPECT_EQ(Export::uniqueName("Caf\u00E9", used), QString("Caf\u00E9.md"));
    EXPECT_EQ(Export::uniqueName("CAFE\u0301", used), QString("CAFE\u0301-2.md"));
    EXPECT_EQ(Export::baseName(QStringLiteral("ab12cd34-x"), 1, "template-"), "template-ab12cd34");
}

TEST(MarkdownNoteExportText, RendersFrontMatterAndBodyByteForByte) {
    // Kept in a variable because the notes and the templates are rendered from the same snapshot
    // by separate calls.
    const auto s = twoNotesAndATemplate();
    const auto files = Export::files(s);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "note-1b4e28ba.md");
    EXPECT_EQ(files[0].text.toUtf8(), goldenNote);
    // The second note: a short id, so its position; its email unknown, exactly five
    // front-matter lines.
    EXPECT_EQ(files[1].name, "note-00000002.md");
    // This content already ends in a line break and gets no second one, unlike the first note's,
    // which gains it.
    EXPECT_EQ(
        files[1].text,
        "---\ntobrenz_note_id: \"x\"\ncreated: \"2024-05-01T09:30:00Z\"\nupdated: \"2024-05-01T09:31:01Z\"\n"
        "---\n\nshort id\n");
    const auto templates = Export::templateFiles(s);
    ASSERT_EQ(templates.size(), 1u);  // snippets are never exported
    EXPECT_EQ(templates[0].name, "template-ab12cd34.md");
    EXPECT_EQ(templates[0].text.toUtf8(), goldenTemplate);

    // Empty content still ends in a line break: the closing fence, the blank line after it and the
    // added break make up these six characters.
    EXPECT_EQ(Export::render(note("e", ""), nullptr, {}).right(6), "---\n\n\n");
    // An email without a Message-ID is named by its header digest; no account, no line.
    const BackupReference byDigest{"R", std::nullopt, std::nullopt, "d1g3st", "composite_fingerprint", 1, 1};
    EXPECT_TRUE(Export::render(note("e", "x"), &byDigest, {})
                    .startsWith("---\ntobrenz_note_id: \"e\"\nfingerprint: \"d1g3st\"\ncreated: "));
    // Tag names go through the same quoting inside the list, so a line break in a name cannot
    // split the tags line in two.
    Export::Organisation awkward;
    awkward.tags = {QString("line\nbreak"), QString("sep") + QChar(0x2028)};
    EXPECT_TRUE(Export::render(note("e", "x"), nullptr, awkward)
                    .contains("tags: [\"line\\nbreak\", \"sep\\u2028\"]\n"));
}

TEST(MarkdownNoteExportText, DatesAreUtcToTheSecond) {
    EXPECT_EQ(Export::date(may1), "2024-05-01T09:30:00Z");
    // Milliseconds are cut off, not rounded: 999 of them leave the second as it was.
    EXPECT_EQ(Export::date(may1 + 999), "2024-05-01T09:30:00Z");
    // Before 1970 the cut must go down to the earlier second; dropping the fraction towards zero
    // would give 1970-01-01T00:00:00Z.
    EXPECT_EQ(Export::date(-1), "1969-12-31T23:59:59Z");
}

class MarkdownNoteExportFolder : public ::testing::Test {
protected:
    // Must be declared before destination, whose initial value is built from it.
    TemporaryFolder folder;
    QString destination = folder.file("out");
    // The export refuses a folder that does not exist, so each test starts with this one made.
    void SetUp() override { QDir().mkpath(destination); }

    static int modeOf(const QString& path) {
        // Zeroed first because the result of lstat is not checked: a path that is missing gives
        // mode 0, which equals none of the expected modes. lstat looks at a link itself and not at
        // its target.
        struct stat info{};
        ::lstat(QFile::encodeName(path).constData(), &info);
        // The mask keeps the set-id and sticky bits as well as the permissions, so a stray one of
        // those fails the comparison too.
        return static_cast<int>(info.st_mode & 07777);
    }
};

TEST_F(MarkdownNoteExportFolder, WritesTheFolderOwnerOnlyAndLeavesNoStaging) {
    const auto result = Export::exportSnapshot(twoNotesAndATemplate(), destination, exportDay, utc());
    const QString expected = destination + "/Vantel Notes 2024-05-01";
    // The two numbers are notes and templates, in that order.
    EXPECT_EQ(result, (Export::Result{expected, 2, 1}));
    EXPECT_EQ(entries(destination), QStringList{"Vantel Notes 2024-05-01"});
    EXPECT_EQ(entries(expected), (QStringList{"Templates", "note-00000002.md", "note-1b4e28ba.md"}));
    EXPECT_EQ(entries(expected + "/Templates"), QStringList{"template-ab12cd34.md"});
    EXPECT_EQ(readFile(expected + "/note-1b4e28ba.md"), goldenNote);
    EXPECT_EQ(readFile(expected + "/Templates/template-ab12cd34.md"), goldenTemplate);
    EXPECT_EQ(modeOf(expected), 0700);
    EXPECT_EQ(modeOf(expected + "/Templates"), 0700);
    EXPECT_EQ(modeOf(expected + "/note-1b4e28ba.md"), 0600);
    EXPECT_EQ(modeOf(expected + "/Templates/template-ab12cd34.md"), 0600);
}

TEST_F(MarkdownNoteExportFolder, TakesTheNextFreeNumberAndLeavesOthersAlone) {
    // Both an empty folder and a plain file count as taken, so the first name and number 2 are
    // passed over and 3 is used.
    QDir().mkpath(destination + "/Vantel Notes 2024-05-01");
    writeFile(destination + "/Vantel Notes 2024-05-01 2", "a file");
    const auto result = Export::exportSnapshot(twoNotesAndATemplate(), destination, exportDay, utc());
    EXPECT_EQ(result.folder, destination + "/Vantel Notes 2024-05-01 3");
    EXPECT_TRUE(entries(destination + "/Vantel Notes 2024-05-01").isEmpty());
    EXPECT_EQ(readFile(destination + "/Vantel Notes 2024-05-01 2"), "a file");
}

TEST_F(MarkdownNoteExportFolder, WritesNothingWithoutNotesOrWithoutAFolder) {
    BackupSnapshot templatesOnly = twoNotesAndATemplate();
    // Templates alone do not make an export: the result names the destination itself with zero
    // counts, and no dated folder appears.
    templatesOnly.notes.clear();
    EXPECT_EQ(Export::exportSnapshot(templatesOnly, destination, exportDay, utc()),
              (Export::Result{destination, 0, 0}));
    EXPECT_TRUE(entries(destination).isEmpty());

    writeFile(folder.file("plain"), "x");
    // A plain file and a missing path must end in the same kind of error, and the file must keep
    // its content.
    for (const QString& bad : {folder.file("plain"), folder.file("missing")}) {
        try {
            Export::exportSnapshot(twoNotesAndATemplate(), bad, exportDay, utc());
            ADD_FAILURE() << "exported into " << bad.toStdString();
        } catch (const BackupError& error) {
            EXPECT_EQ(error.kind(), BackupError::Case::cannotWrite);
        }
    }
    EXPECT_EQ(readFile(folder.file("plain")), "x");
    try {
        // A missing database has its own kind of error, apart from cannotWrite, although the
        // destination here is usable.
        Export::exportNotes(folder.file("none.sqlite"), destination, exportDay);
        ADD_FAILURE();
    } catch (const BackupError& error) {
        EXPECT_EQ(error.kind(), BackupError::Case::noDatabase);
    }
}

// Counts the writes of a good export, then repeats the export once for each of them with that
// write failing. A new write step is covered by the loop once the expected count is raised.
TEST_F(MarkdownNoteExportFolder, AFailureAtAnyWriteLeavesNothingBehind) {
    int writes = 0;
    Export::Options counting = utc();
    counting.beforeWrite = [&](const QString&) { ++writes; };
    {
        // The counting run gets a folder of its own, because its finished export would otherwise
        // stay in destination and spoil the checks for emptiness.
        TemporaryFolder probe;
        Export::exportSnapshot(twoNotesAndATemplate(), probe.path(), exportDay, counting);
    }
    ASSERT_EQ(writes, 7);  // staging, marker, two notes, Templates, one template, the move
    for (int failing = 1; failing <= writes; ++failing) {
        int seen = 0;
        Export::Options options = utc();
        options.beforeWrite = [&](const QString& name) {
            // Throws at exactly one call, so with failing at 3 the first two writes go through and
            // the third stops. The exception is a plain runtime_error, which the export must turn
            // into a BackupError.
            if (++seen == failing) throw std::runtime_error(name.toStdString());
        };
        try {
            Export::exportSnapshot(twoNotesAndATemplate(), destination, exportDay, options);
            ADD_FAILURE() << "write " << failing << " did not fail";
        } catch (const BackupError& error) {
            EXPECT_EQ(error.kind(), BackupError::Case::cannotWrite);
        }
        // The same destination serves every round, so anything left by one failure is caught here
        // before the next round starts.
        EXPECT_TRUE(entries(destination).isEmpty())
            << failing << ": " << entries(destination).join(",").toStdString();
    }
}

// A name taken between the check and the move is never replaced.
TEST_F(MarkdownNoteExportFolder, AFolderThatTakesTheNameLateIsKept) {
    Export::Options options = utc();
    // The hook is told the name before the write happens, so making the folder here takes the name
    // after the export has settled on it.
    options.beforeWrite = [&](const QString& name) {
        if (name.startsWith("Vantel Notes")) QDir().mkpath(destination + "/" + name);
    };
    EXPECT_THROW(Export::exportSnapshot(twoNotesAndATemplate(), destination, exportDay, options),
                 BackupError);
    // The folder made by the hook is the sole entry and is empty: the staging folder is gone and
    // nothing was moved into the other one.
    EXPECT_EQ(entries(destination), QStringList{"Vantel Notes 2024-05-01"});
    EXPECT_TRUE(entries(destination + "/Vantel Notes 2024-05-01").isEmpty());
}

// The defaults describe a folder that is old enough, real and well marked, but expected to stay. A
// case changes what it is about, and has to set removed itself when the folder should go.
struct StaleCase {
    const char* what;
    QString name;
    bool old = true;
    enum Marker { good, missing, link, longer, otherText } marker = good;
    bool folderIsLink = false;
    bool removed = false;
};

TEST_F(MarkdownNoteExportFolder, RemovesOnlyStagingFoldersThatPassEveryCheck) {
    const QString token = "0A1B2C3D";
    // A staging name is the prefix, eight hexadecimal digits and the suffix; the marker file
    // inside repeats those digits.
    const QString staged = Export::stagingPrefix + token + Export::stagingSuffix;
    const std::vector<StaleCase> cases = {
        {"all conditions hold", staged, true, StaleCase::good, false, true},
        {"lower-case token", Export::stagingPrefix + "0a1b2c3d" + Export::stagingSuffix, true,
         StaleCase::good, false, true},
        {"younger than ten minutes", staged, false},
        {"marker missing", staged, true, StaleCase::missing},
        {"marker a link", staged, true, StaleCase::link},
        {"marker of another size", staged, true, StaleCase::longer},
        {"marker of other content", staged, true, StaleCase::otherText},
        {"folder a link", staged, true, StaleCase::good, true},
        {"token not hexadecimal", Export::stagingPrefix + "0A1B2C3G" + Export::stagingSuffix},
        {"token of 7", Export::stagingPrefix + "0A1B2C3" + Export::stagingSuffix},
        {"token of 9", Export::stagingPrefix + "0A1B2C3D4" + Export::stagingSuffix},
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const StaleCase& c : cases) {
        // A fresh place for each case keeps one case's leftovers from affecting the next, as
        // several use the same staging name.
        TemporaryFolder place;
        // For a linked folder the real one is made under another name, and the staging name
        // becomes a link to it further down.
        const QString target = c.folderIsLink ? place.file("elsewhere") : place.file(c.name);
        QDir().mkpath(target);
        const QString marker = target + "/" + Export::markerName;
        // Taken from the name as written, so the lower-case case gets a lower-case marker. For the
        // token of 9 it is the first eight digits.
        const QString markerToken = c.name.mid(Export::stagingPrefix.size(), 8);
        switch (c.marker) {
            case StaleCase::good:
                writeFile(marker, markerToken.toUtf8());
                break;
            case StaleCase::missing:
                break;
            case StaleCase::link:
                // The linked file holds the right token, so being a link is the one thing wrong
                // with this marker.
                writeFile(place.file("real-marker"), markerToken.toUtf8());
                QFile::link(place.file("real-marker"), marker);
                break;
            case StaleCase::longer:
                // The token plus a line break makes nine bytes instead of eight.
                writeFile(marker, markerToken.toUtf8() + "\n");
                break;
            case StaleCase::otherText:
                // Eight hexadecimal digits, so size and form are right and just the comparison
                // with the name can turn it down.
                writeFile(marker, "FFFFFFFF");
                break;
        }
        writeFile(target + "/note-00000001.md", "kept?");
        if (c.folderIsLink) QFile::link(target, place.file(c.name));
        // One second either side of the ten-minute limit of 600 seconds.
        const qint64 age = c.old ? 601 : 599;
        // Set after the files are written, because adding an entry to a folder renews its
        // modification time. lutimes changes a link's own times, so the linked folder's staging
        // name looks old as well.
        const struct timeval times[2] = {{static_cast<time_t>(now.toSecsSinceEpoch() - age), 0},
                                         {static_cast<time_t>(now.toSecsSinceEpoch() - age), 0}};
        ::lutimes(QFile::encodeName(place.file(c.name)).constData(), times);

        BackupSnapshot empty;  // clean-up runs even when there is nothing to write
        Export::exportSnapshot(empty, place.path(), now, utc());
        // exists() follows links and is false for one whose target is gone, so the link itself has
        // to be asked about separately.
        const bool gone =
            !QFileInfo(place.file(c.name)).exists() && !QFileInfo(place.file(c.name)).isSymLink();
        EXPECT_EQ(gone, c.removed) << c.what;
        // Following the link while cleaning up would empty the real folder behind it.
        if (c.folderIsLink) {
            EXPECT_EQ(readFile(target + "/note-00000001.md"), "kept?") << c.what;
        }
        if (c.marker == StaleCase::link) {
            EXPECT_TRUE(QFileInfo::exists(place.file("real-marker"))) << c.what;
        }
    }
}

}  // namespace
}  // namespace vantel::test
