// How the update model fetches a release file: streams `source` into `destination`
// under a byte limit, reporting progress (0 to 1) from the transfer's own thread.
// Throws UpdateDownloadError; a partly written destination stays for the caller.
#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <cstdint>
#include <functional>

namespace vantel {

class UpdateDownloading {
public:
    virtual ~UpdateDownloading() = default;
    virtual QCoro::Task<void> fetch(QUrl source, QString destination, std::int64_t limit,
                                    std::function<void(double)> progress) = 0;
};

}  // namespace vantel
