// Sender lines to stable keys. Every stored sender key is made here, so each step
// and its order must never change: trim, take the last "<…>", trim, NFC, lower-case,
// require exactly one "@" with text on both sides and no blank, "<", ">" or ",",
// then hash the address exactly as it stands. A line those steps refuse is tried once
// more with the address its header form gives ("addr (Name)", groups).
#pragma once

#include "Notes/NormalForms/NormalizedSender.h"

#include <QString>

#include <optional>

namespace vantel {

class SenderNormalizer {
public:
    static std::optional<NormalizedSender> normalize(const QString& senderLine);
    // Trimmed, composed, lower-cased, one trailing "." dropped; nothing when empty,
    // holding "@" or a blank, starting with "." or holding "..".
    static std::optional<QString> normalizeDomain(const QString& domain);

private:
    static std::optional<NormalizedSender> normalizeLine(const QString& senderLine);
    static QString hash(const QString& text);
};

}  // namespace vantel
