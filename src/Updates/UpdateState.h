// The observed states of the update model: the last or running check, the download
// inside the application, and the user's answer to the update alert.
#pragma once

#include "Updates/UpdateDownloadError.h"

#include <QString>

namespace vantel {

struct UpdateStatus {
    enum class Kind { idle, checking, upToDate, unreachable, available };
    Kind kind = Kind::idle;
    QString version;  // the offered version, when available

    static UpdateStatus available(QString version) { return {Kind::available, std::move(version)}; }
    friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

struct UpdateInstall {
    enum class Kind { idle, downloading, ready, failed };
    Kind kind = Kind::idle;
    double progress = 0;                                                  // downloading: 0 to 1
    QString file;                                                         // ready: the verified file
    UpdateDownloadError::Kind error = UpdateDownloadError::Kind::failed;  // failed: why

    static UpdateInstall downloading(double progress) { return {Kind::downloading, progress, {}, {}}; }
    static UpdateInstall ready(QString file) { return {Kind::ready, 0, std::move(file), {}}; }
    static UpdateInstall failed(UpdateDownloadError::Kind error) { return {Kind::failed, 0, {}, error}; }
    friend bool operator==(const UpdateInstall&, const UpdateInstall&) = default;
};

enum class UpdateChoice { download, install, later, skip };

}  // namespace vantel
