/*
 * Creates libcurl easy handles and applies the options shared by HTTPS requests; newHandle() comes
 * first, then configure() on its result.
 */
#include "Transport/CurlTransfer.h"

#include <mutex>

namespace vantel::CurlTransfer {

Handle newHandle() {
    static std::once_flag once;
    // call_once keeps the global set-up to one run even when threads ask for their first handle
    // together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return Handle(curl_easy_init(), &curl_easy_cleanup);
}

void configure(CURL* curl, const QByteArray& url, const QByteArray* caFile, long idleSeconds,
               curl_write_callback receive, void* context) {
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile->constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    // With idleSeconds at 30, a transfer averaging under 1 byte per second for 30 seconds is
    // aborted.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, context);
}

}  // namespace vantel::CurlTransfer
