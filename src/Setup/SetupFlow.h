// The model of the setup pages: the choices being made, the page shown, which pages
// exist for these choices, and the two ends of setup. finish() and skip() write into the
// preferences store through its setters (never the database) and record setup version 1.
//
// Main thread only. choicesChanged and pageChanged are emitted only on a real change.
#pragma once

#include "Setup/SetupChoices.h"
#include "Setup/SetupPage.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace vantel {

class PreferencesStore;

class SetupFlow final : public QObject {
    Q_OBJECT
public:
    // What finishing asks its caller to start: the first inbox scan over this range, or
    // nothing (empty).
    struct FinishOutcome {
        std::optional<ScanRange> scan;
        bool operator==(const FinishOutcome&) const = default;
    };

    // A first run starts from the usual choices; otherwise from the settings as they are.
    SetupFlow(PreferencesStore& preferences, bool isFirstRun, QObject* parent = nullptr);

    const SetupChoices& choices() const { return choices_; }
    void setChoices(const SetupChoices& choices);
    SetupPage page() const { return page_; }
    void setPage(SetupPage page);
    bool isFirstRun() const { return isFirstRun_; }
    PreferencesStore& preferences() const { return preferences_; }

    // Every page, with the job-emails page only while the usage is job hunting.
    std::vector<SetupPage> visiblePages() const;
    // "2 of 5"; none on welcome, done and a page that is not visible.
    std::optional<QString> stepLabel() const;
    // Steps through the visible pages; a step that would leave them does nothing.
    void move(int by);
    // The starter to make when setup finishes: only for work usage.
    std::optional<StarterTracker> trackerToMake() const;

    FinishOutcome finish();
    void skip();

Q_SIGNALS:
    void choicesChanged();
    void pageChanged();

private:
    void apply(const SetupChoices& choices);

    PreferencesStore& preferences_;
    const bool isFirstRun_;
    SetupChoices choices_;
    SetupPage page_ = SetupPage::welcome;
};

}  // namespace vantel
