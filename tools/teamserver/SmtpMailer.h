// Sends the server's mails through a mail server with libcurl: STARTTLS required on
// smtp:// (smtps:// is TLS from the start), the mail server's certificate verified.
#pragma once

#include "TeamSimService.h"

#include <chrono>
#include <string>

namespace vantel {

struct SmtpSettings {
    std::string url;   // smtp://host:587 or smtps://host:465
    std::string user;  // empty: no login
    std::string password;
    std::string sender;  // the bare address mails come from
    std::string caFile;  // empty: the system's certificate store
};

class SmtpMailer {
public:
    explicit SmtpMailer(SmtpSettings settings) : settings_(std::move(settings)) {}
    // Hands the mail over within `within`; throws TeamSimService::MailFailure with libcurl's
    // reason (never the message), MailInDoubt when it went whole but was never answered.
    void operator()(const TeamSimService::Mail& mail, std::chrono::milliseconds within) const;
    // Greets the mail server, starts TLS and logs in when a user is set, then says goodbye,
    // sending no mail; throws TeamSimService::MailFailure with the reason.
    void check(std::chrono::milliseconds within) const;

    // The whole message, headers and body, with CRLF line ends.
    static std::string message(const TeamSimService::Mail& mail, const std::string& sender);

private:
    SmtpSettings settings_;
};

}  // namespace vantel
