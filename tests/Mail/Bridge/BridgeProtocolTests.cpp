/*
 * Checks the bridge's request handling as plain functions, with no socket. Bytes go through parse,
 * which says incomplete, invalid or a request; the request goes through verdict, which accepts it
 * as a selection, a Gmail message or a preflight, or rejects it with a status; response turns the
 * verdict into the exact bytes sent back. The helpers build a request that passes, and most rows
 * change one thing in it, so the expected status points at one rule.
 */
#include "Mail/Bridge/OutlookBridge.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

using Case = OutlookBridge::Verdict::Case;

const QString gmailOrigin = QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop");
const QString outlookOrigin = QStringLiteral("https://localhost:3000");
const QString token = QStringLiteral("tok_0123456789abcdefghijklmnopqrstuv");

// Header names must be given in lower case, the form in which parse stores them and verdict looks
// them up.
OutlookBridge::Request request(QString method, QString path, QMap<QString, QString> headers,
                               QByteArray body = {}) {
    return {std::move(method), std::move(path), std::move(headers), std::move(body)};
}

// A full set of headers that the Outlook rules accept; tests remove or replace one entry to reach
// the rule they are after.
QMap<QString, QString> outlookHeaders(QString sentToken = token) {
    return {{"host", "127.0.0.1:48721"}, {"origin", outlookOrigin}, {"x-vantel-token", sentToken}};
}

// Judges with both clients on, the token stored and one allowed origin for each client, unless the
// caller says otherwise.
OutlookBridge::Verdict decide(const OutlookBridge::Request& r, bool outlook = true, bool gmail = true,
                              std::optional<QString> stored = token) {
    return OutlookBridge::verdict(r, stored, outlook, gmail, {gmailOrigin}, {outlookOrigin});
}

// A header block of exactly `bytes` bytes, its blank line included.
QByteArray padded(const QByteArray& head, qsizetype bytes) {
    // The head must end in a line break so that the padding starts its own line. The 4 is the
    // closing pair of line breaks: with a head of 43 bytes and a name of 7, a block of 8192 bytes
    // gets 8138 letters of padding.
    const QByteArray name = "X-Pad: ";
    return head + name + QByteArray(bytes - head.size() - name.size() - 4, 'p') + "\r\n\r\n";
}

TEST(BridgeParse, FramingAndLimits) {
    using P = OutlookBridge::Parse::Case;
    struct Row {
        const char* name;
        QByteArray bytes;
        P expected;
    };
    const QByteArray head = "POST /selection HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // The limits are tested on both sides. Without a blank line, byte 8193 is what turns waiting
    // into refusal. A body length of 163840 (160 KB) is waited for, while one more is refused from
    // the header alone. A block with no Content-Length is complete at its blank line. A repeated
    // length passes only if both values agree, as the end of the body would otherwise be
    // ambiguous.
    const std::vector<Row> rows = {
        {"no blank line yet", head, P::incomplete},
        {"8,192 bytes without blank line", QByteArray(8192, 'a'), P::incomplete},
        {"8,193 bytes without blank line", QByteArray(8193, 'a'), P::invalid},
        {"body still coming", head + "Content-Length: 5\r\n\r\nab", P::incomplete},
        {"full body", head + "Content-Length: 2\r\n\r\n{}", P::request},
        {"largest body length", head + "Content-Length: 163840\r\n\r\n", P::incomplete},
        {"body length too large", head + "Content-Length: 163841\r\n\r\n", P::invalid},
        {"negative length", head + "Content-Length: -1\r\n\r\n", P::invalid},
        {"length not a number", head + "Content-Length: ten\r\n\r\n", P::invalid},
        {"header block not UTF-8", "POST /selection HTTP/1.1\r\nX-Name: \xff\xfe\r\n\r\n", P::invalid},
        {"request line of two parts", "POST /selection\r\n\r\n", P::invalid},
        {"chunked body", head + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", P::invalid},
        {"8,192-byte header block", padded(head, 8192), P::request},
        {"8,193-byte header block", padded(head, 8193), P::invalid},
        {"60 KB header block", padded(head, 60 * 1024), P::invalid},
        {"70,000-byte header value", head + "X-Pad: " + QByteArray(70000, 'v') + "\r\n\r\n", P::invalid},
        {"length list", head + "Content-Length: 2, 2\r\n\r\n{}", P::invalid},
        {"length with a sign", head + "Content-Length: +2\r\n\r\n{}", P::invalid},
        {"length twice, the same", head + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", P::request},
        {"length twice, different", head + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", P::invalid},
        {"length past 64 bits", head + "Content-Length: 99999999999999999999999\r\n\r\n", P::invalid},
    };
    for (const Row& row : rows) EXPECT_EQ(OutlookBridge::parse(row.bytes).which, row.expected) << row.name;
}

// However the bytes arrive, the answer is the one for the whole: fed a byte at a time
// as well as at once.
TEST(BridgeParse, TheHeaderLimitHoldsHoweverTheBytesArrive) {
    const QByteArray head = "POST /selection HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // The sizes sit closely around 8192 so that the closing blank line itself straddles the limit:
    // in a block of 8194 bytes its four bytes are numbers 8191 to 8194.
    for (const qsizetype size : {8190, 8191, 8192, 8193, 8194, 8196, 9000}) {
        const QByteArray whole = padded(head, size);
        const auto expected = size <= OutlookBridge::headerLimit ? OutlookBridge::Parse::Case::request
                                                                 : OutlookBridge::Parse::Case::invalid;
        EXPECT_EQ(OutlookBridge::parse(whole).which, expected) << size;
        OutlookBridge::Parse::Case last = OutlookBridge::Parse::Case::incomplete;
        // Parses each prefix from the start and stops at the first answer other than incomplete.
        // That first answer is the one a connection would act on, so it must match the answer for
        // the whole.
        for (qsizetype n = 1; n <= whole.size() && last == OutlookBridge::Parse::Case::incomplete; ++n)
            last = OutlookBridge::parse(whole.left(n)).which;
        EXPECT_EQ(last, expected) << size << " a byte at a time";
    }
}

// The query string stays part of the path, names are matched in lower case, values are trimmed,
// and the later of two equal names wins. The body ends at Content-Length, so of "{}EXTRA" two
// bytes are kept.
TEST(BridgeParse, KeepsTargetHeadersAndExactlyTheBody) {
    const auto parsed = OutlookBridge::parse(
        "POST /selection?x=1 HTTP/1.1\r\nHost: localhost:48721\r\nX-Twice: first\r\nx-twice:   last  \r\n"
        "Content-Length: 2\r\n\r\n{}EXTRA");
    ASSERT_EQ(parsed.which, OutlookBridge::Parse::Case::request);
    EXPECT_EQ(parsed.request->method, "POST");
    EXPECT_EQ(parsed.request->path, "/selection?x=1");
    EXPECT_EQ(parsed.request->headers.value("host"), "localhost:48721");
    EXPECT_EQ(parsed.request->headers.value("x-twice"), "last");
    EXPECT_EQ(parsed.request->body, "{}");
}

TEST(BridgeVerdict, HostAndOriginRules) {
    struct Row {
        const char* host;  // nullptr: no Host header
        int expected;      // 0: accepted
    };
    // The host is compared as written: capital letters and the IPv6 loopback address get 421,
    // while the port may be left out.
    const std::vector<Row> rows = {
        {"localhost:48721", 0}, {"127.0.0.1", 0}, {"LOCALHOST:48721", 421}, {"[::1]:48721", 421},
        {nullptr, 421},         {"", 421},        {"example.com", 421},
    };
    for (const Row& row : rows) {
        auto headers = outlookHeaders();
        // Removed first, so that the null row sends no Host at all and the empty row sends one
        // without a value.
        headers.remove("host");
        if (row.host) headers.insert("host", row.host);
        const auto v = decide(request("POST", "/selection", headers, "{}"));
        EXPECT_EQ(v.which == Case::reject ? v.status : 0, row.expected) << (row.host ? row.host : "(none)");
    }
    // The host is fine here, so the 403 comes from the missing Origin.
    auto noOrigin = outlookHeaders();
    noOrigin.remove("origin");
    EXPECT_EQ(decide(request("POST", "/selection", noOrigin, "{}")), OutlookBridge::Verdict::reject(403));
}

TEST(BridgeVerdict, OutlookRules) {
    struct Row {
        const char* name;
        OutlookBridge::Request request;
        bool outlook;
        std::optional<QString> stored;
        int expected;  // 0: selection, 1: preflight
    };
    auto other = outlookHeaders();
    other.insert("origin", "https://evil.example");
    auto noToken = outlookHeaders();
    noToken.remove("x-vantel-token");
    // The rows show which rule answers first. A missing stored token gives 403 even to a
    // preflight, whereas a missing or wrong sent token gives 401. A preflight passes without a
    // token because browsers don't put custom header values on it. The body is looked at last: it
    // must be a JSON object, a count must be a whole number and an account must contain an at
    // sign.
    const std::vector<Row> rows = {
        {"accepted empty record", request("POST", "/selection", outlookHeaders(), "{}"), true, token, 0},
        {"outlook off", request("POST", "/selection", outlookHeaders(), "{}"), false, token, 403},
        {"no stored token", request("POST", "/selection", outlookHeaders(), "{}"), true, std::nullopt, 403},
        {"other origin", request("POST", "/selection", other, "{}"), true, token, 403},
        {"query string", request("POST", "/selection?a=1", outlookHeaders(), "{}"), true, token, 404},
        {"GET", request("GET", "/selection", outlookHeaders(), "{}"), true, token, 405},
        {"preflight without token", request("OPTIONS", "/selection", noToken), true, token, 1},
        {"preflight with no stored token", request("OPTIONS", "/selection", noToken), true, std::nullopt,
         403},
        {"missing token", request("POST", "/selection", noToken, "{}"), true, token, 401},
        {"wrong token", request("POST", "/selection", outlookHeaders(token + "x"), "{}"), true, token, 401},
        {"empty body", request("POST", "/selection", outlookHeaders(), ""), true, token, 400},
        {"count as string", request("POST", "/selection", outlookHeaders(), R"({"count":"2"})"), true, token,
         400},
        {"count as fraction", request("POST", "/selection", outlookHeaders(), R"({"count":1.5})"), true,
         token, 400},
        {"array body", request("POST", "/selection", outlookHeaders(), "[]"), true, token, 400},
        {"account without at sign", request("POST", "/selection", outlookHeaders(), R"({"account":"me"})"),
         true, token, 400},
        {"account with at sign", request("POST", "/selection", outlookHeaders(), R"({"account":"Me@X.org"})"),
         true, token, 0},
    };
    for (const Row& row : rows) {
        const auto v = decide(row.request, row.outlook, true, row.stored);
        // Folds the verdict into one number to compare with the row: 0 and 1 for the two accepted
        // kinds, otherwise the HTTP status.
        const int got = v.which == Case::selection ? 0 : v.which == Case::preflight ? 1 : v.status;
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

TEST(BridgeVerdict, GmailRulesComeBeforeOutlookRules) {
    // No token is sent: Gmail requests are judged by their origin.
    QMap<QString, QString> headers{{"host", "localhost"}, {"origin", gmailOrigin}};
    // The unknown key "extra" must not cause a refusal.
    const QByteArray body =
        R"({"messageId":"<a@b>","count":1,"parents":["<p@b>"],"fromMe":false,"extra":[1]})";
    auto v = decide(request("POST", "/gmail/open", headers, body));
    ASSERT_EQ(v.which, Case::gmail);
    EXPECT_FALSE(v.scanned);
    EXPECT_EQ(v.message->messageId, "<a@b>");
    // The path decides the scanned flag: false for /gmail/open above, true for /gmail/scanned.
    EXPECT_TRUE(decide(request("POST", "/gmail/scanned", headers, "{}")).scanned);
    EXPECT_EQ(decide(request("OPTIONS", "/gmail/open", headers)).which, Case::preflight);
    EXPECT_EQ(decide(request("POST", "/gmail/open", headers, body), true, false),
              OutlookBridge::Verdict::reject(403));
    // Even a request the Outlook rules would pass is refused with Gmail off.
    auto both = outlookHeaders();
    both.insert("origin", gmailOrigin);
    // The origin is in both allowed sets, the token is right and Outlook is on, so the 403 can
    // only come from the Gmail rules having judged the origin first.
    EXPECT_EQ(OutlookBridge::verdict(request("POST", "/selection", both, "{}"), token, true, false,
                                     {gmailOrigin}, {gmailOrigin}),
              OutlookBridge::Verdict::reject(403));
    // A Gmail origin gets 404 on the Outlook path, since that path does not exist under its rules.
    EXPECT_EQ(decide(request("POST", "/selection", headers, "{}")), OutlookBridge::Verdict::reject(404));
    EXPECT_EQ(decide(request("GET", "/gmail/open", headers)), OutlookBridge::Verdict::reject(405));
    EXPECT_EQ(decide(request("POST", "/gmail/open", headers, R"({"count":"1"})")),
              OutlookBridge::Verdict::reject(400));
}

TEST(BridgeResponse, ExactBytes) {
    const QSet<QString> gmail{gmailOrigin}, outlook{outlookOrigin};
    // The fields are the kind, the Outlook selection, the Gmail message, the scanned flag and the
    // status, which is 0 for an accepted request.
    const OutlookBridge::Verdict accepted{Case::selection, OutlookSelection{}, std::nullopt, false, 0};
    EXPECT_EQ(OutlookBridge::response(accepted, outlookOrigin, std::nullopt, gmail, outlook),
              "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n"
              "Access-Control-Allow-Origin: https://localhost:3000\r\nVary: Origin\r\n\r\n");
    EXPECT_EQ(
        OutlookBridge::response(OutlookBridge::Verdict::preflight(), outlookOrigin, std::nullopt, gmail,
                                outlook),
        "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n"
        "Access-Control-Allow-Origin: https://localhost:3000\r\nVary: Origin\r\n"
        "Access-Control-Allow-Methods: POST\r\nAccess-Control-Allow-Headers: content-type, x-vantel-token\r\n"
        "Access-Control-Allow-Private-Network: true\r\nAccess-Control-Max-Age: 600\r\n\r\n");
    // A 401 to a known origin carries the CORS lines; without them a browser would hide the status
    // from the page that asked.
    EXPECT_EQ(OutlookBridge::response(OutlookBridge::Verdict::reject(401), outlookOrigin, std::nullopt, gmail,
                                      outlook),
              "HTTP/1.1 401 Error\r\nContent-Length: 0\r\nConnection: close\r\n"
              "Access-Control-Allow-Origin: https://localhost:3000\r\nVary: Origin\r\n\r\n");
    // Other refusals, and unknown origins, carry no CORS lines.
    EXPECT_EQ(OutlookBridge::response(OutlookBridge::Verdict::reject(403), outlookOrigin, std::nullopt, gmail,
                                      outlook),
              "HTTP/1.1 403 Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(OutlookBridge::response(OutlookBridge::Verdict::reject(401), "https://evil.example",
                                      std::nullopt, gmail, outlook),
              "HTTP/1.1 401 Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const OutlookBridge::Verdict opened{Case::gmail, std::nullopt, GmailMessage{}, false, 0};
    // The scan days travel in a custom header. Browsers show such a header to a script only when
    // it is also named in Access-Control-Expose-Headers, so the two lines belong together.
    EXPECT_EQ(OutlookBridge::response(opened, gmailOrigin, 30, gmail, outlook),
              "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n"
              "Access-Control-Allow-Origin: " +
                  gmailOrigin.toUtf8() +
                  "\r\nVary: Origin\r\n"
                  "X-Vantel-Scan: 30\r\nAccess-Control-Expose-Headers: X-Vantel-Scan\r\n\r\n");
    // Takes no origin, because bytes that could not be parsed have none to give; the answer
    // therefore has no CORS lines.
    EXPECT_EQ(OutlookBridge::invalidResponse(),
              "HTTP/1.1 400 Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST(BridgeSameBytes, ComparesUtf8Bytes) {
    struct Row {
        const char* name;
        QString a;
        QString b;
        bool same;
    };
    const QString decomposed = QString::fromUtf8("e\xCC\x81");  // e and a combining acute accent
    // The decomposed text is the three bytes 65 CC 81 and the precomposed letter the two bytes C3
    // A9. With an x added the latter also has three bytes, so that row can't be told apart by
    // length alone.
    const Row rows[] = {
        {"two empty texts", "", "", true},
        {"a token and its copy", token, QString::fromUtf8(token.toUtf8()), true},
        {"a token and its prefix", token, token.left(token.size() - 1), false},
        {"one ASCII letter apart", "abc", "abd", false},
        {"decomposed texts made apart", decomposed, QStringLiteral(u"e\u0301"), true},
        // Canonically equivalent is not enough: no normalisation happens.
        {"precomposed against decomposed", QStringLiteral(u"\u00e9"), decomposed, false},
        {"equal byte lengths, other bytes", QStringLiteral(u"\u00e9x"), decomposed, false},
    };
    for (const Row& row : rows) EXPECT_EQ(OutlookBridge::sameBytes(row.a, row.b), row.same) << row.name;
}

}  // namespace
}  // namespace vantel
