// The JSON records exchanged with the team server, and the session kept in the keychain.
// Decoding is strict about what a record needs (a missing key, null or a value of another
// type fails the whole reply) and ignores keys it does not know. Absent optionals are left
// out when encoding, never written as null.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vantel {

// A reply or stored value that is not the record it should be.
class TeamsDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RemoteWrap {
    std::int64_t generation = 0;
    QString wrapped;
    bool operator==(const RemoteWrap&) const = default;
};

struct RemoteLink {
    std::int64_t generation = 0;
    QString previous;
    bool operator==(const RemoteLink&) const = default;
};

// Only the exact role "owner" counts as owner.
bool isOwnerRole(const QString& role);

struct RemoteTeam {
    QString id;
    QString nameSealed;
    QString role;
    std::optional<QString> wrapped;
    std::int64_t generation = 0;
    std::vector<RemoteWrap> wraps;
    std::vector<RemoteLink> links;
    bool rotationDue = false;  // missing or null: false
    std::optional<QString> emailDomain;
    std::optional<QString> invite;

    bool isOwner() const { return isOwnerRole(role); }
    bool operator==(const RemoteTeam&) const = default;
};

struct RemoteInvite {
    QString id;
    QString teamId;
    std::int64_t invitedAt = 0;
    bool operator==(const RemoteInvite&) const = default;
};

struct RemoteMember {
    QString accountId;
    QString email;
    QString role;
    std::optional<QStringList> appVersions;

    bool isOwner() const { return isOwnerRole(role); }
    bool operator==(const RemoteMember&) const = default;
};

struct RemoteEvent {
    std::int64_t at = 0;
    QString kind;  // passed on unchanged, known or not
    std::optional<QString> actor;
    std::optional<QString> target;
    std::optional<QString> detail;
    bool operator==(const RemoteEvent&) const = default;
};

struct RemoteDevice {
    QString deviceId;
    QString publicKey;
    std::int64_t generation = 0;
    std::optional<QString> accountId;
    std::optional<QString> email;
    std::optional<QString> approval;
    std::optional<QString> invite;
    std::optional<QString> proof;
    bool operator==(const RemoteDevice&) const = default;
};

struct SealedChange {
    std::int64_t generation = 0;
    QString sealed;
    bool operator==(const SealedChange&) const = default;
};

struct RemoteChange {
    std::int64_t seq = 0;
    QString deviceId;
    std::int64_t generation = 0;
    QString sealed;
    std::int64_t at = 0;
    std::optional<QString> accountId;
    bool operator==(const RemoteChange&) const = default;
};

struct ChangePage {
    std::vector<RemoteChange> changes;
    bool more = false;
    bool operator==(const ChangePage&) const = default;
};

struct TeamsSession {
    QString token;
    QString accountID;
    QString deviceID;
    QString email;
    bool operator==(const TeamsSession&) const = default;
};

// An address as the session keeps it: spaces, other Unicode space separators and tabs
// trimmed from both ends (line breaks stay), then lower-cased.
QString sessionEmail(const QString& typed);

// Each throws TeamsDecodingError on anything but a whole, well-formed reply.
std::vector<RemoteTeam> decodeTeams(const QByteArray& json);
std::vector<RemoteInvite> decodeInvites(const QByteArray& json);
std::vector<RemoteMember> decodeMembers(const QByteArray& json);
std::vector<RemoteEvent> decodeEvents(const QByteArray& json);
std::vector<RemoteDevice> decodeDevices(const QByteArray& json);
ChangePage decodeChangePage(const QByteArray& json);
TeamsSession decodeSession(const QByteArray& json);

QByteArray encodeSealedChange(const SealedChange& change);
QByteArray encodeSession(const TeamsSession& session);

}  // namespace vantel
