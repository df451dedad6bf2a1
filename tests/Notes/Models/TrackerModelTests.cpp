/*
 * Checks what a board refresh publishes, when it publishes, and what stays in place when it fails
 * or is overtaken. Tests write their data straight into the in-memory organiser, then refresh the
 * model through the queued caller, where a refresh reads tags first, then lists, then the board.
 * Note texts for untitled entries come from a fake that answers without the queue. Running the
 * held calls one at a time lets a test change the data or start a second refresh between two reads
 * of the first.
 */
#include "Notes/Models/TrackerModel.h"

#include "ModelsFixture.h"

#include <QSignalSpy>

using namespace vantel;
using namespace vantel::test;

namespace {

class FakeNotes final : public NoteBrowsing {
public:
    QCoro::Task<std::optional<NoteRecord>> noteRecord(QUuid id) override {
        // Counted before the lookup, so a read that finds no note counts too.
        ++reads;
        auto found = contents.find(id);
        if (found == contents.end()) co_return std::nullopt;
        NoteRecord record;
        record.id = id;
        record.content = *found;
        co_return record;
    }
    QHash<QUuid, QString> contents;
    int reads = 0;
};

class TrackerModelTest : public OrganizerModelsTest {
protected:
    // A noted email with a status; `title` absent leaves the email untitled.
    QUuid noted(const QString& messageID, TrackerStatus status, std::optional<QString> title,
                std::optional<QString> dueOn = std::nullopt) {
        // Written past `scripted`, so the set-up neither adds to the counts nor uses up a pending
        // failure. The note's ID goes into `untitledNotes` because the title is removed when the
        // board is read, not here.
        const QUuid note = organizer.addNote(rfc(messageID).primary, title);
        organizer.setStatus(status, dueOn, note);
        if (!title) scripted.untitledNotes.insert(note);
        return note;
    }
    QStringList titles(std::size_t section) const {
        QStringList list;
        for (const TrackerRow& row : model.sections().at(section).rows) list << row.title;
        return list;
    }
    std::vector<TrackerStatus> statuses() const {
        std::vector<TrackerStatus> list;
        for (const TrackerSection& section : model.sections()) list.push_back(section.status);
        return list;
    }

    FakeNotes notes;
    // Declared after `notes`, whose address it takes, so the fake is built first and destroyed
    // last.
    TrackerModel model{caller, &notes};
};

// Tests index sections by this order: 0 is open, 1 waiting, 2 done. A status without entries keeps
// its index.
const std::vector<TrackerStatus> boardOrder{TrackerStatus::open, TrackerStatus::waiting, TrackerStatus::done};

}  // namespace

TEST_F(TrackerModelTest, StartsWithThreeEmptySectionsAndFailsQuietlyWithoutAStore) {
    EXPECT_EQ(statuses(), boardOrder);
    for (const TrackerSection& section : model.sections()) EXPECT_TRUE(section.rows.empty());

    // With no caller there is no call to hold, so the refresh must end by itself; the failure
    // shows in loadFailed() but gives no notice.
    TrackerModel storeless(nullptr, &notes);
    run(storeless.refresh());
    EXPECT_TRUE(storeless.loadFailed());
    EXPECT_FALSE(storeless.isLoading());
    EXPECT_FALSE(storeless.notice());
    EXPECT_EQ(storeless.sections().size(), 3u);
}

TEST_F(TrackerModelTest, RowsTakeTheStoredTitleElseThePreviewElseNoSubject) {
    // White space inside a title shrinks to single spaces and the ends are trimmed. The rising due
    // dates fix the order of the four open rows.
    noted("<a@x>", TrackerStatus::open, QStringLiteral("  Offer\n from\tAcme "), "2027-01-01");
    const QUuid previewed = noted("<b@x>", TrackerStatus::open, std::nullopt, "2027-01-02");
    // A title of spaces counts as stored: the row shows "(No subject)" and its note is not read.
    const QUuid blank = noted("<c@x>", TrackerStatus::open, QStringLiteral("   "), "2027-01-03");
    noted("<d@x>", TrackerStatus::open, std::nullopt, "2027-01-04");  // no readable note
    noted("<e@x>", TrackerStatus::done, QStringLiteral("Done deal"));
    notes.contents[previewed] = QStringLiteral("# Call back\nabout the offer");
    notes.contents[blank] = QStringLiteral("Must not be used");

    run(model.refresh());
    EXPECT_EQ(statuses(), boardOrder);
    EXPECT_EQ(titles(0), (QStringList{"Offer from Acme", "Call back", "(No subject)", "(No subject)"}));
    EXPECT_TRUE(model.sections()[1].rows.empty()) << "an empty status keeps its place";
    EXPECT_EQ(titles(2), QStringList{"Done deal"});
    // The two reads are for `previewed` and for "<d@x>", which has no text in the fake.
    EXPECT_EQ(notes.reads, 2) << "only untitled entries are read";
    EXPECT_FALSE(model.loadFailed());
    EXPECT_FALSE(model.isLoading());

    TrackerModel withoutNotes(caller, nullptr);
    run(withoutNotes.refresh());
    EXPECT_EQ(withoutNotes.sections()[0].rows[1].title, "(No subject)");
}

TEST_F(TrackerModelTest, OnlyTheFirst200UntitledEntriesInBoardOrderGetPreviews) {
    QList<QUuid> inOrder;
    const QDate first(2027, 1, 1);
    // Entries 0 to 124 are open and 125 to 249 waiting, each due a day after the one before, so
    // board order equals creation order. The limit of 200 covers the whole board, not a section:
    // all 125 open entries and the first 75 waiting ones get previews.
    for (int i = 0; i < 250; ++i) {
        const QUuid note =
            noted(QStringLiteral("<%1@x>").arg(i), i < 125 ? TrackerStatus::open : TrackerStatus::waiting,
                  std::nullopt, first.addDays(i).toString(Qt::ISODate));
        notes.contents[note] = QStringLiteral("Note %1").arg(i);
        inOrder << note;
    }
    run(model.refresh());
    EXPECT_EQ(notes.reads, 200);
    std::vector<TrackerRow> rows = model.sections()[0].rows;
    rows.insert(rows.end(), model.sections()[1].rows.begin(), model.sections()[1].rows.end());
    ASSERT_EQ(rows.size(), 250u);
    for (int i = 0; i < 250; ++i) {
        EXPECT_EQ(rows[i].entry.noteID, inOrder[i]);
        EXPECT_EQ(rows[i].title, i < 200 ? QStringLiteral("Note %1").arg(i) : QStringLiteral("(No subject)"));
    }
}

TEST_F(TrackerModelTest, RowsListTheirKnownTagsAndListsInTheEntrysOrder) {
    const QUuid note = noted("<a@x>", TrackerStatus::waiting, QStringLiteral("A"));
    const TagRecord zeta = organizer.createTag("Zeta", std::nullopt);
    const TagRecord alpha = organizer.createTag("Alpha", std::nullopt);
    const ChainRecord jobs = organizer.createChain("Jobs", std::nullopt);
    organizer.attachTag(zeta.id, note);
    organizer.attachTag(alpha.id, note);
    organizer.addItem(jobs.id, rfc("<a@x>"), MessageLabel{});

    // A tag made and attached after the board read its tags is not known to this refresh.
    auto refreshing = start(model.refresh());
    // Completes the tag read alone. The board is read later, so the entry carries the late tag's
    // ID while the refresh has no record for it.
    runCalls(1);
    const TagRecord late = organizer.createTag("Late", std::nullopt);
    organizer.attachTag(late.id, note);
    settle();
    const TrackerRow& row = model.sections()[1].rows.at(0);
    ASSERT_EQ(row.entry.tagIDs.size(), 3);
    // The expected order is taken from the entry itself, less the late tag, so the test does not
    // depend on how the organiser sorts tag IDs.
    QList<QUuid> known = row.entry.tagIDs;
    known.removeAll(late.id);
    QList<QUuid> shown;
    for (const TagRecord& tag : row.tags) shown << tag.id;
    EXPECT_EQ(shown, known);
    EXPECT_EQ(QSet<QUuid>(shown.begin(), shown.end()), (QSet<QUuid>{zeta.id, alpha.id}));
    ASSERT_EQ(row.chains.size(), 1u);
    EXPECT_EQ(row.chains[0].id, jobs.id);
}

TEST_F(TrackerModelTest, AStaleFilterIsClearedAndTheBoardNeverShowsItsResult) {
    noted("<a@x>", TrackerStatus::open, QStringLiteral("A"));
    const QUuid tagged = noted("<b@x>", TrackerStatus::open, QStringLiteral("B"));
    const TagRecord kept = organizer.createTag("Kept", std::nullopt);
    organizer.attachTag(kept.id, tagged);
    const TagRecord gone = organizer.createTag("Gone", std::nullopt);
    const ChainRecord goneList = organizer.createChain("Gone list", std::nullopt);
    organizer.deleteTag(gone.id);
    organizer.deleteChain(goneList.id);

    std::vector<std::size_t> shownRows;
    QObject::connect(&model, &TrackerModel::sectionsChanged,
                     [&] { shownRows.push_back(model.sections()[0].rows.size()); });

    // Both stale: the tag is cleared first, then the list, each with a new refresh.
    model.setTagID(gone.id);
    model.setChainID(goneList.id);
    run(model.refresh());
    EXPECT_FALSE(model.tagID());
    EXPECT_FALSE(model.chainID());
    // Three board reads: with both filters, with the list alone, and with neither. Publishing a
    // filtered result would have put another element ahead of the 2 in `shownRows`.
    EXPECT_EQ(scripted.count("tracker"), 3);
    EXPECT_EQ(shownRows, std::vector<std::size_t>{2}) << "only the unfiltered board was shown";
    EXPECT_FALSE(model.isLoading());

    // A filter that still names something is kept and applied.
    model.setTagID(kept.id);
    run(model.refresh());
    EXPECT_EQ(model.tagID(), kept.id);
    EXPECT_EQ(titles(0), QStringList{"B"});
}

TEST_F(TrackerModelTest, FailuresKeepTheBoardAndTheNewestNoticeUntilAnotherFailure) {
    noted("<a@x>", TrackerStatus::open, QStringLiteral("A"));
    run(model.refresh());
    ASSERT_EQ(titles(0), QStringList{"A"});

    scripted.failNext("tags", OrganizerError(OrganizerError::Case::notFound));
    run(model.refresh());
    EXPECT_EQ(model.notice(), OrganizerNotice::notFound);
    scripted.failNext("tracker");
    run(model.refresh());
    EXPECT_EQ(model.notice(), OrganizerNotice::failure);
    EXPECT_TRUE(model.loadFailed());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(titles(0), QStringList{"A"});

    // Both scripted failures are used up, so this refresh succeeds: it resets loadFailed() but
    // leaves the notice.
    run(model.refresh());
    EXPECT_FALSE(model.loadFailed());
    EXPECT_EQ(model.notice(), OrganizerNotice::failure) << "a success keeps the last notice";
}

TEST_F(TrackerModelTest, OnlyTheSecondOfTwoOverlappingRefreshesPublishes) {
    noted("<a@x>", TrackerStatus::open, QStringLiteral("A"));
    QSignalSpy sections(&model, &TrackerModel::sectionsChanged);
    auto first = start(model.refresh());
    runCalls(2);  // tags and lists of the first
    noted("<b@x>", TrackerStatus::open, QStringLiteral("B"));
    auto second = start(model.refresh());
    // The first finishes while the second still waits.
    while (!first->has_value()) {
        // The first refresh's board read was queued before the second refresh began, so running
        // the oldest call finishes the first while the second is still loading.
        caller->runOldest();
        processEvents();
    }
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(sections.count(), 0);
    settle();
    EXPECT_FALSE(model.isLoading());
    // Both refreshes read the board after B was added, so two rows alone do not show which one
    // published; the signal counts, 0 before and 1 after, do.
    EXPECT_EQ(titles(0).size(), 2);
    EXPECT_EQ(sections.count(), 1);
}
