// What the mail stand-in knows and how it answers: the fixture mailbox, the current
// selection, and the faults a test switches on (not running, permission refused or
// undecided, a delay per reading, an error number per field). Answers one request of
// the socket protocol (see Mail/MailSimConnection.h) at a time; used from the
// stand-in's one thread.
//
// Each typed reading (Mail/StandInReader.h) is answered with the typed values of what the
// stand-in holds (Mail/StandInAnswers.h); the reader builds the reply text. A field the
// client cannot give carries an error number, as the readers know it: -1728 no such
// object, -1700 no text or date, or the number a test set for one of the field's codes
// (the message's "meid", "subj", "sndr", "rdrc", "drcv", "ctnt", "ID  ", its mailbox
// "mbxp", the mailbox's account "mact", a name "pnam", the recipients "trcp" and "crcp").
// Not running and a refused or undecided permission fail the whole reading.
#pragma once

#include "Mail/MailReading.h"
#include "MailSimFixture.h"

#include <QMap>

#include <nlohmann/json.hpp>

#include <chrono>
#include <initializer_list>
#include <optional>

namespace vantel {

class MailSimModel {
public:
    enum class Permission { allowed, refused, undetermined };

    struct Answer {
        nlohmann::json reply;
        std::chrono::milliseconds delay{0};  // how long to hold the reply back
        bool quit = false;                   // the stand-in ends after sending it
    };

    MailSimModel(MailSimFixture fixture, qint32 pid);

    Answer answer(const nlohmann::json& request);

private:
    nlohmann::json read(const nlohmann::json& request);
    nlohmann::json control(const nlohmann::json& request);
    nlohmann::json deliver(const nlohmann::json& request);
    nlohmann::json state() const;
    nlohmann::json typedAnswer(const MailReading& reading);
    nlohmann::json selection(bool content) const;
    nlohmann::json details(const MailReading& reading) const;
    nlohmann::json listing(const MailReading& reading);
    // The number set for the first of these codes that has one.
    std::optional<int> fault(std::initializer_list<const char*> codes) const;
    const MailSimMailbox* scanMailbox(const QString& accountID, bool sent, size_t* account = nullptr,
                                      size_t* mailbox = nullptr) const;

    MailSimFixture fixture_;
    qint32 pid_;
    QList<qint32> selection_;
    bool running_ = true;
    Permission permission_ = Permission::allowed;
    std::chrono::milliseconds delay_{0};
    QMap<QString, int> errors_;
    bool growDuringListing_ = false;  // the next listing sees a message arrive between its counts
};

}  // namespace vantel
