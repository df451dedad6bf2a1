// Which of our own reading scripts the stand-in's script mode was given, and with what
// values. A script counts as ours only when building that script again from the values
// found in it gives exactly the same text, so anything else is refused.
//
// A recognised script becomes a "script" request of the stand-in's socket:
//   {"op": "script", "query": {"kind": "details", "messageID"} or
//     {"kind": "details", "accountID", "sent", "position", "epochSeconds"?, "subject"?, "sender"?} or
//     {"kind": "aliases" | "mailboxes"} or {"kind": "count" | "fingerprint" | "listing", "accountID", "sent"}}
//   -> {"reply": text} or {"errn": the client's error number}
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace vantel {

struct MailSimScriptQuery {
    nlohmann::json query;
    std::chrono::milliseconds timeout;  // the script's own time limit for the client's answer
};

class MailSimScripts {
public:
    static std::optional<MailSimScriptQuery> recognise(const QString& script);
    // The text inside an AppleScript string literal written by our quoting.
    static std::optional<QString> unliteral(QStringView literal);
};

}  // namespace vantel
