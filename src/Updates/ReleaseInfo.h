// One release of the release feed, the feed document read strictly, and what a
// downloaded file is verified against.
//
// Reading is all or nothing: a missing or null required key, or any value of another
// JSON type, makes the whole feed unreadable. Optional keys given as null are absent;
// keys this reader does not know are ignored.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vantel {

struct UpdateDownloadInfo {
    QString sha256;                    // 64 lower-case hexadecimal digits
    std::optional<std::int64_t> size;  // present only when greater than 0

    friend bool operator==(const UpdateDownloadInfo&, const UpdateDownloadInfo&) = default;
};

struct ReleaseInfo {
    QString version;
    QString date;
    QStringList notes;
    QStringList important;
    std::optional<QString> teams;
    std::optional<QString> withdrawn;
    std::optional<QString> sha256;
    std::optional<std::int64_t> size;

    // The verification data, when `sha256` is 64 hexadecimal digits of either case.
    std::optional<UpdateDownloadInfo> download() const;

    friend bool operator==(const ReleaseInfo&, const ReleaseInfo&) = default;
};

// The "releases" of a feed document in feed order, or none when the document is unreadable.
std::optional<std::vector<ReleaseInfo>> decodeReleaseFeed(const QByteArray& body);
// A feed document with these releases (absent fields left out).
QByteArray encodeReleaseFeed(const std::vector<ReleaseInfo>& releases);

}  // namespace vantel
