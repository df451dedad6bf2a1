/*
 * Reads the release feed into memory with one HTTPS GET and decodes it. releasesNow does this on
 * the calling thread; releases runs it on a pool thread with a copy of the object, so the task
 * does not depend on the original's lifetime.
 */
#include "Updates/HTTPUpdateFeed.h"

#include "Transport/HttpsTransfer.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace vantel {

std::optional<std::vector<ReleaseInfo>> HTTPUpdateFeed::releasesNow() const {
    QByteArray body;
    const HttpsTransfer::Outcome outcome = HttpsTransfer::get(
        {url_, std::chrono::seconds(15), caFile_}, [](long status, std::int64_t) { return status == 200; },
        [&body](std::string_view bytes) {
            // Checked before appending, so body cannot pass the limit; exactly 262,144 bytes are
            // still accepted.
            if (body.size() + qsizetype(bytes.size()) > maximumBody) return false;
            body.append(bytes.data(), qsizetype(bytes.size()));
            return true;
        });
    if (outcome != HttpsTransfer::Outcome::completed) return std::nullopt;
    return decodeReleaseFeed(body);
}

QCoro::Task<std::optional<std::vector<ReleaseInfo>>> HTTPUpdateFeed::releases() {
    const HTTPUpdateFeed copy = *this;
    QFuture<std::optional<std::vector<ReleaseInfo>>> reading =
        QtConcurrent::run([copy] { return copy.releasesNow(); });
    co_return co_await reading;
}

}  // namespace vantel
