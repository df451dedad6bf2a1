#include "MailSimModel.h"

#include "MailSimJson.h"

#include <QDateTime>

#include <limits>

#include "Support/Clock.h"

namespace vantel {

namespace {

using nlohmann::json;

json errorReply(const std::string& sentence) {
    return {{"error", sentence}};
}

// Gives the same words that control() accepts as the "state" of its "permission" command, so a
// reported permission can be sent back unchanged.
const char* permissionName(MailSimModel::Permission permission) {
    switch (permission) {
        case MailSimModel::Permission::allowed:
            return "allowed";
        case MailSimModel::Permission::refused:
            return "refused";
        case MailSimModel::Permission::undetermined:
            return "undetermined";
    }
    return "allowed";
}

}  // namespace

// selection_ is copied from the member fixture_, not from the parameter, which has been moved from
// by then. This works because fixture_ is declared before selection_ and members are initialised
// in that order.
MailSimModel::MailSimModel(MailSimFixture fixture, qint32 pid)
    : fixture_(std::move(fixture)), pid_(pid), selection_(fixture_.selection) {}

MailSimModel::Answer MailSimModel::answer(const json& request) {
    // A request that is no object, or whose "op" is missing or no text, gets an empty op and ends
    // as "unknown request".
    const std::string op = request.is_object() && request.contains("op") && request.at("op").is_string()
                               ? request.at("op").get<std::string>()
                               : std::string();
    if (op == "running") return {{{"pid", running_ ? json(pid_) : json(nullptr)}}};
    if (op == "read") return {read(request), delay_};
    // While the client counts as not running, "notRunning" takes the place of the permission;
    // "state" still reports both.
    if (op == "permission") return {{{"access", running_ ? permissionName(permission_) : "notRunning"}}};
    if (op == "state") return {state()};
    if (op == "control") {
        // "quit" is caught here because control() returns only a reply and cannot set the quit
        // flag.
        if (request.value("command", std::string()) == "quit") return {{{"ok", true}}, {}, true};
        return {control(request)};
    }
    return {errorReply("unknown request")};
}

json MailSimModel::state() const {
    // Starts as an empty object so that having no errors set is reported as {} and not as null.
    json errors = json::object();
    for (auto it = errors_.begin(); it != errors_.end(); ++it) errors[it.key().toStdString()] = it.value();
    json selection = json::array();
    for (qint32 id : selection_) selection.push_back(id);
    return {{"pid", pid_},
            {"running", running_},
            {"permission", permissionName(permission_)},
            {"delayMs", delay_.count()},
            {"errors", errors},
            {"growDuringListing", growDuringListing_},
            {"selection", selection}};
}

// A new newest message of one mailbox, for tests of mail that arrives while the app runs.
json MailSimModel::deliver(const json& request) {
    const QString accountID = QString::fromStdString(request.value("accountID", std::string()));
    const QString name = QString::fromStdString(request.value("mailbox", std::string()));
    for (size_t a = 0; a < fixture_.accounts.size(); ++a) {
        if (fixture_.accounts[a].id != accountID) continue;
        for (size_t b = 0; b < fixture_.accounts[a].mailboxes.size(); ++b) {
            if (fixture_.accounts[a].mailboxes[b].name != name) continue;
            // Checked only once the mailbox is found, so a wrong account or mailbox name is
            // reported ahead of a missing subject or sender.
            if (!request.contains("subject") || !request.at("subject").is_string() ||
                !request.contains("sender") || !request.at("sender").is_string())
                return errorReply("deliver needs a subject and a sender");
            MailSimMessage message;
            message.subject = QString::fromStdString(request.at("subject").get<std::string>());
            message.sender = QString::fromStdString(request.at("sender").get<std::string>());
            const auto date = request.find("date");
            if (date != request.end() && (!date->is_number() || !wallTimeOfSeconds(date->get<double>())))
                return errorReply("deliver's date must be seconds since 1970");
            message.dateReceived = date != request.end()
                                       ? date->get<double>()
                                       : static_cast<double>(QDateTime::currentSecsSinceEpoch());
            message.dateSent = *message.dateReceived;
            message.content = QString::fromStdString(request.value("content", std::string()));
            if (!fixture_.accounts[a].addresses.isEmpty())
                message.to << fixture_.accounts[a].addresses.first();
            const qint32 row = fixture_.deliver(a, b, std::move(message));
            MailSimMessage& stored = fixture_.accounts[a].mailboxes[b].messages.front();
            stored.messageID = QStringLiteral("delivered-%1@mail.example").arg(row);
            stored.headers =
                QStringLiteral("Message-Id: <%1>\nSubject: %2").arg(*stored.messageID, *stored.subject);
            return {{"ok", true}, {"rowID", row}};
        }
    }
    return errorReply("no such account and mailbox");
}

json MailSimModel::control(const json& request) {
    const std::string command = request.value("command", std::string());
    if (command == "select") {
        const auto ids = request.find("rowIDs");
        if (ids == request.end() || !ids->is_array()) return errorReply("select needs a list of row ids");
        QList<qint32> chosen;
        // The new selection is built aside and stored only when each id belongs to a message: [3,
        // 999] without a message 999 keeps the old one. Repeats are kept, so [3, 3] counts as two
        // selected messages.
        for (const json& id : *ids) {
            const auto row = wholeNumber(id, 1, std::numeric_limits<qint32>::max());
            if (!row || !fixture_.find(static_cast<qint32>(*row)))
                return errorReply("no message has the row id " + id.dump());
            chosen << static_cast<qint32>(*row);
        }
        selection_ = chosen;
    } else if (command == "clear") {
        selection_.clear();
    } else if (command == "running") {
        if (!request.contains("on") || !request.at("on").is_boolean())
            return errorReply("running needs on or off");
        running_ = request.at("on").get<bool>();
    } else if (command == "permission") {
        const std::string name = request.value("state", std::string());
        if (name == "allowed")
            permission_ = Permission::allowed;
        else if (name == "refused")
            permission_ = Permission::refused;
        else if (name == "undetermined")
            permission_ = Permission::undetermined;
        else
            return errorReply("permission is allowed, refused or undetermined");
    } else if (command == "delay") {
        const auto ms = request.find("ms");
        const auto milliseconds = ms == request.end() ? std::nullopt : wholeNumber(*ms, 0, 600000);
        if (!milliseconds) return errorReply("delay needs a number of milliseconds from 0 to 600000");
        delay_ = std::chrono::milliseconds(*milliseconds);
    } else if (command == "error") {
        const QString code = QString::fromStdString(request.value("code", std::string()));
        const auto found = request.find("number");
        const auto number = found == request.end() ? std::nullopt
                                                   : wholeNumber(*found, std::numeric_limits<int>::min(),
                                                                 std::numeric_limits<int>::max());
        // The length check counts spaces: "ID  " passes with its two trailing spaces, while "ID"
        // is refused.
        if (code.size() != 4 || !number)
            return errorReply("error needs a four-letter code and an error number");
        // Zero clears the code's error and is never stored, so an entry in errors_ always means a
        // failing field.
        if (*number == 0)
            errors_.remove(code);
        else
            errors_[code] = static_cast<int>(*number);
    } else if (command == "growDuringListing") {
        if (!request.contains("on") || !request.at("on").is_boolean())
            return errorReply("growDuringListing needs on or off");
        growDuringListing_ = request.at("on").get<bool>();
    } else if (command == "deliver") {
        return deliver(request);
    } else if (command == "delete") {
        const auto found = request.find("rowID");
        const auto row = found == request.end() ? std::nullopt
                                                : wholeNumber(*found, 1, std::numeric_limits<qint32>::max());
        if (!row || !fixture_.remove(static_cast<qint32>(*row)))
            return errorReply("no message has that row id");
        // The row leaves the selection too: after deleting 7, a selection of [3, 7] becomes [3]
        // and reads as one selected message.
        selection_.removeAll(static_cast<qint32>(*row));
    } else if (command == "reset") {
        // Only the simulated faults are undone. The selection stays, and so do the effects of
        // earlier "deliver" and "delete" commands.
        growDuringListing_ = false;
        running_ = true;
        permission_ = Permission::allowed;
        delay_ = std::chrono::milliseconds(0);
        errors_.clear();
    } else {
        return errorReply("unknown command");
    }
    return {{"ok", true}};
}

}  // namespace vantel
