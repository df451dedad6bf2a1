// The Markdown import's question: which email does a Message-ID name.
#include "Notes/Organizer/OrganizerStore.h"

namespace vantel {

std::optional<ResolvedIdentity> OrganizerStore::knownIdentity(const QString& messageID) {
    return wrap([&]() -> std::optional<ResolvedIdentity> {
        const auto accounts = db_->query(
            QStringLiteral(
                "SELECT account_key FROM email_references WHERE message_id = ? AND identity_method = "
                "'rfc_message_id' LIMIT 2"),
            {messageID}, [](const SQLiteDatabase::Row& row) { return row.text(0); });
        if (accounts.size() != 1) return std::nullopt;
        const auto& account = accounts.front();
        if (!account) return ResolvedIdentity{MessageIdentity::unscopedRFC(messageID), std::nullopt};
        return ResolvedIdentity{MessageIdentity::rfc(*account, messageID), std::nullopt};
    });
}

}  // namespace vantel
