// The Home window's content as the application builds it: a HomeView over the
// environment's Home model, tracker model, preferences, inbox scanner and scene
// defaults, with the application's page table. Each opening builds the content anew.
//
// The page table starts empty: each area that builds a Home page registers it in
// registerPages() (one line per page kind), and a page not registered shows its
// section's empty state. Main thread only; the environment outlives every window.
#pragma once

#include "App/Demo/DemoScreens.h"
#include "Home/Views/HomePageFactory.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace vantel {

class Announcer;
class AppEnvironment;
class HomeModel;
class InternshipsModel;

class HomeWindowContent {
public:
    // `openNoteWindow` brings up the note window (AppWindows::show("main")); `app` is what
    // the palette reaches outside Home (the email-rules count is filled in here).
    static std::function<QWidget*()> factory(AppEnvironment& environment,
                                             std::function<void()> openNoteWindow,
                                             Announcer* announcer = nullptr, HomeAppActions app = {});

    // The application's Home pages.
    static const HomePageFactory& pages();
    static void registerPages(HomePageFactory& pages);
    // Brings up the Settings window at the page stored last; set by the application shell.
    static std::function<void()>& openSettings();
};

// The demo screens' hold on Home: its page and flags, a company, a tracker item.
class ModelDemoHome final : public DemoHome {
public:
    ModelDemoHome(HomeModel& home, InternshipsModel& trackers) : home_(home), trackers_(trackers) {}

    QString section() const override;
    void setSection(const QString& section) override;
    bool flag(Flag flag) const override;
    void setFlag(Flag flag) override;
    QCoro::Task<void> showCompany(const QString& name) override;
    QCoro::Task<void> selectFirstTrackerItem() override;

private:
    HomeModel& home_;
    InternshipsModel& trackers_;
};

}  // namespace vantel
