// The Home window's content over the Home model (in-memory organiser, held calls), a
// tracker model without a store (its state set by the test), a preferences store and
// the scene defaults, with a page factory the test fills.
#pragma once

#include "../Model/HomeFixture.h"
#include "Appearance/PreferencesStore.h"
#include "Doubles/InMemoryDefaults.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/HomeSidebar.h"
#include "Home/Views/HomeToolbar.h"
#include "Home/Views/HomeView.h"
#include "Tracker/InternshipsModel.h"

#include <QApplication>
#include <QLabel>

namespace vantel::test {

class HomeViewTest : public HomeTest {
protected:
    HomeViewTest() {
        acme = file("a1", "Acme", Clock::WallTime(std::chrono::hours(24 * 100)));
        file("b1", "Birch", Clock::WallTime(std::chrono::hours(24 * 90)));
        run(model->refresh());
        acmeThread = threadOf("a1");
        trackers.setTrackers({builtIn, custom});
    }
    ~HomeViewTest() override { view.reset(); }

    HomeView& make() {
        HomeView::Inputs inputs;
        inputs.home = model.get();
        inputs.trackers = &trackers;
        inputs.preferences = &preferences;
        inputs.sceneDefaults = &scene;
        inputs.pages = &pages;
        inputs.openNoteWindow = [this] { ++noteWindowOpened; };
        view = std::make_unique<HomeView>(std::move(inputs));
        view->resize(860, 560);
        view->show();
        settle();
        return *view;
    }
    // A page that is a label naming its kind.
    void registerLabel(HomePageFactory::Kind kind, const QString& name) {
        pages.registerPage(kind, [name](const HomePageContext&) {
            auto* label = new QLabel(name);
            label->setObjectName(name);
            return HomePage{label, {}};
        });
    }
    QString pageName() const {
        QWidget* page = view->pageWidget();
        if (auto* label = qobject_cast<QLabel*>(page)) return label->objectName();
        return page ? QString::fromLatin1(page->metaObject()->className()) : QString();
    }

    const TrackerInfo builtIn{TrackerInfo::internshipsID(), "Applications", true, std::nullopt};
    const TrackerInfo custom{QUuid("{11111111-2222-3333-4444-555555555555}"), "Grants", false, std::nullopt};
    InMemoryDefaults user;
    InMemoryDefaults scene;
    PreferencesStore preferences{user};
    InternshipsModel trackers{nullptr};
    HomePageFactory pages;
    std::unique_ptr<HomeView> view;
    int noteWindowOpened = 0;
    QUuid acme, acmeThread;
};

}  // namespace vantel::test
