// The bridge's wire protocol: framing, rules and answers. Nothing here touches the
// network; see OutlookBridgeListener.cpp for that.
#include "Mail/Bridge/OutlookBridge.h"

#include <QStringDecoder>

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <openssl/crypto.h>

#ifndef VANTEL_OUTLOOK_DEV_ORIGIN
#define VANTEL_OUTLOOK_DEV_ORIGIN "https://localhost:3000"
#endif

namespace vantel {

namespace {

bool isValidUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily: the work happens on assignment to a QString, so hasError() means
    // something only after this line.
    QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString text(boost::beast::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// Content-Length as one decimal integer, nothing else: no sign, no list, no blanks
// inside. Beast alone would take "2, 2".
bool isDecimal(boost::beast::string_view value) {
    if (value.empty()) return false;
    for (const char c : value)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

QString OutlookBridge::addInDevelopmentOrigin() {
    return QStringLiteral(VANTEL_OUTLOOK_DEV_ORIGIN);
}

// The returned function reads the default at each call, so switching "OutlookTestOrigin" takes
// effect without building a new one. While it is off the set is empty and no Outlook origin is
// accepted.
std::function<QSet<QString>()> OutlookBridge::outlookOrigins(std::shared_ptr<const Defaults> defaults,
                                                             QString developmentOrigin) {
    return [defaults = std::move(defaults), developmentOrigin = std::move(developmentOrigin)] {
        if (!defaults->boolean(QStringLiteral("OutlookTestOrigin"))) return QSet<QString>();
        return QSet<QString>{developmentOrigin};
    };
}

// The framing is Beast's; what it accepts is then held to the bridge's own limits:
// the blank line within 8,192 bytes (Beast's header limit is the same), a UTF-8 header
// block, a content length of one decimal integer of at most 163,840 and no other body
// framing.
OutlookBridge::Parse OutlookBridge::parse(const QByteArray& received) noexcept {
    const Parse invalid{Parse::Case::invalid, std::nullopt};
    try {
        // The header block ends with its blank line within the first 8,192 bytes, so the
        // answer is the same however the bytes arrive.
        const QByteArrayView bytes(received);
        const qsizetype blank = bytes.first(std::min(bytes.size(), headerLimit)).indexOf("\r\n\r\n");
        if (blank < 0) {
            // 8,192 bytes without a blank line may still be completed by the next piece, if that
            // line straddles the limit no further than the search allows; one byte more is
            // refused.
            if (received.size() > headerLimit) return invalid;
            return {Parse::Case::incomplete, std::nullopt};
        }
        if (!isValidUtf8(bytes.first(blank))) return invalid;

        namespace http = boost::beast::http;
        // The 4 is the blank line itself: with it found at 96, the header is 100 bytes. Beast is
        // given just these bytes, and the body is cut out by length further down.
        const auto headerBytes = static_cast<std::size_t>(blank + 4);
        http::request_parser<http::empty_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(headerLimit));
        parser.body_limit(static_cast<std::uint64_t>(bodyLimit));
        parser.eager(false);
        boost::beast::error_code error;
        parser.put(boost::asio::const_buffer(received.constData(), headerBytes), error);
        // A chunked body has no length up front, and the body is measured by Content-Length alone,
        // so chunked requests are refused.
        if (error || !parser.is_header_done() || parser.chunked()) return invalid;

        const auto& header = parser.get();
        Request request;
        request.method = text(header.method_string());
        request.path = text(header.target());
        for (const auto& field : header) {
            if (field.name() == http::field::content_length && !isDecimal(field.value())) return invalid;
            // Header names ignore case in HTTP. verdict() and answer() look them up in lower case,
            // so they must be stored that way.
            request.headers.insert(text(field.name_string()).toLower(), text(field.value()).trimmed());
        }

        // Without a Content-Length the body is empty, as is usual for an OPTIONS request.
        const std::uint64_t length = parser.content_length().value_or(0);
        if (length > static_cast<std::uint64_t>(bodyLimit)) return invalid;
        const auto bodyLength = static_cast<qsizetype>(length);
        // With the blank line at 96 and a length of 20, 120 bytes are needed: 119 are incomplete,
        // and bytes past the 120th are left out of the body.
        if (received.size() - blank - 4 < bodyLength) return {Parse::Case::incomplete, std::nullopt};
        request.body = received.mid(blank + 4, bodyLength);
        return {Parse::Case::request, std::move(request)};
    } catch (...) {
        // The function is noexcept, so an exception that got out would end the process; here it
        // becomes an invalid request.
        return invalid;
    }
}

// Decides without acting: the handlers are called later, in answer(). The host is checked first,
// then the origin, which picks the Gmail or the Outlook branch. Each branch goes on through path
// and method to the body, and the first check that fails sets the status.
OutlookBridge::Verdict OutlookBridge::verdict(const Request& request, const std::optional<QString>& token,
                                              bool outlook, bool gmail, const QSet<QString>& gmailOrigins,
                                              const QSet<QString>& outlookOrigins) {
    // The port is dropped, so "localhost:8080" becomes "localhost". A missing or empty header
    // leaves no pieces and ends in 421, as does any other host name, even one that resolves to
    // this machine.
    const QStringList hostPieces =
        request.headers.value(QStringLiteral("host")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString host = hostPieces.isEmpty() ? QString() : hostPieces.first();
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost")) return Verdict::reject(421);

    const auto origin = request.headers.constFind(QStringLiteral("origin"));
    if (origin == request.headers.cend()) return Verdict::reject(403);

    // Tested before the Outlook origins, so an origin in both sets is handled as Gmail. These
    // posts need no token.
    if (gmailOrigins.contains(*origin)) {
        if (!gmail) return Verdict::reject(403);
        const bool scanned = request.path == QLatin1String("/gmail/scanned");
        if (!scanned && request.path != QLatin1String("/gmail/open")) return Verdict::reject(404);
        if (request.method == QLatin1String("OPTIONS")) return Verdict::preflight();
        if (request.method != QLatin1String("POST")) return Verdict::reject(405);
        std::optional<GmailMessage> message = GmailMessage::decode(request.body);
        if (!message) return Verdict::reject(400);
        return {Verdict::Case::gmail, std::nullopt, std::move(message), scanned, 0};
    }

    if (!outlook || !token || !outlookOrigins.contains(*origin)) return Verdict::reject(403);
    if (request.path != QLatin1String("/selection")) return Verdict::reject(404);
    // Answered ahead of the token check: a browser's preflight names the custom headers it will
    // send but not their values, so demanding the token here would block each post that follows.
    if (request.method == QLatin1String("OPTIONS")) return Verdict::preflight();
    if (request.method != QLatin1String("POST")) return Verdict::reject(405);
    const auto sent = request.headers.constFind(QStringLiteral("x-vantel-token"));
    if (sent == request.headers.cend() || !sameBytes(*sent, *token)) return Verdict::reject(401);
    std::optional<Selection> selection = Selection::decode(request.body);
    if (!selection) return Verdict::reject(400);
    // A selection may leave the account out, but one that is given must look like an address.
    if (selection->account && !selection->account->contains(QLatin1Char('@'))) return Verdict::reject(400);
    return {Verdict::Case::selection, std::move(selection), std::nullopt, false, 0};
}

QByteArray OutlookBridge::response(const Verdict& verdict, const std::optional<QString>& origin,
                                   std::optional<qint64> scanDays, const QSet<QString>& gmailOrigins,
                                   const QSet<QString>& outlookOrigins) {
    // Whatever is not a refusal is answered 204, and no answer has a body.
    const int status = verdict.which == Verdict::Case::reject ? verdict.status : 204;
    QStringList lines;
    lines << QStringLiteral("HTTP/1.1 %1 %2")
                 .arg(status)
                 .arg(status == 204 ? QStringLiteral("No Content") : QStringLiteral("Error"));
    lines << QStringLiteral("Content-Length: 0") << QStringLiteral("Connection: close");
    // A 401 carries the CORS headers as well, so the add-in can read that its token was refused.
    // Other refusals go without them, and the browser hides their status from the page.
    const bool cors = (status == 204 || status == 401) && origin &&
                      (gmailOrigins.contains(*origin) || outlookOrigins.contains(*origin));
    if (cors) {
        // The one origin is echoed instead of a wildcard, and Vary tells caches that the answer
        // differs by origin.
        lines << QStringLiteral("Access-Control-Allow-Origin: ") + *origin << QStringLiteral("Vary: Origin");
        if (verdict.which == Verdict::Case::preflight) {
            lines << QStringLiteral("Access-Control-Allow-Methods: POST")
                  << QStringLiteral("Access-Control-Allow-Headers: content-type, x-vantel-token")
                  << QStringLiteral("Access-Control-Allow-Private-Network: true")
                  << QStringLiteral("Access-Control-Max-Age: 600");
        } else if (verdict.which == Verdict::Case::gmail && scanDays) {
            // A script on another origin can't read a custom header unless it is exposed, so the
            // two lines belong together.
            lines << QStringLiteral("X-Vantel-Scan: %1").arg(*scanDays)
                  << QStringLiteral("Access-Control-Expose-Headers: X-Vantel-Scan");
        }
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n")).toUtf8();
}

QByteArray OutlookBridge::invalidResponse() {
    return QByteArrayLiteral("HTTP/1.1 400 Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// CRYPTO_memcmp takes the same time wherever the bytes differ, so the duration does not tell how
// much of a token matched. It takes a single length, hence the size check first.
bool OutlookBridge::sameBytes(const QString& a, const QString& b) {
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    if (left.size() != right.size()) return false;
    return CRYPTO_memcmp(left.constData(), right.constData(), static_cast<std::size_t>(left.size())) == 0;
}

// Reads each setting once, so the verdict and the response go by the same origins even if a
// setting changes in between.
QByteArray OutlookBridge::answer(const Request& request, const Handlers& handlers) {
    const QSet<QString> gmailOrigins = handlers.gmailOrigins();
    const QSet<QString> outlookOrigins = handlers.outlookOrigins();
    const std::optional<QString> token = handlers.token();
    const bool outlook = handlers.outlook();
    const bool gmail = handlers.gmail();
    Verdict decided = verdict(request, token, outlook, gmail, gmailOrigins, outlookOrigins);

    std::optional<qint64> scanDays;
    if (decided.which == Verdict::Case::gmail) {
        // A false from the handler means the message was not taken. The sender gets 429, and no
        // scan is taken for it.
        if (!handlers.gmailMessage(*decided.message, decided.scanned)) {
            decided = Verdict::reject(429);
        } else if (!decided.scanned) {
            // Asked only for an accepted opened message, because a scan once taken has to reach
            // the extension in this very answer.
            scanDays = handlers.takeScan();
        }
    } else if (decided.which == Verdict::Case::selection) {
        handlers.selection(*decided.selection);
    }
    const auto origin = request.headers.constFind(QStringLiteral("origin"));
    return response(decided,
                    origin == request.headers.cend() ? std::nullopt : std::optional<QString>(*origin),
                    scanDays, gmailOrigins, outlookOrigins);
}

// Collects the pieces of one request and parses the whole buffer again at each call. No value
// means more bytes are needed; otherwise the result is the complete answer to send.
std::optional<QByteArray> OutlookBridge::Reading::take(QByteArrayView piece, bool finished) noexcept {
    try {
        buffer_.append(piece);
        // Once the blank line has been seen the flag stays set, and the buffer is not searched for
        // it again.
        if (!head_) head_ = buffer_.contains("\r\n\r\n");
        const Parse parsed = parse(buffer_);
        switch (parsed.which) {
            case Parse::Case::invalid:
                return invalidResponse();
            case Parse::Case::incomplete:
                // No more bytes will come, so a request still incomplete can only be refused.
                if (finished) return invalidResponse();
                return std::nullopt;
            case Parse::Case::request:
                return answer(*parsed.request, handlers_);
        }
    } catch (...) {
    }
    // Reached when something above threw, a handler included: the client still gets an answer, a
    // plain 400.
    return invalidResponse();
}

}  // namespace vantel
