/*
 * Turns team server replies into typed records, and a sealed change or a session back into compact
 * JSON. The public decode functions hand the raw bytes to decodeWhole, which parses them, runs a
 * reader over the value and turns JSON failures into TeamsDecodingError; decodeList adds the loop
 * for replies that are arrays. The readers take an object apart through the small helpers, which
 * throw on a value that does not fit. One bad field therefore loses the whole reply, and the
 * caller gets no partial result.
 */
#include "Teams/TeamsRecords.h"

#include "Support/StrictJson.h"

#include <QChar>

namespace vantel {

namespace {

using nlohmann::json;

QString text(const json& object, const char* key) {
    return requireString(requireMember(object, key));
}

std::int64_t integer(const json& object, const char* key) {
    return requireInteger(requireMember(object, key));
}

// Treats a missing key and an explicit null alike, which is what separates the optional members
// from those read with text() or integer().
bool isAbsent(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null();
}

std::optional<QString> optionalText(const json& object, const char* key) {
    if (isAbsent(object, key)) return std::nullopt;
    // A present value of the wrong type still throws: a number under "email" fails the reply and
    // does not read as absent.
    return requireString(object.at(key));
}

const json& requireArray(const json& value) {
    if (!value.is_array()) throw JsonError("expected a JSON array");
    return value;
}

const json& requireAnObject(const json& value) {
    if (!value.is_object()) throw JsonError("expected a JSON object");
    return value;
}

RemoteWrap wrapFrom(const json& value) {
    const json& o = requireAnObject(value);
    return {integer(o, "generation"), text(o, "wrapped")};
}

RemoteLink linkFrom(const json& value) {
    const json& o = requireAnObject(value);
    return {integer(o, "generation"), text(o, "previous")};
}

RemoteTeam teamFrom(const json& value) {
    const json& o = requireAnObject(value);
    RemoteTeam team;
    team.id = text(o, "id");
    team.nameSealed = text(o, "nameSealed");
    team.role = text(o, "role");
    team.wrapped = optionalText(o, "wrapped");
    team.generation = integer(o, "generation");
    // Both arrays may be empty but must be there, unlike the optional "wrapped" above.
    for (const json& wrap : requireArray(requireMember(o, "wraps"))) team.wraps.push_back(wrapFrom(wrap));
    for (const json& link : requireArray(requireMember(o, "links"))) team.links.push_back(linkFrom(link));
    // The order matters: at() throws on a missing key, so it runs after the test for absence.
    team.rotationDue = !isAbsent(o, "rotationDue") && requireBool(o.at("rotationDue"));
    team.emailDomain = optionalText(o, "emailDomain");
    team.invite = optionalText(o, "invite");
    return team;
}

RemoteInvite inviteFrom(const json& value) {
    const json& o = requireAnObject(value);
    return {text(o, "id"), text(o, "teamId"), integer(o, "invitedAt")};
}

RemoteMember memberFrom(const json& value) {
    const json& o = requireAnObject(value);
    RemoteMember member{text(o, "accountId"), text(o, "email"), text(o, "role"), std::nullopt};
    // An absent list stays nullopt while [] becomes an empty list, so the two remain
    // distinguishable in the record.
    if (!isAbsent(o, "appVersions")) {
        QStringList versions;
        for (const json& version : requireArray(o.at("appVersions"))) versions.append(requireString(version));
        member.appVersions = versions;
    }
    return member;
}

RemoteEvent eventFrom(const json& value) {
    const json& o = requireAnObject(value);
    return {integer(o, "at"), text(o, "kind"), optionalText(o, "actor"), optionalText(o, "target"),
            optionalText(o, "detail")};
}

RemoteDevice deviceFrom(const json& value) {
    const json& o = requireAnObject(value);
    // The values fill RemoteDevice by position. Five neighbouring members share one type, so a
    // swapped pair would still compile; keep this order equal to the struct's.
    return {text(o, "deviceId"),          text(o, "publicKey"),     integer(o, "generation"),
            optionalText(o, "accountId"), optionalText(o, "email"), optionalText(o, "approval"),
            optionalText(o, "invite"),    optionalText(o, "proof")};
}

RemoteChange changeFrom(const json& value) {
    const json& o = requireAnObject(value);
    return {integer(o, "seq"), text(o, "deviceId"), integer(o, "generation"),
            text(o, "sealed"), integer(o, "at"),    optionalText(o, "accountId")};
}

// Runs the reader over a whole reply; any failure inside fails the reply as one.
template <typename Read>
auto decodeWhole(const QByteArray& bytes, Read read) {
    // Both exception families end as TeamsDecodingError, so callers need to catch one type whether
    // the parser, a helper or the JSON library's own access failed.
    try {
        return read(parseJson(bytes));
    } catch (const JsonError& error) {
        throw TeamsDecodingError(error.what());
    } catch (const nlohmann::json::exception& error) {
        throw TeamsDecodingError(error.what());
    }
}

template <typename Record, typename From>
std::vector<Record> decodeList(const QByteArray& bytes, From from) {
    return decodeWhole(bytes, [&](const json& value) {
        std::vector<Record> records;
        // An element that throws takes the records gathered so far with it.
        for (const json& element : requireArray(value)) records.push_back(from(element));
        return records;
    });
}

bool isTrimmedSpace(QChar c) {
    // Separator_Space also covers the no-break space; line breaks are control characters and so
    // are kept.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

}  // namespace

bool isOwnerRole(const QString& role) {
    return role == QLatin1String("owner");
}

QString sessionEmail(const QString& typed) {
    // For " AB " start stops at 1 and end at 3, giving "ab". Text of blanks alone moves start up
    // to end, so the second loop does not run and the result is empty.
    qsizetype start = 0;
    qsizetype end = typed.size();
    while (start < end && isTrimmedSpace(typed[start])) ++start;
    while (end > start && isTrimmedSpace(typed[end - 1])) --end;
    return typed.mid(start, end - start).toLower();
}

std::vector<RemoteTeam> decodeTeams(const QByteArray& json) {
    return decodeList<RemoteTeam>(json, teamFrom);
}
std::vector<RemoteInvite> decodeInvites(const QByteArray& json) {
    return decodeList<RemoteInvite>(json, inviteFrom);
}
std::vector<RemoteMember> decodeMembers(const QByteArray& json) {
    return decodeList<RemoteMember>(json, memberFrom);
}
std::vector<RemoteEvent> decodeEvents(const QByteArray& json) {
    return decodeList<RemoteEvent>(json, eventFrom);
}
std::vector<RemoteDevice> decodeDevices(const QByteArray& json) {
    return decodeList<RemoteDevice>(json, deviceFrom);
}

ChangePage decodeChangePage(const QByteArray& bytes) {
    // The lambda needs the type json, which a parameter of that name would hide, so this
    // function's parameter must be called something else.
    return decodeWhole(bytes, [](const json& value) {
        const json& o = requireAnObject(value);
        ChangePage page;
        for (const json& change : requireArray(requireMember(o, "changes")))
            page.changes.push_back(changeFrom(change));
        // "more" is required: a page without it fails and is not mistaken for the last one.
        page.more = requireBool(requireMember(o, "more"));
        return page;
    });
}

TeamsSession decodeSession(const QByteArray& bytes) {
    return decodeWhole(bytes, [](const json& value) {
        const json& o = requireAnObject(value);
        // The session spells its keys accountID and deviceID, where the other records use
        // accountId and deviceId. Keys are case-sensitive and must stay equal to those in
        // encodeSession.
        return TeamsSession{text(o, "token"), text(o, "accountID"), text(o, "deviceID"), text(o, "email")};
    });
}

QByteArray encodeSealedChange(const SealedChange& change) {
    // The JSON library makes an object of a list of pairs that each begin with a string; other
    // shapes would become an array.
    return compactJson(json{{"generation", change.generation}, {"sealed", jsonText(change.sealed)}});
}

QByteArray encodeSession(const TeamsSession& session) {
    return compactJson(json{{"token", jsonText(session.token)},
                            {"accountID", jsonText(session.accountID)},
                            {"deviceID", jsonText(session.deviceID)},
                            {"email", jsonText(session.email)}});
}

}  // namespace vantel
