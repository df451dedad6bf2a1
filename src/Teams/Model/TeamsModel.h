// This computer's view of the team account: who is signed in, the teams as rows ready to
// show, the invites waiting, members and activity of opened teams, the last failure as a
// sentence, the team keys it could open (memory only), and the key chores that fall to a
// key holder: rotating owed keys, approving invited devices and handing keys over.
//
// Every operation that reaches the server runs through run(), which refuses while the
// organisation turned teams off, raises isBusy and turns a failure into `problem`.
// Operations may interleave at their awaits; nothing is locked.
//
// Keys are trusted only when they reach this account's own invite record: a key arriving
// from the server, or any chain of keys down from it, must open the team's sealed record
// to the invite secret whose digest this computer keeps (written when a code is typed
// here, when this computer makes its own record, or when a held key opens it). The
// server alone can therefore never slip a key of its choosing in.
//
// Someone who left still holds the keys up to then, and with them could make the next
// one and reseal the own record. So when this computer removes a member or replaces a
// key, it notes that generation as the team's floor (in the keychain), and a key above
// the floor counts only when its links lead down, above the floor, to a key this computer
// made or was given as a recovery key: its fingerprint is kept beside the floor. A key it
// refuses stays refused, is never used to seal or open, and an owner's computer replaces
// it.
//
// Main thread only.
#pragma once

#include "TeamSync/TeamMembership.h"
#include "Teams/DeviceKey.h"
#include "Teams/TeamsCrypto.h"
#include "Teams/TeamsServing.h"

#include <QObject>
#include <QSet>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vantel {

class Defaults;
class KeychainStoring;

class TeamsModel : public QObject, public TeamMembership {
    Q_OBJECT

public:
    struct State {
        enum class Kind { signedOut, codeSent, signedIn };
        Kind kind = Kind::signedOut;
        QString email;  // empty when signed out

        static State signedOut() { return {}; }
        static State codeSent(QString email) { return {Kind::codeSent, std::move(email)}; }
        static State signedIn(QString email) { return {Kind::signedIn, std::move(email)}; }
        bool operator==(const State&) const = default;
    };
    using TeamRow = TeamMembership::TeamRow;
    struct InviteRow {
        QString id;
        QString teamID;
        bool operator==(const InviteRow&) const = default;
    };
    struct InviteCode {
        QString email;
        QString code;
    };
    // A recovery text that does not open the team.
    class RecoveryMismatch : public std::exception {
    public:
        const char* what() const noexcept override { return "recovery key does not open the team"; }
    };

    static constexpr const char* turnedOffKey = "tobrenz.managed.teams.disabled";
    static constexpr const char* managedEmailKey = "tobrenz.managed.teams.email";
    static constexpr const char* managedDomainKey = "tobrenz.managed.teams.emailDomain";

    // `supportAddress` is named in the storage-limit sentence.
    TeamsModel(std::shared_ptr<const TeamsServing> client, std::shared_ptr<KeychainStoring> keychain,
               const Defaults& defaults, QString supportAddress, QObject* parent = nullptr);

    // Observed state.
    const State& state() const { return state_; }
    void setState(State state);
    std::vector<TeamRow> teams() const override { return teams_; }
    const std::vector<TeamRow>& teamRows() const { return teams_; }
    const std::vector<InviteRow>& invites() const { return invites_; }
    const std::map<QString, std::vector<RemoteMember>>& allMembers() const { return members_; }
    const std::map<QString, std::vector<RemoteEvent>>& activity() const { return activity_; }
    const std::optional<QString>& problem() const { return problem_; }
    void setProblem(std::optional<QString> problem);
    const std::optional<QString>& recoveryToShow() const { return recoveryToShow_; }
    const std::optional<InviteCode>& inviteCodeToShow() const { return inviteCodeToShow_; }
    void setInviteCodeToShow(std::optional<InviteCode> code);  // always notifies
    bool isBusy() const { return isBusy_; }

    bool isTurnedOff() const override { return isTurnedOff_; }
    const std::optional<QString>& managedEmail() const { return managedEmail_; }
    const std::optional<QString>& managedDomain() const { return managedDomain_; }
    const TeamsServing& client() const { return *client_; }
    std::optional<TeamsSession> session() const { return client_->session(); }

    // Run after the server deleted the account (the environment stops sharing there).
    std::function<QCoro::Task<void>()> onAccountDeleted;

    // TeamMembership.
    std::optional<Keys> keys(const QString& team) const override;
    QCoro::Task<bool> refresh() override;
    QCoro::Task<void> loadMembers(const QString& team) override;
    std::optional<std::vector<RemoteMember>> members(const QString& team) const override;

    // Account.
    QCoro::Task<void> requestCode(QString email);
    QCoro::Task<void> signIn(QString code);
    QCoro::Task<void> signOut();
    QCoro::Task<void> signOutEverywhere();
    QCoro::Task<bool> deleteAccount();

    // Teams, invites, members.
    QCoro::Task<bool> createTeam(QString name);
    QCoro::Task<void> invite(QString email, QString team);
    QCoro::Task<void> accept(QString inviteID, QString code);
    QCoro::Task<void> enterInviteCode(QString code, QString team);
    QCoro::Task<void> showCodeForAnotherComputer(QString team);
    QCoro::Task<void> loadActivity(QString team);
    QCoro::Task<void> remove(QString accountID, QString team);
    QCoro::Task<void> setOwner(QString accountID, QString team, bool makeOwner);
    QCoro::Task<void> setDomain(QString domain, QString team);
    QCoro::Task<void> deleteTeam(QString team);
    QCoro::Task<void> leave(QString team);

    // Keys.
    QCoro::Task<void> rotateKey(QString team);
    QCoro::Task<bool> restore(QString team, QString recovery);
    void dismissRecovery();

    // The digits of a typed sign-in code: ASCII 0-9 only, whatever else was typed.
    static QString signInDigits(const QString& typed);
    QString sentence(TeamsError error) const;
    static QString sentence(const RemoteEvent& event);

    // Texts shown by the model.
    static QString turnedOffSentence();
    static QString keysSentence();
    static QString recoverySentence();
    static QString notACodeSentence();

Q_SIGNALS:
    void stateChanged();
    void teamsChanged();
    void invitesChanged();
    void membersChanged();
    void activityChanged();
    void problemChanged();
    void recoveryToShowChanged();
    void inviteCodeToShowChanged();
    void isBusyChanged();

private:
    using Step = std::function<QCoro::Task<void>()>;

    // Takes the step by reference: g++ 12 destroys a coroutine's copied parameters twice
    // when the call and its co_await share one expression.
    QCoro::Task<bool> run(const Step& step);
    QCoro::Task<void> load();
    QCoro::Task<void> rotateNow(QString team, std::optional<QString> name);
    QCoro::Task<std::optional<QString>> ownCode(QString team);
    // `team` must outlive the call; the keys are its own copy.
    QCoro::Task<void> handOver(const RemoteTeam& team, TeamKeys all, std::vector<RemoteDevice> devices);
    QCoro::Task<void> ensureMembers(QString team);

    std::optional<QString> managedRefusal(const QString& email) const;
    std::optional<QString> proof(const QString& team, const QString& code);
    bool isOwner(const QString& team) const;
    // Whether this device may be given keys or an approval of the team: its account is a
    // listed member and not one this computer removed from the team.
    bool mayReceive(const QString& team, const RemoteDevice& device) const;
    void acceptKeys(const RemoteTeam& team, const DeviceKey& device,
                    const std::optional<TeamsSession>& session);
    bool opensOwnRecord(const RemoteTeam& team, const TeamKey& key,
                        const std::optional<TeamsSession>& session) const;
    // What this computer knows of a team's keys beyond the server's word, in the keychain:
    // the floor (0: nobody is known to have left), the keys it vouches for, and the
    // generations it refused, which stay refused whatever links to them later.
    struct KeyTrust {
        std::int64_t floor = 0;
        std::map<std::int64_t, QByteArray> vouched;  // generation -> fingerprint
        std::set<std::int64_t> refused;
    };
    KeyTrust keyTrust(const QString& team) const;
    void setKeyTrust(const QString& team, const KeyTrust& trust);
    // Someone outside the team may know every key up to the one in use now.
    void raiseFloor(const QString& team);
    void vouchFor(const QString& team, std::int64_t generation, const TeamKey& key);
    void forgetTeamKeys(const QString& team);

    // Keychain items the model keeps.
    QSet<QString> rotationDue() const;
    void setRotationDue(const QSet<QString>& teams);
    void markRotationDue(const QString& team, bool due);
    void storeInviteDigest(const QString& team, const QByteArray& secret);
    std::optional<QByteArray> inviteDigest(const QString& team) const;
    std::map<QString, QString> removedAccounts(const QString& team) const;  // account id -> address
    void setRemovedAccounts(const QString& team, const std::map<QString, QString>& accounts);

    void setTeams(std::vector<TeamRow> rows);
    void setInvites(std::vector<InviteRow> rows);
    void setMembers(const QString& team, std::vector<RemoteMember> list);
    void setRecoveryToShow(std::optional<QString> text);
    void setBusy(bool busy);
    void signedOutLocally(bool forgetGenerations);

    std::shared_ptr<const TeamsServing> client_;
    std::shared_ptr<KeychainStoring> keychain_;
    QString supportAddress_;
    State state_;
    std::vector<TeamRow> teams_;
    std::vector<InviteRow> invites_;
    std::map<QString, std::vector<RemoteMember>> members_;
    std::map<QString, std::vector<RemoteEvent>> activity_;
    std::optional<QString> problem_;
    std::optional<QString> recoveryToShow_;
    std::optional<InviteCode> inviteCodeToShow_;
    bool isBusy_ = false;
    std::map<QString, TeamKeys> teamKeys_;
    std::map<QString, TeamKeys> refusedKeys_;  // opened but not trusted, by team
    std::map<QString, KeyTrust> trust_;        // as last read or written
    std::map<QString, std::int64_t> currentGeneration_;
    bool isTurnedOff_ = false;
    std::optional<QString> managedEmail_;
    std::optional<QString> managedDomain_;
};

}  // namespace vantel
