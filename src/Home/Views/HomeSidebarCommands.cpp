/*
 * Builds the menu commands for the sidebar's tag, list, saved-view and tracker rows and its add
 * menu, and words the questions for deleting and sharing a tracker. A command that needs an answer
 * or an editor writes a request into the shared presentation state and calls changed(); one that
 * needs neither starts a coroutine on a model. Commands on a tracker's contents first make that
 * tracker current. Actions hold copies of their records, so rows may be rebuilt while a menu is
 * open, but they also capture this and must not run after the commands object is gone.
 */
#include "Home/Views/HomeSidebarCommands.h"

#include "Appearance/TagColor.h"
#include "Home/Model/HomeModel.h"
#include "Tracker/InternshipsModel.h"

#include <QPointer>

namespace vantel {

namespace {

QString ellipsis(const char* title) {
    return QString::fromUtf8(title) + QChar(0x2026);
}

// Turns "red" into "Red". The empty check is needed because name[0] requires a character.
QString capitalised(const char* caseName) {
    QString name = QString::fromLatin1(caseName);
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

// The desktop's standard shades, as the swatch of each colour item.
constexpr std::array<std::pair<TagColor, const char*>, 8> colourNames{{
    {TagColor::red, "red"},
    {TagColor::orange, "orange"},
    {TagColor::yellow, "yellow"},
    {TagColor::green, "green"},
    {TagColor::teal, "teal"},
    {TagColor::blue, "blue"},
    {TagColor::purple, "purple"},
    {TagColor::gray, "gray"},
}};

// Starts the write and returns without waiting. The coroutine takes everything as parameters, not
// captures, because the lambda is a temporary that is gone once this function returns, while
// parameters are kept in the coroutine's frame. No colour clears the tag's colour.
void setColour(HomeModel& home, std::optional<QString> colour, QUuid tag) {
    [](QPointer<HomeModel> home, std::optional<QString> colour, QUuid tag) -> QCoro::Task<void> {
        if (!home) co_return;
        auto writing = home->setColor(std::move(colour), tag);
        co_await writing;
    }(QPointer<HomeModel>(&home), std::move(colour), tag);
}

// The same pattern as setColour() for an operation that returns a task. The operation moves into
// the coroutine's frame, so the ids it captured last until the task has finished.
template <typename Operation>
void runOnHome(HomeModel& home, Operation operation) {
    [](QPointer<HomeModel> home, Operation operation) -> QCoro::Task<void> {
        if (!home) co_return;
        auto running = operation(*home);
        co_await running;
    }(QPointer<HomeModel>(&home), std::move(operation));
}

}  // namespace

HomeSidebarCommands::HomeSidebarCommands(HomeModel& home, InternshipsModel& trackers,
                                         HomeSidebarPresentation& state, std::function<void()> stateChanged)
    : home_(home), trackers_(trackers), state_(state), stateChanged_(std::move(stateChanged)) {}

// The nested form has a Colour submenu with swatches, a separator and None. The flat form has no
// submenu to give context, so the titles carry it, as in "Colour Red" and "Colour None", and
// swatches and separator are left out. Rename and Delete are the same in both.
MenuCommands HomeSidebarCommands::tagCommands(const TagRecord& tag, bool flat) {
    MenuCommands colours;
    const QUuid id = tag.id;
    for (const auto& [colour, name] : colourNames) {
        // The raw value is what gets stored; the capitalised title is only for show, so rewording
        // a title leaves saved colours alone.
        const QString stored = rawValue(colour);
        const QString title = flat ? QStringLiteral("Colour ") + capitalised(name) : capitalised(name);
        MenuCommand item = MenuCommand::action(title, [this, stored, id] { setColour(home_, stored, id); });
        if (!flat)
            item = std::move(item).withSymbol(QStringLiteral("circle.fill"),
                                              displayColor(colour, ThemeAppearance{}));
        colours.push_back(std::move(item));
    }
    if (!flat) colours.push_back(MenuCommand::separator());
    colours.push_back(MenuCommand::action(flat ? QStringLiteral("Colour None") : QStringLiteral("None"),
                                          [this, id] { setColour(home_, std::nullopt, id); }));
    MenuCommands out;
    if (flat)
        out = std::move(colours);
    else
        out.push_back(MenuCommand::submenu(QStringLiteral("Colour"), std::move(colours)));
    out.push_back(MenuCommand::action(ellipsis("Rename"), [this, tag] {
        // The name field starts from the present name, and both values are set before changed()
        // announces them.
        state_.newName = tag.name;
        state_.renamingTag = tag;
        changed();
    }));
    // Runs at once through the undoable delete, without the question that a tracker's Delete asks
    // for.
    out.push_back(MenuCommand::action(
        QStringLiteral("Delete"),
        [this, id] { runOnHome(home_, [id](HomeModel& home) { return home.deleteTagUndoably(id); }); },
        MenuCommand::Role::destructive));
    return out;
}

// Takes no flat flag: without submenus, the same titles serve the menu and the accessibility
// actions.
MenuCommands HomeSidebarCommands::listCommands(const ChainRecord& list) {
    const QUuid id = list.id;
    return {
        MenuCommand::action(ellipsis("Rename"),
                            [this, list] {
                                state_.newName = list.name;
                                state_.renamingList = list;
                                changed();
                            }),
        MenuCommand::action(
            QStringLiteral("Delete"),
            [this, id] {
                runOnHome(home_, [id](HomeModel& home) { return home.deleteCollectionUndoably(id); });
            },
            MenuCommand::Role::destructive),
    };
}

// Edit Filter stays listed but disabled when there is no editor. The hook is read as the menu is
// built, so a change to it shows only in the next menu.
MenuCommands HomeSidebarCommands::viewCommands(const SavedViewRecord& view) {
    const QUuid id = view.id;
    return {
        MenuCommand::action(ellipsis("Edit Filter"),
                            [this, view] {
                                state_.editingView = view;
                                changed();
                            })
            .withEnabled(hooks.hasSmartListEditor),
        MenuCommand::action(ellipsis("Rename"),
                            [this, view] {
                                state_.newName = view.name;
                                state_.renamingView = view;
                                changed();
                            }),
        MenuCommand::action(
            QStringLiteral("Delete"),
            [this, id] { runOnHome(home_, [id](HomeModel& home) { return home.deleteViewUndoably(id); }); },
            MenuCommand::Role::destructive),
    };
}

// Switches the Home window to the tracker section, selects the tracker, waits for its refresh and
// then runs the step. A step can therefore work on the model's current tracker without naming it,
// as csv() does.
void HomeSidebarCommands::makeCurrentThen(const TrackerInfo& tracker,
                                          std::function<QCoro::Task<void>()> step) {
    home_.setSection(HomeModel::Section::tracker);
    [](QPointer<InternshipsModel> trackers, QUuid id, std::shared_ptr<bool> alive,
       std::function<QCoro::Task<void>()> step) -> QCoro::Task<void> {
        if (!trackers) co_return;
        trackers->setTrackerID(id);
        // The selection and emails belong to the tracker shown before, so they are cleared before
        // the refresh starts.
        trackers->setSelected(std::nullopt);
        trackers->setEmails({});
        auto loading = trackers->refresh();
        co_await loading;
        // Either object may have gone during the wait. The model is watched by QPointer and this
        // object by the shared flag, which has to be checked because the steps capture this.
        if (!trackers || !*alive) co_return;
        // The steps are coroutine lambdas, whose captures live in the closure and not in their own
        // frame. Awaiting here keeps the step parameter, and so those captures, alive until it has
        // finished.
        auto stepping = step();
        co_await stepping;
    }(QPointer<InternshipsModel>(&trackers_), tracker.id, alive_, std::move(step));
}

// An empty result means that sharing is not offered: for the internships tracker, for one already
// in a team, and when teams are absent or signed out. Teams without a key are left out, so three
// teams of which two have keys give two choices.
std::vector<SidebarTeamRow> HomeSidebarCommands::shareTeams(const TrackerInfo& tracker,
                                                            const std::optional<Teams>& teams) {
    if (tracker.isInternships || tracker.teamID || !teams || !teams->signedIn) return {};
    std::vector<SidebarTeamRow> out;
    for (const SidebarTeamRow& team : teams->rows)
        if (team.hasKey) out.push_back(team);
    return out;
}

// Commands on the tracker's contents come first and exist for each tracker; those that rename,
// share or delete the tracker itself follow only when it is not the internships one.
MenuCommands HomeSidebarCommands::trackerCommands(const TrackerInfo& tracker, bool flat) {
    const QString name = tracker.name;
    MenuCommands out;
    out.push_back(MenuCommand::action(ellipsis("Add Due Dates to Calendar"), [this, tracker, name] {
                      makeCurrentThen(tracker, [this, name]() -> QCoro::Task<void> {
                          // Tested again because the step runs after a wait, later than the check
                          // that enabled the item.
                          if (hooks.offerCalendar) hooks.offerCalendar(name);
                          co_return;
                      });
                  }).withEnabled(bool(hooks.offerCalendar)));
    out.push_back(MenuCommand::action(ellipsis("Export as CSV"), [this, tracker, name] {
        makeCurrentThen(tracker, [this, name]() -> QCoro::Task<void> {
            // Copied into the coroutine's frame because this may be destroyed while the text is
            // being made; reading alive_ afterwards would go through a dead object. Hooks are
            // touched only after both checks.
            const std::shared_ptr<bool> alive = alive_;
            QPointer<InternshipsModel> trackers(&trackers_);
            auto making = trackers_.csv();
            const QString text = co_await making;
            if (!*alive || !trackers) co_return;
            if (hooks.exportCSV) hooks.exportCSV(name, text);
        });
    }));
    out.push_back(MenuCommand::action(ellipsis("Import from CSV"), [this, tracker, name] {
        makeCurrentThen(tracker, [this, name]() -> QCoro::Task<void> {
            if (!hooks.importCSV) co_return;
            auto importing = hooks.importCSV(name);
            co_await importing;
        });
    }));
    out.push_back(MenuCommand::action(ellipsis("Edit Stages"), [this, tracker] {
                      makeCurrentThen(tracker, [this]() -> QCoro::Task<void> {
                          // The flag does not say which tracker is meant, so the tracker has to be
                          // current before it is set. The same holds for editingFields.
                          state_.editingStages = true;
                          changed();
                          co_return;
                      });
                  }).withEnabled(hooks.hasStageEditor));
    out.push_back(MenuCommand::action(ellipsis("Edit Fields"), [this, tracker] {
                      makeCurrentThen(tracker, [this]() -> QCoro::Task<void> {
                          state_.editingFields = true;
                          changed();
                          co_return;
                      });
                  }).withEnabled(hooks.hasFieldEditor));
    if (tracker.isInternships) return out;

    out.push_back(MenuCommand::action(ellipsis("Rename"), [this, tracker] {
                      // A purpose holding a tracker renames it; addMenu() passes an empty one for
                      // a new tracker.
                      state_.naming = TrackerNamePurpose{tracker};
                      changed();
                  }).withEnabled(hooks.hasNameSheet));
    // Sharing and its undoing are offered together or not at all: with one of the three hooks
    // missing, neither appears.
    if (hooks.teams && hooks.share && hooks.stopSharing) {
        const std::vector<SidebarTeamRow> teams = shareTeams(tracker, hooks.teams());
        if (!teams.empty()) {
            MenuCommands choices;
            for (const SidebarTeamRow& team : teams)
                choices.push_back(MenuCommand::action(
                    flat ? QStringLiteral("Share with ") + team.name : team.name, [this, tracker, team] {
                        // Only records the choice of tracker and team; nothing is shared from
                        // here.
                        state_.sharing = TrackerShareChoice{tracker, team};
                        changed();
                    }));
            // The flat form lists one "Share with" item per team beside the other commands, in
            // place of a submenu.
            if (flat)
                out.insert(out.end(), choices.begin(), choices.end());
            else
                out.push_back(MenuCommand::submenu(QStringLiteral("Share with Team"), std::move(choices)));
        }
        // shareTeams() returns nothing for a tracker with a team, so this item and the sharing
        // choices do not occur in the same menu.
        if (tracker.teamID) {
            const QUuid id = tracker.id;
            out.push_back(MenuCommand::action(QStringLiteral("Stop Sharing on This Computer"), [this, id] {
                // Works on a copy of the hook and not on this, so it can finish even if the
                // commands object goes away. The refresh follows the stop so that the model loads
                // the state after it.
                [](std::function<QCoro::Task<void>(QUuid)> stop, QPointer<InternshipsModel> trackers,
                   QUuid id) -> QCoro::Task<void> {
                    auto stopping = stop(id);
                    co_await stopping;
                    if (!trackers) co_return;
                    auto loading = trackers->refresh();
                    co_await loading;
                }(hooks.stopSharing, QPointer<InternshipsModel>(&trackers_), id);
            }));
        }
    }
    out.push_back(MenuCommand::action(
        ellipsis("Delete"),
        [this, tracker] {
            // Deleting a tracker cannot be undone, so this only asks for it through the state.
            state_.deleting = tracker;
            changed();
        },
        MenuCommand::Role::destructive));
    return out;
}

// Without lists the menu is New Tracker alone, with no separator above it.
MenuCommands HomeSidebarCommands::addMenu(bool showsLists) {
    MenuCommands out;
    if (showsLists) {
        out.push_back(MenuCommand::action(ellipsis("New List"), [this] {
            state_.newList = true;
            changed();
        }));
        out.push_back(MenuCommand::action(ellipsis("New Smart List"), [this] {
                          state_.newSmartList = true;
                          changed();
                      }).withEnabled(hooks.hasSmartListEditor));
        out.push_back(MenuCommand::separator());
    }
    // Needs both a sheet to type the name in and a store to keep the tracker; otherwise the item
    // is shown disabled.
    out.push_back(MenuCommand::action(ellipsis("New Tracker"), [this] {
                      state_.naming = TrackerNamePurpose{};
                      changed();
                  }).withEnabled(hooks.hasNameSheet && trackers_.store() != nullptr));
    return out;
}

// Moves a pending request for a new list or smart list from the home model into the presentation
// state; with none pending it does nothing, not even announce a change.
void HomeSidebarCommands::takeRequest() {
    const auto request = home_.requestedNew();
    if (!request) return;
    if (*request == HomeModel::NewKind::smartList)
        state_.newSmartList = true;
    else
        state_.newList = true;
    // Cleared before changed(), so a further call that the change sets off finds no request to
    // take twice.
    home_.setRequestedNew(std::nullopt);
    changed();
}

// The count arrives already worded: "Jobs" with "3 items" gives Delete “Jobs” and its 3 items? A
// shared tracker ignores the count and names the team instead: Delete “Jobs” for everyone in
// Design?
QString HomeSidebarCommands::deleteQuestion(const TrackerInfo& tracker, const QString& teamName,
                                            const QString& count) {
    const QString quoted = QString::fromUtf8("“") + tracker.name + QString::fromUtf8("”");
    if (tracker.teamID)
        return QStringLiteral("Delete ") + quoted + QStringLiteral(" for everyone in ") + teamName + "?";
    return QStringLiteral("Delete ") + quoted + QStringLiteral(" and its ") + count + "?";
}

// A shared tracker gets an extra sentence in front, since the loss reaches the whole team.
QString HomeSidebarCommands::deleteMessage(const TrackerInfo& tracker) {
    const QString stays = QStringLiteral("This can't be undone. The emails and their notes stay.");
    return tracker.teamID ? QStringLiteral("Everyone in the team loses it, with its items. ") + stays : stays;
}

QString HomeSidebarCommands::shareQuestion(const TrackerShareChoice& choice) {
    return QString::fromUtf8("Share “") + choice.tracker.name + QString::fromUtf8("” with ") +
           choice.team.name + "?";
}

// These sentences are promises to the user about what leaves the computer, so they have to change
// together with what sharing sends.
QString HomeSidebarCommands::shareMessage() {
    return QStringLiteral(
        "Its stages, fields, items and checklists will be kept on Vantel's server, encrypted so only your "
        "team can "
        "read them. Emails you link stay on this computer.");
}

}  // namespace vantel
