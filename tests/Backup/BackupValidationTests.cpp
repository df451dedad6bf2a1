// Each table breaks one field of a valid backup and expects the whole sentence the user
// reads, or acceptance.
#include "Backup/BackupReader.h"
#include "BackupFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vantel {
namespace {

namespace fx = backupfixture;
using Payload = BackupDocument::Payload;
using Mutation = std::function<void(BackupDocument&)>;

struct Row {
    const char* name;
    Mutation mutate;
    const char* sentence;  // nullptr: accepted
};

// Both ways in, which must agree: a document the caller keeps, and one handed over (as
// parse does) whose records the checks take in place.
std::string outcome(const Mutation& mutate, BackupLimits limits = {}) {
    BackupDocument document = fx::document();
    mutate(document);
    BackupDocument handed = document;
    std::optional<ValidatedBackup> kept, taken;
    const auto run = [](const std::function<void()>& call) {
        try {
            call();
            return std::string("accepted");
        } catch (const BackupError& error) {
            return error.message().toStdString();
        }
    };
    const std::string result = run([&] { kept = BackupReader::validate(document, limits); });
    EXPECT_EQ(run([&] { taken = BackupReader::validate(std::move(handed), limits); }), result);
    EXPECT_EQ(kept, taken);
    return result;
}

void check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        const std::string expected = row.sentence
                                         ? "The backup file is not valid: " + std::string(row.sentence)
                                         : std::string("accepted");
        EXPECT_EQ(outcome(row.mutate), expected) << row.name;
    }
}

const std::string lower(const std::string& id) {
    std::string out = id;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

TEST(BackupValidation, Document) {
    check({
        {"valid", [](BackupDocument&) {}, nullptr},
        {"export time without zone", [](BackupDocument& d) { d.exportedAt = "2024-05-01T09:30:00"; },
         "the export time is not a valid date."},
        {"app version of 65", [](BackupDocument& d) { d.appVersion = std::string(65, 'x'); },
         "the app version is not valid."},
        {"app version of 64 accents",
         [](BackupDocument& d) {
             d.appVersion.clear();
             for (int i = 0; i < 64; ++i) d.appVersion += "e\xCC\x81";
         },
         nullptr},
        {"app version with a tab", [](BackupDocument& d) { d.appVersion = "1\t2"; },
         "the app version is not valid."},
        {"reminders", [](BackupDocument& d) { d.data.reminders->resize(1); },
         "it contains reminders, which this version of Vantel cannot restore."},
    });
    BackupDocument document = fx::document();
    document.format = "x";
    EXPECT_THROW(BackupReader::validate(document, {}), BackupError);
    BackupLimits limits;
    limits.maxRecords = 1;
    EXPECT_EQ(outcome([](BackupDocument&) {}, limits), "The file is too large to be a Vantel backup.");
}

// A level-v document from the fixture: the sections above v removed.
Mutation atLevel(std::int64_t v, Mutation then) {
    return [v, then](BackupDocument& d) {
        d.schemaVersion = v;
        Payload p;
        p.emailReferences = {d.data.emailReferences[0]};
        p.notes = {d.data.notes[0]};
        d.data = p;
        then(d);
    };
}

TEST(BackupValidation, Levels) {
    const auto thread = BackupThread{fx::thread, "Acme", std::nullopt, std::nullopt, 0, 0, 0};
    check({
        {"format 1 with a list",
         atLevel(1, [](BackupDocument& d) { d.data.chains = {{BackupChain{fx::chain, "L", {}, 0, 0}}}; }),
         "a format 1 backup cannot contain lists, tags or status."},
        {"format 3 with empty threads", atLevel(3, [](BackupDocument& d) { d.data.threads.emplace(); }),
         nullptr},
        {"format 3 with a thread", atLevel(3, [thread](BackupDocument& d) { d.data.threads = {{thread}}; }),
         "a format 3 backup cannot contain companies."},
        {"format 10 with empty checklist",
         atLevel(10, [](BackupDocument& d) { d.data.itemChecklist.emplace(); }),
         "a format 10 backup cannot contain checklists, fields, item history or archived items."},
        {"format 8 with empty trackers", atLevel(8, [](BackupDocument& d) { d.data.trackers.emplace(); }),
         nullptr},
        {"format 7 with empty history and cards",
         atLevel(7,
                 [](BackupDocument& d) {
                     d.data.noteVersions.emplace();
                     d.data.personCards.emplace();
                 }),
         nullptr},
        {"format 7 with a card",
         atLevel(7, [](BackupDocument& d) { d.data.personCards = {{BackupPersonCard{fx::digest, "c", 0}}}; }),
         "a format 7 backup cannot contain note history, attachments, person cards or company summaries."},
        {"format 8 with a stage that ends",
         atLevel(8,
                 [](BackupDocument& d) {
                     d.data.customStages = {{BackupCustomStage{fx::stage, "S", {}, 0, 0, std::nullopt, 0}}};
                 }),
         "a format 8 backup cannot contain trackers."},
        {"format 2 with a template",
         atLevel(2,
                 [](BackupDocument& d) {
                     d.data.noteTemplates = {{BackupNoteTemplate{fx::view, "T", "b", 0, 0, 0}}};
                 }),
         "a format 2 backup cannot contain follow-up reminders, saved views or templates."},
        {"format 9 with a snippet",
         atLevel(9,
                 [](BackupDocument& d) {
                     d.data.replySnippets = {{BackupNoteTemplate{fx::view, "T", "b", 0, 0, 0}}};
                 }),
         "a format 9 backup cannot contain reply snippets."},
    });
}

TEST(BackupValidation, ReferencesAndNotes) {
    auto& R = fx::refA;
    (void)R;
    check({
        {"lower-case ids",
         [](BackupDocument& d) {
             d.data.emailReferences[0].id = lower(fx::refA);
             d.data.notes[0].emailReferenceId = lower(fx::refA);
         },
         nullptr},
        {"same id in two cases", [](BackupDocument& d) { d.data.emailReferences[1].id = lower(fx::refA); },
         "message reference 2 has an invalid or repeated id."},
        {"id in braces", [](BackupDocument& d) { d.data.emailReferences[0].id = "{" + fx::refA + "}"; },
         "message reference 1 has an invalid or repeated id."},
        {"account with a trailing space",
         [](BackupDocument& d) { d.data.emailReferences[0].accountKey = "acc "; },
         "message reference 1 has an invalid account key."},
        {"Message-ID in angle brackets",
         [](BackupDocument& d) { d.data.emailReferences[0].messageId = "<a@x>"; },
         "message reference 1 does not follow the Message-ID identity rules."},
        {"Message-ID with a fingerprint",
         [](BackupDocument& d) { d.data.emailReferences[0].fallbackFingerprint = fx::digest; },
         "message reference 1 does not follow the Message-ID identity rules."},
        {"fingerprint upper case",
         [](BackupDocument& d) { d.data.emailReferences[1].fallbackFingerprint = std::string(64, 'A'); },
         "message reference 2 does not follow the fingerprint identity rules."},
        {"fingerprint without account",
         [](BackupDocument& d) { d.data.emailReferences[1].accountKey.reset(); },
         "message reference 2 does not follow the fingerprint identity rules."},
        {"fingerprint with Message-ID",
         [](BackupDocument& d) { d.data.emailReferences[1].messageId = "m@x"; },
         "message reference 2 does not follow the fingerprint identity rules."},
        {"unknown method", [](BackupDocument& d) { d.data.emailReferences[1].identityMethod = "other"; },
         "message reference 2 has an unknown identity method."},
        {"time -1", [](BackupDocument& d) { d.data.emailReferences[0].createdAt = -1; },
         "message reference 1 has an invalid time."},
        {"time past 9999",
         [](BackupDocument& d) { d.data.emailReferences[0].updatedAt = 253'402'300'799'001; },
         "message reference 1 has an invalid time."},
        {"time at the ends",
         [](BackupDocument& d) {
             d.data.emailReferences[0].createdAt = 0;
             d.data.emailReferences[0].updatedAt = 253'402'300'799'000;
         },
         nullptr},
        {"same email twice",
         [](BackupDocument& d) {
             auto copy = d.data.emailReferences[0];
             copy.id = "AAAAAAAA-0000-4000-8000-000000000009";
             d.data.emailReferences.push_back(copy);
         },
         "two message references (including 3) identify the same email."},
        {"same Message-ID in another account",
         [](BackupDocument& d) {
             auto copy = d.data.emailReferences[0];
             copy.id = "AAAAAAAA-0000-4000-8000-000000000009";
             copy.accountKey.reset();
             d.data.emailReferences.push_back(copy);
             d.data.notes.push_back({"BBBBBBBB-0000-4000-8000-000000000009", copy.id, "n", 0, 0});
         },
         nullptr},
        {"unused reference",
         [](BackupDocument& d) {
             auto copy = d.data.emailReferences[0];
             copy.id = "AAAAAAAA-0000-4000-8000-000000000009";
             copy.messageId = "other@x";
             d.data.emailReferences.push_back(copy);
         },
         "message reference 3 has no note, is in no list and in no company."},
        {"reference of a label only",
         atLevel(3,
                 [](BackupDocument& d) {
                     auto copy = d.data.emailReferences[0];
                     copy.id = fx::refB;
                     copy.messageId = "other@x";
                     d.data.emailReferences.push_back(copy);
                     d.data.emailLabels = {{BackupEmailLabel{fx::refB, "t", {}, {}, 0}}};
                 }),
         "message reference 2 has no note and is in no list."},
        {"unused at format 1", atLevel(1, [](BackupDocument& d) { d.data.notes.clear(); }),
         "message reference 1 has no note."},
        {"note id repeated", [](BackupDocument& d) { d.data.notes[1].id = lower(fx::noteA); },
         "note 2 has an invalid or repeated id."},
        {"note on no reference", [](BackupDocument& d) { d.data.notes[0].emailReferenceId = fx::chain; },
         "note 1 points to a message reference that is not in the file."},
        {"two notes on one email", [](BackupDocument& d) { d.data.notes[1].emailReferenceId = fx::refA; },
         "more than one note points to the same message reference (note 2)."},
        {"blank note", [](BackupDocument& d) { d.data.notes[0].content = " \n\t "; }, "note 1 is empty."},
        {"note of no-break and ideographic spaces",
         [](BackupDocument& d) { d.data.notes[0].content = "\xC2\xA0 \xE3\x80\x80"; }, "note 1 is empty."},
        {"note of a control and spaces", [](BackupDocument& d) { d.data.notes[0].content = " \x1F "; },
         nullptr},
        {"note of 100,001", [](BackupDocument& d) { d.data.notes[0].content = std::string(100'001, 'x'); },
         "note 1 is longer than the 100000-character limit."},
        {"note of 100,000 and a leading U+0000",
         [](BackupDocument& d) { d.data.notes[0].content = std::string(1, '\0') + std::string(99'999, 'x'); },
         nullptr},
        {"note time", [](BackupDocument& d) { d.data.notes[0].updatedAt = -1; },
         "note 1 has an invalid time."},
    });
}

TEST(BackupValidation, ComposedMessageIds) {
    // A Message-ID stored decomposed comes back composed, unless the composed form is
    // itself in the file; then both stay as stored.
    BackupDocument document = fx::document();
    document.data.emailReferences[0].messageId = "e\xCC\x81@x";
    auto result = BackupReader::validate(document, {});
    EXPECT_EQ(result.references[0].messageId, "\xC3\xA9@x");

    auto composed = document.data.emailReferences[0];
    composed.id = "AAAAAAAA-0000-4000-8000-000000000009";
    composed.messageId = "\xC3\xA9@x";
    document.data.emailReferences.push_back(composed);
    document.data.notes.push_back({"BBBBBBBB-0000-4000-8000-000000000009", composed.id, "n", 0, 0});
    result = BackupReader::validate(document, {});
    EXPECT_EQ(result.references[0].messageId, "e\xCC\x81@x");
    EXPECT_EQ(result.references[2].messageId, "\xC3\xA9@x");
}

TEST(BackupValidation, Organiser) {
    check({
        {"chain id lower case", [](BackupDocument& d) { d.data.chains->at(0).id = lower(fx::chain); },
         nullptr},
        {"chain id repeated",
         [](BackupDocument& d) {
             auto copy = d.data.chains->at(0);
             copy.id = lower(fx::chain);
             copy.name = "Other";
             d.data.chains->push_back(copy);
         },
         "chain 2 has an invalid or repeated id."},
        {"chain name with a bell", [](BackupDocument& d) { d.data.chains->at(0).name = "a\x07"; },
         "chain 1 has an invalid or repeated name."},
        {"chain name of 81", [](BackupDocument& d) { d.data.chains->at(0).name = std::string(81, 'n'); },
         "chain 1 has an invalid or repeated name."},
        {"chain colour short", [](BackupDocument& d) { d.data.chains->at(0).color = "#abc"; },
         "chain 1 is not valid."},
        {"chain colour empty", [](BackupDocument& d) { d.data.chains->at(0).color = ""; },
         "chain 1 is not valid."},
        {"chain colour without hash", [](BackupDocument& d) { d.data.chains->at(0).color = "aabbcc"; },
         "chain 1 is not valid."},
        {"chain created past 9999",
         [](BackupDocument& d) { d.data.chains->at(0).createdAt = 253'402'300'799'001; },
         "chain 1 is not valid."},
        {"item on no chain", [](BackupDocument& d) { d.data.chainItems->at(0).chainId = fx::tag; },
         "chain item 1 points to something that is not in the file."},
        {"item chain not a UUID", [](BackupDocument& d) { d.data.chainItems->at(0).chainId = "x"; },
         "chain item 1 points to something that is not in the file."},
        {"item on a fingerprint email",
         [](BackupDocument& d) { d.data.chainItems->at(0).emailReferenceId = fx::refB; },
         "chain item 1 is not an RFC Message-ID message."},
        {"membership twice",
         [](BackupDocument& d) { d.data.chainItems->push_back(d.data.chainItems->at(0)); },
         "chain item 2 repeats a membership."},
        {"sort key -10^15",
         [](BackupDocument& d) { d.data.chainItems->at(0).sortKey = -1'000'000'000'000'000; }, nullptr},
        {"sort key 10^15 + 1",
         [](BackupDocument& d) { d.data.chainItems->at(0).sortKey = 1'000'000'000'000'001; },
         "chain item 1 is not valid."},
        {"label twice", [](BackupDocument& d) { d.data.emailLabels->push_back(d.data.emailLabels->at(0)); },
         "label 2 has an invalid, repeated or unknown message."},
        {"label on fingerprint",
         [](BackupDocument& d) { d.data.emailLabels->at(0).emailReferenceId = fx::refB; },
         "label 1 is not an RFC Message-ID message."},
        {"title with a final line break",
         [](BackupDocument& d) { d.data.emailLabels->at(0).title = "Word\n"; },
         "label 1 has an invalid title."},
        {"title of 500", [](BackupDocument& d) { d.data.emailLabels->at(0).title = std::string(500, 't'); },
         nullptr},
        {"title of 501", [](BackupDocument& d) { d.data.emailLabels->at(0).title = std::string(501, 't'); },
         "label 1 has an invalid title."},
        {"sender key upper case",
         [](BackupDocument& d) { d.data.emailLabels->at(0).senderKey = std::string(64, 'A'); },
         "label 1 has an invalid sender key."},
        {"label mail date", [](BackupDocument& d) { d.data.emailLabels->at(0).mailDate = -1; },
         "label 1 has an invalid time."},
        {"tags differing in case",
         [](BackupDocument& d) {
             d.data.tags->push_back({"DDDDDDDD-0000-4000-8000-000000000002", "URGENT", {}, 0, 0});
         },
         "tag 2 has an invalid or repeated name."},
        {"tags differing in composition and spaces",
         [](BackupDocument& d) {
             d.data.tags->at(0).name = "Caf\xC3\xA9";
             d.data.tags->push_back({"DDDDDDDD-0000-4000-8000-000000000002", "  Cafe\xCC\x81 ", {}, 0, 0});
         },
         "tag 2 has an invalid or repeated name."},
        {"tag with and without accent",
         [](BackupDocument& d) {
             d.data.tags->at(0).name = "Caf\xC3\xA9";
             d.data.tags->push_back({"DDDDDDDD-0000-4000-8000-000000000002", "Cafe", {}, 0, 0});
         },
         nullptr},
        {"list and tag alike", [](BackupDocument& d) { d.data.tags->at(0).name = "List"; }, nullptr},
        {"note tag on no tag", [](BackupDocument& d) { d.data.noteTags->at(0).tagId = fx::chain; },
         "note tag 1 points to something that is not in the file."},
        {"note tag on fingerprint note",
         [](BackupDocument& d) { d.data.noteTags->at(0).noteId = "BBBBBBBB-0000-4000-8000-000000000002"; },
         "note tag 1 is not on an RFC Message-ID message."},
        {"note tag twice", [](BackupDocument& d) { d.data.noteTags->push_back(d.data.noteTags->at(0)); },
         "note tag 2 repeats an attachment."},
        {"status twice", [](BackupDocument& d) { d.data.noteStatus->push_back(d.data.noteStatus->at(0)); },
         "status 2 has an unknown or repeated note."},
        {"status capitalised", [](BackupDocument& d) { d.data.noteStatus->at(0).status = "Open"; },
         "status 1 is not valid."},
        {"due 30 February", [](BackupDocument& d) { d.data.noteStatus->at(0).dueOn = "2024-02-30"; },
         "status 1 is not valid."},
        {"status on fingerprint note",
         [](BackupDocument& d) { d.data.noteStatus->at(0).noteId = "BBBBBBBB-0000-4000-8000-000000000002"; },
         "status 1 is not on an RFC Message-ID message."},
    });
    const auto result = BackupReader::validate(
        [] {
            auto d = fx::document();
            d.data.chains->at(0).name = "  My   list ";
            d.data.chains->at(0).id = lower(fx::chain);
            d.data.chainItems->at(0).chainId = lower(fx::chain);
            return d;
        }(),
        {});
    EXPECT_EQ(result.chains[0].name, "My list");
    EXPECT_EQ(result.chains[0].id, fx::chain);
    EXPECT_EQ(result.chainItems[0].chainId, fx::chain);
}

TEST(BackupValidation, RemindersViewsAndTemplates) {
    check({
        {"remind at the last second",
         [](BackupDocument& d) {
             d.data.followUpReminders->at(0).remindAt = 253'402'300'799;
             d.data.followUpReminders->at(0).snoozedUntil.reset();
         },
         nullptr},
        {"remind one second later",
         [](BackupDocument& d) {
             d.data.followUpReminders->at(0).remindAt = 253'402'300'800;
             d.data.followUpReminders->at(0).snoozedUntil.reset();
         },
         "follow-up reminder 1 is not valid."},
        {"remind in milliseconds",
         [](BackupDocument& d) { d.data.followUpReminders->at(0).remindAt = 1'700'000'000'000; },
         "follow-up reminder 1 is not valid."},
        {"snoozed to the same time",
         [](BackupDocument& d) { d.data.followUpReminders->at(0).snoozedUntil = 1'700'000'000; },
         "follow-up reminder 1 is not valid."},
        {"reminder twice",
         [](BackupDocument& d) { d.data.followUpReminders->push_back(d.data.followUpReminders->at(0)); },
         "follow-up reminder 2 has an unknown or repeated note."},
        {"reminder on fingerprint",
         [](BackupDocument& d) {
             d.data.followUpReminders->at(0).noteId = "BBBBBBBB-0000-4000-8000-000000000002";
         },
         "follow-up reminder 1 is not on an RFC Message-ID message."},
        {"one-byte definition", [](BackupDocument& d) { d.data.savedViews->at(0).definition = "x"; },
         "saved view 1 has a definition this version of Vantel cannot read."},
        {"definition not an object",
         [](BackupDocument& d) { d.data.savedViews->at(0).definition = "[1, 2]"; },
         "saved view 1 has a definition this version of Vantel cannot read."},
        {"definition over 4096 bytes",
         [](BackupDocument& d) {
             d.data.savedViews->at(0).definition =
                 R"({"version":1,"text":")" + std::string(4100, 'a') + R"("})";
         },
         "saved view 1 has a definition this version of Vantel cannot read."},
        {"definition of version 3 is carried",
         [](BackupDocument& d) {
             d.data.savedViews->at(0).definition = R"({"version": 3, "anything": [1]})";
         },
         nullptr},
        {"views differing in case",
         [](BackupDocument& d) {
             d.data.savedViews->push_back(d.data.savedViews->at(0));
             d.data.savedViews->back().id = "45678901-0000-4000-8000-000000000002";
             d.data.savedViews->back().name = "OPEN";
         },
         "saved view 2 has an invalid or repeated name."},
        {"view and template alike", [](BackupDocument& d) { d.data.noteTemplates->at(0).name = "Open"; },
         nullptr},
        {"blank template", [](BackupDocument& d) { d.data.noteTemplates->at(0).body = " \n"; },
         "template 1 is empty or longer than the 100000-character limit."},
        {"template of 100,001",
         [](BackupDocument& d) { d.data.noteTemplates->at(0).body = std::string(100'001, 'b'); },
         "template 1 is empty or longer than the 100000-character limit."},
        {"template sort key",
         [](BackupDocument& d) { d.data.noteTemplates->at(0).sortKey = 1'000'000'000'000'001; },
         "template 1 is not valid."},
        {"template sort key of two billion",
         [](BackupDocument& d) { d.data.noteTemplates->at(0).sortKey = 2'000'000'000; }, nullptr},
        {"snippet sort key of two billion",
         [](BackupDocument& d) { d.data.replySnippets->at(0).sortKey = 2'000'000'000; },
         "snippet 1 is not valid."},
        {"snippet blank", [](BackupDocument& d) { d.data.replySnippets->at(0).body = "  "; },
         "snippet 1 is not valid."},
    });
    auto d = fx::document();
    const std::string newer = R"({"version": 3, "anything": [1]})";
    d.data.savedViews->at(0).definition = newer;
    EXPECT_EQ(BackupReader::validate(d, {}).savedViews[0].definition, newer);
}

TEST(BackupValidation, Companies) {
    check({
        {"name with at sign", [](BackupDocument& d) { d.data.threads->at(0).name = "a@b"; },
         "thread 1 has an invalid name."},
        {"two companies with one name",
         [](BackupDocument& d) {
             d.data.threads->push_back(
                 {"EEEEEEEE-0000-4000-8000-000000000002", "Acme", std::nullopt, std::nullopt, 0, 0, 0});
         },
         nullptr},
        {"company key repeated",
         [](BackupDocument& d) {
             d.data.threads->push_back(
                 {"EEEEEEEE-0000-4000-8000-000000000002", "B", "acme", std::nullopt, 0, 0, 0});
         },
         "thread 2 has an invalid or repeated company."},
        {"company key of 301 bytes",
         [](BackupDocument& d) { d.data.threads->at(0).companyKey = std::string(301, 'k'); },
         "thread 1 has an invalid or repeated company."},
        {"company key with a tab", [](BackupDocument& d) { d.data.threads->at(0).companyKey = "a\tb"; },
         "thread 1 has an invalid or repeated company."},
        {"empty domain", [](BackupDocument& d) { d.data.threads->at(0).domain = ""; },
         "thread 1 has an invalid domain."},
        {"no domain", [](BackupDocument& d) { d.data.threads->at(0).domain.reset(); }, nullptr},
        {"name is custom 2", [](BackupDocument& d) { d.data.threads->at(0).nameIsCustom = 2; },
         "thread 1 is not valid."},
        {"email in two companies",
         [](BackupDocument& d) { d.data.threadItems->push_back(d.data.threadItems->at(0)); },
         "thread email 2 has an unknown, repeated or non-RFC message."},
        {"fingerprint email in a company",
         [](BackupDocument& d) { d.data.threadItems->at(0).emailReferenceId = fx::refB; },
         "thread email 1 has an unknown, repeated or non-RFC message."},
        {"email in no company", [](BackupDocument& d) { d.data.threadItems->at(0).threadId = fx::tag; },
         "thread email 1 is in an unknown thread."},
        {"source capitalised", [](BackupDocument& d) { d.data.threadItems->at(0).source = "Auto"; },
         "thread email 1 is not valid."},
        {"alias equal to a company key",
         [](BackupDocument& d) { d.data.threadAliases->at(0).companyKey = "acme"; },
         "thread alias 1 is not valid."},
        {"alias composed like a company key",
         [](BackupDocument& d) {
             d.data.threads->at(0).companyKey = "caf\xC3\xA9";
             d.data.threadAliases->at(0).companyKey = "cafe\xCC\x81";
         },
         "thread alias 1 is not valid."},
        {"company only in a summary and an item", [](BackupDocument& d) { d.data.threadItems->clear(); },
         nullptr},
    });
    // Companies no email names stay, with their aliases: items and summaries may name them.
    auto d = fx::document();
    d.data.threadItems->clear();
    d.data.companyNotes->clear();
    const auto result = BackupReader::validate(d, {});
    EXPECT_EQ(result.threads.size(), 1u);
    EXPECT_EQ(result.threadAliases.size(), 1u);
}

TEST(BackupValidation, Trackers) {
    const auto custom = [](const char* name) {
        return BackupTracker{"23456789-0000-4000-8000-000000000002", name, "custom", 0, 0};
    };
    check({
        {"named Applications without the built-in",
         [custom](BackupDocument& d) {
             d.data.trackers->erase(d.data.trackers->begin());
             d.data.trackers->push_back(custom("APPLICATIONS"));
         },
         "a tracker is named Applications but is not the Applications tracker."},
        {"second Applications",
         [custom](BackupDocument& d) { d.data.trackers->push_back(custom("applications")); },
         "tracker 3 is not valid."},
        {"internships on another id", [](BackupDocument& d) { d.data.trackers->at(1).kind = "internships"; },
         "tracker 2 is not valid."},
        {"kind capitalised", [](BackupDocument& d) { d.data.trackers->at(1).kind = "Custom"; },
         "tracker 2 is not valid."},
        {"sort key 10^9", [](BackupDocument& d) { d.data.trackers->at(1).sortKey = -1'000'000'000; },
         nullptr},
        {"sort key 10^9 + 1", [](BackupDocument& d) { d.data.trackers->at(1).sortKey = 1'000'000'001; },
         "tracker 2 is not valid."},
        {"ids differing in case", [](BackupDocument& d) { d.data.trackers->at(1).id = lower(fx::builtIn); },
         "tracker 2 is not valid."},
    });
    auto d = fx::document();
    d.data.trackers->erase(d.data.trackers->begin());
    auto trackers = BackupReader::validate(d, {}).trackers;
    ASSERT_EQ(trackers.size(), 2u);
    EXPECT_EQ(trackers[0], (BackupTracker{fx::builtIn, "Applications", "internships", 0, 0}));
    EXPECT_EQ(BackupReader::validateTrackers({}).size(), 1u);
}

TEST(BackupValidation, TrackerItems) {
    const std::string unknownStage =
        "application 1 is at a stage this version of Vantel doesn't know. The backup may come from a newer "
        "version; "
        "update Vantel and try again.";
    check({
        {"stage ends 2", [](BackupDocument& d) { d.data.customStages->at(0).ends = 2; },
         "stage 1 names an unknown tracker."},
        {"stage on no tracker", [](BackupDocument& d) { d.data.customStages->at(0).trackerId = fx::tag; },
         "stage 1 names an unknown tracker."},
        {"stage name blank", [](BackupDocument& d) { d.data.customStages->at(0).name = " "; },
         "stage 1 has an invalid name."},
        {"offer renamed twice",
         [](BackupDocument& d) {
             d.data.customStages->push_back(
                 {"12345678-0000-4000-8000-000000000002", "A", "offer", 0, 0, std::nullopt, 0});
             d.data.customStages->push_back(
                 {"12345678-0000-4000-8000-000000000003", "B", "offer", 0, 0, std::nullopt, 0});
         },
         "stage 3 renames an unknown or repeated stage."},
        {"offer renamed in another tracker",
         [](BackupDocument& d) { d.data.customStages->at(0).builtin = "offer"; },
         "stage 1 renames an unknown or repeated stage."},
        {"builtin capitalised",
         [](BackupDocument& d) {
             d.data.customStages->push_back(
                 {"12345678-0000-4000-8000-000000000002", "A", "Offer", 0, 0, std::nullopt, 0});
         },
         "stage 2 renames an unknown or repeated stage."},
        {"stage sort key", [](BackupDocument& d) { d.data.customStages->at(0).sortKey = 1'000'000'001; },
         "stage 1 is not valid."},
        {"custom stage in lower case",
         [](BackupDocument& d) { d.data.applications->at(0).stage = "custom:" + lower(fx::stage); }, nullptr},
        {"custom stage of another tracker",
         [](BackupDocument& d) { d.data.applications->at(0).stage = "applied"; },
         "application 1 is not valid."},
        {"prefix capitalised",
         [&](BackupDocument& d) { d.data.applications->at(0).stage = "Custom:" + fx::stage; },
         unknownStage.c_str()},
        {"unknown word", [&](BackupDocument& d) { d.data.applications->at(0).stage = "hired"; },
         unknownStage.c_str()},
        {"built-in item applied",
         [](BackupDocument& d) {
             d.data.applications->at(0).trackerId.reset();
             d.data.applications->at(0).stage = "applied";
             d.data.itemFieldValues->clear();
         },
         nullptr},
        {"renaming stage used as custom",
         [](BackupDocument& d) {
             d.data.customStages->push_back(
                 {"12345678-0000-4000-8000-000000000002", "A", "offer", 0, 0, std::nullopt, 0});
             d.data.applications->at(0).trackerId.reset();
             d.data.applications->at(0).stage = "custom:12345678-0000-4000-8000-000000000002";
             d.data.itemFieldValues->clear();
         },
         "application 1 is not valid."},
        {"asks empty text", [](BackupDocument& d) { d.data.applications->at(0).asks = ""; },
         "application 1 is not valid."},
        {"asks with a number", [](BackupDocument& d) { d.data.applications->at(0).asks = "[1]"; },
         "application 1 is not valid."},
        {"eleven asks",
         [](BackupDocument& d) {
             d.data.applications->at(0).asks = R"(["a","b","c","d","e","f","g","h","i","j","k"])";
         },
         "application 1 is not valid."},
        {"ask of 100",
         [](BackupDocument& d) { d.data.applications->at(0).asks = "[\"" + std::string(100, 'a') + "\"]"; },
         nullptr},
        {"ask of 101",
         [](BackupDocument& d) { d.data.applications->at(0).asks = "[\"" + std::string(101, 'a') + "\"]"; },
         "application 1 is not valid."},
        {"ask with at sign", [](BackupDocument& d) { d.data.applications->at(0).asks = R"(["a@b"])"; },
         "application 1 is not valid."},
        {"company name with at sign",
         [](BackupDocument& d) { d.data.applications->at(0).companyName = "a@b"; },
         "application 1 has an invalid company or role."},
        {"company key of 301",
         [](BackupDocument& d) { d.data.applications->at(0).companyKey = std::string(301, 'k'); },
         "application 1 has an invalid company or role."},
        {"company key of 300",
         [](BackupDocument& d) { d.data.applications->at(0).companyKey = std::string(300, 'k'); }, nullptr},
        {"item on no tracker", [](BackupDocument& d) { d.data.applications->at(0).trackerId = fx::tag; },
         "application 1 names an unknown tracker."},
        {"same company and role",
         [](BackupDocument& d) {
             auto copy = d.data.applications->at(0);
             copy.id = "FFFFFFFF-0000-4000-8000-000000000002";
             copy.role = "  ENGINEER ";
             d.data.applications->push_back(copy);
         },
         "application 2 repeats a company and role."},
        {"item names no company", [](BackupDocument& d) { d.data.applications->at(0).threadId = fx::tag; },
         "application 1 names an unknown company."},
        {"item deadline", [](BackupDocument& d) { d.data.applications->at(0).deadline = -1; },
         "application 1 is not valid."},
        {"item email with custom stage",
         [](BackupDocument& d) { d.data.applicationEmails->at(0).stage = "custom:" + fx::stage; },
         "application email 1 is not valid."},
        {"item email on fingerprint",
         [](BackupDocument& d) { d.data.applicationEmails->at(0).emailReferenceId = fx::refB; },
         "application email 1 has an unknown, repeated or non-RFC message, or an unknown application."},
        {"item email source capitalised",
         [](BackupDocument& d) { d.data.applicationEmails->at(0).source = "Manual"; },
         "application email 1 is not valid."},
        {"alias twice",
         [](BackupDocument& d) { d.data.applicationAliases->push_back(d.data.applicationAliases->at(0)); },
         "application alias 2 is not valid."},
        {"ignored twice",
         [](BackupDocument& d) { d.data.applicationIgnored->push_back(d.data.applicationIgnored->at(0)); },
         "ignored email 2 is not valid."},
    });
    auto d = fx::document();
    d.data.customStages->at(0).trackerId.reset();
    d.data.customStages->at(0).ends.reset();
    d.data.applications->clear();
    d.data.applicationEmails->clear();
    d.data.applicationAliases->clear();
    d.data.itemChecklist->clear();
    d.data.itemFieldValues->clear();
    d.data.itemEvents->clear();
    const auto stage = BackupReader::validate(d, {}).customStages.at(0);
    EXPECT_EQ(stage.trackerId, fx::builtIn);
    EXPECT_EQ(stage.ends, 0);

    // A role of 90 characters is kept as its first 80.
    d = fx::document();
    d.data.applications->at(0).role = std::string(90, 'r');
    EXPECT_EQ(BackupReader::validate(d, {}).applications.at(0).role, std::string(80, 'r'));
}

TEST(BackupValidation, ItemsWithoutEmailsAreKept) {
    // Hand-made, imported and shared items hold no email; the store keeps them, so the
    // backup keeps them with their aliases, history and company.
    auto d = fx::document();
    d.data.applicationEmails->clear();
    d.data.itemChecklist->clear();
    d.data.itemFieldValues->clear();
    const auto result = BackupReader::validate(d, {});
    EXPECT_EQ(result.applications.size(), 1u);
    EXPECT_EQ(result.applicationAliases.size(), 1u);
    EXPECT_EQ(result.itemEvents.size(), 1u);
}

TEST(BackupValidation, EmailsAndNoteExtras) {
    check({
        {"email tag twice", [](BackupDocument& d) { d.data.emailTags->push_back(d.data.emailTags->at(0)); },
         "email tag 2 has an unknown, repeated or non-RFC message, or an unknown tag."},
        {"email tag on fingerprint",
         [](BackupDocument& d) { d.data.emailTags->at(0).emailReferenceId = fx::refB; },
         "email tag 1 has an unknown, repeated or non-RFC message, or an unknown tag."},
        {"email tag added -1", [](BackupDocument& d) { d.data.emailTags->at(0).addedAt = -1; },
         "email tag 1 has an unknown, repeated or non-RFC message, or an unknown tag."},
        {"email status twice",
         [](BackupDocument& d) { d.data.emailStatus->push_back(d.data.emailStatus->at(0)); },
         "email status 2 is not valid."},
        {"email status unknown", [](BackupDocument& d) { d.data.emailStatus->at(0).status = "later"; },
         "email status 1 is not valid."},
        {"reminder snoozed one second later",
         [](BackupDocument& d) { d.data.emailReminders->at(0).snoozedUntil = 1'700'000'001; }, nullptr},
        {"reminder snoozed to the same second",
         [](BackupDocument& d) { d.data.emailReminders->at(0).snoozedUntil = 1'700'000'000; },
         "email reminder 1 is not valid."},
        {"pin twice", [](BackupDocument& d) { d.data.emailPins->push_back(d.data.emailPins->at(0)); },
         "pinned email 2 is not valid."},
        {"version updated before created",
         [](BackupDocument& d) { d.data.noteVersions->at(0).updatedAt = 30; },
         "note version 1 is not valid."},
        {"version of white space", [](BackupDocument& d) { d.data.noteVersions->at(0).content = " "; },
         nullptr},
        {"version empty", [](BackupDocument& d) { d.data.noteVersions->at(0).content = ""; },
         "note version 1 is not valid."},
        {"attachment with line breaks",
         [](BackupDocument& d) { d.data.noteAttachments->at(0).data = "aGk=\naGk="; },
         "attachment 1 is not valid."},
        {"attachment of no bytes", [](BackupDocument& d) { d.data.noteAttachments->at(0).data = ""; },
         "attachment 1 is not valid."},
        {"attachment of 10 MiB",
         [](BackupDocument& d) {
             d.data.noteAttachments->at(0).data = QByteArray(10'485'760, 'x').toBase64().toStdString();
         },
         nullptr},
        {"attachment over 10 MiB",
         [](BackupDocument& d) {
             d.data.noteAttachments->at(0).data = QByteArray(10'485'761, 'x').toBase64().toStdString();
         },
         "attachment 1 is not valid."},
        {"attachment name of 256",
         [](BackupDocument& d) { d.data.noteAttachments->at(0).name = std::string(256, 'n'); },
         "attachment 1 is not valid."},
        {"viewed twice", [](BackupDocument& d) { d.data.emailViews->push_back(d.data.emailViews->at(0)); },
         "viewed email 2 is not valid."},
        {"person card key upper case",
         [](BackupDocument& d) { d.data.personCards->at(0).senderKey = std::string(64, 'A'); },
         "person card 1 is not valid."},
        {"summary on no company", [](BackupDocument& d) { d.data.companyNotes->at(0).threadId = fx::tag; },
         "company summary 1 is not valid."},
    });
}

TEST(BackupValidation, ItemData) {
    check({
        {"checklist on no item",
         [](BackupDocument& d) { d.data.itemChecklist->at(0).applicationId = fx::tag; },
         "checklist entry 1 is not valid."},
        {"checklist blank", [](BackupDocument& d) { d.data.itemChecklist->at(0).text = " \n "; },
         "checklist entry 1 is not valid."},
        {"checklist done 2", [](BackupDocument& d) { d.data.itemChecklist->at(0).done = 2; },
         "checklist entry 1 is not valid."},
        {"fields differing in case",
         [](BackupDocument& d) {
             d.data.trackerFields->push_back(
                 {"34567890-0000-4000-8000-000000000002", fx::tracker, "SALARY", "text", 0, 0});
         },
         "field 2 is not valid."},
        {"same field name in two trackers",
         [](BackupDocument& d) {
             d.data.trackerFields->push_back(
                 {"34567890-0000-4000-8000-000000000002", fx::builtIn, "Salary", "text", 0, 0});
         },
         nullptr},
        {"field kind unknown", [](BackupDocument& d) { d.data.trackerFields->at(0).kind = "number"; },
         "field 1 is not valid."},
        {"value not in normal form", [](BackupDocument& d) { d.data.itemFieldValues->at(0).value = "100"; },
         "field value 1 is not valid."},
        {"value twice",
         [](BackupDocument& d) { d.data.itemFieldValues->push_back(d.data.itemFieldValues->at(0)); },
         "field value 2 is not valid."},
        {"value of a field of another tracker",
         [](BackupDocument& d) { d.data.trackerFields->at(0).trackerId = fx::builtIn; },
         "field value 1 is not valid."},
        {"history kind unknown", [](BackupDocument& d) { d.data.itemEvents->at(0).kind = "moved"; },
         "history entry 1 is not valid."},
        {"history with at sign", [](BackupDocument& d) { d.data.itemEvents->at(0).new_ = "a@b"; },
         "history entry 1 is not valid."},
        {"history of 201", [](BackupDocument& d) { d.data.itemEvents->at(0).old = std::string(201, 'o'); },
         "history entry 1 is not valid."},
    });
    auto d = fx::document();
    d.data.itemChecklist->at(0).text = "  Send \n CV ";
    EXPECT_EQ(BackupReader::validate(d, {}).itemChecklist.at(0).text, "Send CV");
}

}  // namespace
}  // namespace vantel
