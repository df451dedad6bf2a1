// Turns what the mail client reports about the selected message into the identity
// its note is stored under. parseMessageID and normalizeAccount bring every
// Message-ID and account arriving from outside to stored form. Pure: no state but
// the policy, no input or output, callable from any thread.
#pragma once

#include "Mail/SelectedMessage.h"
#include "Notes/IdentityPolicy.h"
#include "Notes/IdentityResolution.h"
#include "Support/Clock.h"

#include <QString>

#include <optional>

namespace vantel {

class MessageIdentityService {
public:
    struct MessageIDParse {
        enum class Case { valid, absent, malformed };
        Case which = Case::absent;
        QString messageID;  // the canonical text when valid

        static MessageIDParse valid(QString text) { return {Case::valid, std::move(text)}; }
        static MessageIDParse absent() { return {Case::absent, {}}; }
        static MessageIDParse malformed() { return {Case::malformed, {}}; }
        bool operator==(const MessageIDParse&) const = default;
    };

    static constexpr qsizetype maxMessageIDBytes = 998;
    static constexpr qsizetype maxAccountBytes = 128;

    explicit MessageIdentityService(IdentityPolicy policy = {}) : policy(policy) {}

    IdentityPolicy policy;

    IdentityResolution resolve(const SelectedMessage& message) const;

    // NFC, trimmed, one pair of angle brackets removed, at most 998 UTF-8 bytes,
    // no "<", ">" or control scalar left. Letter case is kept.
    static MessageIDParse parseMessageID(const std::optional<QString>& text);
    // Trimmed, 1 to 128 UTF-8 bytes, no control scalar; no normalisation, case kept.
    static std::optional<QString> normalizeAccount(const std::optional<QString>& text);

    // The text whose SHA-256 is the header fingerprint ("tobrenz-fp-v1;…").
    static QString fingerprintText(const QString& account, const std::optional<QString>& sender,
                                   const std::optional<QString>& subject,
                                   const std::optional<Clock::WallTime>& dateSent,
                                   const std::optional<Clock::WallTime>& dateReceived,
                                   const std::optional<long long>& recipientCount);
    // 64 lower-case hexadecimal digits.
    static QString fingerprintDigest(const QString& account, const std::optional<QString>& sender,
                                     const std::optional<QString>& subject,
                                     const std::optional<Clock::WallTime>& dateSent,
                                     const std::optional<Clock::WallTime>& dateReceived,
                                     const std::optional<long long>& recipientCount);

private:
    static std::optional<QString> canonicalText(const std::optional<QString>& text);
};

}  // namespace vantel
