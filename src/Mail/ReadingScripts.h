// Which of our own reading scripts a script text is, and with what values: the
// message details (of the selected message or of a listed one), the account addresses
// and the mailbox scans. A script counts as ours only when building that script again
// from the values found in it gives exactly the same text, so anything else is refused.
// The mail stand-in's script mode answers by the query instead of running the text
// (Thunderbird is asked in typed readings and never sees a script).
//
// The query:
//   {"kind": "details", "messageID"} or
//   {"kind": "details", "accountID", "sent", "position", "epochSeconds"?, "subject"?, "sender"?} or
//   {"kind": "aliases" | "mailboxes"} or {"kind": "count" | "fingerprint" | "listing", "accountID", "sent"}
// The stand-in takes it as a "script" request of its socket ({"op": "script", "query"}),
// answered by {"reply": text} or {"errn": the client's error number}.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace vantel {

struct ReadingScriptQuery {
    nlohmann::json query;
    std::chrono::milliseconds timeout;  // the script's own time limit for the client's answer
};

class ReadingScripts {
public:
    static std::optional<ReadingScriptQuery> recognise(const QString& script);
    // The text inside an AppleScript string literal written by our quoting.
    static std::optional<QString> unliteral(QStringView literal);
};

}  // namespace vantel
