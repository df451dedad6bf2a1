/*
 * Builds the View menu's items for Home, with their shortcuts, and keeps their checks and enabled
 * state in step with the models behind them. Control runs in a circle: an item writes to a model,
 * the settings or the preferences, their change signals call refresh(), and refresh() copies the
 * stored state back onto the items with signals blocked. The models and preferences are held by
 * reference and have to outlive this object. The hooks are optional: where one is empty its step
 * is skipped and the rest still runs.
 */
#include "App/Home/HomeViewCommands.h"

#include "Appearance/Views/MenuMnemonics.h"
#include "Support/Text.h"

#include "Mail/ChosenMailClient.h"

#include "App/Windows/AppWindows.h"
#include "Appearance/PreferencesStore.h"
#include "Home/Sidebar/HomePageRules.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Tracker/InternshipsModel.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>

namespace vantel {

namespace {

using Section = HomeModel::Section;

QAction* separator(QObject* parent) {
    auto* action = new QAction(parent);
    action->setSeparator(true);
    return action;
}

}  // namespace

// The order of statements here is the order of the menu, since add() and the separators append to
// actions_ as they run. An item moved in the code moves in the menu too.
HomeViewCommands::HomeViewCommands(HomeModel& home, InternshipsModel& trackers, PreferencesStore& preferences,
                                   Defaults& sceneDefaults, Hooks hooks, QObject* parent)
    : QObject(parent),
      home_(home),
      trackers_(trackers),
      preferences_(preferences),
      settings_(std::make_unique<HomeViewSettings>(sceneDefaults)),
      hooks_(std::move(hooks)) {
    actions_ << separator(this);
    struct Page {
        const char* title;
        Section section;
        Qt::Key key;
    };
    // Each entry becomes one item: "Waiting" gets Ctrl+2 and calls go(Section::waiting). The
    // section is copied out first, because the list ends with the loop while the lambda lives on.
    for (const Page& page :
         {Page{"Today", Section::today, Qt::Key_1}, Page{"Waiting", Section::waiting, Qt::Key_2},
          Page{"Pinned", Section::pinned, Qt::Key_3}, Page{"Companies", Section::threads, Qt::Key_4}}) {
        const Section section = page.section;
        QAction* item = add(QString::fromLatin1(page.title), [this, section] { go(section); });
        item->setShortcut(QKeySequence(Qt::CTRL | page.key));
    }
    back_ = add(QStringLiteral("Back"), [this] { back(); });
    // Alt+Left, as browsers and file managers go back here ("[" needs AltGr on many layouts).
    back_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    actions_ << separator(this);

    // The tracker page's layout picker, for the keyboard: Alt and the segment's place (Ctrl+Alt
    // with a digit is a heading in the note window, whose View menu holds these too).
    struct Layout {
        const char* title;
        const char* value;
        Qt::Key key;
    };
    // An action group is exclusive by default, so picking one layout unchecks the others.
    auto* layouts = new QActionGroup(this);
    for (const Layout& layout :
         {Layout{"Show as List", "list", Qt::Key_1}, Layout{"Show as Board", "board", Qt::Key_2},
          Layout{"Show as Chart", "chart", Qt::Key_3}}) {
        const QString value = QString::fromLatin1(layout.value);
        QAction* item = add(QString::fromLatin1(layout.title), [this, value] {
            showHome();
            settings_->setTrackerLayout(value);
        });
        item->setCheckable(true);
        item->setShortcut(QKeySequence(Qt::ALT | layout.key));
        layouts->addAction(item);
        layouts_.append({value, item});
    }
    actions_ << separator(this);

    const auto toggle = [this](const char* title, void (HomeViewSettings::*set)(bool)) {
        // Added without a callback because these items act on toggled, which carries the new
        // state. That signal also fires when code changes the check, which is why refresh() has to
        // block it.
        QAction* item = add(QString::fromLatin1(title), {});
        item->setCheckable(true);
        connect(item, &QAction::toggled, this, [this, set](bool on) { (settings_.get()->*set)(on); });
        return item;
    };
    notes_ = toggle("Show Note Previews", &HomeViewSettings::setRowShowsNotes);
    tags_ = toggle("Show Tags", &HomeViewSettings::setRowShowsTags);
    badges_ = toggle("Show Status and Reminders", &HomeViewSettings::setRowShowsBadges);
    compact_ = toggle("Compact Rows", &HomeViewSettings::setRowsCompact);
    actions_ << separator(this);
    add(QString::fromUtf8("Customize Today…"), [this] { customizeToday(); });
    add(QString::fromUtf8("Edit Sidebar…"), [this] { editSidebar(); });
    actions_ << separator(this);

    // A QMenu accepts only a widget as its parent and this object is none, so the menu is owned
    // through the pointer instead.
    snapMenu_ = std::make_unique<QMenu>(QStringLiteral("Snap Note to %1").arg(ChosenMailClient::name()));
    auto* group = new QActionGroup(snapMenu_.get());
    group->setExclusive(true);
    struct Side {
        const char* title;
        MailSnapSide side;
    };
    for (const Side& side : {Side{"Off", MailSnapSide::off}, Side{"Left", MailSnapSide::left},
                             Side{"Right", MailSnapSide::right}, Side{"Top", MailSnapSide::top},
                             Side{"Bottom", MailSnapSide::bottom}}) {
        QAction* item = snapMenu_->addAction(QString::fromLatin1(side.title));
        item->setCheckable(true);
        group->addAction(item);
        const MailSnapSide value = side.side;
        // Unlike toggled, triggered does not fire on setChecked(). It does fire when the side
        // already checked is picked again, which then resumes snapping.
        connect(item, &QAction::triggered, this, [this, value] { chooseSnap(value); });
        sides_.append({value, item});
    }
    snapMenu_->addSeparator();
    snapBack_ = snapMenu_->addAction(QStringLiteral("Snap Back to %1").arg(ChosenMailClient::name()));
    connect(snapBack_, &QAction::triggered, this, [this] { snapBack(); });
    // Where the note window can't be moved nothing here could act: the menu says why.
    snapNotice_ = snapMenu_->addAction(MailSnapping::unavailableNotice());
    snapNotice_->setEnabled(false);
    actions_ << snapMenu_->menuAction();
    actions_ << separator(this);
    QAction* quickly = add(QString::fromUtf8("Open Quickly…"), [this] { openQuickly(); });
    quickly->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));

    for (auto signal : {&HomeModel::sectionChanged, &HomeModel::selectedThreadChanged})
        connect(&home_, signal, this, &HomeViewCommands::refresh);
    for (auto signal : {&InternshipsModel::selectedChanged, &InternshipsModel::trackerIDChanged,
                        &InternshipsModel::trackersChanged})
        connect(&trackers_, signal, this, &HomeViewCommands::refresh);
    connect(&home_, &HomeModel::searchTextChanged, this, &HomeViewCommands::refresh);
    connect(&preferences_, &PreferencesStore::changed, this, &HomeViewCommands::refresh);
    connect(settings_.get(), &HomeViewSettings::changed, this, &HomeViewCommands::refresh);
    // Sets the first state. It has to come last, since refresh() uses the items and the snap menu
    // without null checks.
    refresh();
}

HomeViewCommands::~HomeViewCommands() = default;

// Creates an item, appends it to the menu and returns it for further setup. An empty callback
// leaves it unconnected, for callers that listen to another signal.
QAction* HomeViewCommands::add(const QString& title, std::function<void()> run) {
    auto* item = new QAction(Text::menuLiteral(title), this);
    if (run) connect(item, &QAction::triggered, this, [run = std::move(run)] { run(); });
    actions_ << item;
    return item;
}

QList<MenuSection> HomeViewCommands::menuSections() {
    return {{MenuPlace::view, actions_}};
}

// Looks through the View items first, then inside the snap submenu; the first match wins, and null
// means no item has that title.
QAction* HomeViewCommands::action(const QString& title) const {
    // By the title as it reads: the menus give their items mnemonics.
    for (QAction* item : actions_)
        if (MenuMnemonics::plain(item->text()) == title) return item;
    for (QAction* item : snapMenu_->actions())
        if (MenuMnemonics::plain(item->text()) == title) return item;
    return nullptr;
}

void HomeViewCommands::refresh() {
    back_->setEnabled(canGoBack());
    const auto check = [](QAction* item, bool on) {
        // Without the blocker a check set here would emit toggled and be written back to the
        // settings as if the user had clicked.
        const QSignalBlocker quiet(item);
        item->setChecked(on);
    };
    check(notes_, settings_->rowShowsNotes());
    check(tags_, settings_->rowShowsTags());
    check(badges_, settings_->rowShowsBadges());
    check(compact_, settings_->rowsCompact());
    // As the toolbar's picker: on a tracker's overview with no search, Chart on the built-in
    // tracker only, and no check where the stored layout is none of those offered.
    const bool overview =
        home_.section() == Section::tracker && !trackers_.selected() && home_.searchText().isEmpty();
    // With "chart" stored and a tracker other than the built-in one, offered is false for Chart,
    // and List and Board don't match the value, so none is checked. The check ignores overview:
    // with an entry selected the items are disabled but the stored layout stays marked.
    for (const auto& [value, item] : layouts_) {
        const bool offered = value != QStringLiteral("chart") || trackers_.isInternships();
        item->setEnabled(overview && offered);
        check(item, offered && settings_->trackerLayout() == value);
    }
    const bool snaps = MailSnapping::available();
    for (const auto& [side, item] : sides_) {
        check(item, side == preferences_.mailSnap());
        item->setEnabled(snaps);
    }
    // Snapping back needs a side to return to, so Off disables it even where snapping works.
    snapBack_->setEnabled(snaps && preferences_.mailSnap() != MailSnapSide::off);
    snapNotice_->setVisible(!snaps);
}

void HomeViewCommands::showHome() {
    if (hooks_.show) hooks_.show(AppWindows::homeID);
}

void HomeViewCommands::go(Section section) {
    showHome();
    // Set only on a real change; closing the company and the placeChosen hook below also run when
    // the section was already shown.
    if (home_.section() != section) home_.setSection(section);
    // Companies always opens on its list, also when it was already shown.
    if (section == Section::threads) HomePageRules::closeCompany(home_);
    if (hooks_.placeChosen) hooks_.placeChosen();
}

// There is something to go back from in two cases only: an open company in Companies, or a
// selected entry on a tracker page.
bool HomeViewCommands::canGoBack() const {
    if (home_.section() == Section::threads && home_.selectedThread()) return true;
    return home_.section() == Section::tracker && trackers_.selected().has_value();
}

// Undoes whichever of the two selections canGoBack() looks for, without asking it again: refresh()
// keeps the item disabled when there is none.
void HomeViewCommands::back() {
    if (home_.section() == Section::tracker) {
        // The pointer is passed as a parameter so that the coroutine's frame holds it while the
        // selection is being cleared; the task is not waited for.
        [](QPointer<InternshipsModel> trackers) -> QCoro::Task<void> {
            if (!trackers) co_return;
            auto selecting = trackers->select(std::nullopt);
            co_await selecting;
        }(QPointer<InternshipsModel>(&trackers_));
        return;
    }
    HomePageRules::closeCompany(home_);
}

void HomeViewCommands::customizeToday() {
    showHome();
    // Customizing belongs to the Today page, so that section is shown before the flag is set.
    if (home_.section() != Section::today) home_.setSection(Section::today);
    home_.setCustomizingToday(true);
}

void HomeViewCommands::editSidebar() {
    showHome();
    home_.setEditingSidebar(true);
}

void HomeViewCommands::openQuickly() {
    showHome();
    home_.setShowingPalette(true);
}

void HomeViewCommands::chooseSnap(MailSnapSide side) {
    // Stored first, so that the side is already the new one when the hook resumes snapping.
    // Choosing Off takes the same path.
    preferences_.setMailSnap(side);
    snapBack();
}

void HomeViewCommands::snapBack() {
    if (hooks_.resumeSnapping) hooks_.resumeSnapping();
}

}  // namespace vantel
