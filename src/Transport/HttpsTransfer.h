// One HTTPS GET through libcurl, run on the calling thread (never the GUI thread): https
// only, also for redirects; no cookies, no cache, no headers of our own; the server's
// certificate always verified, against the system store or, for tests, a given CA file.
// The time-out is an idle one: the transfer fails when less than one byte a second
// arrives for that long, however long the whole transfer takes.
#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vantel {

class HttpsTransfer {
public:
    struct Request {
        QUrl url;
        std::chrono::seconds idleTimeout{15};
        std::optional<QString> caFile;  // absent: the system's certificate store
    };

    // The final response's status and announced body length (-1 when unknown), given
    // once, before any body byte; false stops the transfer.
    using ResponseHandler = std::function<bool(long status, std::int64_t length)>;
    // The body in pieces; false stops the transfer.
    using BodyHandler = std::function<bool(std::string_view bytes)>;

    enum class Outcome { completed, stopped, failed };

    static Outcome get(const Request& request, const ResponseHandler& onResponse, const BodyHandler& onBody);
};

}  // namespace vantel
