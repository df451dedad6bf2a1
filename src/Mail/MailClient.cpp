/*
 * Turns a MailClient into its stored text and back; the way back compares against rawValue(), so
 * both directions share one spelling.
 */
#include "Mail/MailClient.h"

namespace vantel {

QString rawValue(MailClient client) {
    switch (client) {
        case MailClient::appleMail:
            return QStringLiteral("appleMail");
        case MailClient::gmail:
            return QStringLiteral("gmail");
        case MailClient::both:
            return QStringLiteral("both");
    }
    return {};
}

std::optional<MailClient> mailClientFromRaw(const QString& raw) {
    for (MailClient client : allMailClients)
        if (rawValue(client) == raw) return client;
    return std::nullopt;
}

}  // namespace vantel
