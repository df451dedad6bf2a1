// The main road through the note window, for real: the stand-in plays the mail client,
// the provider runs our own helper, the monitor feeds the note editor model, and the
// note window shows and edits the note, saved in a notes database under a fresh
// XDG_DATA_HOME that is opened again half-way.
#include "Appearance/PreferencesStore.h"
#include "Appearance/Views/UnavailableStateView.h"
#include "Appearance/Views/VantelEmptyState.h"
#include "Doubles/RecordingAnnouncer.h"
#include "Mail/MailProvider.h"
#include "Mail/SelectionMonitor.h"
#include "Mail/StandInReader.h"
#include "MailTestSupport.h"
#include "Markdown/Views/MarkdownEditor.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "Notes/Views/ElidedLabel.h"
#include "Notes/Views/NoteEditorView.h"
#include "Notes/Views/NoteHeaderView.h"
#include "Notes/Views/NoteStatusLabel.h"
#include "StandInProcess.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// Runs one long test through the whole chain with real time and a real store. StandInProcess sets
// the selected message, SelectionMonitor polls the provider and passes readings to the model of
// the current NoteWindow, and the test reads the outcome back from the view. Nothing here can be
// stepped by hand, so each step waits until its condition holds. FreshDataHome must exist before
// the first NoteWindow, which opens the store at its default place. The two subjects are the ones
// expected for messages 4101 and 4102.
const QString subjectA = QStringLiteral("Interview schedule for next week");
const QString subjectB = QStringLiteral("Candidatura: próxima etapa — entrevista técnica");

// Points XDG_DATA_HOME at a fresh folder for the object's life.
class FreshDataHome {
public:
    // The old value is read in the initializer list, before the body overwrites it.
    FreshDataHome() : saved_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", folder_.path().toLocal8Bit());
    }
    // A variable that was unset comes back empty, which the XDG rules treat the same way. The
    // folder itself goes after this, with the members.
    ~FreshDataHome() { qputenv("XDG_DATA_HOME", saved_); }

private:
    test::TemporaryFolder folder_;
    QByteArray saved_;
};

// One run of the note window: the store opened afresh, the model and the window over it.
struct NoteWindow {
    // The members are built in the order they are declared: the store, then the model over it,
    // then the view over the model. Keep that order when adding one.
    explicit NoteWindow(PreferencesStore& preferences, RecordingAnnouncer& announcer)
        : store(std::make_unique<NoteStore>(NoteStore::defaultURL())),
          model(store, MessageIdentityService(), Clock::system(), Timers::system(), announcer) {
        model.setAutosaveDelay(1s);
        NoteEditorView::Options options;
        options.announcer = &announcer;
        view = std::make_unique<NoteEditorView>(model, preferences, std::function<void()>{}, options);
        view->resize(480, 560);
        view->show();
    }
    // The view works on the model, so it has to go first.
    ~NoteWindow() { view.reset(); }

    // This and the next two give an empty string when the pane has no such widget, so they can be
    // polled in whatever state the window is.
    QString title() const { return view->header() ? view->header()->titleLabel()->text() : QString(); }
    QString text() const { return view->editor() ? view->editor()->textView()->rawText() : QString(); }
    QString placeholder() const {
        auto* state = view->placeholderView();
        return state != nullptr ? state->emptyState()->content().title : QString();
    }
    // The title alone isn't enough: the wait must also last until the writing pane is up and the
    // switch has ended.
    bool shows(const QString& subject) const {
        return view->currentPane().which == NoteEditorView::Pane::Case::writing && title() == subject &&
               !model.isSwitching();
    }
    // Asks both the status line and the model, so a wait doesn't end while either still lags
    // behind.
    bool saved() const {
        return view->statusLabel()->status().which == NoteStatus::Case::saved && !model.isDirty();
    }
    // Ctrl+End moves the caret behind the existing text, so typing adds to it.
    void type(const QString& text) {
        view->requestFocus();
        QTest::keyClick(view->editor()->textView(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(view->editor()->textView(), text);
    }

    NoteStoreActor store;
    NoteEditorModel model;
    std::unique_ptr<NoteEditorView> view;
};

TEST(NoteWindowMainRoad, SelectTypeSwitchReopenAndMailFaults) {
    test::PrivateRuntimeFolder runtime;
    FreshDataHome data;
    test::StandInProcess mail;
    auto preferences = PreferencesStore::ephemeral();
    RecordingAnnouncer announcer;

    auto provider =
        std::make_shared<MailProvider>(std::make_shared<StandInReader>(), &MailProvider::systemIsMailRunning,
                                       nullptr, std::chrono::nanoseconds(2s), BackoffPolicy{});
    SelectionMonitor monitor(provider);
    auto window = std::make_unique<NoteWindow>(*preferences, announcer);
    // Captures the variable and not the window in it, so readings also reach the window built
    // later.
    monitor.setOnSelectionChange(
        [&](const MailObservation& reading) { window->model.selectionChanged(reading); });
    const auto until = [](auto predicate) { return test::spinUntil(predicate, 60000); };
    monitor.start(std::chrono::nanoseconds(50ms));

    mail.select({4101});
    // On a timeout the placeholder's title tells which state the window was stuck in.
    ASSERT_TRUE(until([&] { return window->shows(subjectA); })) << window->placeholder().toStdString();
    EXPECT_EQ(window->text(), "");
    window->type("first note");
    EXPECT_EQ(window->model.draft(), "first note");
    ASSERT_TRUE(until([&] { return window->saved(); }));  // past the autosave

    mail.select({4102});
    ASSERT_TRUE(until([&] { return window->shows(subjectB); }));
    // The first note's text must not be carried over to an email that has no note yet.
    EXPECT_EQ(window->text(), "");
    window->type("second note");
    ASSERT_TRUE(until([&] { return window->saved(); }));

    mail.select({4101});
    ASSERT_TRUE(until([&] { return window->shows(subjectA); }));
    EXPECT_EQ(window->text(), "first note");

    // Quit and start again: a new store over the same file, the current reading first.
    window.reset();
    // The variable is empty between the reset and this line, so nothing that lets the monitor
    // report may come between them.
    window = std::make_unique<NoteWindow>(*preferences, announcer);
    ASSERT_TRUE(monitor.current());
    // The selection hasn't changed since the restart, so the new model is handed the last reading
    // instead of waiting for a change.
    window->model.selectionChanged(*monitor.current());
    ASSERT_TRUE(until([&] { return window->shows(subjectA); }));
    EXPECT_EQ(window->text(), "first note");

    mail.control("permission", {{"state", "refused"}});
    ASSERT_TRUE(until([&] { return window->placeholder() == "Allow Vantel to read Mail Stand-in"; }));
    mail.control("reset");
    mail.stop();
    ASSERT_TRUE(until([&] { return window->placeholder() == "Mail Stand-in isn't open"; }));
    monitor.stop();
    // With the monitor stopped no new reading is started, and the last one gets time to end before
    // the objects it uses are destroyed.
    ASSERT_TRUE(test::spinUntil([&] { return !provider->isBusy(); }, 10000));
}

}  // namespace
