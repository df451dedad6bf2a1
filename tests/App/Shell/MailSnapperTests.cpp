/*
 * Drives the placing of a note window beside Mail's window, with fakes for both windows and each
 * tick called by hand. The geometry tests work on rectangles alone; the MailSnapper tests change
 * the fake window, the fake reader or the side, call tick or placeUncovered, and read back the
 * frame, the raise and the pause. Much turns on who moved the note: a move that answers the
 * snapper's own request, or one that lands during the hold begun by startPlacing, must not pause
 * snapping, while the user's move must.
 */
#include "App/Shell/MailSnapper.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantel;

namespace {

const QRectF visible(0, 25, 1440, 875);

// Carries a request out at once, so the next tick finds the note where it was asked to be. The
// tests read sets as the number of requests and set raisedAbove to 0 to see whether a new raise
// follows.
class FakeSnappedWindow : public SnappedWindow {
public:
    QRectF frame() const override { return rect; }
    void setFrame(const QRectF& f) override {
        rect = f;
        ++sets;
    }
    bool isShownNormally() const override { return shown; }
    QSizeF minimumSize() const override { return {380, 340}; }
    void raiseAbove(qint64 number) override { raisedAbove = number; }
    quint64 identity() const override { return id; }
    QRectF rect{50, 50, 480, 560};
    quint64 id = 1;
    bool shown = true;
    int sets = 0;
    qint64 raisedAbove = 0;
};

// The 7 is the number that raisedAbove must show after a raise. A test resets mail to stand for
// Mail having no window.
class FakeReader : public MailWindowReading {
public:
    std::optional<MailWindowInfo> mainWindow() override { return mail; }
    std::optional<MailWindowInfo> mail = MailWindowInfo{7, QRectF(500, 100, 600, 700)};
};

// One screen, the note window in `note`, Mail in front unless told otherwise.
MailSnapper::Environment environmentOf(
    SnappedWindow& note, std::function<MailSnapper::Front()> front = [] { return MailSnapper::Front::mail; },
    std::function<bool()> keepsMenuClear = {}) {
    // The note is captured by reference, so it must outlive the snapper built on this environment.
    // The usable part of the screen runs from y = 25 to 900, below the top of the full 900 high
    // screen.
    return {[&note] { return &note; }, [] { return QList<SnapScreen>{{QRectF(0, 0, 1440, 900), visible}}; },
            std::move(front), std::move(keepsMenuClear)};
}

}  // namespace

TEST(MailSnapGeometry, PlacesTheNoteAgainstTheChosenEdge) {
    const QSizeF note(480, 560);
    struct Case {
        const char* name;
        QRectF mail;
        MailSnapSide side;
        std::optional<QRectF> expected;
    };
    // On the right, 800 + 480 = 1280 fits within 1440, so the note starts at Mail's edge; when
    // Mail ends at 1440 it goes back in to 1440 - 480 = 960. At the top, 700 - 560 = 140 is still
    // on the screen, but 100 - 560 is not. At the bottom, 800 + 560 = 1360 passes 900, which gives
    // 800 - 560 = 240. The 2000 high Mail is cut to the visible 25 to 900, so the note is 875
    // high.
    const Case cases[] = {
        {"off", QRectF(500, 100, 600, 700), MailSnapSide::off, std::nullopt},
        {"right, room: touches the edge, Mail's height", QRectF(200, 100, 600, 700), MailSnapSide::right,
         QRectF(800, 100, 480, 700)},
        {"left, no room: inside Mail's left edge", QRectF(0, 100, 1000, 700), MailSnapSide::left,
         QRectF(0, 100, 480, 700)},
        {"left, room", QRectF(600, 100, 600, 700), MailSnapSide::left, QRectF(120, 100, 480, 700)},
        {"right, no room: inside the right edge", QRectF(500, 100, 940, 700), MailSnapSide::right,
         QRectF(960, 100, 480, 700)},
        {"top, room: above Mail, Mail's width", QRectF(100, 700, 800, 200), MailSnapSide::top,
         QRectF(100, 140, 800, 560)},
        {"top, no room: inside the top edge", QRectF(100, 100, 800, 700), MailSnapSide::top,
         QRectF(100, 100, 800, 560)},
        {"bottom, no room", QRectF(100, 100, 800, 700), MailSnapSide::bottom, QRectF(100, 240, 800, 560)},
        {"taller than the screen: clamped", QRectF(200, 0, 600, 2000), MailSnapSide::right,
         QRectF(800, 25, 480, 875)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailSnapGeometry::frame(c.mail, c.side, note, visible), c.expected) << c.name;
}

TEST(MailSnapper, FollowsMailAndPausesWhenTheUserMovesTheNote) {
    auto preferences = PreferencesStore::ephemeral();
    preferences->setMailSnap(MailSnapSide::right);
    FakeSnappedWindow note;
    FakeReader reader;
    MailSnapper::Front front = MailSnapper::Front::mail;
    MailSnapper snapper(*preferences, reader, environmentOf(note, [&] { return front; }));
    // Mail ends at 1100 and 1100 + 480 = 1580 passes 1440, so the note's x becomes 1100 - 480 =
    // 620.
    snapper.tick();
    EXPECT_EQ(note.rect, QRectF(620, 100, 480, 700));  // no room on the right: inside Mail's right edge
    EXPECT_EQ(note.raisedAbove, 7);
    // Integer division makes this 33 while Mail is in front, against 1000 at the end of the test,
    // when something else is.
    EXPECT_EQ(snapper.interval(), 1000 / 30);
    snapper.tick();
    EXPECT_EQ(note.sets, 1);  // an unchanged layout sets nothing

    note.rect.translate(2, 0);  // within the tolerance
    snapper.tick();
    EXPECT_EQ(snapper.pausedFor(), std::nullopt);

    // These 3 come on top of the 2 before, which puts the note 5 away from x = 620: now it counts
    // as the user's move.
    note.rect.translate(3, 0);
    snapper.tick();
    EXPECT_EQ(snapper.pausedFor(), MailSnapSide::right);
    const QRectF moved = note.rect;
    // A tick during the pause must leave the note where the user put it.
    snapper.tick();
    EXPECT_EQ(note.rect, moved);

    preferences->setMailSnap(MailSnapSide::left);
    // This tick shows the snapper the left side. Without it, the side would read right at the tick
    // before and at the tick after, and no change would be seen between them.
    snapper.tick();
    preferences->setMailSnap(MailSnapSide::right);
    snapper.tick();  // the side changed and came back: resumed
    EXPECT_EQ(snapper.pausedFor(), std::nullopt);

    front = MailSnapper::Front::other;
    snapper.tick();
    EXPECT_EQ(snapper.interval(), 1000);
}

TEST(MailSnapper, ResumeBringsAMovedNoteBackWithoutChangingTheSide) {
    auto preferences = PreferencesStore::ephemeral();
    preferences->setMailSnap(MailSnapSide::right);
    FakeSnappedWindow note;
    FakeReader reader;
    MailSnapper snapper(*preferences, reader, environmentOf(note));
    snapper.tick();
    const QRectF snapped = note.rect;
    note.rect.translate(40, 0);
    snapper.tick();
    ASSERT_EQ(snapper.pausedFor(), MailSnapSide::right);
    // The pause has to go first: a tick moves the note back only when it is not paused, so the
    // frame is checked after the next tick.
    snapper.resume();
    EXPECT_EQ(snapper.pausedFor(), std::nullopt);
    snapper.tick();
    EXPECT_EQ(note.rect, snapped);
}

TEST(MailSnapper, ANewNoteWindowOpenedElsewhereIsSnappedNotTakenForAMove) {
    // The mail client quit (the note window closed with it) and started again: the new
    // note window opens where new windows open, and goes beside Mail.
    auto preferences = PreferencesStore::ephemeral();
    preferences->setMailSnap(MailSnapSide::right);
    FakeSnappedWindow note;
    FakeReader reader;
    MailSnapper snapper(*preferences, reader, environmentOf(note));
    snapper.tick();
    const QRectF snapped = note.rect;
    // The new identity is what marks this as another window. Under the old one, the jump from x =
    // 620 to 0 would look like a drag and pause the snapper, as the move at the end of this test
    // does.
    note.id = 2;
    note.rect = QRectF(0, 0, 480, 560);
    snapper.tick();
    EXPECT_EQ(snapper.pausedFor(), std::nullopt);
    EXPECT_EQ(note.rect, snapped);
    // The same window moved by the user still pauses.
    note.rect.translate(40, 0);
    snapper.tick();
    EXPECT_EQ(snapper.pausedFor(), MailSnapSide::right);
}

TEST(MailSnapper, AWindowManagerSlowToCarryARequestOutIsNotTakenForTheUser) {
    // A busy window manager moves the note window well after it was asked: until then the
    // window stands where it stood, and its move when it comes is the request carried out.
    class SlowWindow final : public FakeSnappedWindow {
    public:
        // Only records the request and leaves rect as it was. The test carries it out later by
        // copying asked into rect, so it decides at which tick the window moves.
        void setFrame(const QRectF& f) override {
            asked = f;
            ++sets;
        }
        std::optional<QRectF> asked;
    };
    auto preferences = PreferencesStore::ephemeral();
    preferences->setMailSnap(MailSnapSide::right);
    SlowWindow note;
    FakeReader reader;
    MailSnapper snapper(*preferences, reader, environmentOf(note));
    snapper.tick();
    ASSERT_TRUE(note.asked.has_value());
    // During these ticks the frame differs from the one asked for, which must lead neither to a
    // pause nor to a second request.
    for (int waiting = 0; waiting < 5; ++waiting) snapper.tick();
    EXPECT_EQ(note.sets, 1);  // asked once, not again at every tick while it waits
    note.rect = *note.asked;
    snapper.tick();
    EXPECT_EQ(snapper.pausedFor(), std::nullopt);
    EXPECT_EQ(note.rect, QRectF(620, 100, 480, 700));

    // The window manager placing it a little otherwise is its answer too, not a drag.
    note.asked.reset();
    // Mail's top goes to 140, so the new request is for (620, 140, 480, 700). Adjusting top and
    // bottom by 10 each then puts the note at y = 150 with its height unchanged.
    reader.mail->frame.translate(0, 40);
    snapper.tick();
    ASSERT_TRUE(note.asked.has_value());
    note.rect = note.asked->adjusted(0, 10, 0, 10);
    snapper.tick();
    EXPECT_EQ(snapper.pausedFor(), std::nullopt);

    // A frame that cannot be read (the window going away) is no move either.
    note.rect = QRectF();
    snapper.tick();
    EXPECT_EQ(snapper.pausedFor(), std::nullopt);

    // The user's own move still pauses.
    note.rect = QRectF(100, 100, 480, 700);
    // Clearing the old request makes sure that the frame copied below comes from the next tick.
    // Once that request is carried out and seen by a tick, nothing is outstanding, and the shift
    // of 60 can only be the user's.
    note.asked.reset();
    snapper.tick();
    note.rect = *note.asked;
    snapper.tick();
    note.rect.translate(60, 0);
    snapper.tick();
    EXPECT_EQ(snapper.pausedFor(), MailSnapSide::right);
}

TEST(MailSnapper, DoesNothingWithoutAShownNoteWindowOrAMailWindow) {
    auto preferences = PreferencesStore::ephemeral();
    preferences->setMailSnap(MailSnapSide::left);
    FakeSnappedWindow note;
    note.shown = false;
    FakeReader reader;
    MailSnapper snapper(*preferences, reader, environmentOf(note, [] { return MailSnapper::Front::other; }));
    // Here Mail has a window but the note is hidden; the second tick has it the other way round.
    // Either one missing is enough to stop a request.
    snapper.tick();
    note.shown = true;
    reader.mail.reset();
    snapper.tick();
    EXPECT_EQ(note.sets, 0);
}

namespace {

TEST(MailSnapGeometry, ANoteWindowOpenedUnderMailGoesWhereItCanBeSeen) {
    struct Case {
        const char* name;
        QRectF mail;
        QRectF note;
        std::optional<QRectF> expected;
    };
    // A 20 wide overlap, 760 to 780, is let pass. Otherwise the note keeps its size and takes
    // Mail's top: to the right at 780 when 780 + 480 fits, to the left at 900 - 480 = 420 when the
    // right has no room. With Mail from 100 to 1300 neither side has 480 free, so it goes to 1440
    // - 480 = 960 and covers part of Mail.
    const Case cases[] = {
        {"beside already", QRectF(0, 25, 780, 760), QRectF(790, 25, 480, 560), std::nullopt},
        {"a sliver over the edge", QRectF(0, 25, 780, 760), QRectF(760, 25, 480, 560), std::nullopt},
        {"at Mail's place: to its right, at its top", QRectF(0, 25, 780, 760), QRectF(0, 25, 480, 560),
         QRectF(780, 25, 480, 560)},
        {"no room on the right: to its left", QRectF(900, 100, 540, 700), QRectF(900, 100, 480, 560),
         QRectF(420, 100, 480, 560)},
        {"no room either side: against the right over Mail", QRectF(100, 25, 1200, 875),
         QRectF(300, 200, 480, 560), QRectF(960, 25, 480, 560)},
    };
    for (const Case& c : cases) {
        const auto placed = MailSnapGeometry::uncovered(c.mail, c.note, visible);
        EXPECT_EQ(placed, c.expected) << c.name;
        // Holds just for a note that was moved and had room on the right, as 780 + 480 = 1260 has
        // within 1440. The case with no room on either side must overlap Mail, so it cannot be
        // asked this.
        if (placed && c.mail.right() + c.note.width() <= visible.right())
            EXPECT_FALSE(placed->intersects(c.mail)) << c.name << ": covered by Mail's window";
    }
}

TEST(MailSnapper, PlacesAJustOpenedNoteWindowOnceAboveMailWhileSnappingIsOff) {
    FakeReader reader;
    FakeSnappedWindow note;
    note.rect = QRectF(500, 100, 480, 560);  // where the window manager put it: under Mail's window
    MailSnapSide side = MailSnapSide::off;
    MailSnapper snapper([&] { return side; }, reader,
                        environmentOf(note, [] { return MailSnapper::Front::other; }));
    reader.mail.reset();
    EXPECT_FALSE(snapper.placeUncovered()) << "Mail's window not there yet: tried again";
    reader.mail = MailWindowInfo{7, QRectF(500, 100, 600, 700)};
    // Mail spans 500 to 1100. On the right 1100 + 480 passes 1440, so by the geometry above the
    // note goes to the left, at 500 - 480 = 20.
    snapper.placeUncovered();
    EXPECT_FALSE(note.rect.intersects(reader.mail->frame));
    EXPECT_EQ(note.rect.size(), QSizeF(480, 560));
    EXPECT_EQ(note.raisedAbove, 7);
    EXPECT_EQ(side, MailSnapSide::off) << "snapping stays the user's choice";
}

// A note window that has just opened at `at`, Mail's window at (500, 100, 600, 700), snapping off.
struct Opening {
    // The frame is set before startPlacing, so the hold begins with the note already where it
    // opened.
    explicit Opening(const QRectF& at) {
        note.rect = at;
        snapper.startPlacing();
    }
    // Members are built in the order they are declared. The snapper takes references to the reader
    // and the note, so both must come before it.
    FakeReader reader;
    FakeSnappedWindow note;
    MailSnapper snapper{[] { return MailSnapSide::off; }, reader,
                        environmentOf(note, [] { return MailSnapper::Front::other; })};
};

TEST(MailSnapper, AJustOpenedNoteWindowPutBackUnderMailByALateMoveIsPlacedAgain) {
    // The snapping thread tries every 100 ms until told it is done; a move asked before the
    // placing lands some tries later, whether or not the thread still tries.
    struct Case {
        const char* name;
        QRectF opened;
        QRectF movedTo;
        int landsAt;
    };
    const QRectF underMail(500, 100, 480, 560);
    // The second case lands in the last step before placingHold tries have been made, the latest
    // point tested. In the third, the note at 0 to 480 is clear of Mail, which starts at 500, so
    // there is nothing to place at first; the late move to 300 to 780 then covers 280 of Mail's
    // width.
    const Case cases[] = {
        {"opened under Mail, taken back there at once", underMail, underMail, 1},
        {"opened under Mail, taken back there late", underMail, underMail, MailSnapper::placingHold - 1},
        {"opened beside Mail, taken under it by the frame it had before it was placed",
         QRectF(0, 100, 480, 560), QRectF(300, 100, 480, 560), 5},
    };
    for (const Case& c : cases) {
        Opening opening(c.opened);
        bool done = false;
        int tries = 0;
        // The steps go on after the snapper reports done, as time would once the thread has
        // stopped trying. The hold must also end within these 200 steps, or done stays false.
        for (int at = 0; at < 200; ++at) {
            if (at == c.landsAt) {
                opening.note.rect = c.movedTo;
                opening.note.raisedAbove = 0;  // to see it raised again as it is put back
            }
            // The move lands before the try of the same step, so that try already meets the note
            // in its new place.
            if (!done) {
                done = opening.snapper.placeUncovered();
                ++tries;
            }
        }
        EXPECT_TRUE(done) << c.name;
        EXPECT_LE(tries, MailSnapper::placingHold + 1) << c.name;
        EXPECT_FALSE(opening.note.rect.intersects(opening.reader.mail->frame)) << c.name;
        EXPECT_EQ(opening.note.raisedAbove, 7) << c.name;
    }

    // Placed and not moved again: raised once, not over every click into Mail meanwhile.
    Opening opening(underMail);
    opening.snapper.placeUncovered();
    const QRectF placed = opening.note.rect;
    // Clearing the number makes a further raise visible. The loop then runs the hold to its end,
    // and neither a raise nor a second setFrame may come of it.
    opening.note.raisedAbove = 0;
    while (!opening.snapper.placeUncovered()) {
    }
    EXPECT_EQ(opening.note.rect, placed);
    EXPECT_EQ(opening.note.sets, 1);
    EXPECT_EQ(opening.note.raisedAbove, 0);
    // Opened again (the same window shown anew): placed and held anew.
    opening.note.rect = underMail;
    // The hold has run out by now, so the note is placed again only because startPlacing begins a
    // new one; false means that this new hold is still on.
    opening.snapper.startPlacing();
    EXPECT_FALSE(opening.snapper.placeUncovered());
    EXPECT_FALSE(opening.note.rect.intersects(opening.reader.mail->frame));
    EXPECT_EQ(opening.note.raisedAbove, 7);
}

TEST(MailSnapper, ASnappedNoteWindowTakenBackWhereItOpenedByALateMoveIsSnappedAgain) {
    FakeReader reader;
    FakeSnappedWindow note;
    const QRectF opened(0, 25, 480, 560);
    note.rect = opened;
    MailSnapper snapper([] { return MailSnapSide::right; }, reader, environmentOf(note));
    snapper.startPlacing();
    EXPECT_FALSE(snapper.placeUncovered()) << "held while snapping places it";
    snapper.tick();
    const QRectF snapped = note.rect;
    ASSERT_EQ(snapped, QRectF(620, 100, 480, 700));
    note.rect = opened;  // the late move lands
    // During the hold this call comes between the late move and the tick. The tick then snaps the
    // note back to x = 620 instead of pausing.
    snapper.placeUncovered();
    snapper.tick();
    EXPECT_EQ(snapper.pausedFor(), std::nullopt);
    EXPECT_EQ(note.rect, snapped);

    // Once the hold is over, the same move is the user's.
    while (!snapper.placeUncovered()) {
    }
    note.rect = opened;
    snapper.tick();
    EXPECT_EQ(snapper.pausedFor(), MailSnapSide::right);
    EXPECT_EQ(note.rect, opened);
}

TEST(MailSnapGeometry, StandsClearOfTheCornerWithMailsMenu) {
    const QSizeF minimum(380, 340);
    struct Case {
        const char* name;
        QRectF mail;
        QRectF note;
        QRectF visible;
        std::optional<QRectF> expected;
    };
    // In the first case the note goes 130 below Mail's top, 25 + 130 = 155, and keeps the 900 -
    // 155 = 745 left on the screen. In the last case, the same step would leave 460 - 130 = 330,
    // less than the minimum height of 340, so the note goes to the left and ends at 760 + 480 =
    // 1240. The note at 780 only touches Mail's edge, which is no overlap.
    const Case cases[] = {
        {"over the corner: below it, the rest of the screen tall", QRectF(0, 25, 1440, 875),
         QRectF(960, 25, 480, 875), visible, QRectF(960, 155, 480, 745)},
        {"below it already", QRectF(0, 25, 1440, 875), QRectF(960, 160, 480, 560), visible, std::nullopt},
        {"left of it already", QRectF(0, 25, 1440, 875), QRectF(700, 25, 480, 560), visible, std::nullopt},
        {"beside Mail's window", QRectF(0, 25, 780, 760), QRectF(780, 25, 480, 560), visible, std::nullopt},
        {"no room below: left of it", QRectF(0, 0, 1440, 460), QRectF(960, 0, 480, 460),
         QRectF(0, 0, 1440, 460), QRectF(760, 0, 480, 460)},
    };
    for (const Case& c : cases) {
        const auto clear = MailSnapGeometry::clearOfMenu(c.mail, c.note, c.visible, minimum);
        EXPECT_EQ(clear, c.expected) << c.name;
        if (clear) EXPECT_FALSE(clear->intersects(MailSnapGeometry::menuCorner(c.mail))) << c.name;
    }
}

TEST(MailSnapper, KeepsTheNoteClearOfMailsMenuWhileItSaysToOpenIt) {
    FakeReader reader;
    reader.mail = MailWindowInfo{7, QRectF(0, 25, 1440, 875)};  // Mail across the whole screen
    FakeSnappedWindow note;
    MailSnapSide side = MailSnapSide::right;
    bool menuClear = true;
    MailSnapper snapper(
        [&] { return side; }, reader,
        environmentOf(note, [] { return MailSnapper::Front::mail; }, [&] { return menuClear; }));
    // Snapping alone would give (960, 25, 480, 875), inside Mail's right edge; the menu corner
    // then pushes the top down to 155.
    snapper.tick();
    EXPECT_EQ(note.rect, QRectF(960, 155, 480, 745)) << "snapped, below the corner";
    menuClear = false;  // the add-on connected
    // The frame changes here because the snapper asks for it, so it must not be read as a move by
    // the user.
    snapper.tick();
    EXPECT_EQ(note.rect, QRectF(960, 25, 480, 875)) << "snapped against Mail's full height again";
    EXPECT_EQ(snapper.pausedFor(), std::nullopt);

    // Snapping off: moved clear once; put back by the user, it stays.
    side = MailSnapSide::off;
    note.rect = QRectF(960, 25, 480, 560);
    menuClear = true;
    // With snapping off the note keeps its own height, since 155 + 560 = 715 ends above 900.
    snapper.tick();
    EXPECT_EQ(note.rect, QRectF(960, 155, 480, 560));
    note.rect = QRectF(960, 25, 480, 560);
    snapper.tick();
    EXPECT_EQ(note.rect, QRectF(960, 25, 480, 560));
    // Placed as it opens.
    note.id = 2;
    // Mail fills the visible screen, so no place is free of it. What is asked here is only that
    // the corner with the menu stays open.
    snapper.startPlacing();
    snapper.placeUncovered();
    EXPECT_FALSE(note.rect.intersects(MailSnapGeometry::menuCorner(reader.mail->frame)));
}

}  // namespace

// Another email shown while Mail's window covers the note window: raised above Mail's
// window where it stands, never moved; not for a sliver of overlap, nor without both windows.
TEST(MailSnapper, ANoteWindowUnderMailIsRaisedWhenItShowsAnotherEmail) {
    auto preferences = PreferencesStore::ephemeral();
    FakeSnappedWindow note;
    FakeReader reader;
    MailSnapper snapper(*preferences, reader, environmentOf(note));
    const struct {
        const char* name;
        QRectF note;
        bool shown;
        bool mail;
        // The first note lies wholly inside Mail's 500 to 1100. The second ends at 520 and is
        // covered for just 20, too little to raise it, and the third ends at 480, short of Mail.
        bool raised;
    } cases[] = {
        {"covered", QRectF(600, 150, 480, 560), true, true, true},
        {"a sliver under Mail's left edge", QRectF(40, 100, 480, 560), true, true, false},
        {"clear of Mail", QRectF(0, 100, 480, 560), true, true, false},
        {"not shown", QRectF(600, 150, 480, 560), false, true, false},
        {"no Mail window", QRectF(600, 150, 480, 560), true, false, false},
    };
    for (const auto& c : cases) {
        note.rect = c.note;
        note.shown = c.shown;
        // The snapper is shared by the cases, so the number is cleared each time, or a raise from
        // the first case would show in the later ones.
        note.raisedAbove = 0;
        reader.mail = c.mail ? std::optional<MailWindowInfo>(MailWindowInfo{7, QRectF(500, 100, 600, 700)})
                             : std::nullopt;
        EXPECT_EQ(snapper.raiseIfCovered(), c.raised) << c.name;
        EXPECT_EQ(note.raisedAbove, c.raised ? 7 : 0) << c.name;
        EXPECT_EQ(note.rect, c.note) << c.name;
        // The count is not cleared between cases: it must stay 0 over the whole run, which shows
        // that raising never asks for a frame, not even the same one.
        EXPECT_EQ(note.sets, 0) << c.name;
    }
}
