// The diagnostics window's content over a monitor whose source answers from a script.
#include "App/Diagnostics/Views/DiagnosticsView.h"
#include "Mail/ChosenThunderbird.h"
#include "Mail/SelectionMonitor.h"
#include "Notes/Editor/EditorFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Checks the diagnostics window over a real SelectionMonitor whose source is a script, so a test
// decides what each read returns. A test sets source->access, calls pollOnce() to take one read
// through the monitor to its end, then looks at the view's title, rows or change log. The source
// also records whether each read asked for content, which lets a test follow a checkbox from the
// view through the monitor to the source. Pictures are saved only when VANTEL_SHOTS names a
// folder.
void keepShot(QWidget& widget, const QString& name) {
    const QByteArray folder = qgetenv("VANTEL_SHOTS");
    if (folder.isEmpty()) return;
    // Queued layout and update events run first, so the picture shows the state the test has just
    // set.
    QCoreApplication::processEvents();
    QDir().mkpath(QString::fromUtf8(folder));
    widget.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class ScriptedSource final : public SelectionSource {
public:
    QCoro::Task<MailObservation> observe(bool includeContent) override {
        asked.push_back(includeContent);
        // Content is added to a copy. The scripted access itself stays without it, so a later read
        // with includeContent false carries no content length.
        MailAccess reading = access;
        if (includeContent && reading.selectedMessage()) {
            SelectedMessage message = *reading.selectedMessage();
            message.contentLength = Field<long long>::value(1234);
            reading = MailAccess::message(message);
        }
        // The latency is in seconds: 0.042 appears in the change log as "42 ms".
        co_return MailObservation{reading, 0.042, Clock::WallTime(std::chrono::seconds(1'700'000'000))};
    }
    MailAccess access = MailAccess::noSelection();
    // One entry per read, in order; back() is the latest and needs at least one poll before it.
    std::vector<bool> asked;
};

// Fields left unset here keep their defaults: the mailbox row then reads "empty", and content
// length has no row at all.
SelectedMessage sampleMessage() {
    SelectedMessage m;
    m.messageID = Field<QString>::value("abc@example.com");
    m.subject = Field<QString>::value("Interview slot");  // 14 characters
    m.sender = Field<QString>::unavailable(-1728);
    m.recipientCount = Field<long long>::value(3);
    // Seconds since 1970: 2025-03-04 09:15:30 UTC, the text the revealed row must show.
    m.dateReceived = Field<Clock::WallTime>::value(Clock::WallTime(std::chrono::seconds(1'741'079'730)));
    return m;
}

class DiagnosticsViewTest : public EditorFixture {
protected:
    // Makes the asynchronous poll synchronous for the tests: it returns only after the monitor's
    // task has finished.
    void pollOnce() {
        QEventLoop loop;
        bool done = false;
        // The lambda captures nothing and takes references as parameters, because the lambda
        // object is gone after this statement while its coroutine may still be suspended. The
        // referenced locals live on until the loop below ends.
        [](SelectionMonitor& monitor, bool& done, QEventLoop& loop) -> QCoro::Task<void> {
            auto polling = monitor.pollOnce();
            co_await polling;
            done = true;
            loop.quit();
        }(monitor, done, loop);
        // A poll that finished without suspending has already called quit(), which does nothing to
        // a loop not yet running; entering exec() then would never return.
        if (!done) loop.exec();
    }
    QString row(const QString& label) {
        for (const auto& [name, value] : view.fieldRows())
            if (name == label) return value;
        // A marker of its own, so that a missing row can't be mistaken for one whose value is
        // empty.
        return QStringLiteral("<no row>");
    }

    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    SelectionMonitor monitor{source,
                             []() -> QCoro::Task<std::optional<MailAccess>> { co_return std::nullopt; }};
    int safetyCopies = 0;
    QString localModel = QStringLiteral("looking at http://127.0.0.1:11434/v1");
    // Declared last: it is built from the monitor and from closures over the members above, and is
    // destroyed before them.
    DiagnosticsView view{
        {&monitor, &model, [this] { ++safetyCopies; }, &clock, [this] { return localModel; }}};
};

TEST_F(DiagnosticsViewTest, RequestPermissionIsOfferedOnlyWhereTheMailClientHasAPermission) {
    auto button = [](const DiagnosticsView& shown) {
        for (QPushButton* found : shown.findChildren<QPushButton*>())
            if (found->text() == QStringLiteral("Request Permission")) return found;
        return static_cast<QPushButton*>(nullptr);
    };
    ASSERT_NE(button(view), nullptr);
    // isVisibleTo() asks whether the button would show if the view did, so neither view has to be
    // opened.
    EXPECT_TRUE(button(view)->isVisibleTo(&view));
    // Has to exist before the second view is built; the fixture's view was built without it and
    // keeps its button.
    ChosenThunderbird thunderbird;
    DiagnosticsView withThunderbird{{&monitor, &model, [] {}, &clock, [] { return QString(); }}};
    ASSERT_NE(button(withThunderbird), nullptr);
    EXPECT_FALSE(button(withThunderbird)->isVisibleTo(&withThunderbird));
}

TEST_F(DiagnosticsViewTest, TheLocalModelLineFollowsTheLaunchsAnswer) {
    view.redrawNoteBlock();
    EXPECT_EQ(view.localModelLine(), QStringLiteral("Local model: looking at http://127.0.0.1:11434/v1"));
    // Changing the string alone tells the view nothing; the next redraw calls the closure again
    // and picks up the new answer.
    localModel = QStringLiteral("found at http://127.0.0.1:11434/v1, model llama3.2");
    view.redrawNoteBlock();
    EXPECT_EQ(view.localModelLine(),
              QStringLiteral("Local model: found at http://127.0.0.1:11434/v1, model llama3.2"));
}

TEST_F(DiagnosticsViewTest, BeforeTheFirstPollOnlyTheIndicatorAndThenTheStateWithoutAMatrix) {
    view.show();
    EXPECT_EQ(view.stateTitle(), "");
    EXPECT_TRUE(view.fieldRows().isEmpty());
    // Only the first two lines are compared, so the block may have more below them.
    EXPECT_EQ(view.noteBlockLines().mid(0, 2),
              (QStringList{"The note follows Mail Stand-in", "Mail Stand-in #none · Note #none"}));
    pollOnce();
    EXPECT_EQ(view.stateTitle(), "No selection");
    EXPECT_TRUE(view.fieldRows().isEmpty());
    view.safetyCopiesButton()->click();
    EXPECT_EQ(safetyCopies, 1);
}

TEST_F(DiagnosticsViewTest, FieldsShowDigestsUntilRevealed) {
    source->access = MailAccess::message(sampleMessage());
    view.show();
    pollOnce();
    EXPECT_EQ(view.stateTitle(),
              "Message selected, Message-ID digest " + SelectionMonitor::digest("abc@example.com"));
    EXPECT_EQ(row("Subject"), "present (len 14, #" + SelectionMonitor::digest("Interview slot") + ")");
    // Numbers are measured and digested as their decimal text: 3 becomes "3", with length 1.
    EXPECT_EQ(row("Recipients (to+cc)"), "present (len 1, #" + SelectionMonitor::digest("3") + ")");
    EXPECT_EQ(row("Sender"), "error -1728");
    EXPECT_EQ(row("Mailbox"), "empty");
    EXPECT_EQ(row("Content length"), "<no row>");
    keepShot(view, "diagnostics-message");

    // No poll follows, so the rows must be redrawn from the observation the view already has.
    view.revealBox()->setChecked(true);
    EXPECT_EQ(row("Subject"), "Interview slot");
    EXPECT_EQ(row("Recipients (to+cc)"), "3");
    EXPECT_EQ(row("Date received"), "2025-03-04 09:15:30 +0000");
    keepShot(view, "diagnostics-revealed");
    view.revealBox()->setChecked(false);
    EXPECT_EQ(row("Message-ID").left(12), "present (len");
}

TEST_F(DiagnosticsViewTest, TheContentProbeAddsItsRowAndClosingTurnsItOff) {
    source->access = MailAccess::message(sampleMessage());
    view.show();
    view.probeBox()->setChecked(true);
    EXPECT_TRUE(monitor.includeContentProbe());
    pollOnce();
    // Shows that the checkbox reached the source itself and not just the monitor's flag.
    EXPECT_EQ(source->asked.back(), true);
    EXPECT_EQ(row("Content length"), "present (len 4, #" + SelectionMonitor::digest("1234") + ")");
    // Closing must also clear the monitor's flag, since the monitor outlives the window and would
    // go on asking for content.
    view.close();
    EXPECT_FALSE(monitor.includeContentProbe());
    pollOnce();
    EXPECT_EQ(source->asked.back(), false);
}

TEST_F(DiagnosticsViewTest, PollSwitchesTheApplicationsPolling) {
    view.show();
    view.pollBox()->click();
    EXPECT_TRUE(monitor.isPolling());
    view.pollBox()->click();
    EXPECT_FALSE(monitor.isPolling());
}

TEST_F(DiagnosticsViewTest, ANoSelectionScreenshotWithTheChangeLog) {
    view.show();
    pollOnce();
    source->access = MailAccess::message(sampleMessage());
    pollOnce();
    // One entry for the first "no selection" and one for the change to a message.
    EXPECT_EQ(view.changeLog()->count(), 2);
    EXPECT_TRUE(view.changeLog()->item(0)->text().contains("42 ms"));
    source->access = MailAccess::noSelection();
    pollOnce();
    keepShot(view, "diagnostics-no-selection");
}

TEST(DiagnosticsWaiting, TheWaitingLineAppearsAfterTwoSeconds) {
    const Clock::MonotonicTime start{};
    // 2500 ms is over the limit and is cut down to whole seconds, "2 s"; exactly 2000 ms is not
    // yet over it and gives no line.
    EXPECT_EQ(DiagnosticsView::waitingLine(start, start + 2500ms), "Mail Stand-in hasn't answered for 2 s.");
    EXPECT_EQ(DiagnosticsView::waitingLine(start, start + 1900ms), std::nullopt);
    EXPECT_EQ(DiagnosticsView::waitingLine(start, start + 2000ms), std::nullopt);
    EXPECT_EQ(DiagnosticsView::waitingLine(std::nullopt, start + 5s), std::nullopt);
}

}  // namespace
}  // namespace vantel::test
