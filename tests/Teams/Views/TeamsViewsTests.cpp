// The Teams page, its sheets and dialogs, offscreen over the real teams model and a
// scripted team server; prompts and confirmations answered by the test.
#include "Appearance/Settings/SettingsRow.h"
#include "Appearance/Settings/SettingsSectionTitle.h"
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/KeyboardFocus.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/MenuArrow.h"
#include "Appearance/Views/NamePrompting.h"
#include "Appearance/Views/VantelSheet.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "ScriptedTeamsServer.h"
#include "Teams/Views/MembersSheet.h"
#include "Teams/Views/TeamsSettingsTab.h"
#include "Teams/Views/TeamsSheets.h"
#include "TeamsPageDoubles.h"
#include "TestSupport.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vantel {
namespace {

using test::buttonIn;
using test::buttonTexts;
using test::ScriptedConfirms;
using test::ScriptedPrompts;
using test::ScriptedTeamsServer;

const QString me = QStringLiteral("me@example.com");

// Separators are listed as a dash, so a test pins their place as well as the entries.
QStringList menuItems(QToolButton* more) {
    QStringList items;
    for (QAction* action : more->menu()->actions())
        items << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return items;
}

// Null when the menu has no such entry; callers that trigger it directly count on it being there.
QAction* menuItem(QToolButton* more, const QString& text) {
    for (QAction* action : more->menu()->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// Puts the page over a real model, with a scripted server, an in-memory keychain and in-memory
// defaults beneath. The page holds plain pointers to the model, the prompts and the confirmations,
// so it is declared after them and destroyed before them.
class TeamsPageTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedTeamsServer> server = std::make_shared<ScriptedTeamsServer>();
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    InMemoryDefaults defaults;
    ScriptedPrompts prompts;
    ScriptedConfirms confirms;
    std::unique_ptr<TeamsModel> model;
    std::unique_ptr<TeamsSettingsTab> page;
    // Treats a member as out of date as soon as 1.2.0 is among the versions, whatever else is
    // listed.
    std::function<bool(const QStringList&)> needsUpdate = [](const QStringList& versions) {
        return versions.contains(QStringLiteral("1.2.0"));
    };

    // Builds a new model and page and may be called again within a test. Defaults and
    // serverAddress must be set beforehand to have an effect. Passing false only leaves the
    // server's session alone; it doesn't clear one set by an earlier call.
    void open(bool signedIn = true) {
        if (signedIn)
            server->signedIn =
                TeamsSession{QStringLiteral("token"), QStringLiteral("acc-me"), QStringLiteral("dev-me"), me};
        // The old page points to the old model, so it has to go before the model is replaced.
        page.reset();
        model = std::make_unique<TeamsModel>(server, keychain, defaults, QStringLiteral("help@x.example"));
        TeamsSettingsTab::Inputs in;
        in.model = model.get();
        in.needsUpdate = needsUpdate;
        in.prompts = &prompts;
        in.confirms = &confirms;
        in.server = serverAddress;
        page = std::make_unique<TeamsSettingsTab>(std::move(in));
        page->resize(620, 600);
        page->show();
    }
    // Uses the same keychain as the model, so a key wrapped for this text can be opened by the
    // model.
    QString myPublicKey() { return DeviceKey::loadOrCreate(*keychain).publicKeyText(); }
    // A team with its key for this computer, the own record made by `code` typed here.
    void addTeam(const QString& id, const QString& name, const QString& role, bool withKey = true) {
        // The team is made with real keys, so the page shows its name only if the model can open
        // it. The server has the team at once, but the model learns of it at the next refresh or
        // when a code is entered. Without withKey there is no wrap, and the name stays sealed.
        TeamKey key = TeamsCrypto::newTeamKey();
        RemoteTeam team;
        team.id = id;
        team.role = role;
        team.generation = 1;
        team.nameSealed = TeamsCrypto::seal(name, key);
        if (withKey) team.wraps = {{1, TeamsCrypto::wrap(key, myPublicKey())}};
        // An invite made out to one's own address; its sealed part goes to the server and its code
        // is kept for typeCodes.
        const auto invite = TeamsCrypto::newInvite(id, me, key);
        team.invite = invite.sealed;
        server->teamList.push_back(team);
        codes[id] = invite.code;
        // Moved last, because sealing, wrapping and the invite above still need the key.
        keys.emplace(id, std::move(key));
    }
    void typeCodes() {
        // Enters the code of each team added so far, in order of team id, and waits for each to
        // finish. Tests also use it to get new teams onto the page without a separate refresh.
        for (const auto& [id, code] : codes) QCoro::waitFor(model->enterInviteCode(code, id));
    }
    // A team whose name can't be opened has to be looked up by its placeholder title, "A team
    // waiting for its key".
    SettingsRow* row(const QString& title) {
        for (SettingsRow* r : page->findChildren<SettingsRow*>())
            if (r->titleLabel()->text() == title) return r;
        return nullptr;
    }
    // The buttons look alike in each row, so the accessible name, which includes the team, tells
    // them apart.
    QToolButton* more(const QString& team) {
        for (QToolButton* b : page->findChildren<QToolButton*>())
            if (b->accessibleName() == QStringLiteral("More for ") + team) return b;
        return nullptr;
    }
    // A hidden label may still hold an old text, so it counts as no problem.
    QString problemLine() {
        auto* label = page->findChild<KitLabel*>(QStringLiteral("teamsProblem"));
        return label->isVisibleTo(page.get()) ? label->text() : QString();
    }
    // Saves a picture under the build folder for people to look at; nothing is compared, so a
    // changed look doesn't fail a test.
    void shoot(QWidget* widget, const QString& name) {
        const QString folder = test::binaryDir() + QStringLiteral("/screenshots/teams");
        QDir().mkpath(folder);
        QApplication::processEvents();  // pending layouts, so the grab shows what a user sees
        widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    std::map<QString, QString> codes;
    // Kept so that a test can build a later generation that links back to the team's first key.
    std::map<QString, TeamKey> keys;
    QUrl serverAddress;
};

TEST_F(TeamsPageTest, SignInCardSendsTheCode) {
    open(false);
    QPushButton* send = buttonIn(page.get(), "Send Code");
    auto* field = page->findChild<QLineEdit*>();
    ASSERT_TRUE(send && field);
    // An at sign is all the button asks for: "@" alone enables it, "ann" doesn't.
    for (const auto& [typed, enabled] :
         std::vector<std::pair<QString, bool>>{{"", false}, {"ann", false}, {"@", true}, {"a@b", true}}) {
        field->clear();
        QTest::keyClicks(field, typed);
        EXPECT_EQ(send->isEnabled(), enabled) << typed.toStdString();
    }
    shoot(page.get(), "signed-out");
    // Return sends even without an at sign.
    field->clear();
    // The button is disabled for this text, yet the request goes out.
    QTest::keyClicks(field, "nobody");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(server->calls.contains("requestCode nobody"));
    field->clear();
    QTest::keyClicks(field, " Me@Example.com ");
    // Keyboard focus needs an active window. The button gets the focus first, so that it is lost
    // with the card unless the page moves it on.
    QApplication::setActiveWindow(page.get());
    send->setFocus();
    send->click();
    ASSERT_EQ(model->state(), TeamsModel::State::codeSent(me));
    ASSERT_TRUE(row("Enter the code"));
    // The pressed button went with its card: the code's field has the keyboard for typing.
    QLineEdit* code = nullptr;
    // Picks the field by name and visibility, since the email field of the previous card may still
    // exist.
    for (QLineEdit* edit : page->findChildren<QLineEdit*>())
        if (edit->accessibleName() == "Code" && edit->isVisible()) code = edit;
    ASSERT_NE(code, nullptr);
    // Lets pending events run before asking who has the focus.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), code);
    EXPECT_EQ(row("Enter the code")->detailLabel()->text(),
              "Sent to me@example.com. It works for 10 minutes.");
    shoot(page.get(), "code-sent");
}

TEST_F(TeamsPageTest, AManagedAddressFillsAndLocksTheField) {
    // Set before open, which builds the model that reads it. The space and the capital must be
    // gone in the field and in the request.
    defaults.set(QString::fromLatin1(TeamsModel::managedEmailKey), QStringLiteral(" Boss@Example.com"));
    open(false);
    auto* field = page->findChild<QLineEdit*>();
    EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(field->text(), "boss@example.com");
    buttonIn(page.get(), "Send Code")->click();
    EXPECT_TRUE(server->calls.contains("requestCode boss@example.com"));
}

TEST_F(TeamsPageTest, TheCodeCardCountsAsciiDigitsOnly) {
    open(false);
    // Jumps straight to the code card without requesting a code first.
    model->setState(TeamsModel::State::codeSent(me));
    auto* field = page->findChild<QLineEdit*>();
    QPushButton* signIn = buttonIn(page.get(), "Sign In");
    ASSERT_TRUE(field && signIn);
    // Six ASCII digits enable the button, and spaces don't count. The Arabic digits and the ½ are
    // numbers to Unicode but not to this check, so "12345½" has only five.
    const std::vector<std::pair<QString, bool>> cases{{"123 456", true},
                                                      {"123456", true},
                                                      {"1 2 3 4 5 6", true},
                                                      {"12345", false},
                                                      {"1234567", false},
                                                      {"abcdef", false},
                                                      {QStringLiteral("٣٤٥٦٧٨"), false},
                                                      {QStringLiteral("12345½"), false}};
    for (const auto& [typed, enabled] : cases) {
        field->clear();
        field->insert(typed);  // as typed, any script
        EXPECT_EQ(signIn->isEnabled(), enabled) << typed.toStdString();
    }
    // Return signs in with whatever is typed; the field is empty afterwards.
    server->failures["signIn"] = TeamsError::wrongCode;
    // The field still holds the last case, "12345½". Return sends it although the button is
    // disabled, and only "12345" arrives because the ½ is dropped.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(server->sentCodes, QStringList{"12345"});
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(problemLine(), "That code isn't right. Check the email and try again.");

    // Going back also clears the message about the wrong code.
    buttonIn(page.get(), "Use Another Email")->click();
    EXPECT_EQ(model->state(), TeamsModel::State::signedOut());
    EXPECT_EQ(problemLine(), "");
}

// Signed in or out, the page names the server this computer uses, without any user part.
TEST_F(TeamsPageTest, ThePageNamesItsServer) {
    // Looks the label up on each call, because open replaces the page.
    const auto line = [&]() -> QString {
        auto* label = page->findChild<KitLabel*>(QStringLiteral("teamsServer"));
        return label && label->isVisibleTo(page.get()) ? label->text() : QString();
    };
    open(false);
    EXPECT_EQ(line(), QString());  // none given
    // The user name and the final slash must not be shown, while the port 8443 must stay.
    serverAddress = QUrl(QStringLiteral("https://someone@teams.example.com:8443/"));
    open(false);
    EXPECT_EQ(line(), "Team server: https://teams.example.com:8443");
    open(true);
    EXPECT_EQ(line(), "Team server: https://teams.example.com:8443");
}

TEST_F(TeamsPageTest, TurnedOffShowsOnlyTheSentence) {
    defaults.set(QString::fromLatin1(TeamsModel::turnedOffKey), true);
    // Signed in on purpose: being turned off wins over having a session.
    open(true);
    EXPECT_TRUE(page->findChildren<SettingsRow*>().isEmpty());
    // The refresh on showing leaves the same sentence as the problem.
    EXPECT_EQ(problemLine(), "Your organization turned off Vantel for Teams on this computer.");
    shoot(page.get(), "turned-off");
}

TEST_F(TeamsPageTest, TeamRowsOfferWhatTheRoleAndKeyAllow) {
    open(true);
    ASSERT_TRUE(row("No teams yet"));
    shoot(page.get(), "no-teams");

    addTeam("t1", "Design", "owner");
    addTeam("t2", "Ops", "Owner");  // any other spelling is a member
    // Without a wrap this computer can't open the name, so the row can't say "Legal".
    addTeam("t3", "Legal", "member", false);
    // Another computer of this account, where no code was typed yet: nobody will hand it
    // the key, and the row says what will.
    QCoro::waitFor(model->refresh());
    // Read before any code is typed. The text changes further down, once the codes are in and a
    // teammate can pass the key on.
    EXPECT_EQ(row("A team waiting for its key")->detailLabel()->text(),
              "This computer needs the team's key. On a computer that has it, choose More, then Code for "
              "Another Computer, and enter that code here with Enter Invite Code. Or use the team's recovery "
              "key.");
    typeCodes();
    // The placeholder row has to go as soon as there are teams.
    EXPECT_FALSE(row("No teams yet"));
    EXPECT_EQ(row("Design")->detailLabel()->text(), "Owner");
    EXPECT_EQ(row("Ops")->detailLabel()->text(), "Member");
    EXPECT_EQ(row("A team waiting for its key")->detailLabel()->text(),
              "Waiting for a teammate to share the key with this computer.");

    // Lists push buttons only; More is a tool button and is checked through its menu.
    EXPECT_EQ(buttonTexts(row("Design")), (QStringList{"Invite…", "Members…"}));
    // Only an owner gets the company domain and the deletion, the latter set apart by a separator.
    EXPECT_EQ(menuItems(more("Design")), (QStringList{"Company Domain…", "Code for Another Computer…",
                                                      "Leave Team…", "—", "Delete Team…"}));
    EXPECT_EQ(buttonTexts(row("Ops")), (QStringList{"Members…"}));
    // "Owner" with a capital gets a member's choices here, in step with the exact comparison in
    // the record.
    EXPECT_EQ(menuItems(more("Ops")), (QStringList{"Code for Another Computer…", "Leave Team…"}));
    // Without the key there is nothing to invite with, so the row offers the two ways to get it,
    // and leaving.
    EXPECT_EQ(buttonTexts(row("A team waiting for its key")),
              (QStringList{"Enter Invite Code…", "Use Recovery Key…"}));
    EXPECT_EQ(menuItems(more("A team waiting for its key")), (QStringList{"Leave Team…"}));
    // The visible texts repeat from row to row, so the accessible names must say which team they
    // act on.
    EXPECT_EQ(buttonIn(row("Design"), "Members…")->accessibleName(), "Members of Design");
    EXPECT_EQ(buttonIn(row("Design"), "Invite…")->accessibleName(), "Invite to Design");
    EXPECT_EQ(buttonIn(row("A team waiting for its key"), "Use Recovery Key…")->accessibleName(),
              "Use Recovery Key for A team waiting for its key");

    // Invites: only the last row has no divider; none, no caption.
    server->inviteList = {{"i1", "t7", 0}, {"i2", "t8", 0}, {"i3", "t9", 0}};
    QCoro::waitFor(model->refresh());
    // Collects the flag in the order of the rows: three invites give false, false, true.
    std::vector<bool> last;
    for (SettingsRow* r : page->findChildren<SettingsRow*>())
        if (r->titleLabel()->text() == "You're invited to a team") last.push_back(r->isLast());
    EXPECT_EQ(last, (std::vector<bool>{false, false, true}));
    shoot(page.get(), "teams-and-invites");
    server->inviteList.clear();
    QCoro::waitFor(model->refresh());
    for (SettingsSectionTitle* title : page->findChildren<SettingsSectionTitle*>())
        EXPECT_NE(title->title(), "Invites");
}

// A newer key this computer cannot trace to one it vouches for, after someone left.
// More's arrow sits beside its word, not over it at the button's edge.
TEST_F(TeamsPageTest, MoreLeavesRoomForItsArrow) {
    open(true);
    addTeam("t1", "Design", "owner");
    typeCodes();
    QToolButton* button = more("Design");
    ASSERT_TRUE(button);
    // The width is only right once pending layouts have run.
    QApplication::processEvents();
    shoot(button, "more-button");
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    // The button must hold its text, the arrow's room and 8 pixels more; anything narrower would
    // draw the arrow over the word.
    EXPECT_GE(button->width(), text + MenuArrow::room + 8) << "text " << text;
}

TEST_F(TeamsPageTest, ARefusedKeyAsksForAttentionInPlainWords) {
    open(true);
    addTeam("t1", "Design", "member");
    typeCodes();
    // This trust record vouches for no key, so the generation 2 key made below leads back to
    // nothing this computer vouches for.
    keychain->write(QByteArray(R"({"floor":1,"refused":[],"vouched":{}})"), QStringLiteral("key-trust.t1"));
    // Builds a complete second generation: the name sealed with the new key, the old key sealed
    // under the new one as the link, and a wrap for this computer. The key can be opened, so a
    // refusal can only come from the missing trust and not from a missing key.
    const TeamKey newer = TeamsCrypto::newTeamKey();
    RemoteTeam* team = server->team("t1");
    team->generation = 2;
    team->nameSealed = TeamsCrypto::seal(QStringLiteral("Design"), newer);
    team->links = {{2, TeamsCrypto::sealKey(keys.at("t1"), newer)}};
    team->wraps.push_back({2, TeamsCrypto::wrap(newer, myPublicKey())});
    QCoro::waitFor(model->refresh());
    ASSERT_TRUE(row("Design"));
    EXPECT_EQ(
        row("Design")->detailLabel()->text(),
        "Needs attention: Vantel can't confirm that someone still in the team made its newest key, so this "
        "computer won't use it. Ask an owner for the team's recovery key.");
    // Inviting, members and the code for another computer all disappear. Entering an invite code
    // isn't offered either, only the recovery key.
    EXPECT_EQ(buttonTexts(row("Design")), (QStringList{"Use Recovery Key…"}));
    EXPECT_EQ(menuItems(more("Design")), (QStringList{"Leave Team…"}));
    shoot(page.get(), "key-refused");
}

TEST_F(TeamsPageTest, DialogsStartFreshAndCallTheModel) {
    open(true);
    addTeam("t1", "Design", "owner");
    typeCodes();
    // Changed on the server's copy, so the refresh below is needed before the page knows the
    // domain.
    server->team("t1")->emailDomain = "example.com";
    QCoro::waitFor(model->refresh());

    // Company domain starts with the team's domain; Cancel calls nothing.
    menuItem(more("Design"), "Company Domain…")->trigger();
    // No answer is scripted yet, so this first prompt counts as cancelled.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Company domain for Design");
    EXPECT_EQ(prompts.asked[0].text, "example.com");
    EXPECT_EQ(server->count("setDomain"), 0);
    // An answer of only spaces isn't a cancel: it removes the domain.
    prompts.answers = {QStringLiteral("  ")};
    menuItem(more("Design"), "Company Domain…")->trigger();
    EXPECT_TRUE(server->calls.contains("setDomain t1 (none)"));

    // An invite code that is no code: nothing is sent, the page says so.
    server->inviteList = {{"i1", "t5", 0}};
    QCoro::waitFor(model->refresh());
    prompts.answers = {QStringLiteral("not a code")};
    // The code is checked on this computer first, so the accept request must not be made.
    buttonIn(page.get(), "Join…")->click();
    EXPECT_EQ(prompts.asked.back().title, "Join with the invite code");
    EXPECT_EQ(server->count("accept"), 0);
    EXPECT_EQ(problemLine(), TeamsModel::notACodeSentence());

    shoot(page.get(), "problem-line");
    for (const auto& [name, confirmation] : std::vector<std::pair<QString, Confirming::Confirmation>>{
             {"leave",
              {"Leave this team?", "You'll stop seeing what the team shares.", "Leave Team", true}}}) {
        // Shown without waiting for an answer, so the test can take its picture and go on.
        auto box = Confirming::messageBox(page.get(), confirmation);
        box->show();
        shoot(box.get(), "alert-" + name);
    }

    // Confirmations: cancelled leaves the team; confirmed leaves it.
    confirms.answer = false;
    // The page has to ask first, and a no must keep the request from being sent.
    menuItem(more("Design"), "Leave Team…")->trigger();
    EXPECT_EQ(confirms.asked.back().title, "Leave this team?");
    EXPECT_EQ(server->count("remove"), 0);
    menuItem(more("Design"), "Delete Team…")->trigger();
    EXPECT_EQ(confirms.asked.back().title, "Delete Design for everyone?");
    // Marks the question as destructive, since this deletes the team for everyone.
    EXPECT_TRUE(confirms.asked.back().destructive);
    confirms.answer = true;
    menuItem(more("Design"), "Delete Team…")->trigger();
    EXPECT_TRUE(server->calls.contains("deleteTeam t1"));
}

TEST_F(TeamsPageTest, TheRecoverySheetShowsOnceAndCopiesAsASecret) {
    open(true);
    prompts.answers = {QStringLiteral("Design")};
    // Creating a team is what produces a recovery key to show.
    buttonIn(page.get(), "New Team…")->click();
    ASSERT_TRUE(model->recoveryToShow());
    // A copy, because the model forgets its own when the sheet closes.
    const QString key = *model->recoveryToShow();
    QDialog* sheet = page->recoveryDialog();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("secretBox")).size(), 1);
    EXPECT_EQ(sheet->findChild<VantelSheet*>()->width(), TeamsSheets::width);
    shoot(sheet, "recovery-sheet");
    // An empty report is a pass; otherwise its text appears in the failure.
    EXPECT_EQ(SheetBounds::report(*sheet), "");
    buttonIn(sheet, "Copy")->click();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), key);
    // Next to the text, the clipboard carries a hint that marks it as a secret for password
    // managers.
    EXPECT_EQ(copied->data(TeamsSheets::passwordManagerHint), "secret");

    // Return on the focused Copy copies, and the key is still waiting to be saved; Return
    // on the key itself confirms nothing either.
    {
        // The watcher exists only inside this block, so the Escape press below runs without it.
        std::unique_ptr<QObject> watcher{KeyboardFocus::install(*qApp)};
        QApplication::setActiveWindow(sheet);
        // Emptied so that finding the key again proves that Return copied it, not the click
        // before.
        QApplication::clipboard()->clear();
        QPushButton* copy = buttonIn(sheet, "Copy");
        copy->setFocus();
        QTest::keyClick(copy, Qt::Key_Return);
        QTest::qWait(200);  // the click is animated
        EXPECT_EQ(QApplication::clipboard()->text(), key);
        QWidget* box = sheet->findChild<QWidget*>(QStringLiteral("secretBox"));
        ASSERT_TRUE(box);
        QTest::keyClick(box, Qt::Key_Return);
        // Closing the sheet by accident would lose a key that is shown only once.
        EXPECT_TRUE(model->recoveryToShow());
        EXPECT_TRUE(page->recoveryDialog());
    }

    // Escape forgets the key as "I've Saved It" would.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(model->recoveryToShow());
    EXPECT_FALSE(page->recoveryDialog());
}

// A rotation while the sheet is open makes a new key: the sheet shows that one, and
// closing it forgets only the key it showed.
TEST_F(TeamsPageTest, TheRecoverySheetShowsTheNewestKey) {
    open(true);
    prompts.answers = {QStringLiteral("Design")};
    buttonIn(page.get(), "New Team…")->click();
    ASSERT_TRUE(page->recoveryDialog());
    const QString first = *model->recoveryToShow();
    // Asks the page for its dialog each time, because a rotation may replace it, and gives an
    // empty list when there is none.
    const auto shown = [&] {
        QStringList texts;
        if (page->recoveryDialog())
            for (QLabel* label : page->recoveryDialog()->findChildren<QLabel*>()) texts << label->text();
        return texts;
    };
    ASSERT_TRUE(shown().contains(first));

    // The new team is the only one, so row 0 is the team whose key is on show.
    QCoro::waitFor(model->rotateKey(model->teamRows().at(0).id));
    ASSERT_TRUE(model->recoveryToShow());
    const QString newest = *model->recoveryToShow();
    ASSERT_NE(newest, first);
    // The sheet may follow the model only after pending events have run.
    QApplication::processEvents();
    EXPECT_TRUE(shown().contains(newest)) << shown().join(" | ").toStdString();
    EXPECT_FALSE(shown().contains(first));
    // Putting away the first key must not make the model forget the one that took its place.
    EXPECT_EQ(model->recoveryToShow(), newest);

    buttonIn(page->recoveryDialog(), "I've Saved It")->click();
    EXPECT_FALSE(model->recoveryToShow());
    EXPECT_FALSE(page->recoveryDialog());
}

TEST_F(TeamsPageTest, TheInviteCodeSheetNamesWhoItIsFor) {
    open(true);
    addTeam("t1", "Design", "owner");
    typeCodes();
    // Typed with capitals; the sheet's title must show the address in lower case.
    prompts.answers = {QStringLiteral("Bo@Example.com")};
    buttonIn(page.get(), "Invite…")->click();
    QDialog* sheet = page->inviteCodeDialog();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(buttonIn(sheet, "Done"));
    // The title is one label among several, so a match in any of them counts.
    bool titled = false;
    for (KitLabel* label : sheet->findChildren<KitLabel*>())
        titled |= label->text() == "Send bo@example.com this invite code";
    EXPECT_TRUE(titled);
    shoot(sheet, "invite-code-sheet");
    EXPECT_EQ(SheetBounds::report(*sheet), "");
    buttonIn(sheet, "Done")->click();
    // Done makes the model forget the code as well as closing the sheet.
    EXPECT_FALSE(model->inviteCodeToShow());

    menuItem(more("Design"), "Code for Another Computer…")->trigger();
    ASSERT_TRUE(page->inviteCodeDialog());
    // The title depends on whom the code is for: one's own address gives the sentence about the
    // other computer, someone else's address is named.
    EXPECT_EQ(TeamsSheets::inviteCodeTitle(model->inviteCodeToShow(), me),
              "The code for your other computer");
    // The code shown is the one typed on this computer earlier, not a new one.
    EXPECT_EQ(model->inviteCodeToShow()->code, codes["t1"]);
    shoot(page->inviteCodeDialog(), "own-code-sheet");
    // With no code to go by, the title falls back to a sentence that names nobody.
    EXPECT_EQ(TeamsSheets::inviteCodeTitle(std::nullopt, me), "Send them this invite code");
}

TEST_F(TeamsPageTest, MembersSheetForOwnersAndMembers) {
    open(true);
    addTeam("t1", "Design", "owner");
    addTeam("t2", "Ops", "member");
    typeCodes();
    // One's own account, another owner and a plain member cover the three kinds of row. The second
    // team gets the same list, so differences between the sheets come only from one's own role.
    server->memberLists["t1"] = {{"acc-me", me, "owner", QStringList{"1.5.0"}},
                                 {"acc-ann", "ann@example.com", "owner", std::nullopt},
                                 {"acc-bo", "bo@example.com", "member", QStringList{"1.2.0", "9.9.9"}}};
    server->memberLists["t2"] = server->memberLists["t1"];
    // 80 events, more than the sheet shows, each a second after the one before.
    for (int i = 0; i < 80; ++i)
        server->events["t1"].push_back(
            {1700000000 + i, i == 0 ? "created" : "joined", "ann@example.com", {}, {}});

    buttonIn(row("Design"), "Members…")->click();
    QDialog* sheet = page->membersDialog();
    ASSERT_TRUE(sheet);
    // The rows are expected in the order of the server's list: oneself, Ann, Bo.
    const auto rows = sheet->findChildren<QWidget*>(QStringLiteral("memberRow"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(buttonTexts(rows[0]), QStringList{});  // one's own row
    // An owner can be turned back into a member, and a member into an owner; removing is offered
    // for both.
    EXPECT_EQ(buttonTexts(rows[1]), (QStringList{"Remove as Owner", "Remove"}));
    EXPECT_EQ(buttonTexts(rows[2]), (QStringList{"Make Owner", "Remove"}));
    // The line names all of the member's versions once one of them is too old: 9.9.9 is listed
    // because 1.2.0 is there. With 1.5.0 alone there is no line.
    EXPECT_EQ(MembersSheet::updateLine(server->memberLists["t1"][2], needsUpdate),
              "Needs an update: on Vantel 1.2.0, 9.9.9");
    EXPECT_EQ(MembersSheet::updateLine(server->memberLists["t1"][0], needsUpdate), std::nullopt);
    auto* activity = sheet->findChild<QWidget*>(QStringLiteral("activityList"));
    ASSERT_TRUE(activity);
    int sentences = 0;
    for (KitLabel* label : activity->findChildren<KitLabel*>())
        sentences += label->text().startsWith(QStringLiteral("ann@example.com"));
    // Each of the 80 events starts with the address, so the count shows that the list stops at 50.
    EXPECT_EQ(sentences, 50);
    shoot(sheet, "members-owner");
    // Its largest state: an owner's rows with their buttons and a full activity list.
    EXPECT_EQ(SheetBounds::report(*sheet), "");

    // The request names the account first and the team second.
    buttonIn(rows[2], "Make Owner")->click();
    EXPECT_TRUE(server->calls.contains("setRole acc-bo t1 owner"));
    buttonIn(sheet, "Done")->click();
    EXPECT_FALSE(page->membersDialog());

    buttonIn(row("Ops"), "Members…")->click();
    sheet = page->membersDialog();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("memberRow")).size(), 3);
    // A plain member sees the same three people but can change nothing, so Done is the only button
    // in the whole sheet.
    EXPECT_EQ(buttonTexts(sheet), QStringList{"Done"});
    EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("activityList")));
    // The activity must not even be requested for a plain member, not just left out of the sheet.
    EXPECT_FALSE(server->calls.contains("activity t2"));
    shoot(sheet, "members-member");
}

}  // namespace
}  // namespace vantel
