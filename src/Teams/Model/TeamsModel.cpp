/*
 * Keeps this account's teams, members, invites and team keys on this computer and drives the
 * server calls that change them. User actions put their work in a step given to run, which shows
 * the busy state and turns a failure into a sentence. Several steps end in load, which fetches the
 * teams, has acceptKeys sort their keys into trusted and refused ones, then rotates keys or hands
 * them to other devices. Removed accounts, key trust and due rotations are kept in the keychain to
 * outlast the process. Other work can run during a co_await, so map entries must be looked up
 * again after one.
 */
#include "Teams/Model/TeamsModel.h"

#include "Platform/Defaults.h"
#include "Platform/Keychain/KeychainStoring.h"
#include "Support/Base32.h"
#include "Support/StrictJson.h"
#include "Teams/CryptoPrimitives.h"

#include <algorithm>

namespace vantel {

namespace {

using nlohmann::json;

// Shown in place of the team's name while neither a trusted nor a refused key opens it.
const QString waitingName = QStringLiteral("A team waiting for its key");
// The secret is the HMAC key and the label is the message, so an invite digest and a key
// fingerprint differ even for the same 32 bytes. Changing a label makes the values already in the
// keychain stop matching.
const QByteArray digestLabel = QByteArrayLiteral("vantel-own-record-digest-v1");
const QByteArray fingerprintLabel = QByteArrayLiteral("vantel-vouched-team-key-v1");

QString inviteDigestItem(const QString& team) {
    return QStringLiteral("invite-digest.") + team;
}
QString removedItem(const QString& team) {
    return QStringLiteral("removed-members.") + team;
}
QString keyTrustItem(const QString& team) {
    return QStringLiteral("key-trust.") + team;
}

// The value goes through sessionEmail like a typed address, so managedRefusal compares like with
// like. One that comes out empty counts as not set; otherwise a blank setting would refuse every
// address.
std::optional<QString> managedText(const Defaults& defaults, const char* key) {
    const auto text = defaults.string(QString::fromLatin1(key));
    if (!text) return std::nullopt;
    QString cleaned = sessionEmail(*text);
    if (cleaned.isEmpty()) return std::nullopt;
    return cleaned;
}

bool endsWithDomain(const QString& email, const QString& domain) {
    return email.endsWith(QLatin1Char('@') + domain);
}

// The 32 secret bytes of a typed invite code; nothing when it is not a code.
std::optional<QByteArray> codeSecret(const QString& typed) {
    const auto canonical = base32::canonical(typed);
    if (!canonical) return std::nullopt;
    return base32::decodeKey(*canonical);
}

QByteArray digestOf(const QByteArray& secret) {
    return crypto::hmacSha256(secret, digestLabel);
}

// Names a key without revealing it.
QByteArray fingerprintOf(const TeamKey& key) {
    return crypto::hmacSha256(key, fingerprintLabel);
}

}  // namespace

TeamsModel::TeamsModel(std::shared_ptr<const TeamsServing> client, std::shared_ptr<KeychainStoring> keychain,
                       const Defaults& defaults, QString supportAddress, QObject* parent)
    : QObject(parent),
      client_(std::move(client)),
      keychain_(std::move(keychain)),
      supportAddress_(std::move(supportAddress)) {
    // The managed settings are copied into members here; run and managedRefusal work from these
    // copies, not from the settings store.
    isTurnedOff_ = defaults.boolean(QString::fromLatin1(turnedOffKey));
    managedEmail_ = managedText(defaults, managedEmailKey);
    managedDomain_ = managedText(defaults, managedDomainKey);
    // "@b.com" and "b.com" mean the same limit, since endsWithDomain puts its own "@" in front. A
    // lone "@" leaves nothing and so sets no limit.
    if (managedDomain_ && managedDomain_->startsWith(QLatin1Char('@'))) {
        managedDomain_->remove(0, 1);
        if (managedDomain_->isEmpty()) managedDomain_.reset();
    }
    // A session from an earlier run starts the model signed in, but with no rows: the teams appear
    // after the first load.
    if (const auto session = client_->session()) state_ = State::signedIn(session->email);
}

// --- Observed state --------------------------------------------------------------------

void TeamsModel::setState(State state) {
    // The signal goes out after the member is set, so a listener reading the state sees the new
    // one, and an equal value sends none. The setters for the problem, teams, invites, recovery
    // text and busy flag follow the same rule.
    if (state == state_) return;
    state_ = std::move(state);
    Q_EMIT stateChanged();
}

void TeamsModel::setProblem(std::optional<QString> problem) {
    if (problem == problem_) return;
    problem_ = std::move(problem);
    Q_EMIT problemChanged();
}

void TeamsModel::setInviteCodeToShow(std::optional<InviteCode> code) {
    // No comparison here: asking for the same code a second time signals again.
    inviteCodeToShow_ = std::move(code);
    Q_EMIT inviteCodeToShowChanged();
}

void TeamsModel::setTeams(std::vector<TeamRow> rows) {
    if (rows == teams_) return;
    teams_ = std::move(rows);
    Q_EMIT teamsChanged();
}

void TeamsModel::setInvites(std::vector<InviteRow> rows) {
    if (rows == invites_) return;
    invites_ = std::move(rows);
    Q_EMIT invitesChanged();
}

void TeamsModel::setMembers(const QString& team, std::vector<RemoteMember> list) {
    // Every sync pass reloads the lists: an unchanged one must not rebuild an open sheet.
    if (const auto found = members_.find(team); found != members_.end() && found->second == list) return;
    members_[team] = std::move(list);
    Q_EMIT membersChanged();
}

void TeamsModel::setRecoveryToShow(std::optional<QString> text) {
    if (text == recoveryToShow_) return;
    recoveryToShow_ = std::move(text);
    Q_EMIT recoveryToShowChanged();
}

void TeamsModel::setBusy(bool busy) {
    if (busy == isBusy_) return;
    isBusy_ = busy;
    Q_EMIT isBusyChanged();
}

void TeamsModel::dismissRecovery() {
    setRecoveryToShow(std::nullopt);
}

// Clears what is held in memory and leaves the keychain alone. The generations stay unless the
// caller asks otherwise; with the keys gone, keys() returns nothing for a team even when its
// generation is still known.
void TeamsModel::signedOutLocally(bool forgetGenerations) {
    setState(State::signedOut());
    setTeams({});
    setInvites({});
    if (!members_.empty()) {
        members_.clear();
        Q_EMIT membersChanged();
    }
    teamKeys_.clear();
    refusedKeys_.clear();
    if (forgetGenerations) currentGeneration_.clear();
}

// --- TeamMembership --------------------------------------------------------------------

std::optional<TeamMembership::Keys> TeamsModel::keys(const QString& team) const {
    // A team is usable when the key of its current generation is held; older keys alone give
    // nothing. The result points into teamKeys_, so it must not be used after that team's entry is
    // erased or replaced, which can happen during a co_await.
    const auto generation = currentGeneration_.find(team);
    const auto held = teamKeys_.find(team);
    if (generation == currentGeneration_.end() || held == teamKeys_.end()) return std::nullopt;
    if (!held->second.count(generation->second)) return std::nullopt;
    Keys keys{generation->second, &held->second, {}};
    // Between the floor and the key in use, a generation not trusted here is one made
    // after someone left by nobody this computer vouches for.
    if (const auto trust = trust_.find(team); trust != trust_.end() && trust->second.floor > 0) {
        keys.refused = trust->second.refused;
        // With floor 3, current generation 6 and keys 3 and 6 held, generations 4 and 5 are
        // reported as refused.
        for (std::int64_t g = trust->second.floor + 1; g < generation->second; ++g)
            if (!held->second.count(g)) keys.refused.insert(g);
    }
    return keys;
}

std::optional<std::vector<RemoteMember>> TeamsModel::members(const QString& team) const {
    const auto found = members_.find(team);
    if (found == members_.end()) return std::nullopt;
    return found->second;
}

// --- Sentences -------------------------------------------------------------------------

QString TeamsModel::turnedOffSentence() {
    return QStringLiteral("Your organization turned off Vantel for Teams on this computer.");
}
QString TeamsModel::keysSentence() {
    return QStringLiteral("Vantel couldn't use its keys on this computer. Nothing was sent.");
}
QString TeamsModel::recoverySentence() {
    return QStringLiteral("That recovery key doesn't open this team.");
}
QString TeamsModel::notACodeSentence() {
    return QStringLiteral(
        "That isn't an invite code. Copy it again from the message the person who invited you sent.");
}

QString TeamsModel::sentence(TeamsError error) const {
    // This error has its own wording here; the others share teamsSentence, which is given the
    // support address.
    if (error == TeamsError::notAllowed) return QStringLiteral("Only a team owner can do that.");
    return teamsSentence(error, supportAddress_);
}

QString TeamsModel::sentence(const RemoteEvent& event) {
    // An event can lack its actor or target, and the sentence then speaks of a former member. For
    // a changed key the fallback is "An owner" instead. A kind not listed below is shown by its
    // raw name rather than dropped.
    const QString doer = event.actor.value_or(QStringLiteral("A former member"));
    const QString other = event.target.value_or(QStringLiteral("a former member"));
    const QString& kind = event.kind;
    if (kind == QLatin1String("created")) return doer + QStringLiteral(" made the team.");
    if (kind == QLatin1String("joined")) return doer + QStringLiteral(" joined.");
    if (kind == QLatin1String("left")) return doer + QStringLiteral(" left.");
    if (kind == QLatin1String("removed"))
        return doer + QStringLiteral(" removed ") + other + QLatin1Char('.');
    if (kind == QLatin1String("made-owner"))
        return doer + QStringLiteral(" made ") + other + QStringLiteral(" an owner.");
    if (kind == QLatin1String("made-member"))
        return doer + QStringLiteral(" made ") + other + QStringLiteral(" a member, no longer an owner.");
    if (kind == QLatin1String("key-changed"))
        return event.actor.value_or(QStringLiteral("An owner")) +
               QStringLiteral("'s computer changed the team key.");
    if (kind == QLatin1String("domain")) {
        if (event.detail)
            return doer + QStringLiteral(" limited the team to @") + *event.detail +
                   QStringLiteral(" addresses.");
        return doer + QStringLiteral(" allowed any address.");
    }
    return QStringLiteral("Something changed (") + kind + QStringLiteral(").");
}

QString TeamsModel::signInDigits(const QString& typed) {
    QString digits;
    // Compares with 0 to 9 instead of asking QChar for digits, which would also accept those of
    // other scripts. "123 456" becomes "123456"; a text without digits becomes empty.
    for (const QChar c : typed)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    return digits;
}

// --- The run helper --------------------------------------------------------------------

QCoro::Task<bool> TeamsModel::run(const Step& step) {
    // With teams turned off the step is not started at all, so actions that go through run make no
    // server call of their own.
    if (isTurnedOff_) {
        setProblem(turnedOffSentence());
        co_return false;
    }
    setBusy(true);
    // The old problem is cleared before the step starts. A step may therefore set its own problem
    // and return normally, as invite does at the daily limit: failure stays empty, the sentence
    // remains and the result is true.
    setProblem(std::nullopt);
    std::optional<QString> failure;
    bool signedOut = false;
    try {
        co_await step();
    } catch (const TeamsFailure& error) {
        failure = sentence(error.error());
        signedOut = error.error() == TeamsError::signedOut;
    } catch (const RecoveryMismatch&) {
        failure = recoverySentence();
    } catch (...) {
        // Whatever is neither a server failure nor a recovery mismatch, such as a keychain or
        // crypto error, gets the keys sentence. As every exception ends here, the busy flag below
        // is cleared on failure too.
        failure = keysSentence();
    }
    if (failure) {
        setProblem(failure);
        if (signedOut) {
            setState(State::signedOut());
            setTeams({});
            setInvites({});
        }
    }
    setBusy(false);
    co_return !failure;
}

// --- Account ---------------------------------------------------------------------------

std::optional<QString> TeamsModel::managedRefusal(const QString& email) const {
    const QString address = sessionEmail(email);
    // The fixed address is checked before the domain, so when both are set and both fail, the
    // sentence names the address.
    if (managedEmail_ && *managedEmail_ != address)
        return QStringLiteral("Your organization set this computer to sign in as ") + *managedEmail_ +
               QLatin1Char('.');
    if (managedDomain_ && !endsWithDomain(address, *managedDomain_))
        return QStringLiteral("Your organization allows only addresses ending in @") + *managedDomain_ +
               QLatin1Char('.');
    return std::nullopt;
}

QCoro::Task<void> TeamsModel::requestCode(QString email) {
    const QString address = sessionEmail(email);
    const std::optional<QString> refusal = managedRefusal(address);
    // Refused before run is called: no request goes out and the busy flag does not change.
    if (refusal) {
        setProblem(*refusal);
        co_return;
    }
    // Steps are named locals because run takes them by reference and a lambda coroutine reads its
    // captures through the lambda object. The step has to live until the task has been awaited.
    const Step step1 = [this, address]() -> QCoro::Task<void> {
        auto pending1 = client_->requestCode(address);
        co_await pending1;
        // The state carries the cleaned address, and signIn takes it from there, so the code is
        // checked against the address it was sent to.
        setState(State::codeSent(address));
    };
    auto running1 = run(step1);
    co_await running1;
}

QCoro::Task<void> TeamsModel::signIn(QString code) {
    // Without a code sent first there is no address to sign in with, so the call does nothing.
    if (state_.kind != State::Kind::codeSent) co_return;
    const QString email = state_.email;
    const Step step2 = [this, email, code]() -> QCoro::Task<void> {
        // The device key comes first because the server registers its public half at sign-in.
        // Making a new key also deletes the session, which must not happen once signing in has
        // made one.
        const DeviceKey device = DeviceKey::loadOrCreate(*keychain_);
        auto pending2 = client_->signIn(email, signInDigits(code), device.publicKeyText());
        co_await pending2;
        // Set before loading: if load then fails, the user is still signed in and sees the
        // problem.
        setState(State::signedIn(email));
        co_await load();
    };
    auto running2 = run(step2);
    co_await running2;
}

QCoro::Task<bool> TeamsModel::refresh() {
    const Step step3 = [this]() -> QCoro::Task<void> { co_await load(); };
    auto running3 = run(step3);
    co_return co_await running3;
}

QCoro::Task<void> TeamsModel::signOut() {
    // Does not go through run, so signing out is still attempted while teams are turned off and
    // shows no busy state.
    co_await client_->signOut();
    signedOutLocally(false);
}

QCoro::Task<void> TeamsModel::signOutEverywhere() {
    const Step step4 = [this]() -> QCoro::Task<void> { co_await client_->signOutEverywhere(); };
    auto running4 = run(step4);
    // Local state is cleared after the server has agreed; on failure the user keeps the teams and
    // sees the problem.
    const bool done = co_await running4;
    if (done) signedOutLocally(false);
}

QCoro::Task<bool> TeamsModel::deleteAccount() {
    const Step step5 = [this]() -> QCoro::Task<void> { co_await client_->deleteAccount(); };
    auto running5 = run(step5);
    const bool done = co_await running5;
    // Nothing on this computer is erased until the server has deleted the account, so a failed
    // attempt can be repeated with the keys intact.
    if (!done) co_return false;
    if (onAccountDeleted) co_await onAccountDeleted();
    // The team ids are copied first because forgetTeamKeys erases from currentGeneration_, which
    // would invalidate the iterator of a loop over it.
    std::vector<QString> known;
    for (const auto& [team, generation] : currentGeneration_) known.push_back(team);
    for (const QString& team : known) forgetTeamKeys(team);
    for (const QString& item : {TeamsKeychainItems::deviceKey(), TeamsKeychainItems::rotationDue()}) {
        // Each item has its own try, so a failure on the first does not keep the second.
        try {
            keychain_->remove(item);
        } catch (...) {
        }
    }
    signedOutLocally(true);
    co_return true;
}

// --- Keychain marks --------------------------------------------------------------------

QSet<QString> TeamsModel::rotationDue() const {
    // The marks are a JSON array of team ids. A missing or unreadable item gives an empty set, and
    // one entry that is not text discards the whole list. Load then goes by the server's flag and
    // by refused keys alone.
    QSet<QString> teams;
    try {
        const auto bytes = keychain_->read(TeamsKeychainItems::rotationDue());
        if (!bytes) return teams;
        const json list = parseJson(*bytes);
        if (!list.is_array()) return teams;
        for (const json& id : list) {
            if (!id.is_string()) return {};
            teams.insert(QString::fromStdString(id.get<std::string>()));
        }
    } catch (...) {
        return {};
    }
    return teams;
}

void TeamsModel::setRotationDue(const QSet<QString>& teams) {
    try {
        // With no marks left the item is removed instead of storing an empty list.
        if (teams.isEmpty()) {
            keychain_->remove(TeamsKeychainItems::rotationDue());
            return;
        }
        json list = json::array();
        for (const QString& id : teams) list.push_back(jsonText(id));
        keychain_->write(compactJson(list), TeamsKeychainItems::rotationDue());
    } catch (...) {
        // A mark that cannot be written leaves the earlier one in place.
    }
}

void TeamsModel::markRotationDue(const QString& team, bool due) {
    // One keychain item serves all teams, so changing one mark reads the whole set and writes it
    // back.
    QSet<QString> teams = rotationDue();
    if (due)
        teams.insert(team);
    else
        teams.remove(team);
    setRotationDue(teams);
}

void TeamsModel::storeInviteDigest(const QString& team, const QByteArray& secret) {
    try {
        // The digest is kept, not the code: opensOwnRecord can recognise the secret later, but
        // nobody can read the code from the keychain. When the write fails, the account's own
        // record cannot vouch for a key.
        keychain_->write(digestOf(secret).toBase64(), inviteDigestItem(team));
    } catch (...) {
    }
}

std::optional<QByteArray> TeamsModel::inviteDigest(const QString& team) const {
    try {
        const auto stored = keychain_->read(inviteDigestItem(team));
        if (!stored) return std::nullopt;
        return QByteArray::fromBase64(*stored);
    } catch (...) {
        return std::nullopt;
    }
}

std::map<QString, QString> TeamsModel::removedAccounts(const QString& team) const {
    std::map<QString, QString> accounts;
    try {
        const auto bytes = keychain_->read(removedItem(team));
        if (!bytes) return accounts;
        const json object = parseJson(*bytes);
        if (!object.is_object()) return accounts;
        for (const auto& [account, email] : object.items())
            if (email.is_string())
                accounts[QString::fromStdString(account)] = QString::fromStdString(email.get<std::string>());
    } catch (...) {
    }
    return accounts;
}

void TeamsModel::setRemovedAccounts(const QString& team, const std::map<QString, QString>& accounts) {
    try {
        if (accounts.empty()) {
            keychain_->remove(removedItem(team));
            return;
        }
        json object = json::object();
        for (const auto& [account, email] : accounts) object[jsonText(account)] = jsonText(email);
        keychain_->write(compactJson(object), removedItem(team));
    } catch (...) {
    }
}

TeamsModel::KeyTrust TeamsModel::keyTrust(const QString& team) const {
    // Each field is read on its own and keeps its default when it is missing or of the wrong type.
    // The stored form looks like {"floor":3,"refused":[5],"vouched":{"4":"..."}}, with
    // fingerprints in Base64.
    KeyTrust trust;
    try {
        const auto bytes = keychain_->read(keyTrustItem(team));
        if (!bytes) return trust;
        const json object = parseJson(*bytes);
        if (!object.is_object()) return trust;
        if (const auto floor = object.find("floor"); floor != object.end() && floor->is_number_integer())
            trust.floor = floor->get<std::int64_t>();
        if (const auto vouched = object.find("vouched"); vouched != object.end() && vouched->is_object())
            for (const auto& [generation, print] : vouched->items()) {
                bool ok = false;
                // JSON object keys are text, so generations are parsed back into numbers; a key
                // that is not a number is skipped instead of becoming generation 0.
                const std::int64_t g = QString::fromStdString(generation).toLongLong(&ok);
                if (ok && print.is_string())
                    trust.vouched[g] =
                        QByteArray::fromBase64(QByteArray::fromStdString(print.get<std::string>()));
            }
        if (const auto refused = object.find("refused"); refused != object.end() && refused->is_array())
            for (const json& generation : *refused)
                if (generation.is_number_integer()) trust.refused.insert(generation.get<std::int64_t>());
    } catch (...) {
        // Unreadable: what is vouched for is never widened.
        trust.vouched.clear();
    }
    return trust;
}

void TeamsModel::setKeyTrust(const QString& team, const KeyTrust& trust) {
    // Memory is updated before the keychain, so keys() follows the new trust even when the write
    // fails.
    trust_[team] = trust;
    try {
        json vouched = json::object();
        for (const auto& [generation, print] : trust.vouched)
            vouched[std::to_string(generation)] = print.toBase64().toStdString();
        json refused = json::array();
        for (std::int64_t generation : trust.refused) refused.push_back(generation);
        keychain_->write(
            compactJson(json{{"floor", trust.floor}, {"refused", refused}, {"vouched", vouched}}),
            keyTrustItem(team));
    } catch (...) {
    }
}

// The floor is the highest generation that someone who has left may know. It takes the largest of
// the stored floor, the current generation and the newest held key, so it never goes down: stored
// 2, current 4 and held 5 give 5. Keys above it then have to trace to one this computer vouches
// for.
void TeamsModel::raiseFloor(const QString& team) {
    KeyTrust trust = keyTrust(team);
    std::int64_t floor = trust.floor;
    if (const auto current = currentGeneration_.find(team); current != currentGeneration_.end())
        floor = std::max(floor, current->second);
    // The map is ordered by generation, so its last entry is the newest key.
    if (const auto held = teamKeys_.find(team); held != teamKeys_.end() && !held->second.empty())
        floor = std::max(floor, held->second.rbegin()->first);
    trust.floor = floor;
    setKeyTrust(team, trust);
}

void TeamsModel::vouchFor(const QString& team, std::int64_t generation, const TeamKey& key) {
    KeyTrust trust = keyTrust(team);
    trust.vouched[generation] = fingerprintOf(key);
    // The refusal has to go as well: trace stops at a refused generation before it looks at the
    // vouched fingerprints. The doubted copy is dropped below for the same reason, so that one key
    // is not both trusted and refused.
    trust.refused.erase(generation);
    setKeyTrust(team, trust);
    if (const auto doubted = refusedKeys_.find(team); doubted != refusedKeys_.end())
        doubted->second.erase(generation);
}

void TeamsModel::forgetTeamKeys(const QString& team) {
    // The trust record goes with the keys, in memory and in the keychain, so if the team appears
    // again it starts without a floor, refusals or vouched keys.
    teamKeys_.erase(team);
    refusedKeys_.erase(team);
    currentGeneration_.erase(team);
    trust_.erase(team);
    try {
        keychain_->remove(keyTrustItem(team));
    } catch (...) {
    }
}

// --- Key checks ------------------------------------------------------------------------

bool TeamsModel::opensOwnRecord(const RemoteTeam& team, const TeamKey& key,
                                const std::optional<TeamsSession>& session) const {
    // Tests a key by what it opens: the account's invite record must yield a code whose secret has
    // the digest stored on this computer. Opening the record is not enough, since whoever holds a
    // team key can seal a new one. Without a record, a session or a stored digest the answer is
    // no.
    if (!team.invite || !session) return false;
    const auto digest = inviteDigest(team.id);
    if (!digest) return false;
    TeamKeys one;
    // The key goes in alone, under a generation no real key has, so if the record opens it was
    // this key that opened it.
    one.emplace(0, key.clone());
    const auto code = TeamsCrypto::code(*team.invite, team.id, session->email, one);
    if (!code) return false;
    auto secret = codeSecret(*code);
    if (!secret) return false;
    const bool matches = crypto::hmacSha256Matches(*secret, digestLabel, *digest);
    // The decoded secret is overwritten once compared.
    secret->fill('\0');
    return matches;
}

void TeamsModel::acceptKeys(const RemoteTeam& team, const DeviceKey& device,
                            const std::optional<TeamsSession>& session) {
    // Works in three stages: unwrap the keys sent to this device, admit those that trace to
    // something trusted, then follow the links down to older generations. Keys held already are
    // kept and not checked again. The doubted keys are rebuilt on each pass.
    TeamKeys& held = teamKeys_[team.id];
    TeamKeys& doubted = refusedKeys_[team.id];
    doubted.clear();
    KeyTrust trust = keyTrust(team.id);
    // Compared at the end so that a pass that refuses nothing new does not write to the keychain.
    const std::set<std::int64_t> refusedBefore = trust.refused;
    const bool floored = trust.floor > 0;  // generations count from 1: 0 is no floor
    // Keys from this computer's wraps, for generations not yet held.
    std::map<std::int64_t, TeamKey> unwrapped;
    for (const RemoteWrap& wrap : team.wraps) {
        // The first wrap that opens for a generation is used. One that fails to open is skipped,
        // so a later wrap for the same generation still gets its turn.
        if (held.count(wrap.generation) || unwrapped.count(wrap.generation)) continue;
        try {
            unwrapped.emplace(wrap.generation, TeamsCrypto::unwrap(wrap.wrapped, device));
        } catch (...) {
        }
    }
    // The link of generation g holds the key of g - 1, sealed under the key of g. The pointer
    // leads into the team's own list and is valid as long as the team is.
    const auto linkOf = [&team](std::int64_t generation) -> const RemoteLink* {
        for (const RemoteLink& link : team.links)
            if (link.generation == generation) return &link;
        return nullptr;
    };
    // The keys from one down its links to a key held already (the same bytes), one this
    // computer vouches for, or one that opens this account's own invite record; nothing
    // when the links reach none. Never through a refused generation. Above the floor only
    // keys above it count, and the own record not at all: whoever left can reseal it.
    using Path = std::vector<std::pair<std::int64_t, TeamKey>>;
    const auto trace = [&](std::int64_t generation, TeamKey key) -> std::optional<Path> {
        // Fixed at the start: whether the floor binds the walk depends on where it began, not on
        // the generation reached. With floor 3, a walk from 6 that opens 5 and then 4 succeeds if
        // 4 is vouched for, and returns all three keys. If 4 is not, the walk comes to 3 and ends
        // with nothing, even when 3 is held.
        const bool above = floored && generation > trust.floor;
        Path path;
        while (!trust.refused.count(generation) && (!above || generation > trust.floor)) {
            if (const auto known = held.find(generation); known != held.end()) {
                // Different bytes for a generation already held mean the chain belongs to another
                // line of keys, so none of it counts. On a match the held key is left out of the
                // path, being in the map already.
                if (!(known->second == key)) return std::nullopt;
                return path;
            }
            const auto vouched = trust.vouched.find(generation);
            if ((vouched != trust.vouched.end() && fingerprintOf(key) == vouched->second) ||
                (!above && opensOwnRecord(team, key, session))) {
                path.emplace_back(generation, std::move(key));
                return path;
            }
            // Generation 1 has nothing before it, so the walk ends there if nothing has vouched
            // for the key.
            const RemoteLink* link = generation >= 2 ? linkOf(generation) : nullptr;
            if (!link) return std::nullopt;
            TeamKey earlier;
            try {
                earlier = TeamsCrypto::openKey(link->previous, key);
            } catch (...) {
                return std::nullopt;
            }
            // Keys gather in the path and reach the caller when the walk ends at something
            // trusted; a broken chain admits none of them.
            path.emplace_back(generation, std::move(key));
            key = std::move(earlier);
            --generation;
        }
        return std::nullopt;
    };
    // Above the floor, a key that traces to nothing is refused for good.
    const auto refuse = [&](std::int64_t generation, TeamKey key) {
        // At or below the floor, or without one, a key that does not trace is left out without a
        // mark and is tried again on the next pass.
        if (!floored || generation <= trust.floor) return;
        trust.refused.insert(generation);
        doubted.emplace(generation, std::move(key));
    };
    // Newest first: a path from generation 6 that passes 5 and 4 admits all three, so the older
    // candidates are already held when their turn comes.
    for (auto candidate = unwrapped.rbegin(); candidate != unwrapped.rend(); ++candidate) {
        if (held.count(candidate->first)) continue;
        if (trust.refused.count(candidate->first)) {
            // A key refused earlier is still kept aside, because load can open the team's name
            // with it and rotateNow needs it as the key to replace.
            doubted.emplace(candidate->first, candidate->second.clone());
        } else if (auto path = trace(candidate->first, candidate->second.clone())) {
            for (auto& [g, k] : *path) held.emplace(g, std::move(k));
        } else {
            refuse(candidate->first, candidate->second.clone());
        }
    }
    // Older generations by links, from trusted keys only. Below the floor a trusted key's
    // link is enough; above it the key named still has to trace to one vouched for.
    for (std::int64_t generation = team.generation; generation >= 2; --generation) {
        const auto later = held.find(generation);
        if (later == held.end() || held.count(generation - 1) || trust.refused.count(generation - 1))
            continue;
        const RemoteLink* link = linkOf(generation);
        if (!link) continue;
        TeamKey earlier;
        try {
            earlier = TeamsCrypto::openKey(link->previous, later->second);
        } catch (...) {
            continue;
        }
        // With floor 3, a key 5 named by a trusted key 6 is not taken on that key's word: it has
        // to trace to a vouched key itself, or it is refused.
        if (floored && generation - 1 > trust.floor && !trace(generation - 1, earlier.clone())) {
            refuse(generation - 1, std::move(earlier));
            continue;
        }
        held.emplace(generation - 1, std::move(earlier));
    }
    // In both cases trust_ ends up current, which keys() relies on to report refused generations.
    if (trust.refused != refusedBefore)
        setKeyTrust(team.id, trust);
    else
        trust_[team.id] = trust;
}

bool TeamsModel::mayReceive(const QString& team, const RemoteDevice& device) const {
    // Three conditions: the device names its account, that account is in the loaded member list,
    // and it was not removed on this computer. With no list loaded the answer is no, so callers
    // run ensureMembers first.
    if (!device.accountId) return false;
    const auto listed = members_.find(team);
    if (listed == members_.end()) return false;
    const bool member = std::any_of(listed->second.begin(), listed->second.end(),
                                    [&](const RemoteMember& m) { return m.accountId == *device.accountId; });
    return member && !removedAccounts(team).count(*device.accountId);
}

QCoro::Task<void> TeamsModel::ensureMembers(QString team) {
    // A list that is already loaded is not fetched again and may be older than the server's;
    // loadMembers fetches a new one.
    if (members_.count(team)) co_return;
    auto pending3 = client_->members(team);
    auto list = co_await pending3;
    setMembers(team, std::move(list));
}

// --- The refresh -----------------------------------------------------------------------

QCoro::Task<void> TeamsModel::load() {
    // Reading the device key, the team list or the invites can fail the whole pass. The work done
    // per team below catches its server failures, so one team does not hold up the others.
    const DeviceKey device = DeviceKey::loadOrCreate(*keychain_);
    const std::vector<RemoteTeam> listed = co_await client_->teams();
    const auto session = client_->session();
    std::vector<TeamRow> rows;
    for (const RemoteTeam& team : listed) {
        // Set before acceptKeys and before any rotation, because keys() and rotateNow take the
        // current generation from this map.
        currentGeneration_[team.id] = team.generation;
        acceptKeys(team, device, session);
        // This reference and the iterator below are used up before the co_awaits that follow,
        // during which the team's entry may be erased.
        const TeamKeys& held = teamKeys_[team.id];
        std::optional<QString> name;
        const auto current = held.find(team.generation);
        if (current != held.end()) name = TeamsCrypto::open(team.nameSealed, current->second);
        // A refused key still names the team; the name this computer read before wins.
        std::optional<QString> refusedName;
        if (!name) {
            const TeamKeys& doubted = refusedKeys_[team.id];
            if (const auto refused = doubted.find(team.generation); refused != doubted.end()) {
                // teams_ still holds the rows of the previous pass, since setTeams runs after the
                // loop. A row that had neither a trusted nor a refused key carries the waiting
                // text, so it is passed over.
                for (const TeamRow& row : teams_)
                    if (row.id == team.id && (row.hasKey || row.keyRefused)) refusedName = row.name;
                if (!refusedName) refusedName = TeamsCrypto::open(team.nameSealed, refused->second);
            }
        }
        // hasKey means that a trusted key opened the name, not merely that a key is held. The last
        // field is set when no key opened it but an invite digest is stored: a code was entered
        // here and the key has yet to arrive.
        rows.push_back({team.id, name.value_or(refusedName.value_or(waitingName)), team.role,
                        name.has_value(), team.emailDomain, refusedName.has_value(),
                        !name && !refusedName && inviteDigest(team.id).has_value()});
        if (!name && !refusedName) continue;

        // An owner replaces a key it refuses, whatever the server says is due.
        if (team.isOwner() && (refusedName || team.rotationDue || rotationDue().contains(team.id))) {
            try {
                // The name is passed along because the row is not in teams_ yet. An error is
                // swallowed so that the remaining teams load; the condition above is tested again
                // on the next pass.
                auto pending4 = rotateNow(team.id, name ? name : refusedName);
                co_await pending4;
            } catch (...) {
            }
            // The row was added before the rotation. If the new key is in use now, the row is put
            // right here instead of waiting for the next load.
            if (refusedName && keys(team.id)) {
                rows.back().hasKey = true;
                rows.back().keyRefused = false;
            }
            // No hand-over after a rotation: rotateNow wraps the new key for the eligible devices
            // itself.
            continue;
        }
        // A key that is refused here is not passed on to other devices.
        if (!name) continue;
        std::vector<RemoteDevice> devices;
        try {
            auto pending5 = client_->keylessDevices(team.id, std::nullopt);
            devices = co_await pending5;
        } catch (...) {
        }
        if (devices.empty()) continue;
        const auto keys = teamKeys_.find(team.id);
        if (keys == teamKeys_.end()) continue;  // left meanwhile
        // handOver gets its own copy of the keys, since teamKeys_ may change while it waits for
        // the server.
        auto pending6 = handOver(team, cloneKeys(keys->second), std::move(devices));
        co_await pending6;
    }
    // The rows are published together once the loop is done, so listeners do not see a half-built
    // list. Teams the server no longer lists drop out here.
    setTeams(std::move(rows));
    const std::vector<RemoteInvite> waiting = co_await client_->invites();
    std::vector<InviteRow> inviteRows;
    for (const RemoteInvite& invite : waiting) inviteRows.push_back({invite.id, invite.teamId});
    setInvites(std::move(inviteRows));
}

QCoro::Task<void> TeamsModel::handOver(const RemoteTeam& team, TeamKeys all,
                                       std::vector<RemoteDevice> devices) {
    const auto current = all.find(team.generation);
    // Approvals are checked and sealed under the current key, so without it there is nothing to
    // hand over.
    if (current == all.end()) co_return;
    try {
        auto pending7 = ensureMembers(team.id);
        co_await pending7;
    } catch (...) {
        co_return;  // without the member list nobody is given anything
    }
    for (const RemoteDevice& device : devices) {
        // An approval alone is no reason: any key holder can seal one. The device must also
        // prove its invite and belong to a listed member this computer did not remove.
        if (!TeamsCrypto::wasInvited(device, team.id, all) || !mayReceive(team.id, device)) continue;
        if (!TeamsCrypto::isApproved(device, team.id, current->second)) {
            // An owner seals a missing approval; for anyone else the device waits until an owner
            // has done so.
            if (!team.isOwner()) continue;
            const auto approval = TeamsCrypto::sealApproval(team.id, device, current->second);
            if (!approval) continue;
            // The approval has to be accepted before the key is posted. If it fails, this device
            // is skipped and the others go on.
            try {
                auto pending8 = client_->approve(team.id, device.deviceId, device.generation, *approval);
                co_await pending8;
            } catch (...) {
                continue;
            }
        }
        // The key of the generation the device lacks, posted under that generation.
        const auto lacking = all.find(device.generation);
        // A device may lack an older generation than the current one; when that key is not held
        // here, nothing can be sent.
        if (lacking == all.end()) continue;
        QString wrapped;
        try {
            wrapped = TeamsCrypto::wrap(lacking->second, device.publicKey);
        } catch (...) {
            continue;
        }
        try {
            auto pending9 = client_->putKey(team.id, device.deviceId, device.generation, wrapped);
            co_await pending9;
        } catch (...) {
        }
    }
}

// --- Invite codes and proofs -----------------------------------------------------------

std::optional<QString> TeamsModel::proof(const QString& team, const QString& code) {
    // Binds the invite code to the team, this account's address, this device and its public key,
    // so a new device key needs a new proof. Returns nothing when signed out, when the keychain
    // fails or when the text is not a usable code.
    const auto session = client_->session();
    if (!session) return std::nullopt;
    QString publicKey;
    try {
        publicKey = DeviceKey::loadOrCreate(*keychain_).publicKeyText();
    } catch (...) {
        return std::nullopt;
    }
    return TeamsCrypto::proof(code, team, session->email.toLower(), session->deviceID, publicKey);
}

// Answers from the rows of the last load; a team without a row counts as not owned.
bool TeamsModel::isOwner(const QString& team) const {
    for (const TeamRow& row : teams_)
        if (row.id == team) return isOwnerRole(row.role);
    return false;
}

QCoro::Task<std::optional<QString>> TeamsModel::ownCode(QString team) {
    const auto session = client_->session();
    // Without a trusted current key nothing is read or made: the record is opened with the held
    // keys, and a new one is sealed under the current key.
    if (!session || !keys(team)) co_return std::nullopt;
    const auto openRecord = [&](const std::vector<RemoteTeam>& listed) -> std::optional<QString> {
        const auto found =
            std::find_if(listed.begin(), listed.end(), [&](const RemoteTeam& t) { return t.id == team; });
        const auto held = teamKeys_.find(team);
        if (found == listed.end() || !found->invite || held == teamKeys_.end()) return std::nullopt;
        return TeamsCrypto::code(*found->invite, team, session->email, held->second);
    };
    // A record opened by a trusted key holds this account's genuine secret.
    const auto remember = [&](const QString& code) {
        // A digest already stored is left as it is, so opening the record later does not change
        // what opensOwnRecord compares with.
        if (inviteDigest(team)) return;
        auto secret = codeSecret(code);
        if (secret) storeInviteDigest(team, *secret);
    };
    auto listing = client_->teams();
    std::optional<QString> code = openRecord(co_await listing);
    if (!code) {
        // Making a missing record is left to owners; for a member without one there is no code to
        // show.
        if (!isOwner(team)) co_return std::nullopt;
        // Looked up again because the keys may have changed while the team list was on its way.
        // The at() below cannot miss, as keys() has checked that the current generation is held.
        const auto usable = keys(team);
        if (!usable) co_return std::nullopt;
        const auto made = TeamsCrypto::newInvite(team, session->email, usable->all->at(usable->current));
        auto storing = client_->putOwnRecord(team, made.sealed);
        co_await storing;
        auto secret = codeSecret(made.code);
        if (secret) storeInviteDigest(team, *secret);
        // The code returned comes from the record as the server now lists it, not from the one
        // just made; if that does not open, there is no code.
        auto again = client_->teams();
        code = openRecord(co_await again);
        if (!code) co_return std::nullopt;
    }
    remember(*code);
    // The proof covers this device's key and is published on each call, so handing out a code also
    // renews this computer's own proof.
    const std::optional<QString> made = proof(team, *code);
    if (made) {
        auto publishing = client_->putProof(team, *made);
        co_await publishing;
    }
    co_return code;
}

// --- Teams, invites, members -----------------------------------------------------------

QCoro::Task<bool> TeamsModel::createTeam(QString typed) {
    const QString name = typed.trimmed();
    // A blank name ends here without a message or a request.
    if (name.isEmpty()) co_return false;
    const Step step6 = [this, name]() -> QCoro::Task<void> {
        const DeviceKey device = DeviceKey::loadOrCreate(*keychain_);
        // The key is made here, and what goes to the server is the sealed name and the key wrapped
        // to this device. The team's id is known after the call returns.
        TeamKey key = TeamsCrypto::newTeamKey();
        const QString sealed = TeamsCrypto::seal(name, key);
        const QString wrapped = TeamsCrypto::wrap(key, device.publicKeyText());
        auto pending14 = client_->createTeam(sealed, wrapped);
        const QString team = co_await pending14;
        // The recovery text has to be taken before the key is moved into the map.
        const QString recovery = TeamsCrypto::recoveryText(key);
        TeamKeys keys;
        keys.emplace(1, std::move(key));
        // Generation 1 is put in the map before load, so acceptKeys finds it held and does not
        // have to trace it.
        teamKeys_[team] = std::move(keys);
        // Shown before load, so the user gets the recovery key even when the refresh fails.
        setRecoveryToShow(recovery);
        co_await load();
        // By now the team exists; a failure to set up the own record must not report the creation
        // as failed, and ownCode can make it later.
        try {
            auto pending15 = ownCode(team);
            co_await pending15;
        } catch (...) {
        }
    };
    auto running6 = run(step6);
    co_return co_await running6;
}

QCoro::Task<void> TeamsModel::invite(QString typed, QString team) {
    const QString email = sessionEmail(typed);
    // Checked here with the same rule as signing in, before any request. The fixed sign-in address
    // plays no part, as it limits who uses this computer, not who is invited.
    if (managedDomain_ && !endsWithDomain(email, *managedDomain_)) {
        setProblem(QStringLiteral("Your organization allows only addresses ending in @") + *managedDomain_ +
                   QLatin1Char('.'));
        co_return;
    }
    const auto listed = members_.find(team);
    // The check for an existing member works when the list happens to be loaded; otherwise the
    // request goes ahead and the server decides.
    if (listed != members_.end()) {
        for (const RemoteMember& member : listed->second) {
            if (member.email == email) {
                setProblem(
                    QStringLiteral("They're already in this team. On a new computer they enter the invite "
                                   "code they joined with."));
                co_return;
            }
        }
    }
    const Step step7 = [this, email, team]() -> QCoro::Task<void> {
        const auto usable = keys(team);
        if (!usable) throw TeamsFailure(TeamsError::notAllowed);
        // The code is made here and sealed under the current team key. The server receives the
        // sealed form; the readable code is shown to the inviter to pass on.
        const auto made = TeamsCrypto::newInvite(team, email, usable->all->at(usable->current));
        try {
            auto pending16 = client_->invite(email, team, made.sealed);
            co_await pending16;
        } catch (const TeamsFailure& failure) {
            // This error gets its own sentence and a normal return; rethrown, it would be replaced
            // by the general one from run.
            if (failure.error() != TeamsError::tooManyCodes) throw;
            setProblem(QStringLiteral(
                "That's 30 invites today, the most for a team or a person. Try again tomorrow."));
            co_return;
        }
        // Invited again: an account removed here earlier may receive keys once more.
        auto removed = removedAccounts(team);
        // Matched by address, since an invite names no account id. An account removed while its
        // address was unknown was stored with an empty one and is not lifted by this.
        if (std::erase_if(removed, [&](const auto& entry) { return entry.second == email; }))
            setRemovedAccounts(team, removed);
        setInviteCodeToShow(InviteCode{email, made.code});
    };
    auto running7 = run(step7);
    co_await running7;
}

QCoro::Task<void> TeamsModel::accept(QString inviteID, QString code) {
    const auto found =
        std::find_if(invites_.begin(), invites_.end(), [&](const InviteRow& r) { return r.id == inviteID; });
    // The proof is computed before anything is sent, so a mistyped code does not use up the
    // invite. An unknown invite, a missing session or an unreadable device key ends with the same
    // sentence.
    const std::optional<QString> made = found == invites_.end() ? std::nullopt : proof(found->teamID, code);
    if (!made) {
        setProblem(notACodeSentence());
        co_return;
    }
    // Copied now, because load replaces invites_ and the iterator would no longer be valid.
    const QString team = found->teamID;
    const auto secret = codeSecret(code);
    // Stored before load, where acceptKeys needs it to recognise the first team key through the
    // account's own record.
    if (secret) storeInviteDigest(team, *secret);
    const Step step8 = [this, inviteID, team, proofText = *made]() -> QCoro::Task<void> {
        // The steps build on each other: if accepting fails, the proof is not sent, and if the
        // proof fails, the teams are not reloaded.
        auto pending17 = client_->accept(inviteID);
        co_await pending17;
        auto pending18 = client_->putProof(team, proofText);
        co_await pending18;
        co_await load();
    };
    auto running8 = run(step8);
    co_await running8;
}

QCoro::Task<void> TeamsModel::enterInviteCode(QString code, QString team) {
    // For an account that is already in the team, on a computer without its key: like accept, but
    // with no invite to accept. The proof lets a computer holding the key recognise this device.
    const auto made = proof(team, code);
    if (!made) {
        setProblem(notACodeSentence());
        co_return;
    }
    const auto secret = codeSecret(code);
    if (secret) storeInviteDigest(team, *secret);
    const Step step9 = [this, team, proofText = *made]() -> QCoro::Task<void> {
        auto pending19 = client_->putProof(team, proofText);
        co_await pending19;
        co_await load();
    };
    auto running9 = run(step9);
    co_await running9;
}

QCoro::Task<void> TeamsModel::showCodeForAnotherComputer(QString team) {
    const Step step10 = [this, team]() -> QCoro::Task<void> {
        auto pending20 = ownCode(team);
        const auto code = co_await pending20;
        const auto session = client_->session();
        // No code, whether for want of a key, a record or the right to make one, is reported as
        // not allowed.
        if (!code || !session) throw TeamsFailure(TeamsError::notAllowed);
        setInviteCodeToShow(InviteCode{session->email, *code});
    };
    auto running10 = run(step10);
    co_await running10;
}

// Fetches the list even when one is loaded. The step copies the team id, since the parameter is a
// reference.
QCoro::Task<void> TeamsModel::loadMembers(const QString& team) {
    const Step step11 = [this, team]() -> QCoro::Task<void> {
        auto pending21 = client_->members(team);
        auto list = co_await pending21;
        setMembers(team, std::move(list));
    };
    auto running11 = run(step11);
    co_await running11;
}

QCoro::Task<void> TeamsModel::loadActivity(QString team) {
    const Step step12 = [this, team]() -> QCoro::Task<void> {
        auto pending22 = client_->activity(team);
        auto list = co_await pending22;
        // Replaced and signalled on each call, without comparing with the earlier list.
        activity_[team] = std::move(list);
        Q_EMIT activityChanged();
    };
    auto running12 = run(step12);
    co_await running12;
}

QCoro::Task<void> TeamsModel::remove(QString accountID, QString team) {
    const Step step13 = [this, accountID, team]() -> QCoro::Task<void> {
        try {
            auto loading = ensureMembers(team);  // to know their address for a later invite
            co_await loading;
        } catch (...) {
        }
        auto pending23 = client_->remove(accountID, team);
        co_await pending23;
    };
    auto running13 = run(step13);
    const bool removed = co_await running13;
    // The marks below are set after the server has removed the account; a failed removal leaves
    // this computer's trust unchanged.
    if (!removed) co_return;
    // Their devices still hold a valid invite proof; this computer never gives them a key
    // of this team again unless it invites them anew.
    QString email;
    // The address has to be found before loadMembers runs, because the new list no longer has this
    // account. If it is unknown, an empty address is stored and the block by account id still
    // holds.
    const auto listed = members_.find(team);
    if (listed != members_.end())
        for (const RemoteMember& member : listed->second)
            if (member.accountId == accountID) email = member.email;
    auto accounts = removedAccounts(team);
    accounts[accountID] = email;
    setRemovedAccounts(team, accounts);
    // The person removed may know every key up to now, so the floor rises to the newest one. The
    // mark is written before the rotation is tried: if that fails or the program ends, a later
    // load by an owner takes it up.
    raiseFloor(team);
    markRotationDue(team, true);
    // Reloaded before rotating because ensureMembers keeps a list that is already there, and the
    // old one still names the removed account.
    auto pending24 = loadMembers(team);
    co_await pending24;
    auto pending25 = rotateKey(team);
    co_await pending25;
}

QCoro::Task<void> TeamsModel::setOwner(QString accountID, QString team, bool makeOwner) {
    const Step step14 = [this, accountID, team, makeOwner]() -> QCoro::Task<void> {
        // Before promoting someone, this computer sees to its own record and proof. An exception
        // here stops the role change; merely getting no code does not.
        if (makeOwner) {
            auto own = ownCode(team);
            co_await own;
        }
        auto pending26 =
            client_->setRole(accountID, team, makeOwner ? QStringLiteral("owner") : QStringLiteral("member"));
        co_await pending26;
        auto pending27 = client_->members(team);
        auto list = co_await pending27;
        setMembers(team, std::move(list));
        co_await load();
    };
    auto running14 = run(step14);
    co_await running14;
}

QCoro::Task<void> TeamsModel::setDomain(QString typed, QString team) {
    // Cleaned like an address. An empty text is sent as no value, which lifts the limit.
    const QString domain = sessionEmail(typed);
    const Step step15 = [this, domain, team]() -> QCoro::Task<void> {
        auto pending28 =
            client_->setDomain(team, domain.isEmpty() ? std::nullopt : std::optional<QString>(domain));
        co_await pending28;
        co_await load();
    };
    auto running15 = run(step15);
    co_await running15;
}

QCoro::Task<void> TeamsModel::deleteTeam(QString team) {
    const Step step16 = [this, team]() -> QCoro::Task<void> {
        auto deleting = client_->deleteTeam(team);
        co_await deleting;
    };
    auto running16 = run(step16);
    const bool deleted = co_await running16;
    if (!deleted) co_return;
    // The keys are forgotten once a new listing lacks the team. If the refresh fails without
    // signing out, the old row is still there and the keys stay.
    auto refreshing = refresh();
    co_await refreshing;
    const bool listed =
        std::any_of(teams_.begin(), teams_.end(), [&](const TeamRow& row) { return row.id == team; });
    if (listed) co_return;
    forgetTeamKeys(team);
    if (members_.erase(team)) Q_EMIT membersChanged();
}

QCoro::Task<void> TeamsModel::leave(QString team) {
    const auto session = client_->session();
    if (!session) co_return;
    const Step step18 = [this, team, account = session->accountID]() -> QCoro::Task<void> {
        // Leaving is the same server call as removing a member, made with the own account id.
        auto pending29 = client_->remove(account, team);
        co_await pending29;
    };
    auto running18 = run(step18);
    const bool left = co_await running18;
    if (!left) co_return;
    // The keys go as soon as the server agrees, before the refresh, so they are gone even when
    // that fails.
    forgetTeamKeys(team);
    if (members_.erase(team)) Q_EMIT membersChanged();
    auto refreshing = refresh();
    co_await refreshing;
}

// --- Rotation and recovery -------------------------------------------------------------

QCoro::Task<void> TeamsModel::rotateKey(QString team) {
    // Written before the attempt and cleared by rotateNow after the server accepts, so a rotation
    // that fails or is cut short stays due.
    markRotationDue(team, true);
    const Step step20 = [this, team]() -> QCoro::Task<void> {
        auto pending30 = rotateNow(team, std::nullopt);
        co_await pending30;
        co_await load();
    };
    auto running20 = run(step20);
    co_await running20;
}

QCoro::Task<void> TeamsModel::rotateNow(QString team, std::optional<QString> name) {
    // Replaces the current key by a new one of the next generation. It chooses the devices that
    // may have it, seals the name and the old key under it, and takes it into use here after the
    // server accepts. Without a known generation, a key to replace or a name, it returns and
    // changes nothing.
    const auto generationIn = currentGeneration_.find(team);
    if (generationIn == currentGeneration_.end()) co_return;
    const std::int64_t current = generationIn->second;
    // The key in use, or the one refused in its place: the link names it either way, so
    // that the chain down to older keys stays whole.
    const TeamKey* replaced = nullptr;
    // Trusted keys are searched first; the refused one is used when no trusted key of the current
    // generation is held.
    for (const auto* keys : {&teamKeys_, &refusedKeys_})
        if (const auto held = keys->find(team); !replaced && held != keys->end())
            if (const auto key = held->second.find(current); key != held->second.end())
                replaced = &key->second;
    if (!replaced) co_return;
    if (!name)
        for (const TeamRow& row : teams_)
            if (row.id == team) name = row.name;
    if (!name) co_return;
    // Copied because the pointer leads into a map that may change during the co_awaits below. The
    // trusted keys are cloned next for the same reason.
    const TeamKey previousKey = replaced->clone();
    // Proofs count only under keys this computer trusts.
    const TeamKeys all = cloneKeys(teamKeys_[team]);
    TeamKey next = TeamsCrypto::newTeamKey();
    const auto session = client_->session();
    // Empty when signed out; the loop below then counts no device as its own.
    const QString ownDevice = session ? session->deviceID : QString();
    const QString ownKey = DeviceKey::loadOrCreate(*keychain_).publicKeyText();
    const std::int64_t generation = current + 1;
    auto pending31 = client_->keylessDevices(team, generation);
    const std::vector<RemoteDevice> devices = co_await pending31;
    // Removed members still hold valid proofs: only listed members get the new key.
    if (std::any_of(devices.begin(), devices.end(), [&](const RemoteDevice& d) {
            return d.deviceId != ownDevice || d.publicKey != ownKey;
        })) {
        auto pending32 = ensureMembers(team);
        co_await pending32;
    }
    std::map<QString, QString> wraps;
    for (const RemoteDevice& device : devices) {
        // Both the id and the public key have to match. A device listed under this id with another
        // key is treated like a stranger's and must prove its invite and membership.
        const bool own = !ownDevice.isEmpty() && device.deviceId == ownDevice && device.publicKey == ownKey;
        if (!own && !(TeamsCrypto::wasInvited(device, team, all) && mayReceive(team, device))) continue;
        wraps[device.deviceId] = TeamsCrypto::wrap(next, device.publicKey);
    }
    const QString sealedName = TeamsCrypto::seal(*name, next);
    // This is the link that acceptKeys follows: after a change from 4 to 5, whoever holds key 5
    // can open key 4 with it, and so read what was sealed earlier.
    const QString previous = TeamsCrypto::sealKey(previousKey, next);
    // Whoever held the key being replaced may be gone: until a key made here is in use,
    // a newer one counts only if it leads down to one made here, and this computer tries
    // again whatever the server says is due.
    raiseFloor(team);
    // If the call below fails, the raised floor and this mark both remain, so the next load by an
    // owner tries again.
    markRotationDue(team, true);
    auto pending33 = client_->rotate(team, generation, sealedName, previous, wraps);
    co_await pending33;
    markRotationDue(team, false);
    // Runs after the server has accepted and before the key is moved away. The floor stands below
    // this generation, so without the fingerprint acceptKeys would refuse the key on a computer
    // that no longer holds it in memory.
    vouchFor(team, generation, next);
    const QString recovery = TeamsCrypto::recoveryText(next);
    // Key and generation are set together with no co_await between them, so keys() finds the new
    // key as soon as it looks for the new generation.
    teamKeys_[team][generation] = std::move(next);
    currentGeneration_[team] = generation;
    setRecoveryToShow(recovery);
}

QCoro::Task<bool> TeamsModel::restore(QString team, QString recovery) {
    const Step step21 = [this, team, recovery]() -> QCoro::Task<void> {
        // Recovery keys are read by the same decoder as invite codes. A text that does not decode
        // and a key that does not fit end in the same sentence.
        auto bytes = codeSecret(recovery);
        if (!bytes) throw RecoveryMismatch();
        TeamKey key = TeamKey::fromBytes(*bytes);
        // The key has its own storage by now, so the decoded bytes are overwritten.
        bytes->fill('\0');
        const std::vector<RemoteTeam> listed = co_await client_->teams();
        const auto found =
            std::find_if(listed.begin(), listed.end(), [&](const RemoteTeam& t) { return t.id == team; });
        // Opening the current name is the test, so a recovery key from before the last rotation is
        // turned down.
        if (found == listed.end() || !TeamsCrypto::open(found->nameSealed, key)) throw RecoveryMismatch();
        const std::int64_t generation = found->generation;
        const DeviceKey device = DeviceKey::loadOrCreate(*keychain_);
        const auto session = client_->session();
        if (!session) throw TeamsFailure(TeamsError::signedOut);
        // Wrapping the key to this device and posting it lets a later start get it from the server
        // without the recovery text.
        const QString wrapped = TeamsCrypto::wrap(key, device.publicKeyText());
        auto pending34 = client_->putKey(team, session->deviceID, generation, wrapped);
        co_await pending34;
        // The key the user typed vouches for the own record it opens.
        if (found->invite) {
            TeamKeys one;
            // Alone in the map, so that no other key can be the one that opens the record.
            one.emplace(generation, key.clone());
            const auto code = TeamsCrypto::code(*found->invite, team, session->email, one);
            const auto secret = code ? codeSecret(*code) : std::nullopt;
            if (secret) storeInviteDigest(team, *secret);
        }
        // Has to come before load: an earlier pass may have refused this generation, and
        // acceptKeys would refuse it again above the floor. Vouching lifts the refusal and records
        // the fingerprint.
        vouchFor(team, generation, key);
        TeamKeys keys;
        keys.emplace(generation, std::move(key));
        // Replaces the held keys instead of adding to them, so that a key from another line cannot
        // stay. load then brings back older generations through the links.
        teamKeys_[team] = std::move(keys);
        co_await load();
        // The key is restored at this point, so a failure to renew the own record or proof does
        // not undo the success.
        try {
            auto pending35 = ownCode(team);
            co_await pending35;
        } catch (...) {
        }
    };
    auto running21 = run(step21);
    co_return co_await running21;
}

}  // namespace vantel
