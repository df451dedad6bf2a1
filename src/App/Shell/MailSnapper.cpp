/*
 * Each tick reads the side, both windows and the screens afresh, works out a target frame, moves
 * the note window there and raises it above Mail's. lastSet_, asked_ and pausedFor_ carry over
 * between ticks: comparing the first two with the current frame tells a user's move, which pauses
 * snapping, from a window manager's late answer. placeUncovered() and raiseIfCovered() are called
 * from outside the timer, and the first shares placingTries_ with tick(). Nothing ticks until
 * schedule() or tick() is first called.
 */
#include "App/Shell/MailSnapper.h"

namespace vantel {

namespace {

// The screen Mail's window is on, else the primary.
const SnapScreen& screenOf(const QList<SnapScreen>& screens, const QRectF& mail) {
    // The first screen in the list that Mail touches wins, however little of the window lies
    // there. front() below needs a non-empty list, so callers return early on an empty one.
    for (const SnapScreen& screen : screens)
        if (screen.frame.intersects(mail)) return screen;
    return screens.front();
}

}  // namespace

// The lambda holds the store by reference, so the store must outlive this object.
MailSnapper::MailSnapper(PreferencesStore& preferences, MailWindowReading& reader, Environment environment,
                         QObject* parent)
    : MailSnapper([&preferences] { return preferences.mailSnap(); }, reader, std::move(environment), parent) {
}

MailSnapper::MailSnapper(std::function<MailSnapSide()> side, MailWindowReading& reader,
                         Environment environment, QObject* parent)
    : QObject(parent), side_(std::move(side)), reader_(reader), environment_(std::move(environment)) {
    connect(&timer_, &QTimer::timeout, this, &MailSnapper::tick);
}

std::optional<QString> MailSnapper::availabilityNotice(bool windowListAvailable) {
    if (windowListAvailable) return std::nullopt;
    return MailSnapping::unavailableNotice();
}

void MailSnapper::schedule(bool fast) {
    const int interval = fast ? 1000 / 30 : 1000;
    // tick() asks for an interval each time; start() on a running timer would begin its wait anew,
    // so an unchanged interval (33 or 1000 ms) is left alone.
    if (timer_.isActive() && timer_.interval() == interval) return;
    timer_.start(interval);
}

void MailSnapper::resume() {
    // Were the last frame kept, the next tick would find the note window away from it and pause
    // again at once.
    lastSet_.reset();
    asked_.reset();
    pausedFor_.reset();
}

bool MailSnapper::placeUncovered() {
    if (side_() != MailSnapSide::off) {
        // Snapping places it itself; the hold tells a late move from the user's.
        placingTries_ = placingTries_.value_or(0) + 1;
        // The first call after startPlacing() counts 1, so the 31st is the first to return true.
        return *placingTries_ > placingHold;
    }
    SnappedWindow* note = environment_.noteWindow ? environment_.noteWindow() : nullptr;
    if (note == nullptr || !note->isShownNormally()) return false;
    const auto mail = reader_.mainWindow();
    if (!mail) return false;
    const QList<SnapScreen> screens = environment_.screens ? environment_.screens() : QList<SnapScreen>{};
    if (screens.isEmpty()) return false;
    const QRectF current = note->frame();
    const SnapScreen* reference = &screenOf(screens, mail->frame);
    std::optional<QRectF> target = MailSnapGeometry::uncovered(mail->frame, current, reference->visible);
    if (keepsMenuClear()) {
        // The check is made on the frame about to be taken, or on the current one when Mail does
        // not cover the note window.
        if (const auto clear = MailSnapGeometry::clearOfMenu(mail->frame, target.value_or(current),
                                                             reference->visible, note->minimumSize()))
            target = clear;
    }
    if (target) note->setFrame(*target);
    // Raised once; again only when put back beside Mail, not over the user's click into Mail.
    if (target || !placingTries_) note->raiseAbove(mail->number);
    // The early returns above leave the count alone, so the hold starts with the first try that
    // could read both windows.
    placingTries_ = placingTries_.value_or(0) + 1;
    return *placingTries_ > placingHold;
}

bool MailSnapper::raiseIfCovered() {
    SnappedWindow* note = environment_.noteWindow ? environment_.noteWindow() : nullptr;
    if (note == nullptr || !note->isShownNormally()) return false;
    const auto mail = reader_.mainWindow();
    if (!mail) return false;
    // A sliver under Mail's edge (a shadow, a border) hides nothing worth a restack.
    const QRectF shared = mail->frame.intersected(note->frame());
    // Both sides must exceed 24: an overlap of 400 by 20 is left alone, as is no overlap.
    if (shared.width() <= 24 || shared.height() <= 24) return false;
    note->raiseAbove(mail->number);
    return true;
}

void MailSnapper::clearMenuOnce() {
    if (!keepsMenuClear()) {
        // Forgotten here, so the same window is moved again if the menu must be kept clear later.
        menuClearedOn_.reset();
        return;
    }
    SnappedWindow* note = environment_.noteWindow ? environment_.noteWindow() : nullptr;
    if (note == nullptr || !note->isShownNormally() || menuClearedOn_ == note->identity()) return;
    const auto mail = reader_.mainWindow();
    if (!mail) return;
    const QList<SnapScreen> screens = environment_.screens ? environment_.screens() : QList<SnapScreen>{};
    if (screens.isEmpty()) return;
    const SnapScreen* reference = &screenOf(screens, mail->frame);
    if (const auto clear = MailSnapGeometry::clearOfMenu(mail->frame, note->frame(), reference->visible,
                                                         note->minimumSize())) {
        note->setFrame(*clear);
        // Noted only after a move: a window already clear is checked again on later ticks.
        menuClearedOn_ = note->identity();
    }
}

void MailSnapper::tick() {
    const MailSnapSide side = side_();
    if (side != lastSide_) {
        lastSide_ = side;
        lastSet_.reset();
        asked_.reset();
        pausedFor_.reset();
    }
    if (side == MailSnapSide::off) {
        clearMenuOnce();
        schedule(false);
        return;
    }
    const Front front = environment_.frontmost ? environment_.frontmost() : Front::other;
    // Set before the pause check, so a paused snapper still follows which application is in front.
    schedule(front != Front::other);
    if (pausedFor_ == side) return;

    SnappedWindow* note = environment_.noteWindow ? environment_.noteWindow() : nullptr;
    if (note == nullptr || !note->isShownNormally()) return;
    const auto mail = reader_.mainWindow();
    if (!mail) return;
    const QList<SnapScreen> screens = environment_.screens ? environment_.screens() : QList<SnapScreen>{};
    if (screens.isEmpty()) return;

    const QRectF current = note->frame();
    if (current.isEmpty()) return;  // unreadable: the window is going, or not placed yet
    // A new note window was never placed, so it was never moved away either.
    if (lastSet_ && note->identity() != lastSetOn_) lastSet_.reset();
    if (asked_ && asked_->on != note->identity()) asked_.reset();
    if (asked_) {
        // The 60th tick without movement falls through and asks again: about 2 s at the fast rate,
        // a minute at the slow one.
        if (MailSnapGeometry::distance(asked_->before, current) <= 2 && ++asked_->waited < askedPatience) {
            note->raiseAbove(mail->number);
            return;
        }
        // The first other frame is the window manager's answer, whatever it made of the request.
        asked_.reset();
        // Taking the current frame as the last one keeps the check below from reading this answer
        // as a user's move.
        lastSet_ = current;
        lastSetOn_ = note->identity();
    }
    if (lastSet_ && MailSnapGeometry::distance(*lastSet_, current) > 2) {
        lastSet_.reset();
        // Just opened, it may be taken back by a move asked before it was placed: snapped again.
        if (!holdsPlacing()) {
            pausedFor_ = side;  // the user moved or resized the note window
            return;
        }
    }

    const SnapScreen* reference = &screenOf(screens, mail->frame);
    auto target = MailSnapGeometry::frame(mail->frame, side, current.size(), reference->visible);
    if (!target) return;
    const QSizeF minimum = note->minimumSize();
    // Growing keeps the top-left corner. A window held to its minimum would never match a smaller
    // target and would be moved at every tick.
    target->setWidth(std::max(target->width(), minimum.width()));
    target->setHeight(std::max(target->height(), minimum.height()));
    if (keepsMenuClear()) {
        if (const auto clear =
                MailSnapGeometry::clearOfMenu(mail->frame, *target, reference->visible, minimum))
            target = clear;
    }
    const bool moves = MailSnapGeometry::distance(current, *target) > 0.5;
    if (moves) note->setFrame(*target);
    // Read back, not copied from the target, so a frame the window manager adjusted does not look
    // like a user's move next time.
    lastSet_ = note->frame();
    // With left at 100, a target of 500 and 100 read back, the move is still pending. Keeping 100
    // as the last frame would make the later jump to 500 pause snapping.
    if (moves && MailSnapGeometry::distance(current, *target) > 2 &&
        MailSnapGeometry::distance(current, *lastSet_) <= 2) {
        asked_ = Asked{current, note->identity()};
        lastSet_.reset();
    }
    lastSetOn_ = note->identity();
    note->raiseAbove(mail->number);
}

}  // namespace vantel
