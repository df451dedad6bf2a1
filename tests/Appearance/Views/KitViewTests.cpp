/*
 * Drives the kit's widgets without a user and checks what one would see or hear: sizes, pixels,
 * key presses, announcements and accessibility state. The helper `shown` renders a widget once, so
 * that geometry and visibility are real before a test reads them or sends input. Look and reduced
 * motion are set through KitEnvironment on a widget, and the views inside it follow. Closures
 * given to the views count or record calls in the test or its fixture, which therefore has to
 * outlive the views. In the toast tests the wait before a commit runs on manual timers, while the
 * fade runs in real time.
 */
#include "Appearance/Undo/PendingDelete.h"
#include "Appearance/Undo/PendingDeleteFixture.h"
#include "Appearance/Views/AccessibleAnnouncer.h"
#include "Appearance/Views/DisclosureButton.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/UnavailableStateView.h"
#include "Appearance/Views/UndoToast.h"
#include "Appearance/Views/VantelCard.h"
#include "Appearance/Views/VantelChipButton.h"
#include "Appearance/Views/VantelEmptyState.h"
#include "Appearance/Views/VantelProblem.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "Appearance/Views/VantelSheet.h"
#include "Appearance/Views/VantelStyle.h"
#include "Appearance/Views/VantelWindowBackground.h"
#include "Doubles/RecordingAnnouncer.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <qcoro/qcorotask.h>

#include <functional>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// The flags are dark, then increased contrast; both of these looks are light.
const ThemeAppearance standard{false, false};
const ThemeAppearance contrast{false, true};

// The widget, laid out and shown offscreen at `size`.
template <typename W>
W* shown(W* widget, QSize size = {}) {
    // Leaving out the size passes an invalid QSize, and the widget then keeps the size it wants
    // itself. The sheet and chip tests that measure widths depend on this.
    ViewSnapshot::render(*widget, size);
    return widget;
}

// The closures made by options capture the fixture and count into it. The sheets are locals of a
// test body, so they are gone before the counters and the announcer are.
struct SheetTest : ::testing::Test {
    RecordingAnnouncer announcer;
    int submits = 0;
    int cancels = 0;
    VantelSheet::Options options(bool wide, bool withCancel, bool canSubmit = true) {
        VantelSheet::Options o;
        o.title = "Rename tracker";
        o.wide = wide;
        o.primary = "Save";
        o.canSubmit = canSubmit;
        // Left unset when withCancel is false. The missing closure, not a separate flag, is what
        // tells the sheet to have no Cancel button.
        if (withCancel) o.cancel = [this] { ++cancels; };
        o.submit = [this] { ++submits; };
        return o;
    }
};

}  // namespace

// A kit view drawn in a dark look that looks like the light one means the look given to
// its window never reached it.
TEST(KitViews, DrawInTheLookOfTheirWindow) {
    // Each call builds its own window, so the two looks share no widgets. The picture is returned
    // by value and stays valid after the window is destroyed.
    auto draw = [](ThemeAppearance appearance) {
        VantelWindowBackground window;
        KitEnvironment::setAppearance(&window, appearance);
        KitEnvironment::setReducesMotion(&window, true);
        auto* layout = new QVBoxLayout(&window);
        auto* card = new VantelCard(12);
        card->contentLayout()->addWidget(new KitLabel("A card holds related lines.",
                                                      VantelStyle::TextStyle::body, VantelTheme::Token::ink));
        layout->addWidget(card);
        layout->addWidget(new VantelEmptyState({"tray", "No emails in this list", "Add an email.",
                                                VantelStateSeverity::neutral, false, std::nullopt}));
        return ViewSnapshot::render(window, QSize(420, 320));
    };
    EXPECT_NE(draw(standard), draw({true, false}));
}

// No size is given to `shown`, so the width measured is the sheet's own choice: 400 as standard
// and 480 when wide.
TEST_F(SheetTest, StandardAndWideWidths) {
    for (bool wide : {false, true}) {
        VantelSheet sheet(options(wide, true), new QLineEdit, announcer);
        shown(&sheet);
        EXPECT_EQ(sheet.width(), wide ? 480 : 400);
    }
}

// The first Return arrives while canSubmit is false and must leave the count at 0. After
// setCanSubmit(true), Return in the field makes it 1 and Enter on the sheet makes it 2. Escape is
// pressed in the field as well, so it has to travel up to the sheet to be counted.
TEST_F(SheetTest, ReturnSubmitsOnlyWhileItCanAndEscapeCancels) {
    auto* field = new QLineEdit;
    VantelSheet sheet(options(false, true, false), field, announcer);
    shown(&sheet);
    QTest::keyClick(field, Qt::Key_Return);  // a field passes Return on to the sheet
    EXPECT_EQ(submits, 0);
    EXPECT_FALSE(sheet.primaryButton()->isEnabled());
    sheet.setCanSubmit(true);
    QTest::keyClick(field, Qt::Key_Return);
    // Qt reports the keypad's Enter as a key of its own, apart from Return, so the sheet has to
    // handle both.
    QTest::keyClick(&sheet, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submits, 2);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

TEST_F(SheetTest, WithoutCancelOnlyThePrimaryButtonAndEscapeDoesNothing) {
    VantelSheet sheet(options(false, false), nullptr, announcer);
    shown(&sheet);
    EXPECT_EQ(sheet.cancelButton(), nullptr);
    // The search goes through all descendants. The sheet has no field here, so the single button
    // found is the primary one.
    EXPECT_EQ(sheet.findChildren<QPushButton*>().size(), 1);
    // No cancel closure is set in this sheet, so Escape must not try to run one.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(cancels, 0);
}

TEST_F(SheetTest, ProblemLineAppearsAndIsAnnounced) {
    VantelSheet sheet(options(false, true), nullptr, announcer);
    shown(&sheet);
    // isVisible is false for any child of a hidden window, so this says something about the
    // problem line only because the sheet has been shown first.
    EXPECT_FALSE(sheet.problemView()->isVisible());
    sheet.setProblem(QString("That name is taken"));
    EXPECT_TRUE(sheet.problemView()->isVisible());
    EXPECT_EQ(announcer.texts(), QStringList{"That name is taken"});
}

// Building the problem announces nothing; showing it announces the first text. Setting the same
// text again is silent, the new text is announced, and its repeat is silent too. Three setText
// calls therefore add one entry, which makes two in all.
TEST(VantelProblem, AnnouncesOnAppearingAndOncePerChangeOfText) {
    RecordingAnnouncer announcer;
    VantelProblem problem("Enter a name", announcer);
    EXPECT_TRUE(announcer.texts().isEmpty());
    shown(&problem);
    problem.setText("Enter a name");
    problem.setText("That name is taken");
    problem.setText("That name is taken");
    EXPECT_EQ(announcer.texts(), (QStringList{"Enter a name", "That name is taken"}));
    EXPECT_EQ(announcer.announcements().back().priority, AnnouncementPriority::low);
}

// The window is much wider than the cap, so a column that simply filled it would fail. Its centre
// is mapped into the state's coordinates and compared with half of 1200 and half of 700; the
// tolerance of 2 leaves room for integer rounding.
TEST(EmptyState, ColumnNeverGrowsPastItsCapAndSitsCentred) {
    VantelEmptyState state({"tray", "No emails yet", "Emails you file show up here.",
                            VantelStateSeverity::neutral, false, std::nullopt});
    shown(&state, QSize(1200, 700));
    const QWidget* column = state.column();
    EXPECT_LE(column->width(), VantelEmptyState::columnWidth + 2 * VantelEmptyState::columnPadding);
    const QPoint centre = column->mapTo(&state, column->rect().center());
    EXPECT_NEAR(centre.x(), 600, 2);
    EXPECT_NEAR(centre.y(), 350, 2);
    // A maximum of 0 means that there is nothing to scroll.
    EXPECT_EQ(state.scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST(EmptyState, LongTextScrollsVertically) {
    // The repeated text is 20 characters long, so 80 of them make 1600, far more than an area of
    // 420 by 240 can show.
    VantelEmptyState state({"tray", "Nothing here", QString("A long explanation. ").repeated(80),
                            VantelStateSeverity::neutral, false, std::nullopt});
    shown(&state, QSize(420, 240));
    EXPECT_GT(state.scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST(EmptyState, AWrappedDetailIsShownWhole) {
    VantelEmptyState state({"tray", "Nothing here",
                            QString("A longer explanation in several lines. ").repeated(6),
                            VantelStateSeverity::neutral, false, std::nullopt});
    shown(&state, QSize(600, 700));
    const QLabel* detail = state.detailLabel();
    ASSERT_NE(detail, nullptr);
    // heightForWidth gives the height that the wrapped text needs at the label's actual width; a
    // smaller label would cut off its last lines. The next check makes sure that the text really
    // takes more than three lines, since a text on one line would pass this one easily.
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
    EXPECT_GT(detail->height(), 3 * detail->fontMetrics().lineSpacing());
}

// A part that is left out is not created at all, so its accessor gives null, not a hidden widget.
// Callers have to check for null before using it. The parts exist from construction on, which is
// why `bare` is not shown first.
TEST(EmptyState, OptionalPartsAreLeftOut) {
    VantelEmptyState bare(
        {"tray", "Nothing here", std::nullopt, VantelStateSeverity::neutral, false, std::nullopt});
    EXPECT_EQ(bare.detailLabel(), nullptr);
    EXPECT_EQ(bare.actionButton(), nullptr);

    // Declared before the view whose closure refers to it, so it is still there whenever the
    // button runs that closure.
    int runs = 0;
    VantelEmptyState withAction({"tray", "Nothing here", std::nullopt, VantelStateSeverity::neutral, false,
                                 VantelEmptyState::Action{"Add a list", std::nullopt, [&] { ++runs; }}});
    shown(&withAction);
    ASSERT_NE(withAction.actionButton(), nullptr);
    // An action without help text gives an empty tooltip.
    EXPECT_EQ(withAction.actionButton()->toolTip(), "");
    QTest::mouseClick(withAction.actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(EmptyState, PulsesOnlyWithoutReduceMotion) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* state = new VantelEmptyState({"hourglass", "Waiting for Mail Stand-in", std::nullopt,
                                        VantelStateSeverity::neutral, true, std::nullopt});
    layout->addWidget(state);
    // Set on the host before it is shown, so the state meets the setting when it first appears and
    // does not start to pulse.
    KitEnvironment::setReducesMotion(&host, true);
    shown(&host, QSize(400, 300));
    EXPECT_FALSE(state->isPulsing());
    KitEnvironment::setReducesMotion(&host, false);
    // The state is already on screen when the setting changes, so it is told to look at it again.
    state->updateMotion();
    EXPECT_TRUE(state->isPulsing());

    // A few beats, then still, so an idle window does not repaint for good; showing the
    // state again pulses again.
    auto* pulse = state->findChild<QVariantAnimation*>();
    ASSERT_NE(pulse, nullptr);
    // Jumping to the end makes Qt stop the animation, as if its beats had run out, without waiting
    // for them.
    pulse->setCurrentTime(pulse->totalDuration());
    EXPECT_FALSE(state->isPulsing());
    // Qt gives -1 as the total duration of an animation that loops for ever, so a positive value
    // proves that the pulse is finite.
    EXPECT_GT(pulse->totalDuration(), 0);
    host.hide();
    host.show();
    EXPECT_TRUE(state->isPulsing());
}

TEST(Chip, AlwaysTwentySixHighAndDarkerWhilePressed) {
    VantelChipButton chip("Follow up");
    QFont big = chip.font();
    // A font of 40 pixels is taller than the chip, so a height that followed the font would show
    // up here. The width does follow it: the text's advance plus 20 pixels of padding in total.
    big.setPixelSize(40);
    chip.setFont(big);
    shown(&chip);
    EXPECT_EQ(chip.height(), VantelChipButton::chipHeight);
    EXPECT_EQ(chip.width(), chip.fontMetrics().horizontalAdvance("Follow up") + 20);
    // The fill's strength doubles while the chip is pressed, from 0.06 to 0.12. The tolerance
    // allows for an alpha rounded to steps of 1/255, where 0.06 becomes 15/255, about 0.059.
    EXPECT_NEAR(chip.currentFill().alphaF(), 0.06, 0.005);
    chip.setDown(true);
    EXPECT_NEAR(chip.currentFill().alphaF(), 0.12, 0.005);
}

// Both buttons have the same text and differ only in their parent. Neither is shown, so whether
// one draws as a chip has to follow from the flag on its ancestor, not from an earlier painting.
TEST(Chip, MenusAreChipsOnlyInsideAChipMenusSubtree) {
    QWidget plain;
    auto* outside = new VantelMenuButton("List", &plain);
    QWidget chips;
    KitEnvironment::setChipMenus(&chips, true);
    auto* inside = new VantelMenuButton("List", &chips);
    EXPECT_FALSE(outside->drawsChip());
    EXPECT_TRUE(inside->drawsChip());
}

TEST(ContrastEdge, CardsAndChipsShowAnEdgeOnlyUnderIncreasedContrast) {
    // Whether the top edge, mid-way, is drawn unlike the fill just inside it.
    auto hasEdge = [](QWidget& widget, ThemeAppearance appearance) {
        // The same widget is drawn in one look and then in the other, so it has to take up a
        // change of look after it was built.
        KitEnvironment::setAppearance(&widget, appearance);
        // The picture is 120 wide and at least 26 high. The samples lie at x = 60, away from the
        // corners, in row 0 for the edge and row 4 for the fill. A difference in lightness of more
        // than 20, on Qt's scale of 0 to 255, counts as an edge.
        const QImage image = ViewSnapshot::render(widget, QSize(120, std::max(widget.height(), 26)));
        const QColor edge = image.pixelColor(image.width() / 2, 0);
        const QColor inside = image.pixelColor(image.width() / 2, 4);
        return std::abs(edge.lightness() - inside.lightness()) > 20;
    };
    VantelCard card(12);
    EXPECT_FALSE(hasEdge(card, standard));
    EXPECT_TRUE(hasEdge(card, contrast));
    // The card's constructor argument is the padding on all four sides of its content.
    EXPECT_EQ(card.contentLayout()->contentsMargins(), QMargins(12, 12, 12, 12));

    VantelChipButton chip("Tag");
    EXPECT_FALSE(hasEdge(chip, standard));
    EXPECT_TRUE(hasEdge(chip, contrast));
}

TEST(VantelStyle, TokenFractionsFollowTheAppearance) {
    // rgb() leaves the alpha out, so the colour is compared here and its strength separately on
    // the next line.
    EXPECT_EQ(VantelStyle::cardFill(standard).rgb(), QColor(0x16, 0x15, 0x1A).rgb());
    EXPECT_NEAR(VantelStyle::cardFill(standard).alphaF(), 0.05, 0.005);
    EXPECT_NE(VantelStyle::controlBorder(standard).rgb(), VantelStyle::controlBorder(contrast).rgb());
    EXPECT_EQ(VantelStyle::chipFill({true, false}).rgb(), QColor(0xEE, 0xEA, 0xF5).rgb());
    EXPECT_EQ(VantelStyle::pageTitle().pixelSize(), 30);
    EXPECT_TRUE(VantelStyle::pageTitle().bold());
}

namespace {

// A content with a message and progress but no action, details or Outlook link. The tests change
// their own copy of it.
UnavailableContent waitingForMail() {
    UnavailableContent content;
    content.symbol = "hourglass";
    content.title = "Waiting for Mail Stand-in";
    content.message = "Open Mail Stand-in to see your notes.";
    content.severity = UnavailableContent::Severity::waiting;
    content.showsProgress = true;
    return content;
}

}  // namespace

// The waiting severity has no look of its own: it becomes a neutral symbol that pulses. The
// message becomes the state's detail, and showsProgress adds the spinner. The parts not asked for
// must be null.
TEST(UnavailableState, WaitingShowsPulsingNeutralSymbolTextsAndSpinnerOnly) {
    UnavailableStateView view(waitingForMail(), {});
    shown(&view, QSize(480, 400));
    const auto* state = view.emptyState();
    EXPECT_EQ(state->content().severity, VantelStateSeverity::neutral);
    EXPECT_TRUE(state->isPulsing());
    EXPECT_EQ(state->content().title, "Waiting for Mail Stand-in");
    EXPECT_EQ(state->content().detail, QString("Open Mail Stand-in to see your notes."));
    EXPECT_NE(view.spinner(), nullptr);
    EXPECT_EQ(view.detailsCard(), nullptr);
    EXPECT_EQ(view.outlookRow(), nullptr);
    EXPECT_EQ(state->actionButton(), nullptr);
}

TEST(UnavailableState, DetailsInOrderInOneCardAutomationButtonAndOutlookLink) {
    UnavailableContent content = waitingForMail();
    content.severity = UnavailableContent::Severity::attention;
    content.showsProgress = false;
    content.action = UnavailableContent::Action::openAutomationSettings;
    content.details = {"First line", "Second line"};
    content.addToOutlook = true;
    // Both are captured by reference in the closures below, so they are declared before the view.
    int opened = 0;
    QUrl link;
    // In order: what opens the automation settings, a callback not needed here and left empty,
    // what opens a link, and the link itself. The last click shows that the view hands this link
    // to the third one.
    UnavailableStateView view(content, {[&] { ++opened; },
                                        {},
                                        [&](const QUrl& url) { link = url; },
                                        QUrl("https://example.invalid/outlook")});
    shown(&view, QSize(480, 600));
    EXPECT_FALSE(view.emptyState()->isPulsing());
    EXPECT_EQ(view.emptyState()->content().severity, VantelStateSeverity::attention);
    ASSERT_NE(view.detailsCard(), nullptr);
    QStringList lines;
    // Qt lists children in the order in which they were added, so the comparison checks the order
    // of the details. It also shows that the card has no labels besides them.
    for (auto* label : view.detailsCard()->findChildren<KitLabel*>()) lines << label->text();
    EXPECT_EQ(lines, (QStringList{"First line", "Second line"}));

    QPushButton* button = view.emptyState()->actionButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Open Automation Settings");
    EXPECT_EQ(button->toolTip(), "Opens the settings that allow Vantel to read Mail Stand-in");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    ASSERT_NE(view.outlookRow(), nullptr);
    auto* linkButton = view.outlookRow()->findChild<QPushButton*>();
    ASSERT_NE(linkButton, nullptr);
    EXPECT_EQ(linkButton->text(), "Add Vantel to Outlook");
    QTest::mouseClick(linkButton, Qt::LeftButton);
    EXPECT_EQ(link, QUrl("https://example.invalid/outlook"));
}

namespace {

// The inherited fixture brings the pending deletes, their manual timers, and `record`, whose
// closures write their word into `log` when they are run.
struct UndoToastTest : test::PendingDeleteFixture {};

}  // namespace

// Follows one toast through three endings: a wait that runs out, a new delete arriving during the
// fade, and reduced motion. The wait is tested at its exact limit: after 7999 ms the toast still
// shows, and 1 ms later, at 8000, the commit has run.
TEST_F(UndoToastTest, ShowsWhileADeleteWaitsAndTakesNoSpaceOtherwise) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* toast = new UndoToast(deletes);
    layout->addWidget(toast);
    shown(&host, QSize(480, 200));
    // isHidden asks about the toast itself, and a layout gives no space to a hidden widget.
    EXPECT_TRUE(toast->isHidden());

    QCoro::waitFor(deletes.schedule(QUuid::createUuid(), "Note deleted. Older backups may still have it",
                                    record("undo"), record("commit")));
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->message(), "Note deleted. Older backups may still have it");
    EXPECT_EQ(toast->accessibleName(), toast->message());
    EXPECT_TRUE(toast->isAncestorOf(toast->undoButton()));

    timers.advance(7999ms);
    EXPECT_TRUE(toast->isVisible());
    timers.advance(1ms);
    EXPECT_EQ(log, QStringList{"commit"});
    // It fades out, then takes no space.
    EXPECT_TRUE(toast->isFadingOut());
    EXPECT_TRUE(toast->isVisible());
    // The fade runs on the real clock, which the manual timers do not move, so the test has to
    // process events until it ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast->isHidden(); }, 10000));
    EXPECT_FALSE(toast->isFadingOut());

    // A delete that starts while the last one fades out shows at once.
    QCoro::waitFor(deletes.schedule(QUuid::createUuid(), "Tag deleted", record("undo"), record("commit")));
    QCoro::waitFor(deletes.commitNow());
    // The next delete has to arrive during the fade; the test stops here if none is running,
    // because the checks after it would prove nothing.
    ASSERT_TRUE(toast->isFadingOut());
    QCoro::waitFor(deletes.schedule(QUuid::createUuid(), "List deleted", record("undo"), record("commit")));
    EXPECT_FALSE(toast->isFadingOut());
    // Waits for twice the length of a fade, so that an old fade which had not been cancelled would
    // have ended by now and hidden the new message.
    QTest::qWait(UndoToast::fadeMilliseconds * 2);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->message(), "List deleted");

    // Under reduced motion it goes at once.
    KitEnvironment::setReducesMotion(&host, true);
    QCoro::waitFor(deletes.commitNow());
    // Checked without waiting for any fade.
    EXPECT_TRUE(toast->isHidden());
}

// The second click arrives after the first has already settled the delete. Advancing 30 seconds
// goes well past the 8 that a delete waits, so a commit timer left running would add to the log.
// Comparing the whole log catches both a second undo and a late commit.
TEST_F(UndoToastTest, PressingUndoTwiceUndoesOnceAndNeverCommits) {
    QWidget host;
    auto* toast = new UndoToast(deletes);
    toast->attachToBottom(&host);
    shown(&host, QSize(480, 300));
    QCoro::waitFor(deletes.schedule(QUuid::createUuid(), "Tag deleted", record("undo"), record("commit")));
    // QRect's bottom is the last row inside the rectangle, y + height - 1, so a toast that touches
    // the lower edge of a host 300 high ends at 299.
    EXPECT_EQ(toast->geometry().bottom(), host.height() - 1);
    EXPECT_NEAR(toast->geometry().center().x(), 240, 1);
    QPushButton* undo = toast->undoButton();
    undo->click();
    undo->click();
    timers.advance(30s);
    EXPECT_EQ(log, QStringList{"undo"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast->isHidden(); }, 10000));
}

// A text posted before there is a host is dropped and not kept for later: lastText is still empty
// afterwards. Callers have to set the host first.
TEST(AccessibleAnnouncer, PostsToTheLiveLabelOfItsHost) {
    AccessibleAnnouncer announcer;
    announcer.post("dropped: no host yet");
    EXPECT_EQ(announcer.lastText(), "");
    // Declared after the announcer, so the window goes first and the announcer outlives its host.
    QWidget window;
    announcer.setHost(&window);
    announcer.post("Tag deleted. Undo is available.");
    EXPECT_EQ(announcer.lastText(), "Tag deleted. Undo is available.");
}

// The focus ring shows on every painted control, the accent-filled buttons too (where an
// accent ring alone is the colour of the fill): near the control's left edge, mid-way down,
// the focused picture differs clearly from the unfocused one.
TEST(FocusRing, ShowsOnEveryPaintedControl) {
    // Gives the largest change of colour among the first five pixels of the middle row, adding up
    // the red, green and blue differences. A pixel going from (100, 60, 200) to (180, 120, 210)
    // scores 80 + 60 + 10 = 150 and passes the limit of 120. Taking the largest means that the
    // ring need not fill all five pixels.
    const auto maxDifference = [](const QImage& one, const QImage& other) {
        int most = 0;
        const int y = one.height() / 2;
        for (int x = 0; x < 5; ++x) {
            const QColor a = one.pixelColor(x, y), b = other.pixelColor(x, y);
            most = std::max(most, std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                      std::abs(a.blue() - b.blue()));
        }
        return most;
    };
    struct Row {
        const char* name;
        std::function<QPushButton*(QWidget*)> make;
    };
    const Row rows[] = {
        {"the purple button",
         [](QWidget* parent) { return new VantelProminentButton("Save", false, parent); }},
        {"a large purple button",
         [](QWidget* parent) { return new VantelProminentButton("Add", true, parent); }},
        {"a chip", [](QWidget* parent) { return new VantelChipButton("Follow up", parent); }},
    };
    for (const Row& row : rows) {
        VantelWindowBackground window;
        auto* layout = new QVBoxLayout(&window);
        QPushButton* control = row.make(&window);
        layout->addWidget(control);
        // Gives the focus somewhere else to be, so that the first picture shows the control
        // without it.
        auto* other = new QLineEdit(&window);
        layout->addWidget(other);
        window.show();
        // A widget has the focus only in the active window, so the window is activated, and the
        // events are processed, before the focus is moved.
        window.activateWindow();
        QApplication::processEvents();
        other->setFocus(Qt::TabFocusReason);
        const QImage unfocused = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        // Without the focus both pictures would be the same, and the failure would wrongly point
        // at the ring.
        ASSERT_TRUE(control->hasFocus()) << row.name;
        const QImage focused = control->grab().toImage();
        EXPECT_GT(maxDifference(unfocused, focused), 120) << row.name;
    }
}

// A disclosure reads as the screen shows it: expandable, collapsed until opened, never a
// checked toggle.
TEST(DisclosureButton, ReadsExpandedOrCollapsedAsItShows) {
    DisclosureButton button("Everything that changes");
    // Qt keeps and owns this interface, so the test must not delete it. It reads the button live:
    // each call to state() gives the values of that moment.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&button);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Name), "Everything that changes");
    EXPECT_TRUE(element->state().expandable);
    EXPECT_TRUE(element->state().collapsed);
    EXPECT_FALSE(element->state().expanded);
    EXPECT_EQ(button.arrowType(), Qt::RightArrow);
    // Opens the button through its accessibility action, as a screen reader would, not with a
    // click. The action is called toggle, yet the state must still not read as checkable or
    // checked.
    element->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(button.isOpen());
    EXPECT_TRUE(element->state().expanded);
    EXPECT_FALSE(element->state().collapsed);
    EXPECT_FALSE(element->state().checkable || element->state().checked);
    EXPECT_EQ(button.arrowType(), Qt::DownArrow);
}
