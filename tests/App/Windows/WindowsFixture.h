// The windows over a note editor on an in-memory store, virtual timers and in-memory
// defaults, with quit alerts that answer as told.
#pragma once

#include "App/Windows/WindowsSetup.h"
#include "Appearance/PreferencesStore.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryNoteStore.h"
#include "Doubles/ManualTimers.h"
#include "Mail/SelectionMonitor.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Support/Timers.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace vantel::test {

inline SelectedMessage message(const QString& name) {
    SelectedMessage m;
    m.messageID = Field<QString>::value(name + QStringLiteral("@example.com"));
    m.accountID = Field<QString>::value(QStringLiteral("account-1"));
    m.subject = Field<QString>::value(QStringLiteral("Subject ") + name);
    return m;
}

// Without a hold both coroutines run to their end inside the call, so a test can check the outcome
// right after asking to quit.
class AnsweringAlerts final : public QuitAlerts {
public:
    QCoro::Task<QuitGuard::Choice> askUser(bool canSave, std::optional<QString>) override {
        // Recorded before any wait, so a test sees the question while it is still open.
        asked.push_back(canSave);
        if (holdQuestion) {
            // Shared between this coroutine and the open list, so either may let go of it first.
            auto shown = std::make_shared<EditorDelay>();
            open.push_back(shown);
            co_await *shown;
        }
        // Read after the wait: an answer changed while the question is held is the one returned.
        co_return answer;
    }
    QCoro::Task<void> inform(QString message, QString) override {
        informed.push_back(message);
        if (holdInform) {
            auto shown = std::make_shared<EditorDelay>();
            open.push_back(shown);
            co_await *shown;
        }
        co_return;
    }
    // Answers the alerts left open, oldest first.
    void answerOpen() {
        while (!open.empty()) {
            auto shown = open.front();
            // Taken off the list before finishing, since the resumed coroutine may open another
            // alert and add to the same list; the loop then answers that one too.
            open.erase(open.begin());
            shown->finish(true);
        }
    }
    // While set, the question or the explaining alert stays on screen until answerOpen().
    bool holdQuestion = false;
    bool holdInform = false;
    std::vector<std::shared_ptr<EditorDelay>> open;
    QuitGuard::Choice answer = QuitGuard::Choice::cancel;
    std::vector<bool> asked;
    std::vector<QString> informed;
};

// Reports no selection at every look, so the tests hand emails to the editor themselves.
class StillSource final : public SelectionSource {
public:
    QCoro::Task<MailObservation> observe(bool) override {
        ++reads;
        co_return MailObservation{MailAccess::noSelection(), 0, {}};
    }
    int reads = 0;
};

class WindowsFixture : public ::testing::Test {
protected:
    // With autosave off a draft stays dirty until a test saves, reverts or quits.
    WindowsFixture() { editor.setAutosaveDelay(std::nullopt); }
    // The setup holds plain pointers to the other members, so it has to go before them.
    ~WindowsFixture() override { setup.reset(); }

    WindowsSetup::Inputs inputs() {
        WindowsSetup::Inputs in;
        in.preferences = &preferences;
        in.sceneDefaults = &defaults;
        in.editor = &editor;
        in.monitor = &monitor;
        // The hour's interval keeps further looks out of a test's run.
        in.followMail = [this] {
            ++follows;
            monitor.start(std::chrono::hours(1));
        };
        in.noteContent = [](QWidget* parent) { return new QLabel(QStringLiteral("note"), parent); };
        // Asked at the time of closing, so a test may change noTray after inputs().
        in.closeEndsApplication = [this] { return noTray; };
        // Only counts, so the test process lives on and can tell one termination from two.
        in.terminate = [this] { ++terminations; };
        in.alerts = &alerts;
        in.timers = &timers;
        return in;
    }
    void build() { build(inputs()); }
    // The old setup is destroyed only after the new one exists; reset it first when building
    // twice.
    void build(WindowsSetup::Inputs in) { setup = WindowsSetup::create(std::move(in)); }
    void launch() {
        setup->launch();
        QApplication::processEvents();
    }
    // A dirty draft on a shown note.
    void typeDraft(const QString& text) {
        editor.selectionChanged({MailAccess::message(message(QStringLiteral("a"))), 0.1, clock.now()});
        // A failed ASSERT leaves this helper only, and the calling test carries on.
        ASSERT_TRUE(editor.session());
        editor.setDraft(text);
        ASSERT_TRUE(editor.isDirty());
    }

    // Members are built in this order and take references to earlier ones, the editor to the
    // store, clock and timers, so keep the order.
    ManualClock clock;
    ManualTimers timers;
    InMemoryNoteStore store{clock};
    NoteEditorModel editor{store, MessageIdentityService(), clock, timers};
    InMemoryDefaults defaults;
    PreferencesStore preferences{defaults, [](AppearanceMode) {}};
    std::shared_ptr<StillSource> source = std::make_shared<StillSource>();
    SelectionMonitor monitor{
        source, []() -> QCoro::Task<std::optional<MailAccess>> { co_return std::nullopt; }, clock};
    AnsweringAlerts alerts;
    bool noTray = true;
    int follows = 0;
    int terminations = 0;
    std::unique_ptr<WindowsSetup> setup;
};

}  // namespace vantel::test
