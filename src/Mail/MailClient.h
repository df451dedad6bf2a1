// Which mail clients the user follows; stored as its raw text under
// "tobrenz.pref.mail.client".
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vantel {

enum class MailClient { appleMail, gmail, both };

inline constexpr std::array<MailClient, 3> allMailClients{MailClient::appleMail, MailClient::gmail,
                                                          MailClient::both};

QString rawValue(MailClient client);
std::optional<MailClient> mailClientFromRaw(const QString& raw);

}  // namespace vantel
