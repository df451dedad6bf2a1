/*
 * Checks the tray menu as data, then the drawing of its icon. Menu tests fill an Inputs value,
 * build the entries and turn them into indented text lines with describe, so a whole menu can be
 * compared at once; one test takes its inputs from a real database file. Icon tests look at path
 * coordinates and at rendered pixels. The last test covers the deadline titles, which are worked
 * out from a summary before the menu is built.
 */
#include "App/Shell/Tray/MenuBarIcon.h"
#include "App/Shell/Tray/MenuBarMenu.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Stores/NoteStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

using namespace vantel;

// Lets GoogleTest print strings readably in failures. It has to stay outside the unnamed
// namespace, since GoogleTest finds it by argument-dependent lookup in the namespace of QString.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// One line per entry: kind, title, then [shortcut] and (symbol) when set; a submenu's
// entries follow it indented.
QStringList describe(const std::vector<MenuBarItem>& items, const QString& indent = {}) {
    QStringList lines;
    for (const MenuBarItem& item : items) {
        QString line = indent;
        switch (item.kind) {
            case MenuBarItem::Kind::separator:
                lines << indent + "---";
                // Continues the loop over the items, not the switch, so a separator adds no title
                // line and no children.
                continue;
            case MenuBarItem::Kind::header:
                line += "# ";
                break;
            case MenuBarItem::Kind::text:
                line += "~ ";
                break;
            case MenuBarItem::Kind::submenu:
                line += "> ";
                break;
            case MenuBarItem::Kind::button:
                break;
        }
        line += item.title;
        if (!item.shortcut.isEmpty()) line += " [" + item.shortcut + "]";
        if (!item.symbol.isEmpty()) line += " (" + item.symbol + ")";
        lines << line;
        // For an item without children this appends an empty list, so the recursion ends by
        // itself.
        lines << describe(item.children, indent + "  ");
    }
    return lines;
}

// What follows the changing sections when there are no snippets and no scan. The indented line is
// the only child of the submenu before it.
const QStringList standardTail{"---", "> Copy Snippet",      "  Make a Snippet…",
                               "---", "About Vantel",        "Settings… [Ctrl+,]",
                               "---", "Quit Vantel [Ctrl+Q]"};

ThreadItem email(const QString& title, bool reminder, bool pinned = false) {
    ThreadItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    // The value is irrelevant for the menu tests that use this helper; what counts is that a
    // reminder is set.
    if (reminder) item.remindAt = Clock::WallTime{};
    item.pinned = pinned;
    return item;
}

ResolvedIdentity rfc(const QString& messageID) {
    return ResolvedIdentity{MessageIdentity::rfc(QStringLiteral("acct"), messageID), std::nullopt};
}

}  // namespace

TEST(MenuBarMenu, ShowsTheSeededDemoDatabase) {
    test::TemporaryFolder folder;
    const QString path = folder.file("vantel.sqlite");
    struct Seed {
        const char* messageID;
        std::optional<QString> title;
        std::optional<int> remindAt;  // Unix seconds
        bool pinned;
    };
    // The rows differ on purpose: one has both a reminder and a pin, one a pin but no subject, one
    // just a reminder, and one neither, which must stay out of the menu.
    const Seed seeds[] = {
        {"interview@acme", "Interview at Acme", 2000, true},
        {"untitled@lab", std::nullopt, std::nullopt, true},
        {"offer@globex", "Offer from Globex", 1000, false},
        {"newsletter@news", "Weekly news", std::nullopt, false},
    };
    {
        // Saving a note makes the email known to the database, so that findReference has a row to
        // return even for the email that is never recorded. The store is closed before the
        // organizer opens the same file.
        NoteStore notes(path);
        for (const Seed& seed : seeds)
            notes.save(QStringLiteral("Note on %1").arg(seed.messageID), rfc(seed.messageID));
    }
    OrganizerStore organizer(path);
    for (const Seed& seed : seeds) {
        // An email filed into its company carries its subject; one that only has a note has none.
        if (seed.title)
            organizer.record(rfc(seed.messageID), MessageLabel{seed.title, std::nullopt, std::nullopt},
                             CompanyIdentity{"acme", "Acme", std::nullopt}, {});
        const QString reference = organizer.findReference(rfc(seed.messageID).primary).value();
        // Reminders and pins belong to the follow-up records, which write these rows.
        if (seed.remindAt)
            organizer.database().run(
                "INSERT INTO email_reminders (email_reference_id, remind_at, updated_at) VALUES (?, ?, 0)",
                {reference, *seed.remindAt});
        if (seed.pinned)
            organizer.database().run("INSERT INTO email_pins (email_reference_id, pinned_at) VALUES (?, 0)",
                                     {reference});
    }

    // The Today summary's reminders (earliest first) and pinned emails, read back.
    MenuBarMenu::Inputs inputs;
    for (const ThreadItem& item : organizer.allEmails(50)) {
        if (item.remindAt) inputs.reminders.push_back(item);
        if (item.pinned) inputs.pinned.push_back(item);
    }
    // Every entry here has a reminder, so the comparison is between times: 1000 for Globex comes
    // before 2000 for Acme, although Acme was seeded first.
    std::sort(inputs.reminders.begin(), inputs.reminders.end(),
              [](const ThreadItem& a, const ThreadItem& b) { return a.remindAt < b.remindAt; });

    const std::vector<MenuBarItem> menu = MenuBarMenu::build(inputs);
    // The Acme email is in both input lists but appears once, with the bell. The email without a
    // subject gets a replacement title.
    EXPECT_EQ(describe(menu),
              QStringList({"Show Note Window [Ctrl+Alt+N]", "Open Home [Ctrl+Alt+H]", "# Today",
                           "Offer from Globex (bell)", "Interview at Acme (bell)", "No Subject (pin)"}) +
                  standardTail);
    const auto row = std::find_if(menu.begin(), menu.end(),
                                  [](const MenuBarItem& item) { return item.title == "No Subject"; });
    ASSERT_NE(row, menu.end());
    EXPECT_EQ(row->action, MenuBarItem::Action::openEmail);
    EXPECT_EQ(row->target, QUuid(organizer.findReference(rfc("untitled@lab").primary).value()));
}

TEST(MenuBarMenu, SectionsAndGroupsFollowTheirInputs) {
    const auto lines = [](const MenuBarMenu::Inputs& inputs) { return describe(MenuBarMenu::build(inputs)); };
    const QStringList head{"Show Note Window [Ctrl+Alt+N]", "Open Home [Ctrl+Alt+H]"};

    EXPECT_EQ(lines({}), head + standardTail) << "nothing today, nothing due, no scan";

    MenuBarMenu::Inputs many;
    // Eight reminders and three pins compete for six rows. Reminders go first and fill them all,
    // so no pin is shown.
    for (int i = 1; i <= 8; ++i) many.reminders.push_back(email(QStringLiteral("Reminder %1").arg(i), true));
    for (int i = 1; i <= 3; ++i)
        many.pinned.push_back(email(QStringLiteral("Pinned %1").arg(i), false, true));
    QStringList today{"# Today"};
    for (int i = 1; i <= 6; ++i) today << QStringLiteral("Reminder %1 (bell)").arg(i);
    EXPECT_EQ(lines(many), head + today + standardTail);

    MenuBarMenu::Inputs due;
    QStringList dueLines{"# Due This Week"};
    // Seven deadlines go in and five come out, in the order given.
    for (int i = 1; i <= 7; ++i) {
        const QString title = QStringLiteral("Acme · Intern %1, Mon").arg(i);
        due.deadlines.push_back({QUuid::createUuid(), QUuid::createUuid(), title});
        if (i <= 5) dueLines << title + " (calendar)";
    }
    EXPECT_EQ(lines(due), head + dueLines + standardTail);
    // Index 3 is the first deadline: two fixed entries and the section header come before it.
    const MenuBarItem deadlineRow = MenuBarMenu::build(due)[3];
    EXPECT_EQ(deadlineRow.target, due.deadlines[0].id);
    EXPECT_EQ(deadlineRow.tracker, due.deadlines[0].trackerID);

    MenuBarMenu::Inputs panels;
    panels.hasQuickNote = panels.hasTrackerAdd = true;
    // Replaces only the letter; the modifiers stay, so the title shows Ctrl+Alt+J.
    panels.shortcuts.note = "J";
    // With snippets present, the submenu lists them and ends with a separator and the edit entry,
    // in place of the entry that offers to make one.
    panels.snippets = {{QUuid::createUuid(), "Thanks", "Thank you!"},
                       {QUuid::createUuid(), "Follow up", "Any news?"}};
    panels.scan = ScanLine::scanning(3, 40);
    EXPECT_EQ(lines(panels),
              QStringList({"Show Note Window [Ctrl+Alt+J]", "Open Home [Ctrl+Alt+H]",
                           "Quick Note… [Ctrl+Alt+A]", "Add to Tracker…", "---", "> Copy Snippet", "  Thanks",
                           "  Follow up", "  ---", "  Edit Snippets…", "---", "~ Scanning… 3 of 40", "Pause",
                           "---", "About Vantel", "Settings… [Ctrl+,]", "---", "Quit Vantel [Ctrl+Q]"}));

    MenuBarMenu::Inputs paused;
    paused.scan = ScanLine::pausedBecause(QStringLiteral("Paused until Mail Stand-in is open"));
    // Skips the two head entries and the first three lines of the tail, leaving the scan section.
    // A paused scan offers Resume where a running one offers Pause.
    EXPECT_EQ(lines(paused).mid(5, 3),
              QStringList({"---", "~ Paused until Mail Stand-in is open", "Resume"}));
    EXPECT_EQ(ScanLine::pausedBecause(std::nullopt), (ScanLine{"Paused", true}));
    EXPECT_EQ(ScanLine::counting(), (ScanLine{"Scanning…", false}));
}

TEST(MenuBarMenu, IsPresentAfterSetupUnlessTaskbarOnly) {
    // With no value in the first argument the icon stays hidden, even for a presence that would
    // otherwise show it.
    EXPECT_FALSE(MenuBarMenu::isPresent(std::nullopt, AppPresence::menuBar));
    EXPECT_TRUE(MenuBarMenu::isPresent(1, AppPresence::menuBar));
    EXPECT_TRUE(MenuBarMenu::isPresent(1, AppPresence::both));
    EXPECT_FALSE(MenuBarMenu::isPresent(1, AppPresence::dock));
}

TEST(MenuBarIcon, DrawsTheTextLinesAtEighteenPoints) {
    const std::vector<QPainterPath> paths = MenuBarIcon::paths(18);
    ASSERT_EQ(paths.size(), 3u);
    // Heights 11.25 and 7.875 from the bottom of an 18-point square.
    EXPECT_EQ(paths[1].elementAt(0), QPointF(9, 18 - 11.25));
    // Painter coordinates grow downwards, so a height of 11.25 above the bottom becomes y = 18 -
    // 11.25 = 6.75.
    EXPECT_EQ(paths[1].elementAt(1), QPointF(14.25, 18 - 11.25));
    EXPECT_EQ(paths[2].elementAt(0), QPointF(9, 18 - 7.875));
    EXPECT_EQ(paths[2].elementAt(1), QPointF(12.375, 18 - 7.875));
    EXPECT_DOUBLE_EQ(MenuBarIcon::lineWidth(18), 1.5);
    // The bracket spans x 3.75 to 8.625 and stays inside the square.
    const QRectF bracket = paths[0].boundingRect();
    EXPECT_DOUBLE_EQ(bracket.left(), 3.75);
    EXPECT_DOUBLE_EQ(bracket.right(), 8.625);
    EXPECT_DOUBLE_EQ(bracket.top(), 3.0);
    EXPECT_DOUBLE_EQ(bracket.bottom(), 15.0);

    const QImage image = MenuBarIcon::image(18, 2);
    EXPECT_EQ(image.size(), QSize(36, 36));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // At scale 2 the upper line runs from x 18 to 28.5 around y 13.5 and is 3 pixels thick, so it
    // covers y 12 to 15. Pixel (24, 13) lies well inside it, away from the blended edges.
    EXPECT_GT(image.pixelColor(24, 13).alpha(), 128) << "the upper line is drawn";
}

TEST(MenuBarIcon, TrayPixmapsShowOnDarkAndLightPanels) {
    const QIcon icon = MenuBarIcon::trayIcon();
    ASSERT_FALSE(icon.isNull());
    ASSERT_FALSE(icon.availableSizes().isEmpty());
    for (const QSize& size : icon.availableSizes()) {
        // The icon's pixmaps are these images (pixmaps themselves need a GUI application).
        const QImage image = MenuBarIcon::trayImage(size.width()).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), size);
        // Both a light and a dark opaque colour: one of them stands out on any panel.
        int lightest = 0, darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                // Skips the background and the blended edge pixels, whose colour does not show how
                // the icon stands out.
                if (colour.alpha() < 250) continue;
                lightest = std::max(lightest, colour.lightness());
                darkest = std::min(darkest, colour.lightness());
            }
        EXPECT_GT(lightest, 200) << size.width();
        EXPECT_LT(darkest, 60) << size.width();
    }
}

namespace {

TEST(MenuBarDeadlineLines, TheFirstFiveDeadlinesWithTheirTrackerAndShortWeekday) {
    const TrackerInfo deals{QUuid::createUuid(), "Deals", false, std::nullopt};
    TodaySummary summary;
    // 2026-03-02 is a Monday; 23:30 UTC is already Tuesday in Berlin.
    const auto monday = Clock::WallTime(std::chrono::seconds(1'772'494'200));
    // Seven deadlines, a day apart, are more than the limit lets through. Only the second belongs
    // to the Deals tracker.
    for (int i = 0; i < 7; ++i) {
        ApplicationSummary item;
        item.id = QUuid::createUuid();
        item.companyName = QStringLiteral("Acme %1").arg(i);
        item.role = "Engineer";
        item.trackerID = i == 1 ? deals.id : TrackerInfo::internshipsID();
        item.deadline = monday + std::chrono::hours(24 * i);
        summary.deadlines.push_back(item);
    }
    // A deadline entry without a date keeps its place in the list and just loses the weekday.
    summary.deadlines[2].deadline.reset();
    // The time zone decides the weekday: in Berlin the first deadline falls at 00:30 on Tuesday.
    // The C locale keeps the short day names in English on every machine.
    const auto lines = MenuBarDeadlines::lines(summary, {deals}, QTimeZone("Europe/Berlin"),
                                               MenuBarMenu::deadlineLimit, QLocale::c());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].title, "Acme 0 · Engineer, Tue");
    // The tracker name appears for Deals but not for the entries that belong to the internships
    // tracker.
    EXPECT_EQ(lines[1].title, "Acme 1 · Engineer · Deals, Wed");
    EXPECT_EQ(lines[1].trackerID, deals.id);
    EXPECT_EQ(lines[2].title, "Acme 2 · Engineer");
    EXPECT_EQ(lines[4].id, summary.deadlines[4].id);
}

}  // namespace
