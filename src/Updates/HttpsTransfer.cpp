/*
 * Runs one blocking GET on a fresh libcurl handle and passes the response and body to the caller's
 * handlers. libcurl calls receive with body bytes, and receive goes through respond first, so
 * status and length arrive before the first byte. A handler's false is remembered in stopped. get
 * looks at that before libcurl's result, because an aborted callback makes curl_easy_perform
 * return an error too.
 */
#include "Updates/HttpsTransfer.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vantel {

namespace {

constexpr long maximumRedirects = 5;

// The callback's context. Its pointers are borrowed from get, which stays on the stack until
// curl_easy_perform has returned.
struct Transfer {
    CURL* handle = nullptr;
    const HttpsTransfer::ResponseHandler* onResponse = nullptr;
    const HttpsTransfer::BodyHandler* onBody = nullptr;
    bool answered = false;
    bool stopped = false;

    // Hands the final response to the caller once; false when the caller stops.
    bool respond() {
        // receive runs for each piece of the body, but only the first call asks the response
        // handler.
        if (answered) return true;
        answered = true;
        long status = 0;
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

void initialiseOnce() {
    // Transfers can start on several threads at once; call_once makes the others wait until the
    // set-up is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpsTransfer::Outcome HttpsTransfer::get(const Request& request, const ResponseHandler& onResponse,
                                          const BodyHandler& onBody) {
    initialiseOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) return Outcome::failed;
    Transfer transfer{handle.get(), &onResponse, &onBody};
    CURL* curl = handle.get();
    const QByteArray url = request.url.toString(QUrl::FullyEncoded).toUtf8();
    const long idle = long(request.idleTimeout.count());
    const QByteArray caFile = request.caFile ? request.caFile->toUtf8() : QByteArray();

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, maximumRedirects);
    // Keeps libcurl from using signals for time-outs, which does not suit transfers on worker
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name, beyond the chain check above.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    // Connecting gets a bound of the same length. The idle time should be above 0: for libcurl, 0
    // means its default connect time-out and no low-speed check.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, idle);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idle);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode result = curl_easy_perform(curl);
    if (transfer.stopped) return Outcome::stopped;
    if (result != CURLE_OK) return Outcome::failed;
    // An empty body calls no write callback; the response is handed over here instead.
    if (!transfer.respond()) return Outcome::stopped;
    return Outcome::completed;
}

}  // namespace vantel
