// One team member's computer for the end-to-end tests: its own folder, keychain,
// client, teams model, organiser store, shared-tracker sync and Teams page, against one
// team server stand-in on loopback.
#pragma once

#include "Appearance/Settings/SettingsRow.h"
#include "Appearance/Views/KitLabel.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Doubles/ManualTimers.h"
#include "SharingFixture.h"
#include "Support/Timers.h"
#include "TeamSimService.h"
#include "TeamSync/InlineStoreCaller.h"
#include "TeamSync/TeamSync.h"
#include "Teams/TeamsClient.h"
#include "Teams/Views/TeamsSettingsTab.h"
#include "TeamsPageDoubles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>

#include <functional>
#include <memory>

namespace vantel::test {

// Runs the calling thread's event loop until `condition` holds, so replies and page updates can
// arrive meanwhile. The condition is tested before the deadline: one that already holds returns
// true with no event handled. After 60 seconds it returns false and fails nothing itself, so
// callers wrap it in an assertion.
inline bool settles(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(60'000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        // The 20 ms cap brings control back to test the condition and the deadline even while
        // events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The constructor builds client, model, sync and page in that order, since each takes the ones
// before it. Tests then act through the page's buttons or call the model and sync directly.
struct TeamComputer {
    TeamComputer(const QUrl& base, QString email, std::optional<QString> caFile = std::nullopt)
        : email(std::move(email)) {
        TeamsClient::Configuration configuration;
        configuration.base = base;
        configuration.caFile = std::move(caFile);
        // Client and model share this one keychain.
        configuration.keychain = keychain;
        client = std::make_shared<TeamsClient>(std::move(configuration));
        model = std::make_unique<TeamsModel>(client, keychain, defaults, QStringLiteral("help@x.example"));
        sync = std::make_unique<TeamSync>(
            TeamSync::Collaborators{model.get(), client, std::make_shared<InlineCaller>(*mac.store),
                                    &syncDefaults, &timers, QStringLiteral("help@x.example"), nullptr});
        TeamsSettingsTab::Inputs in;
        in.model = model.get();
        in.sync = sync.get();
        in.prompts = &prompts;
        in.confirms = &confirms;
        page = std::make_unique<TeamsSettingsTab>(std::move(in));
        page->resize(640, 600);
        page->show();
    }

    // Through the page, with the code the stand-in "e-mailed".
    void signIn(TeamSimService& service) {
        signIn([&](const QString& address) {
            // An empty string means no code yet, which makes the other overload keep polling.
            return QString::fromStdString(service.lastCode(address.toStdString()).value_or(std::string()));
        });
    }
    // Through the page, with the code `mailed` finds (once the page says it was sent).
    void signIn(const std::function<QString(const QString&)>& mailed) {
        // A failed assertion in here leaves only this helper; the calling test carries on.
        auto* field = page->findChild<QLineEdit*>();
        field->insert(email);
        buttonIn(page.get(), "Send Code")->click();
        ASSERT_TRUE(settles([&] { return model->state().kind == TeamsModel::State::Kind::codeSent; }));
        QString code;
        ASSERT_TRUE(settles([&] { return !(code = mailed(email)).isEmpty(); }));
        // The field is looked up again instead of reusing `field`. The code goes in with a space
        // after its third character, "123456" as "123 456", so sign-in has to cope with one.
        page->findChild<QLineEdit*>()->insert(code.left(3) + QLatin1Char(' ') + code.mid(3));
        buttonIn(page.get(), "Sign In")->click();
        // Waiting for idle as well lets the work that follows sign-in finish before its problem is
        // checked.
        ASSERT_TRUE(settles(
            [&] { return model->state().kind == TeamsModel::State::Kind::signedIn && !model->isBusy(); }));
        ASSERT_EQ(model->problem(), std::nullopt);
    }
    void refresh() {
        ASSERT_TRUE(QCoro::waitFor(model->refresh())) << model->problem().value_or("").toStdString();
    }
    void syncNow() { QCoro::waitFor(sync->syncNow()); }
    SettingsRow* row(const QString& title) {
        // Rows hidden within the page are skipped even if their title matches.
        for (SettingsRow* r : page->findChildren<SettingsRow*>())
            if (r->titleLabel()->text() == title && r->isVisibleTo(page.get())) return r;
        return nullptr;
    }
    QString detail(const QString& title) {
        SettingsRow* found = row(title);
        // Placeholder text makes a missing row fail a comparison readably, with no null
        // dereference.
        return found ? found->detailLabel()->text() : QStringLiteral("<no row>");
    }
    bool idle() const { return !model->isBusy(); }
    // Call only once signed in: there is no fallback for a missing session.
    QString account() const { return client->session().value().accountID; }

    QString email;
    TemporaryFolder folder;  // this computer's own data
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    InMemoryDefaults defaults;
    std::shared_ptr<TeamsClient> client;
    std::unique_ptr<TeamsModel> model;
    SharingMac mac;
    InMemoryDefaults syncDefaults;
    ManualTimers timers;
    std::unique_ptr<TeamSync> sync;
    ScriptedPrompts prompts;
    ScriptedConfirms confirms;
    // Declared last, so destroyed first: it holds plain pointers to the model, sync, prompts and
    // confirms above.
    std::unique_ptr<TeamsSettingsTab> page;
};

}  // namespace vantel::test
