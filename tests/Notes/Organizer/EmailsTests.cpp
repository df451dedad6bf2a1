/*
 * Runs the organizer store against a SQLite database, covering the tagging of emails first and
 * then the searching and listing of them. Tests write through the store or through the rule
 * actions wrapped around it, then check what the store reads back or what the tables hold. Where
 * exact dates, ties or missing rows matter, raw SQL sets them after the fixture has made the
 * email. The listing tests rely on the store falling back to a full sort once an index is dropped,
 * so they gather the index-walk results first, drop the index, and compare the two.
 */
#include "OrganizerStoreFixture.h"

#include "Home/Lists/SmartFilter.h"
#include "Notes/NormalForms/SenderNormalizer.h"
#include "Notes/Organizer/OrganizerStoreRuleActions.h"
#include "Notes/Organizer/SearchQuery.h"
#include "Notes/Stores/MessageIDRepair.h"

#include <QDateTime>

#include <functional>

namespace vantel::test {
namespace {

class EmailTags : public OrganizerStoreTest {};
class EmailSearch : public OrganizerStoreTest {
protected:
    // The word goes straight into the query without parse(), so percent signs, quotes and
    // backslashes reach the store as they stand. An email without a title gives an empty string,
    // and the limit of 50 is well above what any caller here creates.
    QStringList titlesFor(const QString& word) {
        SearchQuery query;
        query.words << word;
        QStringList titles;
        for (const auto& item : store->searchEmails(query, 50)) titles << item.title.value_or(QString());
        return titles;
    }
};

// Tag names are matched by a key that ignores case and composes accents, so the capital,
// decomposed spelling finds the tag already there. The tag keeps its first spelling.
TEST_F(EmailTags, TagByNameReusesAnEqualKey) {
    const auto existing = store->createTag(QStringLiteral("Résumé"), std::nullopt);
    const auto tag =
        store->tagEmail(rfc(QStringLiteral("m")), std::nullopt, QStringLiteral("RE\u0301SUME\u0301"));
    EXPECT_EQ(tag.id, existing.id);
    EXPECT_EQ(tag.name, QStringLiteral("Résumé"));
    // A second tagging under yet another spelling adds no second link, and its title does not
    // replace the label the first call left without a subject.
    store->tagEmail(rfc(QStringLiteral("m")), QStringLiteral("Later"), QStringLiteral("résumé"));
    EXPECT_EQ(count(QStringLiteral("email_tags")), 1);
    EXPECT_EQ(store->organization(rfc(QStringLiteral("m"))).title, QStringLiteral("(No subject)"));
    EXPECT_ORGANIZER_ERROR(store->tagEmail(rfc(QStringLiteral("m")), std::nullopt, QStringLiteral("  ")),
                           invalidName);
    // An email known only by a fingerprint cannot be tagged. The count below also shows that
    // neither refused call left a tag behind, "T" included.
    EXPECT_ORGANIZER_ERROR(store->tagEmail(ResolvedIdentity{MessageIdentity::fingerprint("a", "d"), {}},
                                           std::nullopt, QStringLiteral("T")),
                           requiresMessageID);
    EXPECT_EQ(count(QStringLiteral("tags")), 1);
}

TEST_F(EmailTags, AnEmailKeepsItsMailDateWhateverActedOnItFirst) {
    // A rule tags and marks the email as it comes on screen, through the calls it acts by;
    // the tag and status commands (palette, command line, bus) take the same store calls.
    // The thread recorder then files the email with its full label.
    const std::int64_t mailMs = nowMs() - 10LL * 24 * 3600 * 1000;
    // Ten days old puts the mail past the seven days of the quiet filter used below. Had any step
    // dated the email by the moment it was first seen, the filter would not list it.
    const Clock::WallTime mailDate = wallTimeFromMilliseconds(mailMs);
    struct Case {
        const char* name;
        bool knowsDate;  // the acting call had the email's date
    };
    // In the first case the acting calls already carry the date; in the second they pass none, and
    // the later record() has to fill it in on an email that already exists.
    for (const Case& c : {Case{"with its date", true}, Case{"subject only, filed later", false}}) {
        SCOPED_TRACE(c.name);
        const QString messageID = QString::fromLatin1(c.name);
        const std::optional<Clock::WallTime> known = c.knowsDate ? std::optional(mailDate) : std::nullopt;
        OrganizerRuleActions acting(*store);
        acting.tagEmail(rfc(messageID), QStringLiteral("Offer"), QStringLiteral("Recruiting"), known);
        // The tagging above has already made this email, so the call serves to get its id for the
        // status write and the checks below.
        const QUuid email = acting.ensureEmail(rfc(messageID), QStringLiteral("Offer"), known);
        // The status write takes a due day as well, so the email's present one is read and handed
        // back, leaving it unchanged.
        acting.setEmailStatus(TrackerStatus::waiting, acting.emailDueDay(email), email);
        store->record(rfc(messageID),
                      label(QStringLiteral("Offer"), mailMs, QStringLiteral("ann@initech.com")),
                      CompanyIdentity{"initech.com", "Initech", {}}, {});
        // Reads the column itself, so a wrong stored date shows up even if the listing would hide
        // it.
        EXPECT_EQ(
            db().scalarInt(QStringLiteral("SELECT mail_date FROM email_labels WHERE email_reference_id = ?"),
                           {uuidString(email)}),
            mailMs);

        const std::vector<ThreadItem> quiet = SmartFilter{SmartFilter::Case::quiet}.apply(
            store->threadedEmails(100), clock.now(), QTimeZone::utc());
        EXPECT_TRUE(std::any_of(quiet.begin(), quiet.end(), [&](const ThreadItem& item) {
            return item.mailDate == mailDate && item.status == TrackerStatus::waiting;
        })) << "No Reply in 7 Days lists it";
    }
}

// A tag, status, pin or reminder on an email with no note keeps its sender, as its date:
// `from:` finds it as it finds a noted one.
TEST_F(EmailTags, EveryWriteWithoutANoteKeepsTheSender) {
    // Written with a display name, while the search below gives the bare address. The email is
    // found only if the write reduced the sender to its address key.
    const QString sender = QStringLiteral("Ann Lee <ann@initech.com>");
    const Clock::WallTime date = wallTimeFromMilliseconds(nowMs() - 3600 * 1000);
    const TagRecord hot = store->createTag(QStringLiteral("Hot"), std::nullopt);
    OrganizerRuleActions acting(*store);
    struct Case {
        const char* messageID;
        std::function<void(const ResolvedIdentity&)> write;
    };
    // One entry for each way of writing without a note: rule actions, the note calls that ensure
    // the email as they write, and the plain tag command. The lambdas capture by reference, so the
    // tag, date, sender and actions above must outlive the loop that runs them.
    const std::vector<Case> cases{
        {"rule-tag",
         [&](const auto& m) {
             acting.tagEmail(m, QStringLiteral("Rule tag"), QStringLiteral("R"), date, sender);
         }},
        {"rule-pin",
         [&](const auto& m) {
             acting.setPinned(true, acting.ensureEmail(m, QStringLiteral("Rule pin"), date, sender));
         }},
        {"note-tag",
         [&](const auto& m) {
             store->ensureEmailAndSetTag(hot.id, m, QStringLiteral("Note tag"), date, true, sender);
         }},
        {"note-status",
         [&](const auto& m) {
             store->ensureEmailAndSetStatus(TrackerStatus::waiting, std::nullopt, m,
                                            QStringLiteral("Note status"), date, sender);
         }},
        {"command-tag",
         [&](const auto& m) {
             store->tagEmail(m, QStringLiteral("Command tag"), QStringLiteral("C"), date, sender);
         }},
    };
    for (const Case& c : cases) {
        // Known first by a path that had no sender: the later write fills it in.
        const ResolvedIdentity message = rfc(QString::fromLatin1(c.messageID));
        // With the reference already there, the write has to add the sender to an existing email
        // instead of setting it on a new one.
        store->ensureEmail(message, std::nullopt);
        c.write(message);
    }
    QStringList found;
    for (const ThreadItem& item : store->searchEmails(
             SearchQuery::parse(QStringLiteral("from:ann@initech.com"), QTimeZone::utc()), 50))
        found << item.identity.messageID().value_or(QString());
    // The five emails share one date, so their listed order would hang on how ties are broken.
    // Sorting by message ID takes that out of the comparison.
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("command-tag"), QStringLiteral("note-status"),
                                  QStringLiteral("note-tag"), QStringLiteral("rule-pin"),
                                  QStringLiteral("rule-tag")}));
}

// The store adds the tag and the email before it links them, so a refusal at the link must take
// both back. RAISE(ABORT) undoes just the failing statement; the earlier inserts go only if the
// store rolls back the whole operation.
TEST_F(EmailTags, FailedTaggingLeavesNoNewTag) {
    // A temporary trigger fires only on the connection that created it, so this works because db()
    // is the connection the store writes through.
    db().exec(QStringLiteral(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON email_tags BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_ORGANIZER_ERROR(store->tagEmail(rfc(QStringLiteral("m")), std::nullopt, QStringLiteral("New")),
                           database);
    EXPECT_EQ(count(QStringLiteral("tags")), 0);
    EXPECT_EQ(count(QStringLiteral("email_references")), 0);
}

TEST_F(EmailTags, DetachingReleasesTheEmail) {
    const auto tag = store->tagEmail(rfc(QStringLiteral("m")), QStringLiteral("t"), QStringLiteral("T"));
    // The id has to be read now: once the tag is detached the reference is deleted and could no
    // longer be looked up.
    const QUuid email = *parseUUID(*store->findReference(rfc(QStringLiteral("m")).primary));
    EXPECT_EQ(store->taggedEmails(tag.id).size(), 1u);
    // The tag was the only thing organised about this email, so removing it removes the reference
    // too. Tagging by the old id then reports notFound instead of bringing the email back.
    store->setEmailTag(tag.id, email, false);
    EXPECT_EQ(count(QStringLiteral("email_references")), 0);
    EXPECT_ORGANIZER_ERROR(store->setEmailTag(tag.id, email, true), notFound);
    // This reference does exist, but by fingerprint only, so the error differs from the one for an
    // unknown id.
    const QString fingerprint = fingerprintReference();
    EXPECT_ORGANIZER_ERROR(store->setEmailTag(tag.id, *parseUUID(fingerprint), true), requiresMessageID);
}

TEST_F(EmailTags, PremadeTagsAreAddedOnce) {
    store->createTag(QStringLiteral("important"), std::nullopt);
    // The result counts the tags really added. "Important" matches the existing "important"
    // despite its capital, so of the two names just "Follow up" is new, and a repeat of the same
    // call adds 0.
    EXPECT_EQ(store->addPremadeTags({QStringLiteral("Follow up"), QStringLiteral("Important")}), 1);
    EXPECT_EQ(store->addPremadeTags({QStringLiteral("Follow up"), QStringLiteral("Important")}), 0);
    // Neither name is in the store yet; they clash with each other. A name that was there before
    // the call is skipped, but one repeated within the list is an error.
    EXPECT_ORGANIZER_ERROR(store->addPremadeTags({QStringLiteral("New"), QStringLiteral("new")}), nameTaken);
    EXPECT_EQ(count(QStringLiteral("tags")), 3);
}

TEST_F(EmailTags, NoteTextsOfManyEmails) {
    EXPECT_TRUE(store->noteTexts({}).isEmpty());
    const QString a = ensure(QStringLiteral("a"));
    const QString b = ensure(QStringLiteral("b"));
    noteFor(a, QStringLiteral("text a"));
    // Email b exists but has no note, so it is absent from the result instead of mapping to an
    // empty text.
    const auto texts = store->noteTexts({*parseUUID(a), *parseUUID(b)});
    EXPECT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.value(*parseUUID(a)), QStringLiteral("text a"));
}

// Each title with a special character has a near twin that a pattern match would also return: with
// % as a wildcard, "0%" would find "100 done"; with _ as one, "e_c" would find "snakeXcase"; with
// the backslash as an escape, "k\s" would find "backslash". The quotes check that words are not
// spliced into SQL or query syntax.
TEST_F(EmailSearch, WordsMatchLiterally) {
    for (const char* title : {"100% done", "100 done", "snake_case", "snakeXcase", "back\\slash", "backslash",
                              "it's here", "its here", "say \"hi\""})
        ensure(QString::fromUtf8(title), QString::fromUtf8(title));
    EXPECT_EQ(titlesFor(QStringLiteral("0%")), QStringList{QStringLiteral("100% done")});
    EXPECT_EQ(titlesFor(QStringLiteral("e_c")), QStringList{QStringLiteral("snake_case")});
    EXPECT_EQ(titlesFor(QStringLiteral("k\\s")), QStringList{QStringLiteral("back\\slash")});
    EXPECT_EQ(titlesFor(QStringLiteral("it's")), QStringList{QStringLiteral("it's here")});
    EXPECT_EQ(titlesFor(QStringLiteral("\"hi\"")), QStringList{QStringLiteral("say \"hi\"")});
}

// SQLite's own case folding covers ASCII letters only, so these need full Unicode folding. That
// folding can change the length of a text: ß becomes ss, which is how "strasse" finds "Straße".
TEST_F(EmailSearch, FoldsBeyondASCII) {
    ensure(QStringLiteral("a"), QStringLiteral("RÉSUMÉ attached"));
    ensure(QStringLiteral("b"), QStringLiteral("Straße"));
    EXPECT_EQ(titlesFor(QStringLiteral("résumé")).size(), 1);
    EXPECT_EQ(titlesFor(QStringLiteral("strasse")).size(), 1);
}

TEST_F(EmailSearch, SearchesNotesThreadsAndEmailTags) {
    // The three emails each hold their search word in a different place: the note's text, the
    // company of a recorded thread, and a tag's name. None of the titles contains it.
    noteFor(ensure(QStringLiteral("n"), QStringLiteral("one")), QStringLiteral("Budget talk"));
    store->record(rfc(QStringLiteral("t")), label("two"), CompanyIdentity{"initech.com", "Initech", {}}, {});
    store->tagEmail(rfc(QStringLiteral("g")), QStringLiteral("three"), QStringLiteral("Referral"));
    EXPECT_EQ(titlesFor(QStringLiteral("budget")), QStringList{QStringLiteral("one")});
    EXPECT_EQ(titlesFor(QStringLiteral("initech")), QStringList{QStringLiteral("two")});
    EXPECT_EQ(titlesFor(QStringLiteral("referral")), QStringList{QStringLiteral("three")});
    SearchQuery both;
    // Every word must be found, but not in the same place: "budget" is in the note and "one" in
    // the title. One word that matches nowhere empties the result.
    both.words = {QStringLiteral("budget"), QStringLiteral("one")};
    EXPECT_EQ(store->searchEmails(both, 10).size(), 1u);
    both.words << QStringLiteral("absent");
    EXPECT_TRUE(store->searchEmails(both, 10).empty());
    // A query with no words and no filters finds nothing; it does not list every email.
    EXPECT_TRUE(store->searchEmails(SearchQuery{}, 10).empty());
}

// All emails (and the organised ones) come from two index walks merged (dated by mail,
// else by creation); they list exactly what one sort of every email by that date lists,
// at every limit, ties too.
TEST_F(EmailSearch, AllEmailsFromTheIndexWalksMatchOneSortOfEveryEmail) {
    const QUuid hot = store->createTag(QStringLiteral("Hot"), std::nullopt).id;
    const QUuid cold = store->createTag(QStringLiteral("Cold"), std::nullopt).id;
    // The numbers make ties within and across the two walks. Emails 2 and 7 are both dated 2000.
    // Email 9 has no mail date and was created at 1000, which ties it with emails 1 and 11, dated
    // 1000; email 6, created at 3000, ties with email 8 in the same way.
    for (int i = 0; i < 12; ++i) {
        const QString reference = ensure(QStringLiteral("m%1").arg(i), QStringLiteral("mail %1").arg(i));
        // Every third has no mail date; dates and creation times interleave and tie.
        db().run(QStringLiteral("UPDATE email_labels SET mail_date = ? WHERE email_reference_id = ?"),
                 {i % 3 == 0 ? SQLValue() : SQLValue(1000 * (i % 5)), reference});
        db().run(QStringLiteral("UPDATE email_references SET created_at = ? WHERE id = ?"),
                 {500 * (i % 7), reference});
        // Emails 0, 2, 4, 6, 8 and 10 get a status, the six organised ones counted at the end. Of
        // these, 0, 4 and 8 also get a due day, 1 to 3 January.
        if (i % 2 == 0)
            db().run(QStringLiteral(
                         "INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at) "
                         "VALUES (?, 'open', ?, 0, 0)"),
                     {reference,
                      i % 4 == 0 ? SQLValue(QStringLiteral("2026-01-0%1").arg(i / 4 + 1)) : SQLValue()});
        // Tags only on emails with a status, so the organised ones stay those.
        for (const QUuid& tag : {hot, cold})
            if (i % 6 == 4 && (tag == hot || i == 4))
                db().run(
                    QStringLiteral(
                        "INSERT INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, 0)"),
                    {reference, uuidString(tag)});
    }
    // Known by its fingerprint only, and newer than all: never among them.
    db().run(QStringLiteral(
                 "INSERT INTO email_references (id, account_key, fallback_fingerprint, identity_method, "
                 "created_at, updated_at) VALUES (?, 'acct', 'print', 'composite_fingerprint', 9999, 0)"),
             {newUUIDString()});
    // Email 6 loses its whole label row, not just its date. An email without a label must still be
    // listed by its creation time, like one whose label has a null date.
    db().run(
        QStringLiteral("DELETE FROM email_labels WHERE email_reference_id = (SELECT id FROM email_references "
                       "WHERE message_id = 'm6')"));
    const auto ids = [&](int limit) {
        QStringList listed;
        for (const auto& item : store->allEmails(limit)) listed << item.id.toString();
        return listed;
    };
    // The emails with something organised about them (here a status), ties by id ascending.
    const auto organised = [&](int limit) {
        QStringList listed;
        for (const auto& email : store->threadedEmails(limit)) listed << email.item.id.toString();
        return listed;
    };
    // The keys alone walk the same emails in the same order, with their status, due day and tags.
    const auto keysOf = [&](int limit) {
        // Builds the expected keys from the full items, so the key walk is held to the same order
        // and the same fields as allEmails().
        std::vector<EmailKey> keys;
        for (const auto& item : store->allEmails(limit))
            keys.push_back({item.id, item.mailDate, item.status, item.dueOn, item.tagIDs});
        return keys;
    };
    std::vector<QStringList> walked, walkedOrganised;
    // The limits run one past the twelve listed emails, so both a cut at every position and a
    // limit that is never reached are covered. These lists must be collected while the index still
    // exists.
    for (int limit = 1; limit <= 13; ++limit) {
        walked.push_back(ids(limit));
        walkedOrganised.push_back(organised(limit));
        EXPECT_EQ(store->allEmailKeys(limit), keysOf(limit)) << limit;
    }
    // These two checks guard the test data: without an email of two tags and some due days, the
    // key comparisons above would pass without testing those fields.
    const std::vector<EmailKey> all = keysOf(13);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const EmailKey& k) { return k.tagIDs.size() == 2; }),
              1)
        << "the fixture has an email of two tags";
    EXPECT_GT(std::count_if(all.begin(), all.end(), [](const EmailKey& k) { return k.dueOn.has_value(); }),
              0);
    // Without this index allEmails() and threadedEmails() still answer, by sorting every email,
    // which gives the lists to compare with. allEmailKeys() has no such fallback and returns
    // nothing, which tells its caller that the walk is not available.
    db().exec(QStringLiteral("DROP INDEX ix_email_labels_newest"));
    EXPECT_EQ(store->allEmailKeys(5), std::nullopt);
    for (int limit = 1; limit <= 13; ++limit) {
        EXPECT_EQ(walked[limit - 1], ids(limit)) << limit;
        EXPECT_EQ(walkedOrganised[limit - 1], organised(limit)) << limit;
    }
    // Twelve, not thirteen: the reference known only by its fingerprint is left out although it is
    // the newest.
    EXPECT_EQ(walked.back().size(), 12);
    EXPECT_EQ(walkedOrganised.back().size(), 6);
}

// The undated walk reads a table the store keeps beside the references and labels. Here
// every email was first seen after its mail date, as in a real store: after every kind of
// write the table holds exactly the undated Message-ID emails, and the walks list what one
// sort of every email lists.
TEST_F(EmailSearch, AllEmailsStayTheWholeSortThroughEveryWriteOfDatesAndReferences) {
    const QUuid hot = store->createTag(QStringLiteral("Hot"), std::nullopt).id;
    QStringList emails;
    // Emails 0, 3, 6 and 9 start without a mail date. Mail dates go up to 300 and creation times
    // start at 10,000, so at first every undated email sorts as newer than every dated one.
    for (int i = 0; i < 10; ++i) {
        emails << ensure(QStringLiteral("m%1").arg(i), QStringLiteral("mail %1").arg(i));
        db().run(QStringLiteral("UPDATE email_labels SET mail_date = ? WHERE email_reference_id = ?"),
                 {i % 3 == 0 ? SQLValue() : SQLValue(100 * (i % 4)), emails.back()});
        db().run(QStringLiteral("UPDATE email_references SET created_at = ? WHERE id = ?"),
                 {10'000 + 100 * (i % 4), emails.back()});
        if (i % 2 == 0)
            db().run(QStringLiteral(
                         "INSERT INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, 0)"),
                     {emails.back(), uuidString(hot)});
    }
    db().run(QStringLiteral(
                 "INSERT INTO email_references (id, account_key, fallback_fingerprint, identity_method, "
                 "created_at, updated_at) VALUES (?, 'acct', 'print', 'composite_fingerprint', 20000, 0)"),
             {newUUIDString()});
    // Looks the id up when a write runs, not when the list of writes is built, because one of the
    // writes replaces two of the ids.
    const auto id = [&](int n) { return emails[n]; };
    // Runs a query for id and time pairs. Both the kept table and the query that works out its
    // contents afresh go through it, so the two results compare directly.
    const auto undated = [&](const QString& sql) {
        return db().query(sql, {}, [](const SQLiteDatabase::Row& row) {
            return std::pair{row.text(0).value_or(QString()), row.integer(1)};
        });
    };
    const auto ids = [](const auto& items) {
        QStringList listed;
        for (const auto& item : items) listed << item.id.toString();
        return listed;
    };
    const auto organised = [&](int limit) {
        QStringList listed;
        for (const auto& email : store->threadedEmails(limit)) listed << email.item.id.toString();
        return listed;
    };
    // The writes run in this order on one database and build on each other, so moving or removing
    // one changes what the later ones act on. For instance, email 7 has no date when it is
    // absorbed only because its label was moved to email 6 earlier.
    const std::vector<std::pair<const char*, std::function<void()>>> writes{
        {"as made", [] {}},
        {"an undated email gains a date",
         [&] {
             db().run(QStringLiteral("UPDATE email_labels SET mail_date = 250 WHERE email_reference_id = ?"),
                      {id(3)});
         }},
        {"a date taken away",
         [&] {
             db().run(QStringLiteral("UPDATE email_labels SET mail_date = NULL WHERE email_reference_id = ?"),
                      {id(1)});
         }},
        {"a date changed",
         [&] {
             db().run(QStringLiteral("UPDATE email_labels SET mail_date = 5 WHERE email_reference_id = ?"),
                      {id(2)});
         }},
        {"a dated label removed",
         [&] { db().run(QStringLiteral("DELETE FROM email_labels WHERE email_reference_id = ?"), {id(5)}); }},
        {"a dated label given to an email without one",
         [&] {
             db().run(
                 QStringLiteral("INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) "
                                "VALUES (?, 'back', 700, 0)"),
                 {id(5)});
         }},
        {"a label moved to another email",
         [&] {
             // Email 6 gives up its undated label first to make room for the one from email 7. The
             // move then changes both at once: 6 becomes dated at 300, and 7 is left without a
             // label and becomes undated.
             db().run(QStringLiteral("DELETE FROM email_labels WHERE email_reference_id = ?"), {id(6)});
             db().run(QStringLiteral(
                          "UPDATE email_labels SET email_reference_id = ? WHERE email_reference_id = ?"),
                      {id(6), id(7)});
         }},
        {"a creation time rewritten",
         [&] {
             // Both emails are undated at this point, so the table has to follow the new time. At
             // 50 they now sort between email 2, dated 5, and email 3, dated 250, so the two walks
             // really interleave.
             db().run(QStringLiteral("UPDATE email_references SET created_at = 50 WHERE id IN (?, ?)"),
                      {id(0), id(7)});
         }},
        {"an email deleted",
         [&] {
             // One of each kind: email 4 is dated, while email 9 is undated and so must leave the
             // table as well.
             db().run(QStringLiteral("DELETE FROM email_references WHERE id IN (?, ?)"), {id(4), id(9)});
         }},
        {"an id rewritten with its label's",
         [&] {
             db().exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
             // Email 0 is undated and email 8 dated, so the id change is tried both on an email
             // the table holds and on one it does not.
             for (const int n : {0, 8}) {
                 const QString mended = newUUIDString();
                 for (const char* sql :
                      {"UPDATE email_references SET id = ? WHERE id = ?",
                       "UPDATE email_labels SET email_reference_id = ? WHERE email_reference_id = ?",
                       "UPDATE email_tags SET email_reference_id = ? WHERE email_reference_id = ?"})
                     db().run(QString::fromLatin1(sql), {mended, id(n)});
                 // Only after all three updates, since each of them still finds its rows by the
                 // old id.
                 emails[n] = mended;
             }
             db().exec(QStringLiteral("PRAGMA foreign_keys = ON"));
         }},
        {"an undated email absorbed into a dated one", [&] { MessageIDRepair::absorb(id(7), id(2), db()); }},
        {"an email seen later", [&] { emails << ensure(QStringLiteral("new"), QStringLiteral("new")); }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        write();
        // Compares the kept table with its contents worked out from the references and labels:
        // Message-ID emails with no label that carries a date. The fingerprint reference must not
        // appear on either side.
        EXPECT_EQ(
            undated(QStringLiteral("SELECT email_reference_id, created_at FROM email_undated ORDER BY 1")),
            undated(
                QStringLiteral("SELECT r.id, r.created_at FROM email_references r WHERE r.identity_method = "
                               "'rfc_message_id' AND NOT EXISTS (SELECT 1 FROM email_labels x WHERE "
                               "x.email_reference_id = r.id AND x.mail_date IS NOT NULL) ORDER BY 1")));
        // This count includes the fingerprint reference, which is never listed, so the largest
        // limit is one more than the number of emails there are to list.
        const int all = int(count(QStringLiteral("email_references")));
        std::vector<QStringList> walked, walkedOrganised;
        std::vector<std::optional<std::vector<EmailKey>>> walkedKeys;
        // Collected before the index is dropped, while the lists still come from the walks.
        for (int limit = 1; limit <= all; ++limit) {
            walked.push_back(ids(store->allEmails(limit)));
            walkedOrganised.push_back(organised(limit));
            walkedKeys.push_back(store->allEmailKeys(limit));
        }
        // Without the table's index the lists come from one sort of every email.
        db().exec(QStringLiteral("DROP INDEX ix_email_undated_created"));
        for (int limit = 1; limit <= all; ++limit) {
            const std::vector<ThreadItem> sorted = store->allEmails(limit);
            EXPECT_EQ(walked[limit - 1], ids(sorted)) << limit;
            EXPECT_EQ(walkedOrganised[limit - 1], organised(limit)) << limit;
            std::vector<EmailKey> keys;
            for (const auto& item : sorted)
                keys.push_back({item.id, item.mailDate, item.status, item.dueOn, item.tagIDs});
            // The left side is an optional, so this also fails if the key walk gave nothing while
            // the index was there.
            EXPECT_EQ(walkedKeys[limit - 1], keys) << limit;
        }
        // Put back so that the next write is again checked against the walks. Without it every
        // later round would compare the sort with itself.
        db().exec(QStringLiteral(
            "CREATE INDEX ix_email_undated_created ON email_undated (created_at, email_reference_id)"));
    }
}

// The limit picks from the newest end, but the result runs oldest first: of the dates 0 to 4000, a
// limit of 2 keeps 3000 and 4000 and lists them in that order. allEmails() does the same.
TEST_F(EmailSearch, LimitKeepsTheNewestListedOldestFirst) {
    for (int i = 0; i < 5; ++i) {
        const QString reference = ensure(QStringLiteral("m%1").arg(i), QStringLiteral("match %1").arg(i));
        db().run(QStringLiteral("UPDATE email_labels SET mail_date = ? WHERE email_reference_id = ?"),
                 {1000 * i, reference});
        db().run(QStringLiteral(
                     "INSERT INTO email_status (email_reference_id, status, since, updated_at) VALUES (?, "
                     "'open', 0, 0)"),
                 {reference});
    }
    SearchQuery query;
    query.status = TrackerStatus::open;
    QStringList titles;
    for (const auto& item : store->searchEmails(query, 2)) titles << *item.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("match 3"), QStringLiteral("match 4")}));
    const auto all = store->allEmails(3);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.front().title, QStringLiteral("match 2"));
    EXPECT_EQ(all.back().title, QStringLiteral("match 4"));
    // A limit of 0 is treated as 1, so it does not give an empty list.
    EXPECT_EQ(store->allEmails(0).size(), 1u);

    SearchQuery dated;
    // Emails lie at 1000, 2000 and 3000, and just two may match, so one end of the range is
    // included and the other is not.
    dated.after = wallTimeFromMilliseconds(1000);
    dated.before = wallTimeFromMilliseconds(3000);
    EXPECT_EQ(store->searchEmails(dated, 10).size(), 2u);
}

// The search box's text through parse() and the store, as the app runs it, on a migrated
// database: matching folds fully and composes on both sides, in any script.
TEST_F(EmailSearch, ParsedTextFindsWhatWasTyped) {
    const QTimeZone zone("Europe/Berlin");
    // Noon in the same zone the queries are parsed with, so each mail lies well inside its day and
    // no result depends on a time at midnight.
    const auto day = [&](int y, int m, int d) {
        return QDateTime(QDate(y, m, d), QTime(12, 0), zone).toMSecsSinceEpoch();
    };
    // Makes an email and then sets its date and sender directly. The sender is stored as its
    // normalized key, the form that a from: search compares with, and the given text must be one
    // the normalizer accepts.
    const auto add = [&](const char* id, const char* title, std::optional<std::int64_t> mailDate = {},
                         std::optional<QString> sender = {}) {
        const QString reference = ensure(QString::fromUtf8(id), QString::fromUtf8(title));
        db().run(
            QStringLiteral(
                "UPDATE email_labels SET mail_date = ?, sender_key = ? WHERE email_reference_id = ?"),
            {mailDate ? SQLValue(*mailDate) : SQLValue(),
             sender ? SQLValue(SenderNormalizer::normalize(*sender)->senderKey) : SQLValue(), reference});
        return reference;
    };
    add("s1", "Straße 5");
    add("s2", "STRASSE 7");
    add("g1", "Η οδος μας");
    add("e1", "Émile called");
    // Titles are stored composed; a note keeps the decomposed form as typed.
    noteFor(add("e2", "Meeting"), QStringLiteral("Cafe\u0301 at noon"));
    add("e3", "Café lunch");
    add("p1", "50% raise");
    add("p2", "500 raise");
    add("u1", "a_b plan");
    add("u2", "axb plan");
    noteFor(add("n1", "Plain"), QStringLiteral("Ask about the Zephyr budget"));
    store->record(rfc(QStringLiteral("c1")), label(QStringLiteral("Offer")),
                  CompanyIdentity{"zephyr.io", "Zephyr", {}}, {});
    store->tagEmail(rfc(QStringLiteral("t1")), QStringLiteral("Tagged"), QStringLiteral("Zephyr leads"));
    // List names are not searched.
    const auto list = store->createChain(QStringLiteral("Quokka"), std::nullopt);
    store->addItem(list.id, rfc(QStringLiteral("s1")), label(QStringLiteral("Straße 5")));
    // The operators together: only w1 passes every one.
    const QString w1 = add("w1", "Status report", day(2024, 3, 5), QStringLiteral("Ann <ann@corp.example>"));
    // Differs from w1 by its date, one day later, and by a sender without a display name, which
    // normalizes to the same key. The next one, w3, is a day earlier and from someone else.
    const QString w2 = add("w2", "Status report", day(2024, 3, 6), QStringLiteral("ann@corp.example"));
    const QString w3 = add("w3", "Status report", day(2024, 3, 4), QStringLiteral("bob@corp.example"));
    // All three get the status and the reminder, so in the combined query it is the sender and the
    // dates that single out w1.
    for (const QString& reference : {w1, w2, w3}) {
        db().run(
            QStringLiteral("INSERT INTO email_status (email_reference_id, status, since, updated_at) VALUES "
                           "(?, 'waiting', 0, 0)"),
            {reference});
        db().run(
            QStringLiteral("INSERT INTO email_reminders (email_reference_id, remind_at, updated_at) VALUES "
                           "(?, 1700000000, 0)"),
            {reference});
    }

    // Some rows are about what must stay out: "50%" must not find "500 raise", "a_b" must not find
    // "axb plan", and the list name finds nothing. "ΟΔΟΣ" needs both forms of the Greek small
    // sigma to fold alike. With after: and before: naming the same day, that whole day matches, so
    // w1 at noon is found; with after: alone, w2 comes too.
    const struct {
        const char* text;
        QStringList titles;
    } cases[] = {
        {"STRASSE", {"Straße 5", "STRASSE 7"}},
        {"straße", {"Straße 5", "STRASSE 7"}},
        {"ΟΔΟΣ", {"Η οδος μας"}},
        {"émile", {"Émile called"}},
        {"CAFÉ", {"Meeting", "Café lunch"}},
        {"cafe\u0301", {"Meeting", "Café lunch"}},
        {"zephyr", {"Plain", "Offer", "Tagged"}},
        {"50%", {"50% raise"}},
        {"a_b", {"a_b plan"}},
        {"quokka", {}},
        {"FROM:Ann@Corp.Example is:waiting has:reminder after:2024-03-05 before:2024-03-05 report",
         {"Status report"}},
        {"from:ann@corp.example after:2024-03-05", {"Status report", "Status report"}},
    };
    for (const auto& c : cases) {
        QStringList titles;
        for (const auto& item : store->searchEmails(SearchQuery::parse(QString::fromUtf8(c.text), zone), 50))
            titles << item.title.value_or(QString());
        // Most of these emails have no mail date, so their order would depend on creation times.
        // Both sides are sorted because only which emails match matters here.
        titles.sort();
        QStringList expected = c.titles;
        expected.sort();
        EXPECT_EQ(titles, expected) << c.text;
    }
    // The same operators without a word, so they have to narrow the search by themselves. The id
    // is checked because w1, w2 and w3 share one title, which could not tell them apart.
    const auto together = store->searchEmails(
        SearchQuery::parse(QStringLiteral("from:ANN@corp.example is:waiting has:reminder after:2024-03-05 "
                                          "before:2024-03-05"),
                           zone),
        50);
    ASSERT_EQ(together.size(), 1u);
    EXPECT_EQ(uuidString(together[0].id), w1);
}

}  // namespace
}  // namespace vantel::test
