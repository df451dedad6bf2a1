/*
 * Shows the teams model as a fixed column with one replaceable block in it: when the state, teams
 * or invites change, rebuild() drops the block and makes a new one from the model. Typed email and
 * code are kept in members, so they outlive the fields they were typed into. User actions run the
 * other way: a button starts a model operation, at once or after a prompt or confirmation, and the
 * outcome is read back from the model when it signals. Button enabling and the problem lines are
 * updated without a rebuild, which leaves a half-typed field in place. Sheets follow the model
 * too, and closing one that shows a recovery key or invite code clears that value in the model.
 */
#include "Teams/Views/TeamsSettingsTab.h"

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Settings/SettingsCard.h"
#include "Appearance/Settings/SettingsRow.h"
#include "Appearance/Settings/SettingsSectionTitle.h"
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/MenuArrow.h"
#include "Appearance/Views/NamePrompting.h"
#include "Appearance/Views/VantelSheet.h"
#include "Notes/Organizer/Views/PresentedSheet.h"
#include "TeamSync/TeamSync.h"
#include "Teams/Views/MembersSheet.h"
#include "Teams/Views/TeamsSheets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace vantel {

namespace {

// Puts the widgets in one row, in the order given, and makes them children of the returned box.
// Null entries are skipped, which lets teamControls() list every possible button and leave unset
// the ones a team doesn't get.
QWidget* controls(std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (QWidget* widget : widgets)
        if (widget) line->addWidget(widget, 0, Qt::AlignVCenter);
    return box;
}

// Auto-default is off because a push button inside a QDialog would otherwise be a candidate for
// the Return key, and Return in the page's fields already has its own connection. The button is
// also the connection's context, so the action goes when the button does.
QPushButton* button(const QString& text, const std::function<void()>& action) {
    auto* made = new QPushButton(text);
    made->setAutoDefault(false);
    QObject::connect(made, &QPushButton::clicked, made, action);
    return made;
}

// Plain text is forced because a label left to itself guesses the format and would render markup.
// Some sentences shown here come from the model or from sync, and their characters must appear as
// they are.
KitLabel* sentence(const QString& text, VantelTheme::Token ink) {
    auto* label = new KitLabel(text, VantelStyle::TextStyle::callout, ink);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Starts a model operation and lets it run on; nothing waits for it.
template <typename Task>
void start(Task task) {
    // The task object is destroyed when this returns, so an operation passed here has to be able
    // to go on without it.
    [[maybe_unused]] auto running = std::move(task);
}

}  // namespace

// Works on a copy, so the stored address keeps its parts. User info is cleared first because
// toDisplayString() by itself drops the password but keeps the user name. The lone "/" is cleared
// by hand because StripTrailingSlash leaves a root path alone: a path of "/" shows as nothing, and
// "/api/" shows as "/api".
QString TeamsSettingsTab::serverLine(const QUrl& server) {
    QUrl shown = server;
    shown.setUserInfo(QString());
    if (shown.path() == QLatin1String("/")) shown.setPath(QString());
    return QStringLiteral("Team server: ") +
           shown.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
}

// Counts what the model itself would take from the text, so spaces typed as in the placeholder
// don't matter: "123 456" gives 6, "123 45" gives 5.
int TeamsSettingsTab::codeDigits(const QString& typed) {
    return int(TeamsModel::signInDigits(typed).size());
}

// The model must be non-null and is used throughout without a check; sync may be null. The labels
// and the column are made before the signals are connected and before the first rebuild(), since
// the slots use them unconditionally.
TeamsSettingsTab::TeamsSettingsTab(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    // From here on the three helpers are never null, so the code below calls them without
    // checking.
    if (!in_.prompts) in_.prompts = &NamePrompting::dialogs();
    if (!in_.confirms) in_.confirms = &Confirming::messageBoxes();
    if (!in_.announcer) in_.announcer = &Announcer::silent();
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    column_->addWidget(
        sentence(QStringLiteral("Teams share trackers through Vantel's server, encrypted on your "
                                "computer so the server can't read them. Personal trackers never "
                                "leave your computer."),
                 VantelTheme::Token::inkSecondary));
    if (!in_.server.isEmpty()) {
        KitLabel* server = sentence(serverLine(in_.server), VantelTheme::Token::inkSecondary);
        server->setObjectName(QStringLiteral("teamsServer"));
        server->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column_->addWidget(server);
    }
    // Both problem labels exist for the life of the page and start empty; updateProblems() at the
    // end of the constructor hides the ones with nothing to say.
    syncProblem_ = sentence(QString(), VantelTheme::Token::attentionInk);
    syncProblem_->setObjectName(QStringLiteral("syncProblem"));
    problem_ = sentence(QString(), VantelTheme::Token::attentionInk);
    problem_->setObjectName(QStringLiteral("teamsProblem"));
    column_->addWidget(syncProblem_);
    column_->addWidget(problem_);
    column_->addStretch(1);

    TeamsModel& model = *in_.model;
    connect(&model, &TeamsModel::stateChanged, this, &TeamsSettingsTab::rebuild);
    connect(&model, &TeamsModel::teamsChanged, this, &TeamsSettingsTab::rebuild);
    connect(&model, &TeamsModel::invitesChanged, this, &TeamsSettingsTab::rebuild);
    // Being busy changes only which buttons can be pressed. A rebuild here would replace the field
    // under the user's cursor each time an operation starts or ends.
    connect(&model, &TeamsModel::isBusyChanged, this, &TeamsSettingsTab::updateEnabling);
    connect(&model, &TeamsModel::problemChanged, this, &TeamsSettingsTab::updateProblems);
    connect(&model, &TeamsModel::recoveryToShowChanged, this, &TeamsSettingsTab::presentSheets);
    connect(&model, &TeamsModel::inviteCodeToShowChanged, this, &TeamsSettingsTab::presentSheets);
    if (in_.sync) {
        connect(in_.sync, &TeamSync::lastProblemChanged, this, &TeamsSettingsTab::updateProblems);
        // The team rows carry sync's text about a stopped team, so this needs new rows and not
        // just a new problem line.
        connect(in_.sync, &TeamSync::stoppedChanged, this, &TeamsSettingsTab::rebuild);
    }
    rebuild();
    updateProblems();
}

// Qt also delivers this when a minimized window is restored, so a refresh can start many times in
// the life of one page.
void TeamsSettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (in_.model->state().kind == TeamsModel::State::Kind::signedIn) start(in_.model->refresh());
}

// --- Layout ----------------------------------------------------------------------------

void TeamsSettingsTab::rebuild() {
    if (state_) {
        // Out of the tree at once; deleted once the event that led here is done with it.
        state_->hide();
        // Losing its parent also takes the old block out of column_, which frees position 1 for
        // the next one. On the first call there is no old block and this part is passed over.
        state_->setParent(nullptr);
        state_->deleteLater();
    }
    const TeamsModel& model = *in_.model;
    // Being turned off wins over the sign-in state: even a signed-in model then shows just this
    // sentence, with no controls.
    if (model.isTurnedOff()) {
        state_ = sentence(TeamsModel::turnedOffSentence(), VantelTheme::Token::inkSecondary);
    } else {
        switch (model.state().kind) {
            case TeamsModel::State::Kind::signedOut:
                state_ = signInCard();
                break;
            case TeamsModel::State::Kind::codeSent:
                state_ = codeCard(model.state().email);
                break;
            case TeamsModel::State::Kind::signedIn:
                state_ = signedIn(model.state().email);
                break;
        }
    }
    // Position 0 is the introduction, so the block always lands right below it, above the server
    // line, the problem labels and the stretch.
    column_->insertWidget(1, state_);
    state_->show();  // at once, not when the layout gets round to it
    // New buttons start out enabled whatever the typed text or the model's busy state, so they
    // have to be brought in line on each rebuild.
    updateEnabling();
    // The control the user pressed has gone with its card: the new card's field, where
    // the typing goes next, has the keyboard.
    if (std::exchange(keyboardToNextStep_, false)) {
        // The flag was cleared as it was read, so only the first rebuild after the user's action
        // moves the keyboard; later ones, such as a change of invites, leave it where it is. The
        // field is picked by state because the pointer to the previous card's field can still be
        // set until that card is deleted. Signed in, no field takes over.
        QWidget* next = model.state().kind == TeamsModel::State::Kind::codeSent    ? codeField_.data()
                        : model.state().kind == TeamsModel::State::Kind::signedOut ? emailField_.data()
                                                                                   : nullptr;
        // The email field is disabled when the address is managed, and then the keyboard is left
        // alone.
        if (next != nullptr && next->isEnabled()) next->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* TeamsSettingsTab::signInCard() {
    auto* card = new SettingsCard;
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Email"));
    field->setAccessibleName(QStringLiteral("Email"));
    field->setMinimumWidth(140);
    field->setMaximumWidth(220);
    field->setFixedWidth(200);
    // A managed address replaces anything typed before and locks the field. It is stored in email_
    // as well, because sendCode() and updateEnabling() read that member and not the field.
    if (const auto& managed = in_.model->managedEmail()) {
        email_ = *managed;
        field->setEnabled(false);
    }
    field->setText(email_);
    // textEdited fires for the user's typing but not for setText(), so filling the field from
    // email_ above doesn't come back through here.
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
        email_ = text;
        updateEnabling();
    });
    connect(field, &QLineEdit::returnPressed, this, &TeamsSettingsTab::sendCode);
    emailField_ = field;
    sendButton_ = button(QStringLiteral("Send Code"), [this] { sendCode(); });
    card->addRow(new SettingsRow(QStringLiteral("Sign in"),
                                 QStringLiteral("Vantel emails you a 6-digit code."), true,
                                 controls({field, sendButton_})));
    return card;
}

// The field starts from code_, so a rebuild in the middle of typing, with the state still
// codeSent, gives the digits back.
QWidget* TeamsSettingsTab::codeCard(const QString& email) {
    auto* card = new SettingsCard;
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("123 456"));
    field->setAccessibleName(QStringLiteral("Code"));
    field->setFixedWidth(110);
    field->setText(code_);
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
        code_ = text;
        updateEnabling();
    });
    connect(field, &QLineEdit::returnPressed, this, &TeamsSettingsTab::signIn);
    codeField_ = field;
    signInButton_ = button(QStringLiteral("Sign In"), [this] { signIn(); });
    card->addRow(
        new SettingsRow(QStringLiteral("Enter the code"),
                        QStringLiteral("Sent to ") + email + QStringLiteral(". It works for 10 minutes."),
                        false, controls({field, signInButton_})));
    card->addRow(new SettingsRow(QStringLiteral("Wrong address?"), std::nullopt, true,
                                 controls({button(QStringLiteral("Use Another Email"), [this] {
                                     // The order matters. The flag has to be set before
                                     // setState(), since the rebuild that follows the state change
                                     // is what reads it. That rebuild takes this very button off
                                     // the page, and only its deferred deletion keeps the button
                                     // alive until the click is over. Clearing code_ makes the
                                     // next code card start empty.
                                     code_.clear();
                                     keyboardToNextStep_ = true;
                                     in_.model->setState(TeamsModel::State::signedOut());
                                     in_.model->setProblem(std::nullopt);
                                 })})));
    return card;
}

// Builds the account card, the team list and, when there are any, the pending invites. The
// handlers capture ids and names by value, because the model's rows can be replaced between
// building a button and pressing it.
QWidget* TeamsSettingsTab::signedIn(const QString& email) {
    TeamsModel& model = *in_.model;
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* account = new SettingsCard;
    QPushButton* everywhere =
        button(QStringLiteral("Sign Out Everywhere"), [this] { start(in_.model->signOutEverywhere()); });
    everywhere->setToolTip(
        QStringLiteral("Ends this account's sessions on every computer. Each computer keeps its "
                       "keys and signs in again with a code."));
    QPushButton* signOut = button(QStringLiteral("Sign Out"), [this] { start(in_.model->signOut()); });
    // Nothing is started unless the confirmation returns true. The two sign-out buttons beside
    // this one act at once.
    QPushButton* remove = button(QStringLiteral("Delete Account\u2026"), [this] {
        if (confirm(QStringLiteral("Delete your Vantel for Teams account?"),
                    QStringLiteral(
                        "You leave every team, and a team only you are in is deleted. Vantel's server "
                        "erases your email and ends every session. Shared trackers stay on this computer "
                        "as your own."),
                    QStringLiteral("Delete Account")))
            start(in_.model->deleteAccount());
    });
    remove->setProperty("destructive", true);
    account->addRow(
        new SettingsRow(QStringLiteral("Signed in"), email, true, controls({everywhere, signOut, remove})));
    column->addWidget(account);

    column->addWidget(new SettingsSectionTitle(QStringLiteral("Your teams")));
    auto* teams = new SettingsCard;
    teams->setObjectName(QStringLiteral("teamsCard"));
    if (model.teamRows().empty())
        teams->addRow(new SettingsRow(QStringLiteral("No teams yet"),
                                      QStringLiteral("Make one, or join from an invite below."), false,
                                      nullptr));
    for (const TeamsModel::TeamRow& team : model.teamRows()) {
        // The checks go from best to worst case and the first match wins. A team with its key
        // shows just the role, even if a key was also refused. Without a key, a refused one comes
        // before the waiting text, because then an owner and a member have different things to
        // expect. The last case is a computer that has neither the key nor a proved invite.
        const bool owner = isOwnerRole(team.role);
        QString detail;
        if (team.hasKey)
            detail = owner ? QStringLiteral("Owner") : QStringLiteral("Member");
        else if (team.keyRefused)
            detail = QStringLiteral(
                         "Needs attention: Vantel can't confirm that someone still in the team made its "
                         "newest key, so this computer won't use it. ") +
                     (owner ? QStringLiteral("Vantel is making a new one.")
                            : QStringLiteral("Ask an owner for the team's recovery key."));
        else if (team.proved)
            detail = QStringLiteral("Waiting for a teammate to share the key with this computer.");
        else
            // Nobody's computer hands the key to one that has shown no invite, not even
            // another of this account's.
            detail = QStringLiteral(
                "This computer needs the team's key. On a computer that has it, choose More, then Code for "
                "Another Computer, and enter that code here with Enter Invite Code. Or use the team's "
                "recovery key.");
        // Without sync there is nothing to add. Both notes can apply to one team, stopped first:
        // an owner's row then reads "Owner. ", the stopped text, ". " and the skipped text.
        if (const auto stopped = in_.sync ? in_.sync->stopped(team.id) : std::nullopt)
            detail += QStringLiteral(". ") + *stopped;
        if (const auto skipped = in_.sync ? in_.sync->skipped(team.id) : std::nullopt)
            detail += QStringLiteral(". ") + *skipped;
        // The third argument is true just for a card's last row. It is false here because the "New
        // team" row always follows.
        auto* row = new SettingsRow(team.name, detail, false, teamControls(team));
        row->setObjectName(QStringLiteral("team:") + team.id);
        teams->addRow(row);
    }
    teams->addRow(new SettingsRow(QStringLiteral("New team"), std::nullopt, true,
                                  controls({button(QStringLiteral("New Team\u2026"), [this] {
                                      ask(QStringLiteral("New team"), QStringLiteral("Team name"), QString(),
                                          QStringLiteral("Create"),
                                          QStringLiteral("Only your team can read its name."),
                                          [this](QString name) { start(in_.model->createTeam(name)); });
                                  })})));
    column->addWidget(teams);

    if (!model.invites().empty()) {
        column->addWidget(new SettingsSectionTitle(QStringLiteral("Invites")));
        auto* invites = new SettingsCard;
        invites->setObjectName(QStringLiteral("invitesCard"));
        const auto& rows = model.invites();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The id is copied out because the index and the reference are only good while this
            // loop runs, and Join may be pressed much later. With three invites, i = 2 is the last
            // row, as 2 + 1 == 3.
            const QString id = rows[i].id;
            invites->addRow(new SettingsRow(
                QStringLiteral("You're invited to a team"),
                QStringLiteral("Its name shows once you've joined."), i + 1 == rows.size(),
                controls({button(QStringLiteral("Join\u2026"), [this, id] {
                    ask(QStringLiteral("Join with the invite code"), QStringLiteral("Invite code"), QString(),
                        QStringLiteral("Join"),
                        QStringLiteral(
                            "The person who invited you sends it separately, by chat or in person. It "
                            "isn't in Vantel's email."),
                        [this, id](QString code) { start(in_.model->accept(id, code)); });
                })})));
        }
        column->addWidget(invites);
    }
    return box;
}

// Picks the buttons from the key and the role. With the key: Members, and Invite for an owner.
// Without it: the recovery key, and the invite code too unless a key was refused. More is there in
// each case. An owner whose computer has no key therefore can't invite from here, but still finds
// the domain and Delete Team under More.
QWidget* TeamsSettingsTab::teamControls(const TeamsModel::TeamRow& team) {
    const bool owner = isOwnerRole(team.role);
    const QString id = team.id;
    const QString name = team.name;
    QPushButton* enterCode = nullptr;
    QPushButton* recovery = nullptr;
    QPushButton* invite = nullptr;
    QPushButton* members = nullptr;
    if (!team.hasKey && !team.keyRefused) {
        enterCode = button(QStringLiteral("Enter Invite Code\u2026"), [this, id] {
            ask(QStringLiteral("Enter the invite code"), QStringLiteral("Invite code"), QString(),
                QStringLiteral("Continue"),
                QStringLiteral(
                    "Use the code you joined with. An owner's computer then gives this computer the team "
                    "key."),
                [this, id](QString code) { start(in_.model->enterInviteCode(code, id)); });
        });
        // The same captions repeat in each team's row, so the accessible name adds the team to
        // tell them apart for a screen reader.
        enterCode->setAccessibleName(QStringLiteral("Enter Invite Code for ") + name);
    }
    if (!team.hasKey) {
        recovery = button(QStringLiteral("Use Recovery Key\u2026"), [this, id] {
            ask(QStringLiteral("Use the recovery key"), QStringLiteral("Recovery key"), QString(),
                QStringLiteral("Use Key"),
                QStringLiteral("The key shown when the team was made gives this computer the team's key."),
                [this, id](QString key) { start(in_.model->restore(id, key)); });
        });
        recovery->setAccessibleName(QStringLiteral("Use Recovery Key for ") + name);
    } else {
        if (owner) {
            invite = button(QStringLiteral("Invite\u2026"), [this, id, name] {
                ask(QStringLiteral("Invite to ") + name, QStringLiteral("Email"), QString(),
                    QStringLiteral("Invite"),
                    QStringLiteral("They get an email asking them to sign in here with that address."),
                    [this, id](QString email) { start(in_.model->invite(email, id)); });
            });
            invite->setAccessibleName(QStringLiteral("Invite to ") + name);
        }
        // Captures a copy of the whole row, so the sheet opens with the role and name as they were
        // at the last rebuild.
        members = button(QStringLiteral("Members\u2026"), [this, team] { showMembers(team); });
        members->setAccessibleName(QStringLiteral("Members of ") + name);
    }
    auto* more = new QToolButton;
    more->setText(QStringLiteral("More"));
    more->setAccessibleName(QStringLiteral("More for ") + name);
    more->setPopupMode(QToolButton::InstantPopup);
    MenuArrow::giveRoom(more);
    // setMenu() doesn't take ownership, so the button is made the menu's parent; the menu then
    // goes when the row does.
    auto* menu = new QMenu(more);
    if (owner) {
        const std::optional<QString> domain = team.domain;
        // The prompt opens with the current domain, or empty if none is set. The answer is passed
        // on even when it is empty, which is how the limit is lifted.
        menu->addAction(QStringLiteral("Company Domain\u2026"), this, [this, id, name, domain] {
            ask(QStringLiteral("Company domain for ") + name, QStringLiteral("example.com"),
                domain.value_or(QString()), QStringLiteral("Save"),
                QStringLiteral(
                    "Only addresses at this domain can be invited or join. Leave it empty to allow any "
                    "address."),
                [this, id](QString typed) { start(in_.model->setDomain(typed, id)); });
        });
    }
    if (team.hasKey)
        menu->addAction(QStringLiteral("Code for Another Computer\u2026"), this,
                        [this, id] { start(in_.model->showCodeForAnotherComputer(id)); });
    menu->addAction(QStringLiteral("Leave Team\u2026"), this, [this, id] {
        if (confirm(QStringLiteral("Leave this team?"),
                    QStringLiteral(
                        "You'll stop seeing what the team shares. An owner's computer changes the team "
                        "key, so nothing shared later opens for you."),
                    QStringLiteral("Leave Team")))
            start(in_.model->leave(id));
    });
    if (owner) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Delete Team\u2026"), this, [this, id, name] {
            if (confirm(QStringLiteral("Delete ") + name + QStringLiteral(" for everyone?"),
                        QStringLiteral(
                            "Everyone leaves the team and Vantel's server deletes what it stores for it. "
                            "Shared trackers stay on each computer as that person's own copy."),
                        QStringLiteral("Delete Team")))
                start(in_.model->deleteTeam(id));
        });
    }
    more->setMenu(menu);
    return controls({enterCode, recovery, invite, members, more});
}

// Called after each edit, on a busy change and at the end of a rebuild. The pointers are null
// while their card has not been built or is already deleted, hence the checks. "123 456" enables
// Sign In when the model isn't busy; five or seven digits don't.
void TeamsSettingsTab::updateEnabling() {
    const bool busy = in_.model->isBusy();
    if (sendButton_) sendButton_->setEnabled(email_.contains(QLatin1Char('@')) && !busy);
    if (signInButton_) signInButton_->setEnabled(codeDigits(code_) == 6 && !busy);
}

// The two problems are independent and can show together. Sync's text gets a lead-in, while the
// model's is shown as it stands. An empty label is hidden so that it takes no room in the column.
void TeamsSettingsTab::updateProblems() {
    const std::optional<QString> syncProblem = in_.sync ? in_.sync->lastProblem() : std::nullopt;
    syncProblem_->setText(syncProblem ? QStringLiteral("Couldn't sync shared trackers: ") + *syncProblem
                                      : QString());
    syncProblem_->setVisible(syncProblem.has_value());
    const std::optional<QString>& problem = in_.model->problem();
    problem_->setText(problem.value_or(QString()));
    problem_->setVisible(problem.has_value());
}

// --- Actions ---------------------------------------------------------------------------

void TeamsSettingsTab::sendCode() {
    // Set before the request starts, so that the rebuild for the code card finds it whenever the
    // state changes.
    keyboardToNextStep_ = true;
    start(in_.model->requestCode(email_));
}

void TeamsSettingsTab::signIn() {
    // The code is copied before it is cleared, so each attempt uses up what was typed. Clearing
    // the field in code doesn't fire textEdited, so updateEnabling() has to be called by hand to
    // turn the button off. The state is checked last: outside the code step the text is dropped
    // and nothing is sent.
    const QString typed = code_;
    code_.clear();
    if (codeField_) codeField_->clear();
    updateEnabling();
    if (in_.model->state().kind == TeamsModel::State::Kind::codeSent) start(in_.model->signIn(typed));
}

void TeamsSettingsTab::ask(const QString& title, const QString& label, const QString& text,
                           const QString& confirm, const QString& message,
                           const std::function<void(QString)>& then) {
    NamePrompting::Request request;
    request.title = title;
    request.fieldLabel = label;
    request.text = text;
    request.confirm = confirm;
    request.message = message;
    // The answer is the prompt's return value, so `then` is called, if at all, before this
    // returns, and holding it by reference is enough. No value means the user backed out, and
    // nothing runs.
    const std::optional<QString> typed = in_.prompts->prompt(this, request);
    if (typed) then(*typed);
}

// Callers start their operation only on true, so a refusal leaves the model untouched.
bool TeamsSettingsTab::confirm(const QString& title, const QString& message, const QString& action) {
    return in_.confirms->confirm(this, {title, message, action, true});
}

// --- Sheets ----------------------------------------------------------------------------

void TeamsSettingsTab::presentSheets() {
    TeamsModel& model = *in_.model;
    const auto sessionEmail = [&model]() -> std::optional<QString> {
        const auto session = model.session();
        return session ? std::optional<QString>(session->email) : std::nullopt;
    };
    // A rotation made a newer key while the sheet showed the one before: only the newest
    // opens the team, so its sheet takes the old one's place.
    if (model.recoveryToShow() && recoveryDialog_ && recoveryShown_ != *model.recoveryToShow())
        std::exchange(recoveryDialog_, nullptr)->close();
    if (model.recoveryToShow() && !recoveryDialog_) {
        // The model may be gone by the time the dialog finishes, so the handler holds it by a
        // pointer that turns null.
        QPointer<TeamsModel> owner(&model);
        const QString key = *model.recoveryToShow();
        // The sheet is made before the dialog that holds it, so its dismiss callback looks up
        // recoveryDialog_ when it is pressed.
        auto* sheet = TeamsSheets::recoverySheet(
            key,
            [this] {
                if (recoveryDialog_) recoveryDialog_->close();
            },
            *in_.announcer);
        QPointer<QDialog> dialog = PresentedSheet::present(this, sheet);
        recoveryDialog_ = dialog;
        recoveryShown_ = key;
        // Any way of closing it forgets the key, unless a newer one came meanwhile.
        connect(dialog, &QDialog::finished, this, [this, owner, dialog, key] {
            // Say key A is showing and the model moves on to B. The dialog for A was already let
            // go before it was closed, so the first check leaves recoveryDialog_ alone, and since
            // the model now holds B, the second doesn't dismiss it. If the user closes A while it
            // is still current, both apply.
            if (recoveryDialog_ == dialog) recoveryDialog_ = nullptr;
            if (owner && owner->recoveryToShow() == key) owner->dismissRecovery();
        });
    } else if (!model.recoveryToShow() && recoveryDialog_) {
        // The key was dropped in the model while its sheet was open, so the sheet goes too.
        recoveryDialog_->close();
    }
    if (model.inviteCodeToShow() && !inviteDialog_) {
        QPointer<TeamsModel> owner(&model);
        auto* sheet = TeamsSheets::inviteCodeSheet(
            model.inviteCodeToShow(), sessionEmail(),
            [this] {
                if (inviteDialog_) inviteDialog_->close();
            },
            *in_.announcer);
        inviteDialog_ = PresentedSheet::present(this, sheet);
        connect(inviteDialog_, &QDialog::finished, this, [this, owner] {
            inviteDialog_ = nullptr;
            // When the sheet closes because the model already dropped the code, there is nothing
            // left to clear and the model isn't set again.
            if (owner && owner->inviteCodeToShow()) owner->setInviteCodeToShow(std::nullopt);
        });
    } else if (!model.inviteCodeToShow() && inviteDialog_) {
        inviteDialog_->close();
    }
}

void TeamsSettingsTab::showMembers(const TeamsModel::TeamRow& team) {
    // At most one members sheet is open. The old one has to finish before the new one is stored,
    // because the finished handler below clears membersDialog_ without looking at which dialog it
    // came from.
    if (membersDialog_) membersDialog_->close();
    auto* sheet = new MembersSheet(
        *in_.model, team, in_.needsUpdate,
        [this] {
            if (membersDialog_) membersDialog_->close();
        },
        *in_.announcer);
    membersDialog_ = PresentedSheet::present(this, sheet);
    connect(membersDialog_, &QDialog::finished, this, [this] { membersDialog_ = nullptr; });
}

}  // namespace vantel
