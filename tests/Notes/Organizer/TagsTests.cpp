/*
 * Checks tags and follow-up statuses of emails through OrganizerStore, reached both from an email
 * and from the note written on it. Either way the data lands in the email's own rows in email_tags
 * and email_status, and organization, tracker, taggedEmails and searchEmails must then agree on
 * it. The fixture's clock moves only when a test advances it, so times can be compared exactly and
 * ties can be made on purpose. The later tests compare two routes to one result: a combined call
 * against its separate steps, and a limited page against the start of the full list. Raw SQL is
 * used for states and changes that the store's own calls do not produce.
 */
#include "OrganizerStoreFixture.h"

#include <sqlite3.h>

#include <functional>

namespace vantel::test {
namespace {

// Tags and StatusBoard add nothing to the shared fixture; they just group the tests under two
// suite names.
class Tags : public OrganizerStoreTest {};
class StatusBoard : public OrganizerStoreTest {};

TEST_F(Tags, ListedByNameKeyWithCounts) {
    store->createTag(QStringLiteral("beta"), std::nullopt);
    store->createTag(QStringLiteral("Alpha"), std::nullopt);
    const auto tags = store->tags();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(tags[1].name, QStringLiteral("beta"));
    // "ALPHA" collides with the existing "Alpha": names are compared without regard to case, while
    // the spelling first given is what gets listed.
    EXPECT_ORGANIZER_ERROR(store->createTag(QStringLiteral("ALPHA"), std::nullopt), nameTaken);
    EXPECT_ORGANIZER_ERROR(store->renameTag(QUuid::createUuid(), QStringLiteral("x")), notFound);
}

TEST_F(Tags, ColoursMustBeSixHexDigits) {
    const auto tag = store->createTag(QStringLiteral("T"), QStringLiteral("#aabbcc"));
    // One fault each: five digits, seven digits, no leading #, and a letter outside a to f.
    for (const char* bad : {"#12345", "#1234567", "123456", "#12345g"})
        EXPECT_ORGANIZER_ERROR(store->setTagColor(tag.id, QString::fromLatin1(bad)), invalidColor);
    // Mixed case is accepted and comes back as it was given, without being folded.
    store->setTagColor(tag.id, QStringLiteral("#AbCdEf"));
    EXPECT_EQ(store->tags().front().color, QStringLiteral("#AbCdEf"));
    store->setTagColor(tag.id, std::nullopt);
    EXPECT_EQ(store->tags().front().color, std::nullopt);
    // Clearing a colour still needs an existing tag; an unknown id is an error, not a silent
    // no-op.
    EXPECT_ORGANIZER_ERROR(store->setTagColor(QUuid::createUuid(), std::nullopt), notFound);
}

TEST_F(Tags, AttachingIsIdempotentAndChecked) {
    const auto tag = store->createTag(QStringLiteral("T"), std::nullopt);
    const QUuid note = *parseUUID(noteFor(ensure(QStringLiteral("m")), QStringLiteral("n")));
    store->attachTag(tag.id, note);
    // The repeat must neither throw nor add a second row, so callers need not check first whether
    // the tag is already there.
    store->attachTag(tag.id, note);
    EXPECT_EQ(count(QStringLiteral("email_tags")), 1);
    // The note's tag is stored on its email, so note_tags stays empty, yet noteCount is 1 because
    // the tagged email has a note.
    EXPECT_EQ(count(QStringLiteral("note_tags")), 0);
    EXPECT_EQ(store->tags().front().noteCount, 1);
    EXPECT_EQ(store->tags().front().emailCount, 1);
    // Either side can be the missing one; both give notFound, and nothing is created for an
    // unknown id.
    EXPECT_ORGANIZER_ERROR(store->attachTag(QUuid::createUuid(), note), notFound);
    EXPECT_ORGANIZER_ERROR(store->attachTag(tag.id, QUuid::createUuid()), notFound);
    EXPECT_TRUE(store->detachTag(tag.id, note));
    // The result tells whether anything was removed: true the first time, false when there is
    // nothing left. deleteTag answers in the same way.
    EXPECT_FALSE(store->detachTag(tag.id, note));
    EXPECT_TRUE(store->deleteTag(tag.id));
    EXPECT_FALSE(store->deleteTag(tag.id));
}

TEST_F(Tags, NoteOfAFingerprintEmailIsRefused) {
    const auto tag = store->createTag(QStringLiteral("T"), std::nullopt);
    // A note can exist on such a reference; only tagging it and giving it a status are refused,
    // both with requiresMessageID.
    const QUuid note = *parseUUID(noteFor(fingerprintReference(), QStringLiteral("n")));
    EXPECT_ORGANIZER_ERROR(store->attachTag(tag.id, note), requiresMessageID);
    EXPECT_ORGANIZER_ERROR(store->setStatus(TrackerStatus::open, std::nullopt, note), requiresMessageID);
}

TEST_F(Tags, StatusIsReplacedAndCleared) {
    const QString reference = ensure(QStringLiteral("m"));
    const QUuid note = *parseUUID(noteFor(reference, QStringLiteral("n")));
    // The text has the right shape but February has no 30th day, so the check goes by the calendar
    // and not just by the pattern.
    EXPECT_ORGANIZER_ERROR(store->setStatus(TrackerStatus::open, QStringLiteral("2025-02-30"), note),
                           invalidDueDate);
    EXPECT_ORGANIZER_ERROR(store->setStatus(TrackerStatus::open, std::nullopt, QUuid::createUuid()),
                           notFound);
    store->setStatus(TrackerStatus::open, QStringLiteral("2024-01-05"), note);
    // Moves the clock so that the time in the second record can be told apart from that of the
    // first.
    advance(std::chrono::seconds(1));
    // A status is replaced as a whole: passing no due day drops 2024-01-05 instead of keeping it.
    const auto record = store->setStatus(TrackerStatus::done, std::nullopt, note);
    EXPECT_EQ(record, (NoteStatusRecord{note, TrackerStatus::done, std::nullopt, clock.now()}));
    EXPECT_EQ(store->organization(rfc(QStringLiteral("m"))).status, record);
    EXPECT_EQ(count(QStringLiteral("email_status")), 1);
    EXPECT_EQ(count(QStringLiteral("note_status")), 0);

    // Inserted directly so that clearing has a reminder to remove: reminders hang on the note, and
    // clearStatus must take them along with the status.
    db().run(
        QStringLiteral("INSERT INTO follow_up_reminders (note_id, remind_at, updated_at) VALUES (?, 10, 0)"),
        {uuidString(note)});
    EXPECT_TRUE(store->clearStatus(note));
    EXPECT_EQ(count(QStringLiteral("follow_up_reminders")), 0);
    db().run(
        QStringLiteral("INSERT INTO follow_up_reminders (note_id, remind_at, updated_at) VALUES (?, 10, 0)"),
        {uuidString(note)});
    // False because no status was left to clear, yet the reminder inserted just above is still
    // removed. The result speaks of the status alone, not of reminders.
    EXPECT_FALSE(store->clearStatus(note));
    EXPECT_EQ(count(QStringLiteral("follow_up_reminders")), 0);
}

TEST_F(Tags, OrganizationOfOneEmail) {
    // An email the store has never seen gives an empty organisation, not an error, and callers can
    // ask about any message without ensuring it first.
    EXPECT_EQ(store->organization(rfc(QStringLiteral("unknown"))), MessageOrganization{});
    const auto chain = store->createChain(QStringLiteral("L"), std::nullopt);
    store->addItem(chain.id, rfc(QStringLiteral("m")), label("Title"));
    const auto organization = store->organization(rfc(QStringLiteral("m")));
    EXPECT_EQ(organization.chainIDs, QList<QUuid>{chain.id});
    EXPECT_EQ(organization.title, QStringLiteral("Title"));
    EXPECT_FALSE(organization.noteID);
    // An identity with a line break inside it is refused on reading too, rather than being treated
    // as an unknown email.
    EXPECT_ORGANIZER_ERROR(store->organization(rfc(QStringLiteral("a\nb"))), ambiguousIdentity);
}

TEST_F(StatusBoard, OrdersByDueDayThenNewestChange) {
    // Each call moves the clock one second after its write, so no two changes share a time and
    // "newest first" has one right answer.
    auto noted = [&](const QString& messageID, TrackerStatus status, std::optional<QString> due) {
        const QUuid note = *parseUUID(noteFor(ensure(messageID), QStringLiteral("n")));
        store->setStatus(status, due, note);
        advance(std::chrono::seconds(1));
        return note;
    };
    const QUuid undatedOld = noted(QStringLiteral("a"), TrackerStatus::open, std::nullopt);
    const QUuid late = noted(QStringLiteral("b"), TrackerStatus::open, QStringLiteral("2024-01-09"));
    const QUuid early = noted(QStringLiteral("c"), TrackerStatus::open, QStringLiteral("2024-01-05"));
    const QUuid undatedNew = noted(QStringLiteral("d"), TrackerStatus::open, std::nullopt);
    const QUuid done = noted(QStringLiteral("e"), TrackerStatus::done, std::nullopt);
    noteFor(ensure(QStringLiteral("f")), QStringLiteral("n"));
    // The table's CHECK would refuse the unknown status 'later'. Switching checks off lets such a
    // row in, to show that the board passes over it instead of failing.
    db().exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
    db().run(QStringLiteral("INSERT INTO email_status VALUES (?, 'later', NULL, 0, 0)"),
             {uuidString(*store->findEmailReference(rfc(QStringLiteral("f")).primary))});

    const auto groups = store->tracker(
        TrackerFilter{std::nullopt, std::nullopt, {allTrackerStatuses.begin(), allTrackerStatuses.end()}});
    // There is a group for each status even when it has no entries: index 0 is open, 1 is waiting
    // and 2 is done. Other tests here rely on these positions.
    ASSERT_EQ(groups.size(), 3u);
    QList<QUuid> open;
    for (const auto& entry : groups[0].entries) open << entry.noteID;
    // Dated entries come first by day, 5 January before 9 January. The undated ones follow by
    // latest change, so "d", set three seconds after "a", stands before it.
    EXPECT_EQ(open, (QList<QUuid>{early, late, undatedNew, undatedOld}));
    EXPECT_TRUE(groups[1].entries.isEmpty());
    ASSERT_EQ(groups[2].entries.size(), 1);
    EXPECT_EQ(groups[2].entries[0].noteID, done);

    // A default filter names no status, and that means none rather than all: every group comes
    // back empty.
    const auto none = store->tracker(TrackerFilter{});
    for (const auto& group : none) EXPECT_TRUE(group.entries.isEmpty());
}

TEST_F(StatusBoard, FiltersByTagAndList) {
    const auto tag = store->createTag(QStringLiteral("T"), std::nullopt);
    const auto chain = store->createChain(QStringLiteral("L"), std::nullopt);
    const QUuid tagged = *parseUUID(noteFor(ensure(QStringLiteral("a")), QStringLiteral("n")));
    const QUuid listed = *parseUUID(noteFor(ensure(QStringLiteral("b")), QStringLiteral("n")));
    store->attachTag(tag.id, tagged);
    store->addItem(chain.id, rfc(QStringLiteral("b")), label("t"));
    // Both notes get the same status, so only the tag or the list can tell them apart in the two
    // queries below.
    for (const QUuid& note : {tagged, listed}) store->setStatus(TrackerStatus::waiting, std::nullopt, note);
    const std::set<TrackerStatus> all{allTrackerStatuses.begin(), allTrackerStatuses.end()};
    auto byTag = store->tracker(TrackerFilter{tag.id, std::nullopt, all});
    ASSERT_EQ(byTag[1].entries.size(), 1);
    EXPECT_EQ(byTag[1].entries[0].noteID, tagged);
    EXPECT_EQ(byTag[1].entries[0].tagIDs, QList<QUuid>{tag.id});
    auto byList = store->tracker(TrackerFilter{std::nullopt, chain.id, all});
    ASSERT_EQ(byList[1].entries.size(), 1);
    EXPECT_EQ(byList[1].entries[0].chainIDs, QList<QUuid>{chain.id});
}

// The note window and Home, search and rules reach one set of tags and one status per
// email: what one side writes the other reads, and an email without a note takes both.
TEST_F(Tags, NoteAndEmailShareOneSetOfTagsAndOneStatus) {
    const auto fromNote = store->createTag(QStringLiteral("From note"), std::nullopt);
    const auto fromHome = store->createTag(QStringLiteral("From Home"), std::nullopt);
    const QString reference = ensure(QStringLiteral("m"));
    const QUuid email = *parseUUID(reference);
    const QUuid note = *parseUUID(noteFor(reference, QStringLiteral("n")));

    store->attachTag(fromNote.id, note);
    store->setStatus(TrackerStatus::waiting, QStringLiteral("2026-12-18"), note);
    // Everything so far was written through the note; the email-side reads below must already see
    // the tag, the status and the due day.
    const auto tagged = store->taggedEmails(fromNote.id);
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_EQ(tagged[0].status, TrackerStatus::waiting);
    EXPECT_EQ(tagged[0].dueOn, QStringLiteral("2026-12-18"));
    SearchQuery waiting;
    waiting.status = TrackerStatus::waiting;
    EXPECT_EQ(store->searchEmails(waiting, 10).size(), 1u);

    // Now the other direction: the email side adds a second tag and replaces the status, and the
    // note-side reads must follow.
    store->setEmailTag(fromHome.id, email, true);
    advance(std::chrono::seconds(1));
    store->setEmailStatus(TrackerStatus::done, std::nullopt, email);
    const auto organization = store->organization(rfc(QStringLiteral("m")));
    QList<QUuid> both{fromNote.id, fromHome.id};
    // The ids are random, so the expected order has to be worked out here. tagIDs are ordered by
    // the text of the id, which is why the comparison goes through uuidString instead of QUuid's
    // own operator.
    std::sort(both.begin(), both.end(),
              [](const QUuid& a, const QUuid& b) { return uuidString(a) < uuidString(b); });
    EXPECT_EQ(organization.tagIDs, both);
    ASSERT_TRUE(organization.status);
    EXPECT_EQ(organization.status->status, TrackerStatus::done);
    // The status was last set through the email, yet the record still names the note, since the
    // two belong to the same email.
    EXPECT_EQ(organization.status->noteID, note);
    const auto board = store->tracker(TrackerFilter{fromHome.id, std::nullopt, {TrackerStatus::done}});
    ASSERT_EQ(board[2].entries.size(), 1);
    EXPECT_EQ(board[2].entries[0].noteID, note);
    EXPECT_EQ(board[2].entries[0].tagIDs, both);

    // Taken off through the note although it was put on through the email; taggedEmails and
    // organization must both see it gone.
    EXPECT_TRUE(store->detachTag(fromHome.id, note));
    EXPECT_TRUE(store->clearStatus(note));
    EXPECT_TRUE(store->taggedEmails(fromHome.id).empty());
    EXPECT_FALSE(store->organization(rfc(QStringLiteral("m"))).status);

    // Without a note: the organisation still carries the email's tags and status.
    const QUuid bare = store->ensureEmail(rfc(QStringLiteral("bare")), QStringLiteral("Bare"));
    store->setEmailTag(fromNote.id, bare, true);
    store->setEmailStatus(TrackerStatus::open, std::nullopt, bare);
    const auto unnoted = store->organization(rfc(QStringLiteral("bare")));
    EXPECT_FALSE(unnoted.noteID);
    EXPECT_EQ(unnoted.tagIDs, QList<QUuid>{fromNote.id});
    ASSERT_TRUE(unnoted.status);
    EXPECT_EQ(unnoted.status->status, TrackerStatus::open);
}

// The note window's tag and status changes make the email known and change it in one write,
// leaving what ensureEmail and then the change leave, a failed change included.
TEST_F(Tags, EnsuringAndChangingAnEmailIsOneWriteWithTheTwoCallsResult) {
    // One scenario, run twice on separate databases: once as two steps and once as the combined
    // call. Both runs must end with the same stored rows and the same error.
    struct Case {
        const char* name;
        bool tagged;  // the email holds the tag and a status beforehand
        // `together` false: the protocol's own steps, ensureEmail and then the change.
        std::function<void(OrganizerStore&, bool together, const QUuid& tag, const ResolvedIdentity&)> change;
        // The error both ways must throw; nullopt means the change has to succeed.
        std::optional<OrganizerError::Case> error;
    };
    const std::optional<QString> title = QStringLiteral("Offer");
    const auto date = wallTimeFromMilliseconds(5000);
    // Builds a change that sets or removes a tag. The inner lambda copies attached and other
    // because they are parameters of this call and gone by the time a case runs; title and date
    // live as long as the test and can be referenced.
    const auto tagging = [&](bool attached, std::optional<QUuid> other = std::nullopt) {
        return [&, attached, other](OrganizerStore& s, bool together, const QUuid& tag,
                                    const ResolvedIdentity& message) {
            // A given id takes the place of the real tag. The "tag gone" cases pass a fresh random
            // id, which no tag has.
            const QUuid id = other.value_or(tag);
            // The unqualified call runs what OrganizerStore provides. The qualified one names
            // OrganizerServing's version outright, bypassing virtual dispatch, and so serves as
            // the yardstick.
            if (together)
                s.ensureEmailAndSetTag(id, message, title, date, attached);
            else
                s.OrganizerServing::ensureEmailAndSetTag(id, message, title, date, attached);
        };
    };
    // The same for a status, where nullopt as the target clears it. The tag argument is ignored.
    const auto status = [&](std::optional<TrackerStatus> to, std::optional<QString> due) {
        return [&, to, due](OrganizerStore& s, bool together, const QUuid&, const ResolvedIdentity& message) {
            if (together)
                s.ensureEmailAndSetStatus(to, due, message, title, date);
            else
                s.OrganizerServing::ensureEmailAndSetStatus(to, due, message, title, date);
        };
    };
    const std::vector<Case> cases{
        {"attach", false, tagging(true), std::nullopt},
        {"detach the last", true, tagging(false), std::nullopt},
        {"detach from an unknown email", false, tagging(false), std::nullopt},
        {"set a status", false, status(TrackerStatus::waiting, QStringLiteral("2026-12-18")), std::nullopt},
        {"clear the status", true, status(std::nullopt, std::nullopt), std::nullopt},
        {"a tag gone, the email unknown", false, tagging(true, QUuid::createUuid()),
         OrganizerError::Case::notFound},
        {"a tag gone, the email known", true, tagging(true, QUuid::createUuid()),
         OrganizerError::Case::notFound},
        {"a refused day", false, status(TrackerStatus::open, QStringLiteral("2026-02-30")),
         OrganizerError::Case::invalidDueDate},
    };
    // What the email holds, without ids; the clock stands still, so times compare too.
    const auto stored = [](OrganizerStore& s) {
        // Tags are listed by name because each run has its own database with its own random ids,
        // which could never match.
        QStringList rows;
        for (const char* sql :
             {"SELECT r.message_id, r.created_at, l.title, l.mail_date FROM email_references r LEFT JOIN "
              "email_labels l ON l.email_reference_id = r.id",
              "SELECT t.name, et.added_at FROM email_tags et JOIN tags t ON t.id = et.tag_id",
              "SELECT status, due_on, since FROM email_status"})
            for (const QString& row :
                 s.database().query(QString::fromLatin1(sql), {}, [](const SQLiteDatabase::Row& r) {
                     return QStringLiteral("%1|%2|%3|%4")
                         .arg(r.text(0).value_or("-"), r.text(1).value_or("-"), r.text(2).value_or("-"),
                              r.text(3).value_or("-"));
                 }))
                rows << row;
        return rows;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList results;
        // The two steps go first, so results[0] is the expected content and results[1] that of the
        // combined call.
        for (bool together : {false, true}) {
            // A new folder, and so a new database, for every run: nothing from the two-step run
            // can help or hinder the combined one.
            TemporaryFolder place;
            const QString file = place.file(QStringLiteral("vantel.sqlite"));
            {
                // The inner block closes the migrating connection before the store opens the same
                // file.
                SQLiteDatabase made(file);
                MigrationRunner().migrate(made);
            }
            OrganizerStore s(file, clock);
            const TagRecord tag = s.createTag(QStringLiteral("Hot"), std::nullopt);
            const ResolvedIdentity message = rfc(QStringLiteral("<m@x>"));
            if (c.tagged) {
                // The stored title differs from the "Offer" that the change passes, so the
                // comparison also covers what happens to the label of an email that is already
                // known.
                const QUuid email = s.ensureEmail(message, QStringLiteral("Old title"));
                s.setEmailTag(tag.id, email, true);
                s.setEmailStatus(TrackerStatus::open, std::nullopt, email);
            }
            // The hook is set after the preparation above, so only commits made by the change
            // itself are counted.
            int commits = 0;
            // SQLite takes a plain function pointer, so the lambda captures nothing and gets the
            // counter through the void pointer. It must return 0: any other value would turn the
            // commit into a rollback.
            sqlite3_commit_hook(
                s.database().handle(), [](void* n) { return ++*static_cast<int*>(n), 0; }, &commits);
            std::optional<OrganizerError::Case> failed;
            try {
                c.change(s, together, tag.id, message);
            } catch (const OrganizerError& error) {
                failed = error.which();
            }
            // Removed before the round ends, because commits is destroyed before the store and a
            // later commit would write to a dead variable.
            sqlite3_commit_hook(s.database().handle(), nullptr, nullptr);
            EXPECT_EQ(failed, c.error);
            // This holds for the failing cases too: the email stays known although its tag or due
            // day was refused, just as when ensureEmail has committed before the second step
            // throws. So the error must not roll the whole write back.
            if (together) EXPECT_EQ(commits, 1);
            results << stored(s).join('\n');
        }
        EXPECT_EQ(results[1], results[0]);
    }
}

}  // namespace
}  // namespace vantel::test

namespace vantel::test {
namespace {

// A page of a tag's emails is the start of the whole list, in its order: by mail date, an
// undated email by when it was tagged, then by when tagged and by id.
TEST_F(Tags, APageOfTaggedEmailsIsTheStartOfTheWholeList) {
    const TagRecord tag = store->createTag(QStringLiteral("Hot"), std::nullopt);
    for (int n = 0; n < 40; ++n) {
        // Every fourth email undated; the others on five dates, so many share one.
        const std::optional<std::int64_t> date =
            n % 4 == 0 ? std::nullopt : std::optional<std::int64_t>(1'000 * (n % 5));
        const QUuid email =
            store->ensureEmail(rfc(QStringLiteral("m%1@x").arg(n)), QStringLiteral("Email %1").arg(n),
                               date ? std::optional(wallTimeFromMilliseconds(*date)) : std::nullopt);
        // Emails whose number divides by 3 share the tagging time of the one before: numbers 2 and
        // 3 are both tagged 1400 ms after the start. Tagging times therefore tie as well as dates.
        advance(std::chrono::milliseconds(n % 3 == 0 ? 0 : 700));
        store->setEmailTag(tag.id, email, true);
    }
    // Comparing ids first keeps a wrong order readable in the output; the full rows are compared
    // after that.
    const auto ids = [](const std::vector<ThreadItem>& items) {
        std::vector<QUuid> out;
        for (const ThreadItem& item : items) out.push_back(item.id);
        return out;
    };
    const std::vector<ThreadItem> whole = store->taggedEmails(tag.id);
    ASSERT_EQ(whole.size(), 40u);
    // The edges: an empty page, one short of the whole list, exactly the whole list, and a limit
    // beyond its end.
    for (const int limit : {0, 1, 7, 39, 40, 100}) {
        SCOPED_TRACE(limit);
        const std::vector<ThreadItem> page = store->taggedEmails(tag.id, limit);
        // The limit is cut to 40 so that the iterator never runs past the end of the list.
        std::vector<ThreadItem> start(whole.begin(), whole.begin() + std::min<std::ptrdiff_t>(limit, 40));
        EXPECT_EQ(ids(page), ids(start));
        EXPECT_EQ(page, start) << "the same rows";
    }
}

// The page is read from an order the store keeps as emails are tagged and their labels
// change: after every kind of write it is still the start of the whole list.
TEST_F(Tags, APageOfTaggedEmailsStaysTheStartOfTheWholeListThroughEveryWrite) {
    const TagRecord tag = store->createTag(QStringLiteral("Hot"), std::nullopt);
    const TagRecord other = store->createTag(QStringLiteral("Cold"), std::nullopt);
    std::vector<QUuid> emails;
    for (int n = 0; n < 24; ++n) {
        // Emails 0, 3, 6 and so on are undated; the rest fall on four dates from 5000 to 8000 ms.
        // The writes below pick their emails by these numbers.
        const std::optional<std::int64_t> date =
            n % 3 == 0 ? std::nullopt : std::optional<std::int64_t>(5'000 + 1'000 * (n % 4));
        emails.push_back(
            store->ensureEmail(rfc(QStringLiteral("m%1@x").arg(n)), QStringLiteral("Email %1").arg(n),
                               date ? std::optional(wallTimeFromMilliseconds(*date)) : std::nullopt));
        // An even number adds no time, so emails 1 and 2 are both tagged at 900 ms and tie.
        advance(std::chrono::milliseconds(n % 2 == 0 ? 0 : 900));
        store->setEmailTag(tag.id, emails.back(), true);
        // Emails 0, 5, 10, 15 and 20 carry both tags, so a change to one of their labels has to be
        // followed in two lists.
        if (n % 5 == 0) store->setEmailTag(other.id, emails.back(), true);
    }
    const auto id = [&](int n) { return uuidString(emails[std::size_t(n)]); };
    const auto ids = [](const std::vector<ThreadItem>& items) {
        std::vector<QUuid> out;
        for (const ThreadItem& item : items) out.push_back(item.id);
        return out;
    };
    // The writes run in this order on one database and build on each other, so moving or removing
    // one changes what the later ones find.
    const std::vector<std::pair<const char*, std::function<void()>>> writes{
        {"as tagged", [] {}},
        {"an undated email gains a date",
         [&] {
             // Email 3 started undated, as 3 divides by 3. Ensuring the same message again, now
             // with a date, has to move it from its tagging time to that date.
             store->ensureEmail(rfc(QStringLiteral("m3@x")), QStringLiteral("Email 3"),
                                wallTimeFromMilliseconds(1));
         }},
        {"a date changed",
         [&] {
             // Goes past the store's methods, so the kept order has to follow changes to the table
             // itself and not just calls to the store. Email 1 moves from 6000 to 99999.
             db().run(
                 QStringLiteral("UPDATE email_labels SET mail_date = 99999 WHERE email_reference_id = ?"),
                 {id(1)});
         }},
        {"a date taken away",
         [&] {
             // Email 2 loses its date of 7000 and falls back to its tagging time; it stays in the
             // list.
             db().run(QStringLiteral("UPDATE email_labels SET mail_date = NULL WHERE email_reference_id = ?"),
                      {id(2)});
         }},
        {"a label removed",
         [&] { db().run(QStringLiteral("DELETE FROM email_labels WHERE email_reference_id = ?"), {id(5)}); }},
        {"a label moved to an email without one",
         [&] {
             // Needs the removal just before it, which left email 5 without a label. One statement
             // changes two emails at once: 7 loses its date and 5 takes it over.
             db().run(QStringLiteral(
                          "UPDATE email_labels SET email_reference_id = ? WHERE email_reference_id = ?"),
                      {id(5), id(7)});
         }},
        {"a label given back",
         [&] {
             // Email 7 lost its label to email 5 in the write before; here the store creates a new
             // one with a different date.
             store->ensureEmail(rfc(QStringLiteral("m7@x")), QStringLiteral("Again"),
                                wallTimeFromMilliseconds(2));
         }},
        {"untagged and tagged again later",
         [&] {
             // Email 0 is undated, so its tagging time decides its place: tagged again 50 seconds
             // later, it must not return to the old one.
             store->setEmailTag(tag.id, emails[0], false);
             advance(std::chrono::milliseconds(50'000));
             store->setEmailTag(tag.id, emails[0], true);
         }},
        {"a tagging time rewritten",
         [&] {
             // Email 9 is undated and carries one tag, so this rewrites a single row and changes
             // the very time it is ordered by.
             db().run(QStringLiteral("UPDATE email_tags SET added_at = 1 WHERE email_reference_id = ?"),
                      {id(9)});
         }},
        {"a tag moved to another email",
         [&] {
             // Moves the second tag alone from email 10 to email 1, which did not have it. Email
             // 10 keeps the first tag, so one list changes and the other must not.
             db().run(QStringLiteral("UPDATE email_tags SET email_reference_id = ? WHERE email_reference_id "
                                     "= ? AND tag_id = ?"),
                      {id(1), id(10), uuidString(other.id)});
         }},
        {"an email untagged", [&] { store->setEmailTag(tag.id, emails[12], false); }},
        {"the other tag deleted", [&] { store->deleteTag(other.id); }},
    };
    // Checked after every single write, so a failure names the write that broke the order and not
    // just the end state.
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        write();
        // One order row for each tagging: a row left behind or never added shows up here even if
        // the pages still look right.
        EXPECT_EQ(count(QStringLiteral("email_tag_order")), count(QStringLiteral("email_tags")));
        // The second tag is still asked for after its deletion; its whole list is then empty, and
        // every page must be empty too.
        for (const TagRecord& each : {tag, other}) {
            const std::vector<ThreadItem> whole = store->taggedEmails(each.id);
            // The last two limits are the exact length and one more, worked out afresh because the
            // writes change how many emails each tag has.
            for (const int limit : {1, 5, int(whole.size()), int(whole.size()) + 1}) {
                const std::vector<ThreadItem> page = store->taggedEmails(each.id, limit);
                std::vector<ThreadItem> start(
                    whole.begin(),
                    whole.begin() + std::min<std::ptrdiff_t>(limit, std::ptrdiff_t(whole.size())));
                EXPECT_EQ(ids(page), ids(start)) << each.name.toStdString() << " " << limit;
            }
        }
    }
}

}  // namespace
}  // namespace vantel::test
