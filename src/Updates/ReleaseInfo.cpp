/*
 * Turns feed JSON into ReleaseInfo values and back, and derives what a download is verified
 * against. decodeReleaseFeed passes each entry to decodeRelease, whose helpers throw JsonError on
 * a bad value. The single catch turns that into no result, so a partly read list does not get out.
 */
#include "Updates/ReleaseInfo.h"

#include "Support/StrictJson.h"

namespace vantel {

namespace {

// A null value counts as an absent key: required readers then throw and optional ones give none.
// The pointer leads into object and is valid only while that lives.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

QString requiredString(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = member(object, key);
    if (!value) throw JsonError(std::string("missing ") + key);
    return requireString(*value);
}

// An empty array is fine and gives an empty list; a missing key is not.
QStringList requiredStrings(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = member(object, key);
    if (!value || !value->is_array()) throw JsonError(std::string("expected an array of texts for ") + key);
    QStringList lines;
    for (const nlohmann::json& line : *value) lines.append(requireString(line));
    return lines;
}

// Only absence gives none; a present value must still pass requireString.
std::optional<QString> optionalString(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = member(object, key);
    if (!value) return std::nullopt;
    return requireString(*value);
}

ReleaseInfo decodeRelease(const nlohmann::json& object) {
    if (!object.is_object()) throw JsonError("expected a release object");
    ReleaseInfo release;
    release.version = requiredString(object, "version");
    release.date = requiredString(object, "date");
    release.notes = requiredStrings(object, "notes");
    release.important = requiredStrings(object, "important");
    release.teams = optionalString(object, "teams");
    release.withdrawn = optionalString(object, "withdrawn");
    release.sha256 = optionalString(object, "sha256");
    // The range is not checked here: 0 or a negative size is stored as read, and download() leaves
    // it out.
    if (const nlohmann::json* size = member(object, "size")) release.size = requireInteger(*size);
    return release;
}

// ASCII only; QChar::isDigit would also accept digits of other scripts.
bool isHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

nlohmann::json strings(const QStringList& lines) {
    nlohmann::json array = nlohmann::json::array();
    for (const QString& line : lines) array.push_back(jsonText(line));
    return array;
}

}  // namespace

std::optional<UpdateDownloadInfo> ReleaseInfo::download() const {
    // A malformed checksum costs only this release its verification data; the feed stays readable.
    if (!sha256 || sha256->size() != 64) return std::nullopt;
    for (const QChar c : *sha256)
        if (!isHexDigit(c)) return std::nullopt;
    // Lower case matters: the update model compares this text exactly with sha256Hex, which writes
    // lower-case digits.
    UpdateDownloadInfo info{sha256->toLower(), std::nullopt};
    if (size && *size > 0) info.size = size;
    return info;
}

// An empty "releases" array gives an empty list, not none: the feed was read but lists nothing.
std::optional<std::vector<ReleaseInfo>> decodeReleaseFeed(const QByteArray& body) {
    try {
        const nlohmann::json document = parseJson(body);
        if (!document.is_object()) return std::nullopt;
        const nlohmann::json* releases = member(document, "releases");
        if (!releases || !releases->is_array()) return std::nullopt;
        std::vector<ReleaseInfo> decoded;
        decoded.reserve(releases->size());
        for (const nlohmann::json& release : *releases) decoded.push_back(decodeRelease(release));
        return decoded;
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// Values are written as they stand, even a checksum or size that download() would not use.
QByteArray encodeReleaseFeed(const std::vector<ReleaseInfo>& releases) {
    nlohmann::json list = nlohmann::json::array();
    for (const ReleaseInfo& release : releases) {
        nlohmann::json object = {{"version", jsonText(release.version)},
                                 {"date", jsonText(release.date)},
                                 {"notes", strings(release.notes)},
                                 {"important", strings(release.important)}};
        if (release.teams) object["teams"] = jsonText(*release.teams);
        if (release.withdrawn) object["withdrawn"] = jsonText(*release.withdrawn);
        if (release.sha256) object["sha256"] = jsonText(*release.sha256);
        if (release.size) object["size"] = *release.size;
        list.push_back(std::move(object));
    }
    return compactJson(nlohmann::json{{"releases", std::move(list)}});
}

}  // namespace vantel
