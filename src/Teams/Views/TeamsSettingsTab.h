// The Teams page of Settings: signing in with an e-mailed code, the account, each team
// with this computer's role and key, the team actions, new teams and pending invites.
// Every control calls one operation of the teams model or opens a prompt, confirmation or
// sheet; failures arrive as the model's problem sentence at the foot. The page refreshes
// the model each time it comes on screen while signed in. Main thread only.
#pragma once

#include "Teams/Model/TeamsModel.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

#include <QDialog>
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vantel {

class Announcer;
class Confirming;
class KitLabel;
class NamePrompting;
class TeamSync;

class TeamsSettingsTab final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        TeamsModel* model = nullptr;
        TeamSync* sync = nullptr;  // optional; only its last problem is shown
        // Whether a member's versions are older than this computer's; empty: never.
        std::function<bool(const QStringList&)> needsUpdate;
        // Where the page asks; none: the desktop's dialogs.
        NamePrompting* prompts = nullptr;
        Confirming* confirms = nullptr;
        Announcer* announcer = nullptr;
        // The team server the model's client sends to; shown so an administrator can tell
        // which one this computer uses. Empty: not shown.
        QUrl server;
    };

    explicit TeamsSettingsTab(Inputs inputs, QWidget* parent = nullptr);

    // The ASCII digits 0-9 of a typed code; "Sign In" wants exactly six.
    static int codeDigits(const QString& typed);
    // "Team server: " and the server's address.
    static QString serverLine(const QUrl& server);

    // The sheets open now (null while closed).
    QDialog* recoveryDialog() const { return recoveryDialog_; }
    QDialog* inviteCodeDialog() const { return inviteDialog_; }
    QDialog* membersDialog() const { return membersDialog_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* signInCard();
    QWidget* codeCard(const QString& email);
    QWidget* signedIn(const QString& email);
    QWidget* teamControls(const TeamsModel::TeamRow& team);
    void updateEnabling();
    void updateProblems();
    void sendCode();
    void signIn();
    void presentSheets();
    void showMembers(const TeamsModel::TeamRow& team);
    // Asks for one line of text; runs `then` with it as typed when confirmed.
    void ask(const QString& title, const QString& label, const QString& text, const QString& confirm,
             const QString& message, const std::function<void(QString)>& then);
    bool confirm(const QString& title, const QString& message, const QString& action);

    Inputs in_;
    QString email_;
    QString code_;
    QVBoxLayout* column_;
    QWidget* state_ = nullptr;
    // The user acted in the sign-in steps: the next step's field takes the keyboard.
    bool keyboardToNextStep_ = false;
    KitLabel* syncProblem_;
    KitLabel* problem_;
    QPointer<QLineEdit> emailField_;
    QPointer<QPushButton> sendButton_;
    QPointer<QLineEdit> codeField_;
    QPointer<QPushButton> signInButton_;
    QPointer<QDialog> recoveryDialog_;
    QString recoveryShown_;  // the key recoveryDialog_ shows
    QPointer<QDialog> inviteDialog_;
    QPointer<QDialog> membersDialog_;
};

}  // namespace vantel
