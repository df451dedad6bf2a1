/*
 * Builds raw HTTP/1.1 requests byte for byte and returns them as whole seeds, next to a list of
 * short fragments. The main loop runs the seeds unchanged first; after that the mutator picks one,
 * alters it, and may splice in part of another seed or insert a fragment. Origins and token come
 * from the shared constants that the target's handlers also return, so a seed and the handlers
 * agree on them. Neither list may become empty, because the mutator draws an index modulo the
 * list's size.
 */
#include "BridgeFuzzCorpus.h"

namespace vantel::fuzz {

namespace {

// The extra bytes are pasted in as they stand, so they must be complete header lines, each ending
// in CRLF. An empty origin leaves the Origin header out instead of sending it empty.
QByteArray request(const QByteArray& method, const QByteArray& path, const QByteArray& origin,
                   const QByteArray& extra = {}, const QByteArray& body = {}) {
    QByteArray bytes = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:48721\r\n";
    if (!origin.isEmpty()) bytes += "Origin: " + origin + "\r\n";
    bytes += extra;
    // A POST states its length even with an empty body, as Content-Length: 0, while a GET or
    // OPTIONS without a body gets neither header. The mutator looks for this exact spelling when
    // it corrects the length after a mutation.
    if (!body.isEmpty() || method == "POST")
        bytes +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return bytes + "\r\n" + body;
}

}  // namespace

QList<QByteArray> corpus() {
    const QByteArray outlook = outlookOrigin.toUtf8();
    const QByteArray gmail = gmailOrigin.toUtf8();
    const QByteArray tokenLine = "X-Vantel-Token: " + token.toUtf8() + "\r\n";
    const QByteArray preflightAsk =
        "Access-Control-Request-Method: POST\r\n"
        "Access-Control-Request-Headers: content-type, x-vantel-token\r\n";
    // The two times name the same instant: 09:30:00.250 UTC is 1714555800250 milliseconds after
    // 1970, and the added .5 makes the number a fraction.
    const QByteArray selection =
        R"({"internetMessageId":"<m1@example.org>","subject":"Interview on Monday","from":"Ann <ann@example.org>",)"
        R"("received":"2024-05-01T09:30:00.250Z","account":"Me@Example.org","recipients":3,"count":1,)"
        R"("sentAt":1714555800250.5})";
    const QByteArray message =
        R"({"messageId":"<g1@mail.gmail.com>","subject":"Your application","from":"Recruiter <r@corp.example>",)"
        R"("date":"2024-05-01T11:30:00+02:00","account":" Me@Gmail.com ","body":"Thank you for applying.",)"
        R"("parents":["<p1@x>","<p2@x>"],"recipientDomains":["Gmail.com"],"fromMe":false,"count":1})";
    // The last two seeds are spelled out because request() always writes a Host line and gives a
    // POST a Content-Length: one lacks Host, the other sends its two-byte body as a chunk. The
    // 2262 date is the last whole second that fits a signed 64-bit count of nanoseconds since
    // 1970.
    return {
        request("OPTIONS", "/selection", outlook, preflightAsk),
        request("POST", "/selection", outlook, tokenLine, selection),
        request("POST", "/selection", outlook, tokenLine, "{}"),
        request("POST", "/selection", outlook, tokenLine, R"({"count":0})"),
        request("POST", "/selection", outlook, tokenLine, R"({"count":5,"received":"2262-04-11T23:47:16Z"})"),
        request("POST", "/selection", outlook, "X-Vantel-Token: wrong\r\n", "{}"),
        request("GET", "/selection", outlook, tokenLine),
        request("POST", "/selection?x=1", outlook, tokenLine, "{}"),
        request("OPTIONS", "/gmail/open", gmail, preflightAsk),
        request("POST", "/gmail/open", gmail, {}, message),
        request("POST", "/gmail/scanned", gmail, {}, message),
        request("POST", "/gmail/open", gmail, {}, R"({"messageId":"<g2@x>","body":null,"count":2})"),
        request("POST", "/gmail/other", gmail, {}, "{}"),
        request("POST", "/selection", {}, tokenLine, "{}"),
        "POST /selection HTTP/1.1\r\nOrigin: " + outlook + "\r\nContent-Length: 2\r\n\r\n{}",
        "POST /selection HTTP/1.1\r\nHost: localhost\r\nOrigin: " + outlook + "\r\n" + tokenLine +
            "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
    };
}

// Limits come with their neighbours, such as 9223372036854775807, the largest signed 64-bit value,
// and the number after it. The NUL needs the count-and-fill constructor, since a plain literal
// would be measured as a C string and come out empty.
QList<QByteArray> dictionary() {
    return {
        "\r\n",
        "\r\n\r\n",
        "\n",
        " ",
        ":",
        ",",
        "\t",
        QByteArray(1, '\0'),
        "\xff",
        "\xc3\xa9",
        "\xe2\x80\xa8",
        "Host: localhost\r\n",
        "Host: LOCALHOST\r\n",
        "Host: [::1]:48721\r\n",
        "Host: 127.0.0.1\r\n",
        "Origin: " + outlookOrigin.toUtf8() + "\r\n",
        "Origin: " + gmailOrigin.toUtf8() + "\r\n",
        "Content-Length: ",
        "Content-Length: 0\r\n",
        "Content-Length: 2, 2\r\n",
        "Content-Length: 163840\r\n",
        "Content-Length: 163841\r\n",
        "Content-Length: -1\r\n",
        "Content-Length: 18446744073709551616\r\n",
        "Transfer-Encoding: chunked\r\n",
        "Connection: keep-alive\r\n",
        "X-Vantel-Token: ",
        "Expect: 100-continue\r\n",
        "OPTIONS",
        "POST",
        "GET",
        "HTTP/1.0",
        "HTTP/2",
        "/selection",
        "/gmail/open",
        "/gmail/scanned",
        "{",
        "}",
        "[",
        "]",
        "\"",
        "\\",
        "\\u0000",
        "\\ud800",
        "null",
        "true",
        "false",
        "{}",
        "[]",
        "\"\":",
        "\"count\":",
        "\"sentAt\":",
        "\"recipients\":",
        "\"received\":",
        "\"date\":",
        "\"account\":",
        "\"messageId\":",
        "\"internetMessageId\":",
        "\"body\":",
        "\"parents\":",
        "\"fromMe\":",
        "0",
        "-0",
        "1",
        "-1",
        "2",
        "1.5",
        "1e400",
        "-1e400",
        "1e-400",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "-9223372036854775809",
        "18446744073709551615",
        "18446744073709551616",
        "99999999999999999999999999",
        "2147483647",
        "4294967296",
        "\"2262-04-11T23:47:16.854775807Z\"",
        "\"2262-04-11T23:47:17Z\"",
        "\"1677-09-21T00:12:43.145224192Z\"",
        "\"1677-09-21T00:12:43Z\"",
        "\"9999-12-31T23:59:59.999999999-23:59\"",
        "\"0000-01-01T00:00:00+23:59\"",
        "\"2024-02-30T09:30:00Z\"",
        "\"2024-05-01T09:30:00.9999999999999Z\"",
        "\"2024-05-01T09:30:00+99:99\"",
        "@",
    };
}

}  // namespace vantel::fuzz
