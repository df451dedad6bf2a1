/*
 * Performs a blocking HTTPS GET and streams the answer to two caller-supplied handlers. libcurl
 * calls receive() with the body's chunks; it first passes status and length to the response
 * handler through respond(), then the bytes to the body handler. Either handler can return false
 * to stop, and a flag in the shared Transfer lets get() tell that from a failure. HTTP error
 * statuses are not failures here; the response handler sees the status and decides.
 */
#include "Transport/HttpsTransfer.h"

#include "Transport/CurlTransfer.h"

#include <memory>

namespace vantel {

namespace {

constexpr long maximumRedirects = 5;

struct Transfer {
    CURL* handle = nullptr;
    const HttpsTransfer::ResponseHandler* onResponse = nullptr;
    const HttpsTransfer::BodyHandler* onBody = nullptr;
    bool answered = false;
    bool stopped = false;

    // Hands the final response to the caller once; false when the caller stops.
    bool respond() {
        if (answered) return true;
        answered = true;
        long status = 0;
        // -1 stands for an unknown length, both when libcurl reports none and when the query
        // leaves the value untouched.
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (!(*onResponse)(status, length < 0 ? -1 : std::int64_t(length))) {
            stopped = true;
            return false;
        }
        return true;
    }
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    if (!transfer->respond()) return CURL_WRITEFUNC_ERROR;
    if (bytes > 0 && !(*transfer->onBody)(std::string_view(data, bytes))) {
        transfer->stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

}  // namespace

HttpsTransfer::Outcome HttpsTransfer::get(const Request& request, const ResponseHandler& onResponse,
                                          const BodyHandler& onBody) {
    CurlTransfer::Handle handle = CurlTransfer::newHandle();
    if (!handle) return Outcome::failed;
    Transfer transfer{handle.get(), &onResponse, &onBody};
    CURL* curl = handle.get();
    const QByteArray url = request.url.toString(QUrl::FullyEncoded).toUtf8();
    const long idle = long(request.idleTimeout.count());
    const QByteArray caFile = request.caFile ? request.caFile->toUtf8() : QByteArray();

    CurlTransfer::configure(curl, url, request.caFile ? &caFile : nullptr, idle, &receive, &transfer);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects get their own protocol list, so a redirect to plain http fails instead of being
    // followed.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, maximumRedirects);

    const CURLcode result = curl_easy_perform(curl);
    // Checked before the result code, since a stop from a handler also makes curl_easy_perform
    // return an error.
    if (transfer.stopped) return Outcome::stopped;
    if (result != CURLE_OK) return Outcome::failed;
    // An empty body calls no write callback; the response is handed over here instead.
    if (!transfer.respond()) return Outcome::stopped;
    return Outcome::completed;
}

}  // namespace vantel
