// The mailboxes of a From, To or Cc header as RFC 5322 writes them: "Name <addr>",
// quoted display names, "addr (comment)", groups ("Team: a@x.org, b@y.org;") and
// encoded words (RFC 2047) in names and comments. Lenient where mail clients are: a
// comma before any address belongs to the name ("Smith, John <j@x.org>").
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vantel {

class MailAddressList {
public:
    struct Mailbox {
        QString displayName;  // decoded; the comment when there is no name; empty when neither
        QString address;      // local@domain as written, without comments or blanks
        friend bool operator==(const Mailbox&, const Mailbox&) = default;
    };

    // Every mailbox with an address, in order; group names and empty groups give none.
    static std::vector<Mailbox> parse(const QString& header);
    // The first of them: the sender of a From line.
    static std::optional<Mailbox> first(const QString& header);
    // The words of a name or comment, each encoded one decoded and the blanks between two
    // of them dropped.
    static QString decodeWords(const QString& text);
    // An RFC 2047 encoded word's text, or nothing when `word` is not one.
    static std::optional<QString> decodeWord(const QString& word);
};

}  // namespace vantel
