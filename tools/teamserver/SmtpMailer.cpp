/*
 * Builds the server's mails as text and hands them to a mail server through libcurl. Sending and
 * checking both start from connection(), which sets the address, TLS, time limit and login; each
 * call then adds its own options and performs the transfer on a fresh handle. While sending,
 * libcurl pulls the message through supply(), and the count kept there later decides whether a
 * failed mail may have arrived after all.
 */
#include "SmtpMailer.h"

#include "MailQueue.h"

#include "Transport/CurlTransfer.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <cstring>

namespace vantel {

namespace {

// The message and how much of it libcurl has taken so far. It must live until the transfer ends,
// as libcurl holds only a pointer to it.
struct Upload {
    std::string text;
    std::size_t sent = 0;
};

// Copies the next piece into libcurl's buffer. With 1000 bytes of text and room for 600, the calls
// return 600, 400 and then 0, which tells libcurl the upload is complete.
std::size_t supply(char* buffer, std::size_t size, std::size_t count, void* context) {
    auto* upload = static_cast<Upload*>(context);
    const std::size_t room = size * count;
    const std::size_t left = upload->text.size() - upload->sent;
    const std::size_t n = std::min(room, left);
    std::memcpy(buffer, upload->text.data() + upload->sent, n);
    upload->sent += n;
    return n;
}

// Drops what the server sends, yet reports all of it as handled: a smaller count would make
// libcurl abort the transfer with a write error.
std::size_t ignore(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// Frees the list on every way out of the sending method, including its throws. libcurl doesn't
// copy the list, so it has to outlast the transfer.
struct Recipients {
    curl_slist* list = nullptr;
    ~Recipients() { curl_slist_free_all(list); }
};

}  // namespace

std::string SmtpMailer::message(const TeamSimService::Mail& mail, const std::string& sender) {
    const std::string domain = sender.substr(sender.find('@') + 1);
    std::string subject;
    std::string body;
    if (mail.kind == TeamSimService::Mail::Kind::code) {
        subject = "Your Vantel sign-in code";
        body = "Your code for signing in to Vantel's teams is " + mail.code +
               ".\r\n\r\nType it in Vantel's Teams settings. It works for ten minutes.\r\n"
               "If you didn't ask for it, you can ignore this email.\r\n";
    } else {
        // The invite code travels from the person who invited, never in this mail.
        subject = "You're invited to a team in Vantel";
        body =
            "Someone invited this address to a team in Vantel.\r\n\r\n"
            "Open Vantel's Teams settings and sign in with this address to see the invitation.\r\n"
            "To join, you need the invite code from the person who invited you; "
            "ask them for it.\r\n";
    }
    const std::string date = QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toStdString();
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // Each header ends in CRLF, and the empty line after the last one separates the headers from
    // the body.
    return "Date: " + date + "\r\nFrom: Vantel Teams <" + sender + ">\r\nTo: <" + mail.to +
           ">\r\nSubject: " + subject + "\r\nMessage-ID: <" + id + "@" + domain +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\nAuto-Submitted: auto-generated\r\n\r\n" +
           body;
}

namespace {

// A connection to the mail server set up as both mailing and checking use it, timed as a whole.
CurlTransfer::Handle connection(const SmtpSettings& settings, std::chrono::milliseconds within) {
    CurlTransfer::Handle handle = CurlTransfer::newHandle();
    if (!handle) throw TeamSimService::MailFailure("libcurl could not start");
    CURL* curl = handle.get();
    const QByteArray url = QByteArray::fromStdString(settings.url);
    const QByteArray caFile = QByteArray::fromStdString(settings.caFile);
    // Whole seconds from 1 to 5 go to configure(): 15000 ms gives 15, cut to 5, while 400 ms gives
    // 0, raised to 1.
    const long seconds = std::max<long>(1, static_cast<long>(within.count() / 1000));
    CurlTransfer::configure(curl, url, settings.caFile.empty() ? nullptr : &caFile, std::min(seconds, 5L),
                            &ignore, nullptr);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Makes the transfer fail if TLS can't be had, instead of going on in the clear with the login
    // and the mail.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // Kept at 1 or more because libcurl reads 0 as no time limit at all.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, within.count())));
    if (!settings.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.password.c_str());
    }
    return handle;
}

}  // namespace

void SmtpMailer::operator()(const TeamSimService::Mail& mail, std::chrono::milliseconds within) const {
    CurlTransfer::Handle handle = connection(settings_, within);
    CURL* curl = handle.get();
    const std::string from = "<" + settings_.sender + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    Recipients recipients;
    recipients.list = curl_slist_append(nullptr, ("<" + mail.to + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.list);
    Upload upload{message(mail, settings_.sender)};
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &supply);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK) return;
    // Sent whole and then no answer: the mail server may have taken it.
    const bool unanswered =
        result == CURLE_OPERATION_TIMEDOUT || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING;
    // Both conditions are needed: a time-out with part of the text still unsent is a plain
    // failure, since the server never had the whole mail.
    if (unanswered && upload.sent == upload.text.size()) throw MailInDoubt(curl_easy_strerror(result));
    throw TeamSimService::MailFailure(curl_easy_strerror(result));
}

void SmtpMailer::check(std::chrono::milliseconds within) const {
    CurlTransfer::Handle handle = connection(settings_, within);
    CURL* curl = handle.get();
    // No body and no recipient: EHLO, STARTTLS, AUTH, a NOOP, and QUIT as the handle closes.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // Without a command of its own, libcurl would send a different one for a transfer with no body
    // and no recipient.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) throw TeamSimService::MailFailure(curl_easy_strerror(result));
}

}  // namespace vantel
