#include "MailSimModel.h"

#include "MailSimJson.h"

#include <QDateTime>

#include <limits>

#include "Mail/EventDescriptor.h"
#include "Support/Clock.h"

namespace vantel {

namespace {

using nlohmann::json;

constexpr int noSuchObject = -1728;
constexpr int eventNotHandled = -1708;
constexpr int notRunning = -600;
constexpr int notPermitted = -1743;
constexpr int wouldNeedConsent = -1744;

const char* const mailBundleID = "com.apple.mail";

struct EventError {
    int code;
};

json errorReply(const std::string& sentence) {
    return {{"error", sentence}};
}

QString codeOf(const EventDescriptor& descriptor) {
    return descriptor.typeCodeValue().value_or(QString());
}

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

struct MailSimModel::Object {
    enum class Kind { application, account, mailbox, message, value } kind = Kind::application;
    size_t account = 0, mailbox = 0, message = 0;
    EventDescriptor value;
};

MailSimModel::MailSimModel(MailSimFixture fixture, qint32 pid)
    : fixture_(std::move(fixture)), pid_(pid), selection_(fixture_.selection) {}

MailSimModel::Answer MailSimModel::answer(const json& request) {
    const std::string op = request.is_object() && request.contains("op") && request.at("op").is_string()
                               ? request.at("op").get<std::string>()
                               : std::string();
    if (op == "running") {
        const bool mail = request.value("bundleID", std::string()) == mailBundleID;
        return {{{"pid", mail && running_ ? json(pid_) : json(nullptr)}}};
    }
    if (op == "event") return {event(request), delay_};
    if (op == "permission") return {{{"access", running_ ? permissionName(permission_) : "notRunning"}}};
    if (op == "state") return {state()};
    if (op == "script") return {script(request.value("query", json::object())), delay_};
    if (op == "control") {
        if (request.value("command", std::string()) == "quit") return {{{"ok", true}}, {}, true};
        return {control(request)};
    }
    return {errorReply("unknown request")};
}

json MailSimModel::state() const {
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
            if (!request.contains("subject") || !request.at("subject").is_string() || !request.contains("sender") ||
                !request.at("sender").is_string())
                return errorReply("deliver needs a subject and a sender");
            MailSimMessage message;
            message.subject = QString::fromStdString(request.at("subject").get<std::string>());
            message.sender = QString::fromStdString(request.at("sender").get<std::string>());
            const auto date = request.find("date");
            if (date != request.end() && (!date->is_number() || !wallTimeOfSeconds(date->get<double>())))
                return errorReply("deliver's date must be seconds since 1970");
            message.dateReceived = date != request.end() ? date->get<double>()
                                                         : static_cast<double>(QDateTime::currentSecsSinceEpoch());
            message.dateSent = *message.dateReceived;
            message.content = QString::fromStdString(request.value("content", std::string()));
            if (!fixture_.accounts[a].addresses.isEmpty()) message.to << fixture_.accounts[a].addresses.first();
            const qint32 row = fixture_.deliver(a, b, std::move(message));
            MailSimMessage& stored = fixture_.accounts[a].mailboxes[b].messages.front();
            stored.messageID = QStringLiteral("delivered-%1@mail.example").arg(row);
            stored.headers = QStringLiteral("Message-Id: <%1>\nSubject: %2").arg(*stored.messageID, *stored.subject);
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
        if (code.size() != 4 || !number) return errorReply("error needs a four-letter code and an error number");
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
        if (!row || !fixture_.remove(static_cast<qint32>(*row))) return errorReply("no message has that row id");
        selection_.removeAll(static_cast<qint32>(*row));
    } else if (command == "reset") {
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

json MailSimModel::event(const json& request) {
    auto failure = [](int code) {
        return json{{"params", {{"errn", EventDescriptor::integer(code).json()}}}};
    };
    try {
        if (!running_ || wholeNumberMember(request, "pid", 0, std::numeric_limits<qint32>::min(),
                                           std::numeric_limits<qint32>::max()) != pid_)
            return failure(notRunning);
        if (permission_ == Permission::refused) return failure(notPermitted);
        if (permission_ == Permission::undetermined) return failure(wouldNeedConsent);
        const std::string eventClass = request.value("class", std::string());
        const std::string eventID = request.value("id", std::string());
        const json parameters = request.value("params", json::object());
        if (!parameters.is_object()) return failure(eventNotHandled);
        const json direct = parameters.value("----", json(nullptr));
        json value;
        if (eventClass == "core" && eventID == "getd") {
            value = describe(resolve(direct));
        } else if (eventClass == "core" && eventID == "cnte") {
            const QString elementClass = codeOf(EventDescriptor(parameters.value("kocl", json(nullptr))));
            value = EventDescriptor::integer(count(resolve(direct), elementClass)).json();
        } else {
            return failure(eventNotHandled);
        }
        return {{"params", {{"----", value}}}};
    } catch (const EventError& error) {
        return failure(error.code);
    } catch (const json::exception&) {
        return failure(eventNotHandled);
    }
}

void MailSimModel::raiseIfFaulted(const QString& code) const {
    if (const auto found = errors_.find(code); found != errors_.end()) throw EventError{found.value()};
}

MailSimModel::Object MailSimModel::resolve(const json& json) const {
    const EventDescriptor descriptor(json);
    if (descriptor.isNull()) return {};
    if (!descriptor.isObjectSpecifier()) return {Object::Kind::value, 0, 0, 0, descriptor};
    const QString want = codeOf(descriptor.specifierPart("want"));
    const QString form = descriptor.specifierPart("form").enumerationValue().value_or(QString());
    const EventDescriptor seld = descriptor.specifierPart("seld");
    if (form == QStringLiteral("prop"))
        return property(resolve(descriptor.specifierPart("from").json()), codeOf(seld));
    if (form == QStringLiteral("ID  ") && want == QStringLiteral("mssg")) {
        const auto at = seld.int32Value() ? fixture_.find(*seld.int32Value()) : std::nullopt;
        if (!at) throw EventError{noSuchObject};
        return {Object::Kind::message, at->account, at->mailbox, at->message, {}};
    }
    if (form == QStringLiteral("ID  ") && want == QStringLiteral("mact")) {
        for (size_t a = 0; a < fixture_.accounts.size(); ++a)
            if (fixture_.accounts[a].id == seld.stringValue()) return {Object::Kind::account, a, 0, 0, {}};
        throw EventError{noSuchObject};
    }
    if (form == QStringLiteral("name") && want == QStringLiteral("mbxp")) {
        const Object account = resolve(descriptor.specifierPart("from").json());
        if (account.kind != Object::Kind::account) throw EventError{noSuchObject};
        const auto& mailboxes = fixture_.accounts[account.account].mailboxes;
        for (size_t b = 0; b < mailboxes.size(); ++b)
            if (mailboxes[b].name == seld.stringValue())
                return {Object::Kind::mailbox, account.account, b, 0, {}};
    }
    throw EventError{noSuchObject};
}

MailSimModel::Object MailSimModel::property(const Object& container, const QString& code) const {
    raiseIfFaulted(code);
    auto value = [](EventDescriptor descriptor) {
        return Object{Object::Kind::value, 0, 0, 0, std::move(descriptor)};
    };
    auto text = [&](const std::optional<QString>& t) {
        return value(EventDescriptor::text(t.value_or(QString())));
    };
    auto date = [&](const std::optional<double>& s) {
        return value(s ? EventDescriptor::date(*s) : EventDescriptor());
    };
    switch (container.kind) {
        case Object::Kind::application:
            if (code == QStringLiteral("pnam")) return value(EventDescriptor::text(QStringLiteral("Mail")));
            if (code == QStringLiteral("slct")) {
                std::vector<EventDescriptor> items;
                for (qint32 id : selection_)
                    items.push_back(EventDescriptor::objectSpecifier(
                        QStringLiteral("mssg"), {}, QStringLiteral("ID  "), EventDescriptor::integer(id)));
                return value(EventDescriptor::list(items));
            }
            break;
        case Object::Kind::message: {
            const MailSimMessage& m =
                fixture_.message({container.account, container.mailbox, container.message});
            if (code == QStringLiteral("meid")) return text(m.messageID);
            if (code == QStringLiteral("subj")) return text(m.subject);
            if (code == QStringLiteral("sndr")) return text(m.sender);
            if (code == QStringLiteral("rdrc")) return date(m.dateReceived);
            if (code == QStringLiteral("drcv")) return date(m.dateSent);
            if (code == QStringLiteral("ctnt")) return text(m.content);
            if (code == QStringLiteral("ID  ")) return value(EventDescriptor::integer(m.rowID));
            if (code == QStringLiteral("mbxp"))
                return {Object::Kind::mailbox, container.account, container.mailbox, 0, {}};
            break;
        }
        case Object::Kind::mailbox:
            if (code == QStringLiteral("pnam"))
                return text(fixture_.accounts[container.account].mailboxes[container.mailbox].name);
            if (code == QStringLiteral("mact")) return {Object::Kind::account, container.account, 0, 0, {}};
            break;
        case Object::Kind::account: {
            const MailSimAccount& account = fixture_.accounts[container.account];
            if (code == QStringLiteral("pnam")) return text(account.name);
            if (code == QStringLiteral("ID  ")) return text(account.id);
            if (code == QStringLiteral("emad")) {
                std::vector<EventDescriptor> addresses;
                for (const QString& address : account.addresses)
                    addresses.push_back(EventDescriptor::text(address));
                return value(EventDescriptor::list(addresses));
            }
            break;
        }
        case Object::Kind::value:
            break;
    }
    throw EventError{noSuchObject};
}

long long MailSimModel::count(const Object& container, const QString& elementClass) const {
    raiseIfFaulted(elementClass);
    if (container.kind == Object::Kind::message) {
        const MailSimMessage& m = fixture_.message({container.account, container.mailbox, container.message});
        if (elementClass == QStringLiteral("trcp")) return m.to.size();
        if (elementClass == QStringLiteral("crcp")) return m.cc.size();
    }
    if (container.kind == Object::Kind::mailbox && elementClass == QStringLiteral("mssg"))
        return static_cast<long long>(
            fixture_.accounts[container.account].mailboxes[container.mailbox].messages.size());
    if (container.kind == Object::Kind::account && elementClass == QStringLiteral("mbxp"))
        return static_cast<long long>(fixture_.accounts[container.account].mailboxes.size());
    if (container.kind == Object::Kind::application && elementClass == QStringLiteral("mact"))
        return static_cast<long long>(fixture_.accounts.size());
    throw EventError{noSuchObject};
}

json MailSimModel::describe(const Object& object) const {
    switch (object.kind) {
        case Object::Kind::value:
            return object.value.json();
        case Object::Kind::application:
            return nullptr;
        case Object::Kind::message:
            return EventDescriptor::objectSpecifier(
                       QStringLiteral("mssg"), {}, QStringLiteral("ID  "),
                       EventDescriptor::integer(
                           fixture_.message({object.account, object.mailbox, object.message}).rowID))
                .json();
        case Object::Kind::account:
            return EventDescriptor::objectSpecifier(
                       QStringLiteral("mact"), {}, QStringLiteral("ID  "),
                       EventDescriptor::text(fixture_.accounts[object.account].id))
                .json();
        case Object::Kind::mailbox: {
            const EventDescriptor account =
                EventDescriptor::objectSpecifier(QStringLiteral("mact"), {}, QStringLiteral("ID  "),
                                                 EventDescriptor::text(fixture_.accounts[object.account].id));
            return EventDescriptor::objectSpecifier(
                       QStringLiteral("mbxp"), account, QStringLiteral("name"),
                       EventDescriptor::text(
                           fixture_.accounts[object.account].mailboxes[object.mailbox].name))
                .json();
        }
    }
    return nullptr;
}

}  // namespace vantel
