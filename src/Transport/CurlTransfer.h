// The libcurl set-up every HTTPS call shares (the update feed and download, the team
// server): libcurl started once, the peer's certificate and host name always verified,
// against the system store or a given CA file, no signals, and a transfer given up once
// `idle` seconds pass without a byte.
#pragma once

#include <QByteArray>

#include <curl/curl.h>

#include <memory>

namespace vantel::CurlTransfer {

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// A request's header lines, freed with it.
struct Headers {
    curl_slist* list = nullptr;
    Headers() = default;
    Headers(const Headers&) = delete;
    Headers& operator=(const Headers&) = delete;
    ~Headers() { curl_slist_free_all(list); }
    void add(const char* line) { list = curl_slist_append(list, line); }
    void add(const QByteArray& line) { add(line.constData()); }
};

// A new easy handle, libcurl started first; empty when libcurl cannot make one.
Handle newHandle();

// `url`, the checks, the time-outs and where the body goes. `url` and `caFile` must
// outlive the transfer; a null `caFile` trusts the system store.
void configure(CURL* curl, const QByteArray& url, const QByteArray* caFile, long idleSeconds,
               curl_write_callback receive, void* context);

}  // namespace vantel::CurlTransfer
