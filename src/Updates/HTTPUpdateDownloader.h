// A release file over HTTPS into a file: one GET with a 30-second idle time-out, exactly
// status 200. An announced length above the limit fails tooLarge before any file exists;
// a body that grows past the limit fails tooLarge with the partial file left. The body
// goes through a 65,536-byte buffer; progress is reported at each full buffer and 1.0 at
// the end, against the announced length, else the limit.
#pragma once

#include "Updates/UpdateDownloading.h"

#include <optional>

namespace vantel {

class HTTPUpdateDownloader final : public UpdateDownloading {
public:
    static constexpr std::size_t bufferSize = 65'536;

    // `caFile`: a certificate authority to trust instead of the system's (tests only).
    explicit HTTPUpdateDownloader(std::optional<QString> caFile = std::nullopt)
        : caFile_(std::move(caFile)) {}

    QCoro::Task<void> fetch(QUrl source, QString destination, std::int64_t limit,
                            std::function<void(double)> progress) override;
    // The same on the calling thread.
    void fetchNow(const QUrl& source, const QString& destination, std::int64_t limit,
                  const std::function<void(double)>& progress) const;

private:
    std::optional<QString> caFile_;
};

}  // namespace vantel
