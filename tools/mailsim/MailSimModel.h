// What the mail stand-in knows and how it answers: the fixture mailbox, the current
// selection, and the faults a test switches on (not running, permission refused or
// undecided, a delay per event, an error number per property or element class).
// Answers one request of the socket protocol (see Mail/MailSimConnection.h) at a time;
// used from the stand-in's one thread.
//
// Objects are addressed like the real client's: the application (null), a message
// by id, a mailbox by name within its account, an account by id, and properties of
// those. Our own reading scripts arrive already recognised (ReadingScripts.h) and are
// answered in their reply formats. Errors are the client's numbers: -1728 no such object, -1708 event not
// handled, -600 not running, -1743 not permitted, -1744 permission not yet decided.
#pragma once

#include "MailSimFixture.h"

#include <QMap>

#include <nlohmann/json.hpp>

#include <chrono>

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
    struct Object;
    nlohmann::json event(const nlohmann::json& request);
    nlohmann::json control(const nlohmann::json& request);
    nlohmann::json deliver(const nlohmann::json& request);
    nlohmann::json state() const;
    nlohmann::json script(const nlohmann::json& query);  // see ReadingScripts.h
    QString details(const nlohmann::json& query) const;
    const MailSimMailbox* scanMailbox(const QString& accountID, bool sent, size_t* account = nullptr,
                                      size_t* mailbox = nullptr) const;
    Object resolve(const nlohmann::json& descriptor) const;
    Object property(const Object& container, const QString& code) const;
    long long count(const Object& container, const QString& elementClass) const;
    nlohmann::json describe(const Object& object) const;
    void raiseIfFaulted(const QString& code) const;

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
