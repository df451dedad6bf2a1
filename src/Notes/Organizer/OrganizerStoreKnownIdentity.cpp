// The Markdown import's question: which email does a Message-ID (or a header digest) name.
#include "Notes/Organizer/OrganizerStore.h"

namespace vantel {

namespace {

// Finds which stored email a Message-ID or a header digest names, and returns an identity built
// from the stored or given account. Both lookups read email_references inside wrap and answer
// nullopt when nothing matches or when the match is ambiguous, so a caller never gets an arbitrary
// pick.
ResolvedIdentity rfcIdentity(const std::optional<QString>& account, const QString& messageID) {
    if (!account) return ResolvedIdentity{MessageIdentity::unscopedRFC(messageID), std::nullopt};
    return ResolvedIdentity{MessageIdentity::rfc(*account, messageID), std::nullopt};
}

}  // namespace

std::optional<ResolvedIdentity> OrganizerStore::knownIdentity(const QString& messageID) {
    return knownIdentity(messageID, std::nullopt);
}

std::optional<ResolvedIdentity> OrganizerStore::knownIdentity(const QString& messageID,
                                                              const std::optional<QString>& account) {
    return wrap([&]() -> std::optional<ResolvedIdentity> {
        // The named account sorts first, and two rows are enough to tell a single holder from
        // several.
        const auto accounts = db_->query(
            QStringLiteral(
                "SELECT account_key FROM email_references WHERE message_id = ? AND identity_method = "
                "'rfc_message_id' ORDER BY account_key = ? DESC LIMIT 2"),
            {messageID, account ? SQLValue(*account) : SQLValue()},
            [](const SQLiteDatabase::Row& row) { return row.text(0); });
        // A single holder is accepted even if it is not the account named.
        if (accounts.size() == 1) return rfcIdentity(accounts.front(), messageID);
        // Several accounts hold the email: only the account named picks one.
        if (accounts.size() == 2 && account && accounts[0] == account && accounts[1] != account)
            return rfcIdentity(accounts.front(), messageID);
        return std::nullopt;
    });
}

std::optional<ResolvedIdentity> OrganizerStore::knownFingerprint(const std::optional<QString>& account,
                                                                 const QString& digest) {
    return wrap([&]() -> std::optional<ResolvedIdentity> {
        // `IS ?` lets a null account match rows without one, which `=` would never do.
        const auto found = db_->scalarInt(
            QStringLiteral("SELECT COUNT(*) FROM email_references WHERE fallback_fingerprint = ? "
                           "AND message_id IS NULL AND account_key IS ?"),
            {digest, account ? SQLValue(*account) : SQLValue()});
        if (found.value_or(0) != 1) return std::nullopt;
        return ResolvedIdentity{MessageIdentity::fingerprint(account.value_or(QString()), digest),
                                std::nullopt};
    });
}

}  // namespace vantel
