// The mail client's URL of a message: "message://%3C" + the Message-ID
// percent-encoded + "%3E". Only letters, digits and !$&'()*+,-.:;=@_~ stay as they
// are; every other UTF-8 byte is written %XX (upper-case hex), so "/", "?", "#",
// "%", "<" and ">" are always encoded and the result is always a valid URL.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

// Nothing for an absent or empty Message-ID, or one holding an unpaired surrogate.
std::optional<QString> messageURL(const std::optional<QString>& messageID);

}  // namespace vantel
