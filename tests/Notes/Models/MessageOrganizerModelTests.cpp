/*
 * Checks the model behind the bar that files the shown email into lists and gives it tags and a
 * status. A subject is built from the editor's state and passed to show(), which loads the email's
 * data; a change then writes to the store, reloads and calls didChange. Changes are accepted only
 * while a usable subject is fully loaded. Most of the tests watch what happens when these steps
 * fail, overlap or arrive out of order, using scripted to fail or count store calls and caller to
 * hold them back.
 */
#include "Notes/Models/MessageOrganizerModel.h"

#include "ModelsFixture.h"

#include <QSignalSpy>

using namespace vantel;
using namespace vantel::test;

namespace {

class MessageOrganizerModelTest : public OrganizerModelsTest {
protected:
    // A subject for an email with a Message-ID, with or without a saved note.
    OrganizerSubject subjectFor(const QString& messageID, std::optional<QUuid> noteID = std::nullopt,
                                std::optional<QString> sender = QStringLiteral("Ada <ada@example.com>")) {
        OrganizerSubject subject;
        subject.identity = rfc(messageID);
        subject.noteID = noteID;
        subject.title = QStringLiteral("About ") + messageID;
        // The default sender makes a load look for suggestions too; a test passes nullopt to leave
        // that query out.
        subject.senderAddress = sender;
        return subject;
    }
    QUuid noteFor(const QString& messageID) { return organizer.addNote(rfc(messageID).primary); }
    ChainRecord chainNamed(const QString& name) { return organizer.createChain(name, std::nullopt); }
    TagRecord tagNamed(const QString& name) { return organizer.createTag(name, std::nullopt); }
    // Runs the load to its end. Tests that need a load still under way use start() with
    // model.show() instead.
    void show(const OrganizerSubject& subject) { run(model.show(subject)); }
    QStringList names(const std::vector<ChainRecord>& chains) const {
        QStringList list;
        for (const ChainRecord& chain : chains) list << chain.name;
        return list;
    }

    // Works through the held caller, while the tests read and write the same store directly
    // through organizer to prepare data and to check what was really written.
    MessageOrganizerModel model{caller};
};

NoteEditorModel::Session sessionWith(MessageIdentity primary, bool saved) {
    NoteEditorModel::Session session{
        QUuid::createUuid(), ResolvedIdentity{std::move(primary), std::nullopt}, {}, {}, {}};
    session.summary.subject = QStringLiteral("Offer");
    session.summary.senderAddress = QStringLiteral("hr@example.com");
    session.summary.date = Clock::WallTime(std::chrono::seconds(1'700'000'000));
    // The saved note is the session's only source of a note id, so an unsaved session must yield a
    // subject without one.
    if (saved) {
        Note note;
        note.id = QUuid::createUuid();
        session.saved = note;
    }
    session.draft = QStringLiteral("typed");
    return session;
}

}  // namespace

TEST(OrganizerSubject, BuiltFromTheEditorsSessionAndUnavailableState) {
    using Unavailable = NoteEditorModel::Unavailable;
    const auto none = OrganizerSubject::forEditor(std::nullopt, std::nullopt);
    EXPECT_EQ(none, OrganizerSubject::none());
    EXPECT_EQ(none.blockedReason, "Select a message in Mail Stand-in to use lists.");
    EXPECT_FALSE(none.isAvailable());

    // Several selected messages give a sentence of their own, while the plain "no selection" state
    // is the same as having no subject at all.
    const auto several = OrganizerSubject::forEditor(std::nullopt, Unavailable::ambiguous(3));
    EXPECT_FALSE(several.identity);
    EXPECT_EQ(several.blockedReason, "Several messages are selected. Select one message to use lists.");
    EXPECT_EQ(OrganizerSubject::forEditor(std::nullopt, Unavailable::of(Unavailable::Case::noSelection)),
              OrganizerSubject::none());

    // A session wins over any unavailable state; its saved note gives the note id.
    const auto rfcSession = sessionWith(MessageIdentity::rfc("acct", "<a@x>"), true);
    const auto usable = OrganizerSubject::forEditor(rfcSession, Unavailable::ambiguous(2));
    EXPECT_EQ(usable.identity, rfcSession.identity);
    EXPECT_EQ(usable.noteID, rfcSession.saved->id);
    EXPECT_EQ(usable.title, "Offer");
    EXPECT_EQ(usable.senderAddress, "hr@example.com");
    EXPECT_EQ(usable.mailDate, rfcSession.summary.date);
    EXPECT_FALSE(usable.blockedReason);
    EXPECT_TRUE(usable.isAvailable());
    EXPECT_FALSE(
        OrganizerSubject::forEditor(sessionWith(MessageIdentity::unscopedRFC("<a@x>"), false), std::nullopt)
            .noteID);

    // A fingerprint identity keeps its identity and note id, but title, sender and date are left
    // out and a blocking sentence is set, so the subject is not available even though a note is
    // saved.
    const auto fingerprint = OrganizerSubject::forEditor(
        sessionWith(MessageIdentity::fingerprint("acct", "digest"), true), std::nullopt);
    EXPECT_TRUE(fingerprint.identity);
    EXPECT_TRUE(fingerprint.noteID);
    EXPECT_FALSE(fingerprint.title || fingerprint.senderAddress || fingerprint.mailDate);
    EXPECT_EQ(fingerprint.blockedReason,
              "This note is matched without a Message-ID, so it can't be added to a list or given tags.");
    EXPECT_FALSE(fingerprint.isAvailable());
}

TEST_F(MessageOrganizerModelTest, DisabledReasonNamesWhyTheBarCannotBeUsed) {
    // The missing store is reported ahead of the missing message: this model has neither, and the
    // database sentence wins.
    EXPECT_EQ(MessageOrganizerModel(nullptr).disabledReason(),
              "Lists aren't available because the notes database couldn't be opened.");
    EXPECT_EQ(model.disabledReason(), "Select a message in Mail Stand-in to use lists.");

    struct Case {
        OrganizerSubject subject;
        std::optional<QString> reason;
    };
    // Carries no blocking sentence of its own, so the model has to recognise the fingerprint from
    // the identity and supply the sentence itself.
    OrganizerSubject bareFingerprint;
    bareFingerprint.identity = ResolvedIdentity{MessageIdentity::fingerprint("acct", "d"), std::nullopt};
    // The opposite case: the identity is usable, and the sentence alone blocks it.
    OrganizerSubject blocked = subjectFor("<a@x>");
    blocked.blockedReason = QStringLiteral("Held.");
    const std::vector<Case> cases{
        {subjectFor("<a@x>"), std::nullopt},
        {blocked, QStringLiteral("Held.")},
        {bareFingerprint, OrganizerSubject::fingerprintSentence()},
        {OrganizerSubject{}, OrganizerSubject::noMessageSentence()},
    };
    for (const Case& c : cases) {
        show(c.subject);
        EXPECT_EQ(model.disabledReason(), c.reason) << c.reason.value_or("usable").toStdString();
    }
}

TEST_F(MessageOrganizerModelTest, UnusableSubjectsLoadNothingAndRefuseEveryChangeSilently) {
    const QUuid note = noteFor("<a@x>");
    const ChainRecord list = chainNamed("Jobs");
    const TagRecord tag = tagNamed("Hot");
    // Loads real data first, so that the checks below show it being cleared and not merely never
    // filled.
    show(subjectFor("<a@x>", note));
    ASSERT_TRUE(model.isLoaded());
    ASSERT_FALSE(model.chains().empty());

    OrganizerSubject fingerprint;
    fingerprint.identity = ResolvedIdentity{MessageIdentity::fingerprint("acct", "d"), std::nullopt};
    // A note id alone must not make the subject usable.
    fingerprint.noteID = note;
    fingerprint.blockedReason = OrganizerSubject::fingerprintSentence();
    for (const OrganizerSubject& subject : {OrganizerSubject::none(), fingerprint}) {
        // Taken before show(), then compared after the load and again after the four changes, so a
        // single stray store call fails the test.
        const int before = scripted.total();
        show(subject);
        EXPECT_EQ(scripted.total(), before) << "no store call for an unusable subject";
        EXPECT_TRUE(model.chains().empty() && model.allTags().empty() && model.memberOf().isEmpty());
        EXPECT_FALSE(model.status());
        EXPECT_FALSE(run(model.toggle(list)));
        EXPECT_FALSE(run(model.attach(tag)));
        EXPECT_FALSE(run(model.setStatus(TrackerStatus::open)));
        EXPECT_FALSE(run(model.createChainAndAdd("New")).created);
        EXPECT_EQ(scripted.total(), before);
        // A refused change leaves neither a notice nor a busy flag behind; the false answer is all
        // the caller gets.
        EXPECT_FALSE(model.notice());
        EXPECT_FALSE(model.isBusy());
    }

    // Without a store every change answers false, and showing a subject empties the state.
    MessageOrganizerModel storeless(nullptr);
    run(storeless.show(subjectFor("<a@x>", note)));
    EXPECT_FALSE(storeless.isLoaded());
    EXPECT_FALSE(run(storeless.add(list)));
}

TEST_F(MessageOrganizerModelTest, ShowLoadsTheEmailsListsTagsStatusAndSuggestions) {
    const QUuid note = noteFor("<a@x>");
    const ChainRecord jobs = chainNamed("Jobs"), later = chainNamed("Later"), idle = chainNamed("Idle");
    const TagRecord hot = tagNamed("Hot");
    // Puts this email itself in Jobs, which must keep Jobs out of the suggestions.
    organizer.addItem(jobs.id, rfc("<a@x>"), MessageLabel{"A", "ada@example.com", std::nullopt});
    // Another email of the same sender in two lists: one that already holds this email, one that does not.
    organizer.addItem(jobs.id, rfc("<b@x>"), MessageLabel{"B", "Ada <ADA@example.com>", std::nullopt});
    // The sender's emails are in Jobs and Later. Jobs already holds the shown email, so only Later
    // is suggested. The address matches in spite of the display name and capitals used in the Jobs
    // entry, and Idle holds only another sender's mail.
    organizer.addItem(later.id, rfc("<b@x>"), MessageLabel{"B", "ada@example.com", std::nullopt});
    organizer.addItem(idle.id, rfc("<c@x>"), MessageLabel{"C", "bob@example.com", std::nullopt});
    organizer.attachTag(hot.id, note);
    organizer.setStatus(TrackerStatus::waiting, "2027-03-01", note);

    show(subjectFor("<a@x>", note));
    EXPECT_TRUE(model.isLoaded());
    EXPECT_TRUE(model.hasNote());
    EXPECT_EQ(model.chains().size(), 3u);
    EXPECT_EQ(names(model.memberChains()), QStringList{"Jobs"});
    EXPECT_EQ(names(model.suggested()), QStringList{"Later"});
    ASSERT_EQ(model.attachedTags().size(), 1u);
    EXPECT_EQ(model.attachedTags()[0].name, "Hot");
    ASSERT_TRUE(model.status());
    EXPECT_EQ(model.status()->status, TrackerStatus::waiting);
    EXPECT_EQ(model.status()->dueOn, "2027-03-01");
    EXPECT_EQ(scripted.count("chainsOfSender"), 1);

    // No sender, or one that does not normalize: no suggestions and no sender query.
    for (std::optional<QString> sender :
         {std::optional<QString>(), std::optional<QString>("not an address")}) {
        // Both senders are turned away before the store is asked, which is why the query count
        // stays at the 1 from the first load.
        show(subjectFor("<a@x>", note, sender));
        EXPECT_TRUE(model.suggested().empty());
        EXPECT_TRUE(model.isLoaded());
    }
    EXPECT_EQ(scripted.count("chainsOfSender"), 1);
}

TEST_F(MessageOrganizerModelTest, AFailedLoadEmptiesTheStateAndGivesItsNotice) {
    const ChainRecord jobs = chainNamed("Jobs");
    organizer.addItem(jobs.id, rfc("<a@x>"), MessageLabel{});
    show(subjectFor("<a@x>"));
    ASSERT_FALSE(model.memberOf().isEmpty());

    // The control character in the ID makes the load fail. The previous email's lists must go as
    // well, or they would appear to belong to this one.
    show(subjectFor(QStringLiteral("<bad\u0001@x>")));
    EXPECT_EQ(model.notice(), OrganizerNotice::ambiguousIdentity);
    EXPECT_TRUE(model.chains().empty() && model.allTags().empty() && model.memberOf().isEmpty());
    EXPECT_FALSE(model.isLoaded());
    // A failed load does not count as loaded, so changes are refused until another show()
    // succeeds.
    EXPECT_FALSE(run(model.add(jobs)));

    // A new email clears the notice.
    show(subjectFor("<a@x>"));
    EXPECT_FALSE(model.notice());
    EXPECT_TRUE(model.isLoaded());
}

TEST_F(MessageOrganizerModelTest, OnlyTheLatestOfOverlappingShowsIsAppliedWhicheverFinishesFirst) {
    const QUuid noteA = noteFor("<a@x>"), noteB = noteFor("<b@x>");
    const ChainRecord jobs = chainNamed("Jobs");
    organizer.addItem(jobs.id, rfc("<a@x>"), MessageLabel{});
    // The two emails get different statuses, and only the first is in a list, so anything leaking
    // from the wrong load can be seen.
    organizer.setStatus(TrackerStatus::done, std::nullopt, noteA);
    organizer.setStatus(TrackerStatus::waiting, std::nullopt, noteB);

    for (bool newestFirst : {false, true}) {
        // Clears the state between the rounds. Otherwise the second round would begin with the
        // second email already on screen and prove nothing.
        show(OrganizerSubject::none());
        start(model.show(subjectFor("<a@x>", noteA)));
        start(model.show(subjectFor("<b@x>", noteB)));
        // The flag picks which held load finishes first; the later show() has to win both times.
        settle(newestFirst);
        EXPECT_EQ(model.subject().identity, rfc("<b@x>"));
        EXPECT_TRUE(model.isLoaded());
        EXPECT_TRUE(model.memberOf().isEmpty()) << "A's lists leaked in";
        ASSERT_TRUE(model.status());
        EXPECT_EQ(model.status()->status, TrackerStatus::waiting);
    }
}

TEST_F(MessageOrganizerModelTest, ChangesBeforeTheNewEmailHasLoadedAreRefused) {
    const ChainRecord jobs = chainNamed("Jobs");
    show(subjectFor("<a@x>"));
    // The load is held, so the subject is already the second email while its lists are still
    // unknown. A toggle could not tell whether to add or remove.
    start(model.show(subjectFor("<b@x>")));
    const std::size_t held = caller->waiting();
    const int calls = scripted.total();
    auto toggled = start(model.toggle(jobs));
    processEvents();
    // The refusal comes at once, without waiting for the held load.
    ASSERT_TRUE(toggled->has_value());
    EXPECT_FALSE(**toggled);
    EXPECT_EQ(caller->waiting(), held);
    EXPECT_EQ(scripted.total(), calls);
    settle();
    // The same toggle works as soon as the load is done.
    EXPECT_TRUE(run(model.toggle(jobs)));
    EXPECT_EQ(names(model.memberChains()), QStringList{"Jobs"});
}

TEST_F(MessageOrganizerModelTest, ListChangesFileTheEmailWithItsLabelAndReload) {
    const ChainRecord jobs = chainNamed("Jobs");
    int changes = 0;
    model.didChange = [&] {
        ++changes;
        EXPECT_TRUE(model.isBusy()) << "didChange runs before the busy flag clears";
    };
    OrganizerSubject subject = subjectFor("<a@x>");
    subject.mailDate = clock.now();
    show(subject);

    EXPECT_TRUE(run(model.toggle(jobs)));
    EXPECT_TRUE(model.memberOf().contains(jobs.id));
    const std::vector<ChainItemRecord> items = organizer.items(jobs.id);
    ASSERT_EQ(items.size(), 1u);
    // The list entry stores its own copy of title and date, taken from the subject at the time of
    // filing.
    EXPECT_EQ(items[0].title, subject.title);
    EXPECT_EQ(items[0].mailDate, subject.mailDate);
    EXPECT_TRUE(items[0].senderKey);
    // The count comes from the reload after the change, not from the subject.
    EXPECT_EQ(model.chains()[0].itemCount, 1);

    EXPECT_TRUE(run(model.toggle(jobs)));
    EXPECT_FALSE(model.memberOf().contains(jobs.id));
    // Adding twice: the store refuses, the notice says so, and the hook still runs.
    EXPECT_TRUE(run(model.add(jobs)));
    // Replaces the entry directly in the store, so the add that follows meets an email that is
    // already there.
    organizer.removeItem(jobs.id, rfc("<a@x>"));
    organizer.addItem(jobs.id, rfc("<a@x>"), MessageLabel{});
    EXPECT_FALSE(run(model.add(jobs)));
    EXPECT_EQ(model.notice(), OrganizerNotice::alreadyInChain);
    // Two toggles, one successful add and one refused add make 4, so the hook runs after a store
    // refusal too.
    EXPECT_EQ(changes, 4);
    EXPECT_FALSE(model.isBusy());
}

// Tags and status are the email's, the same rows Home, search and rules use: an email
// without a saved note takes them, and what Home sets shows here after a reload.
TEST_F(MessageOrganizerModelTest, TagsAndStatusAreTheEmailsWithOrWithoutANote) {
    const TagRecord hot = tagNamed("Hot");
    // The second tag is set later from outside the model, to show that both routes end in the same
    // rows.
    const TagRecord cold = tagNamed("Cold");
    show(subjectFor("<a@x>"));
    EXPECT_TRUE(run(model.attach(hot)));
    EXPECT_FALSE(model.notice());
    EXPECT_EQ(model.attachedTagIDs(), QList<QUuid>{hot.id});
    EXPECT_TRUE(run(model.setStatus(TrackerStatus::waiting, QStringLiteral("2026-01-05"))));
    ASSERT_TRUE(model.status());
    EXPECT_EQ(model.status()->status, TrackerStatus::waiting);

    // The email has no note, so this reference can only come from the tag and status just written.
    const auto email = organizer.findEmailReference(rfc("<a@x>").primary);
    ASSERT_TRUE(email);
    const auto tagged = organizer.taggedEmails(hot.id);
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_EQ(tagged[0].id, *email);
    EXPECT_EQ(tagged[0].status, TrackerStatus::waiting);
    EXPECT_EQ(tagged[0].dueOn, "2026-01-05");

    // Home changes the email; the note window, once saved, shows it.
    organizer.setEmailStatus(TrackerStatus::done, std::nullopt, *email);
    organizer.setEmailTag(cold.id, *email, true);
    const QUuid note = noteFor("<a@x>");
    // The subject now has a note id, yet the reload must find the status and both tags that were
    // set on the email.
    show(subjectFor("<a@x>", note));
    ASSERT_TRUE(model.status());
    EXPECT_EQ(model.status()->status, TrackerStatus::done);
    EXPECT_EQ(model.attachedTags().size(), 2u);

    EXPECT_TRUE(run(model.detach(hot)));
    EXPECT_EQ(model.attachedTagIDs(), QList<QUuid>{cold.id});
    EXPECT_TRUE(organizer.taggedEmails(hot.id).empty());
    EXPECT_TRUE(run(model.setStatus(std::nullopt)));
    EXPECT_FALSE(model.status());
    // Removing the status leaves the tag in place, so the email is still in this tag's results and
    // can be indexed.
    EXPECT_FALSE(organizer.taggedEmails(cold.id)[0].status);
}

TEST_F(MessageOrganizerModelTest, SetStatusKeepsOrChangesTheDueDayAsAsked) {
    const QUuid note = noteFor("<a@x>");
    show(subjectFor("<a@x>", note));
    using Due = MessageOrganizerModel::DueChange;
    struct Step {
        std::optional<TrackerStatus> status;
        // Has three meanings: nullopt keeps the stored day, a value holding an empty optional
        // clears it, and a value holding a day sets it.
        Due due;
        std::optional<TrackerStatus> expectedStatus;
        std::optional<QString> expectedDay;
    };
    // The steps build on one another. The second passes no day and still expects 2027-01-05, which
    // the first one stored; the fourth sets a new day after the third has cleared it.
    const std::vector<Step> steps{
        {TrackerStatus::open, Due(QStringLiteral("2027-01-05")), TrackerStatus::open, "2027-01-05"},
        {TrackerStatus::waiting, std::nullopt, TrackerStatus::waiting, "2027-01-05"},  // keeps the day
        {TrackerStatus::done, Due(std::optional<QString>()), TrackerStatus::done, std::nullopt},
        {TrackerStatus::open, Due(QStringLiteral("2027-02-01")), TrackerStatus::open, "2027-02-01"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},  // removes status and day
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(run(model.setStatus(step.status, step.due)));
        const auto stored = organizer.organization(rfc("<a@x>")).status;
        EXPECT_EQ(stored.has_value(), step.expectedStatus.has_value());
        if (stored) {
            EXPECT_EQ(stored->status, *step.expectedStatus);
            EXPECT_EQ(stored->dueOn, step.expectedDay);
        }
        // The model must match the store after each step, also when both hold no status.
        EXPECT_EQ(model.status(), stored);
    }

    // A day the store refuses is a failure; clearing the due day needs a status.
    EXPECT_FALSE(run(model.setStatus(TrackerStatus::open, Due(QStringLiteral("2027-02-30")))));
    EXPECT_EQ(model.notice(), OrganizerNotice::failure);
    ASSERT_FALSE(model.status());
    const int calls = scripted.total();
    // With no status there is nothing to carry a due day, so the call is refused before it reaches
    // the store.
    EXPECT_FALSE(run(model.clearDueDate()));
    EXPECT_EQ(scripted.total(), calls);

    EXPECT_TRUE(run(model.setStatus(TrackerStatus::waiting, Due(QStringLiteral("2027-03-03")))));
    EXPECT_TRUE(run(model.clearDueDate()));
    ASSERT_TRUE(model.status());
    // Clearing the day must leave the status as it was.
    EXPECT_EQ(model.status()->status, TrackerStatus::waiting);
    EXPECT_FALSE(model.status()->dueOn);
}

TEST_F(MessageOrganizerModelTest, CreateRefusesBadAndTakenNames) {
    const QUuid note = noteFor("<a@x>");
    chainNamed("Jobs");
    tagNamed("Hot");
    show(subjectFor("<a@x>", note));
    struct Case {
        QString name;
        OrganizerNotice notice;
    };
    // Names are trimmed and compared without regard to case, so "  jobs " collides with "Jobs".
    // The longest allowed name has 80 characters: 81 fail here and 80 succeed below. Blank names
    // and control characters are invalid.
    const std::vector<Case> cases{
        {"  jobs ", OrganizerNotice::nameTaken},
        {QString(81, QChar('x')), OrganizerNotice::invalidName},
        {"   ", OrganizerNotice::invalidName},
        {QStringLiteral("a\u0007b"), OrganizerNotice::invalidName},
    };
    for (const Case& c : cases) {
        // A default outcome means that neither step happened: nothing was created and nothing was
        // added.
        EXPECT_EQ(run(model.createChainAndAdd(c.name)), MessageOrganizerModel::CreateOutcome{});
        EXPECT_EQ(model.notice(), c.notice) << c.name.toStdString();
    }
    EXPECT_EQ(run(model.createTagAndAttach("HOT")), MessageOrganizerModel::CreateOutcome{});
    EXPECT_EQ(model.notice(), OrganizerNotice::nameTaken);
    // Still one list and one tag, so no refused name has left a row behind.
    EXPECT_EQ(organizer.chains().size(), 1u);
    EXPECT_EQ(organizer.tags().size(), 1u);

    const auto made = run(model.createChainAndAdd(QString(80, QChar('y'))));
    EXPECT_EQ(made, (MessageOrganizerModel::CreateOutcome{true, true}));
    EXPECT_EQ(model.memberChains().size(), 1u);
    // The successful create also clears the notice left by the last refusal.
    EXPECT_FALSE(model.notice());
}

// The create commits on its own: when the second step fails the new list or tag is there,
// so the name prompt must close rather than offer a name that is now taken.
TEST_F(MessageOrganizerModelTest, ACreateWhoseSecondStepFailsSaysTheCreateSucceeded) {
    const QUuid note = noteFor("<a@x>");
    show(subjectFor("<a@x>", note));
    int changes = 0;
    model.didChange = [&] { ++changes; };

    // Fails only the second step, and with a chosen error, so the notice must name that error. The
    // tag case below scripts no specific error and gets the general failure notice.
    scripted.failNext("addItem", OrganizerError(OrganizerError::Case::notFound));
    EXPECT_EQ(run(model.createChainAndAdd("Job hunt")), (MessageOrganizerModel::CreateOutcome{true, false}));
    EXPECT_EQ(model.notice(), OrganizerNotice::notFound);
    // The new list is shown although the email is not in it, so the reload has to run after a
    // half-finished create as well.
    EXPECT_EQ(names(model.chains()), QStringList{"Job hunt"});
    EXPECT_TRUE(model.memberOf().isEmpty());

    scripted.failNext("setEmailTag");
    EXPECT_EQ(run(model.createTagAndAttach("Urgent")), (MessageOrganizerModel::CreateOutcome{true, false}));
    EXPECT_EQ(model.notice(), OrganizerNotice::failure);
    ASSERT_EQ(model.allTags().size(), 1u);
    EXPECT_TRUE(model.attachedTagIDs().isEmpty());
    // One call for each create, although the second step failed both times: the store did change.
    EXPECT_EQ(changes, 2);

    EXPECT_EQ(run(model.createTagAndAttach("Later")), (MessageOrganizerModel::CreateOutcome{true, true}));
    EXPECT_EQ(model.attachedTags().size(), 1u);
}

TEST_F(MessageOrganizerModelTest, AChangeWhoseReloadFailsStandsAndKeepsTheShownState) {
    const ChainRecord jobs = chainNamed("Jobs");
    show(subjectFor("<a@x>"));
    bool changed = false;
    model.didChange = [&] { changed = true; };
    // This is the read a load depends on. The add itself succeeds and only the reload after it
    // fails, so the answer is true and there is no notice.
    scripted.failNext("organization");
    EXPECT_TRUE(run(model.add(jobs)));
    EXPECT_FALSE(model.notice());
    EXPECT_TRUE(model.memberOf().isEmpty()) << "the previous state stays on screen";
    // The store already holds the email while the model still shows no membership. The two agree
    // again after the next successful load.
    EXPECT_EQ(organizer.items(jobs.id).size(), 1u);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(model.isBusy());
}

TEST_F(MessageOrganizerModelTest, AShowDuringAChangeDropsTheChangesNoticeAndReload) {
    const ChainRecord jobs = chainNamed("Jobs");
    show(subjectFor("<a@x>"));
    // The add is going to fail, but the next email is shown before its call has run, so the
    // failure arrives when the first email is no longer on screen.
    scripted.failNext("addItem");
    auto adding = start(model.add(jobs));
    start(model.show(subjectFor("<b@x>")));
    settle();
    ASSERT_TRUE(adding->has_value());
    // The caller that started the add still learns that it failed; only the notice on screen is
    // dropped.
    EXPECT_FALSE(**adding);
    EXPECT_FALSE(model.notice()) << "the notice belonged to the email no longer shown";
    EXPECT_EQ(model.subject().identity, rfc("<b@x>"));
    EXPECT_TRUE(model.isLoaded());
}

TEST_F(MessageOrganizerModelTest, SignalsOnlyRealChanges) {
    const ChainRecord jobs = chainNamed("Jobs");
    show(subjectFor("<a@x>"));
    QSignalSpy chains(&model, &MessageOrganizerModel::chainsChanged);
    QSignalSpy member(&model, &MessageOrganizerModel::memberOfChanged);
    QSignalSpy busy(&model, &MessageOrganizerModel::busyChanged);
    // Loads the same data again, which must produce no signal.
    show(subjectFor("<a@x>"));
    EXPECT_EQ(chains.count() + member.count(), 0);
    EXPECT_TRUE(run(model.add(jobs)));
    EXPECT_EQ(chains.count(), 1);  // the item count changed
    EXPECT_EQ(member.count(), 1);
    // Once when the flag is set and once when it is cleared.
    EXPECT_EQ(busy.count(), 2);
}

// The store's change notice reloads the model for writes made elsewhere only: its own
// change is on screen through its reload, even one that has not read yet.
TEST_F(MessageOrganizerModelTest, AChangeNoticeReloadsOnlyForWritesItsLatestLoadCameBefore) {
    const TagRecord hot = tagNamed("Hot");
    // Plays the part of the store's write count. The test raises it by hand, so it decides exactly
    // when a write becomes known.
    std::atomic<std::uint64_t> writes = 0;
    // Each load makes this call once, so the count is the number of loads, failed ones included.
    const auto reads = [&] { return scripted.count("organization"); };
    const auto notice = [&] { run(model.reloadForWrites(writes)); };

    // Without a count every notice reloads.
    show(subjectFor("<a@x>"));
    notice();
    // One load for the show and one for the notice, although nothing was written in between.
    EXPECT_EQ(reads(), 2);

    model.writesSeen = [&] { return writes.load(); };
    show(subjectFor("<a@x>"));
    const int shown = reads();
    auto attaching = start(model.attach(hot));
    // Runs the tag write alone and leaves the reload that follows it waiting.
    runCalls(1);
    ++writes;  // as the notice counts a call that wrote, before it answers
    ASSERT_EQ(caller->waiting(), 1u) << "the writer's reload, still to read";
    // The waiting reload has not read yet and will see the write when it does, so a second load
    // would be wasted.
    start(model.reloadForWrites(writes));
    processEvents();
    EXPECT_EQ(caller->waiting(), 1u) << "the notice adds no load";
    settle();
    ASSERT_TRUE(attaching->has_value());
    EXPECT_EQ(model.attachedTagIDs(), QList<QUuid>{hot.id});
    EXPECT_EQ(reads(), shown + 1);
    // The count has not moved since that reload, so this late notice for the same write is
    // ignored.
    notice();
    EXPECT_EQ(reads(), shown + 1) << "one load for the model's own change";

    // Another window's write: read again, once.
    organizer.setEmailTag(hot.id, *organizer.findEmailReference(rfc("<a@x>").primary), false);
    ++writes;
    notice();
    EXPECT_TRUE(model.attachedTagIDs().isEmpty());
    EXPECT_EQ(reads(), shown + 2);

    // A reload that failed holds nothing: the next notice reads.
    scripted.failNext("organization");
    // The write succeeds and its reload fails, so the tag is not on screen yet. Had the failed
    // reload counted as up to date, the next notice would be skipped and the tag would stay
    // hidden.
    EXPECT_TRUE(run(model.attach(hot)));
    ++writes;
    notice();
    EXPECT_EQ(model.attachedTagIDs(), QList<QUuid>{hot.id});
    // The failed reload is the third read since the show and the notice's load is the fourth.
    EXPECT_EQ(reads(), shown + 4);
}
