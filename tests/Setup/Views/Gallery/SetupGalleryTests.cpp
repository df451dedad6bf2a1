// Every setup page, the mail page's states, the skip sheet, the done page with its scan
// row and the logo, drawn offscreen into <build>/snapshots/setup-*.png to look at.
#include "Setup/Views/DrawnLogo.h"
#include "Setup/Views/SetupFixture.h"
#include "Setup/Views/SkipSheet.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

// Walks a setup window through its pages and states and saves pictures of them for a person to
// look at; the few assertions check that a picture was saved, the width and that the sheet exists.
// A window test calls open first, because page and shoot both reach through view. page puts the
// choices and the page into the flow, and shoot lets the window settle before drawing it. The font
// is pinned and motion stilled up front, so neither varies the pictures.
struct SetupGallery : ::testing::Test, SetupWindowFixture {
    SetupGallery() {
        ViewSnapshot::pinFont();
        // open reads this flag as it builds a window, so it has to be set before the first open.
        stillMotion = true;
    }
    void settle() {
        // Several passes, because handling one event can post another, as a layout after a page
        // change does.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    void shoot(const QString& name) {
        settle();
        const QString path = ViewSnapshot::save(*view, "setup-" + name, view->size());
        EXPECT_FALSE(path.isEmpty());
        EXPECT_EQ(view->width(), 640);
    }
    // Edits a copy of the flow's present choices and sets them before moving, so the page appears
    // with them in place. Each call starts from what the flow holds, not from defaults.
    void page(SetupPage page, std::function<void(SetupChoices&)> change = {}) {
        SetupChoices choices = wizard().flow().choices();
        if (change) change(choices);
        wizard().flow().setChoices(choices);
        wizard().flow().setPage(page);
    }
};

TEST_F(SetupGallery, EveryPage) {
    open(true);
    shoot("welcome");
    page(SetupPage::place);
    shoot("place");
    wizard().choose(SetupWord::presence, "tray and taskbar");
    shoot("place-squiggled");
    page(SetupPage::use);
    shoot("use-everything");
    page(SetupPage::use, [](SetupChoices& c) { c.usage = MailUsage::both; });
    shoot("use-work");
    page(SetupPage::internships, [](SetupChoices& c) { c.sort = true; });
    shoot("internships-sorting");
    page(SetupPage::internships, [](SetupChoices& c) { c.sort = false; });
    shoot("internships-not-sorting");
    page(SetupPage::online);
    shoot("online");
    wizard().requestSkip();
    settle();
    ASSERT_TRUE(view->skipSheet());
    // shoot draws only view, so the sheet is saved by itself, at the size it asks for.
    ViewSnapshot::save(*view->skipSheet(), "setup-skip-sheet", view->skipSheet()->sizeHint());
    wizard().keepGoing();
    page(SetupPage::done);
    shoot("done");
}

TEST_F(SetupGallery, MailPageStates) {
    const std::vector<std::tuple<QString, MailClient, std::optional<MailAutomationAccess>, bool>> states{
        {"unknown", MailClient::appleMail, std::nullopt, false},
        {"not-running-note", MailClient::appleMail, MailAutomationAccess::mailNotRunning, true},
        {"denied", MailClient::appleMail, MailAutomationAccess::denied, false},
        {"allowed", MailClient::appleMail, MailAutomationAccess::allowed, false},
        {"gmail", MailClient::gmail, std::nullopt, false},
        {"both", MailClient::both, MailAutomationAccess::allowed, false},
    };
    for (const auto& [name, client, access, note] : states) {
        open(true);
        // client is a structured binding, which a lambda can't capture by name before C++20, so it
        // is copied into a capture of its own.
        page(SetupPage::mail, [client = client](SetupChoices& c) { c.client = client; });
        settle();
        if (access) {
            asker->checked = *access;
            QCoro::waitFor(wizard().refreshMailAccess());
            if (note) QCoro::waitFor(wizard().askMail());
            // The asker outlives each window, so its answer is put back before the next state
            // opens one.
            asker->checked = MailAutomationAccess::notAsked;
        }
        shoot("mail-" + name);
    }
}

TEST_F(SetupGallery, Logo) {
    // open isn't called here, so stillMotion has no effect and the drawing can be caught at its
    // start.
    DrawnLogo logo;
    logo.show();
    logo.drawIn();
    QCoreApplication::processEvents();
    EXPECT_EQ(logo.drawn()[0], 0);  // nothing for the first 0.15 seconds
    ViewSnapshot::save(logo, "setup-logo-start", QSize(74, 74));
}

}  // namespace
}  // namespace vantel::test
