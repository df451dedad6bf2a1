#include "MailSimFixture.h"

#include "MailSimJson.h"
#include "Support/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <set>

namespace vantel {

namespace {

using nlohmann::json;

[[noreturn]] void refuseFixture(const std::string& what) {
    throw std::runtime_error("mailbox fixture: " + what);
}

void onlyKeys(const json& object, std::initializer_list<const char*> allowed, const std::string& where) {
    if (!object.is_object()) refuseFixture(where + " must be an object");
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const char* name : allowed) known = known || key == name;
        if (!known) refuseFixture("unknown key \"" + key + "\" in " + where);
    }
}

QString text(const json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        refuseFixture(where + " needs the text \"" + key + "\"");
    return QString::fromStdString(found->get<std::string>());
}

std::optional<QString> optionalText(const json& object, const char* key, const std::string& where) {
    if (!object.contains(key)) return std::nullopt;
    return text(object, key, where);
}

// Seconds since 1970 that the app's clock can hold (1677 to 2262).
std::optional<double> optionalSeconds(const json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (!found->is_number() || !wallTimeOfSeconds(found->get<double>()))
        refuseFixture(where + ": \"" + key +
                      "\" must be seconds since 1970, between the years 1678 and 2261");
    return found->get<double>();
}

QStringList texts(const json& object, const char* key, const std::string& where) {
    QStringList result;
    const auto found = object.find(key);
    if (found == object.end()) return result;
    if (!found->is_array()) refuseFixture(where + ": \"" + key + "\" must be a list of texts");
    for (const json& item : *found) {
        if (!item.is_string()) refuseFixture(where + ": \"" + key + "\" must be a list of texts");
        result << QString::fromStdString(item.get<std::string>());
    }
    return result;
}

const json& list(const json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) refuseFixture(where + " needs the list \"" + key + "\"");
    return *found;
}

qint32 rowID(const json& value, const std::string& where) {
    const auto row = wholeNumber(value, 1, std::numeric_limits<qint32>::max());
    if (!row) refuseFixture(where + ": a row id must be a whole number from 1 to 2147483647");
    return static_cast<qint32>(*row);
}

// How a notice names a message: its row id, else its place in the mailbox, with its
// Message-ID and subject where they can be read.
QString messageName(const json& m, size_t position) {
    QString name;
    const auto row = m.is_object() ? m.find("rowID") : m.end();
    if (m.is_object() && row != m.end() && row->is_number_integer())
        name = QString::number(row->get<std::int64_t>());
    else
        name = QStringLiteral("#%1").arg(position + 1);
    if (!m.is_object()) return name;
    for (const char* key : {"messageID", "subject"}) {
        const auto found = m.find(key);
        if (found != m.end() && found->is_string())
            name += QStringLiteral(" \"%1\"").arg(QString::fromStdString(found->get<std::string>()).left(80));
    }
    return name;
}

// A date the app's clock cannot hold (1677 to 2262) is read as no date, as the app's own
// readers do with such a message; a value that is no number at all is refused.
std::optional<double> messageSeconds(const json& m, const char* key, QStringList& undated) {
    const auto found = m.find(key);
    if (found == m.end()) return std::nullopt;
    if (!found->is_number()) refuseFixture(std::string("\"") + key + "\" must be seconds since 1970");
    if (!wallTimeOfSeconds(found->get<double>())) {
        undated << QString::fromLatin1(key);
        return std::nullopt;
    }
    return found->get<double>();
}

MailSimMessage readMessage(const json& m, const std::set<qint32>& seen, QStringList& notices,
                           const std::string& place) {
    const std::string where = "a message";
    onlyKeys(m,
             {"rowID", "messageID", "subject", "sender", "dateReceived", "dateSent", "to", "cc", "content",
              "headers"},
             where);
    if (!m.contains("rowID")) refuseFixture("a message needs its \"rowID\"");
    MailSimMessage message;
    message.rowID = rowID(m.at("rowID"), where);
    if (seen.count(message.rowID))
        refuseFixture("the row id " + std::to_string(message.rowID) + " is used twice");
    message.messageID = optionalText(m, "messageID", where);
    message.subject = optionalText(m, "subject", where);
    message.sender = optionalText(m, "sender", where);
    QStringList undated;
    message.dateReceived = messageSeconds(m, "dateReceived", undated);
    message.dateSent = messageSeconds(m, "dateSent", undated);
    message.to = texts(m, "to", where);
    message.cc = texts(m, "cc", where);
    message.content = optionalText(m, "content", where);
    message.headers = optionalText(m, "headers", where);
    if (!undated.isEmpty())
        notices << QStringLiteral(
                       "message %1 %2 served without a date: its %3 %4 outside the years 1678 to 2261")
                       .arg(messageName(m, 0), QString::fromStdString(place),
                            undated.join(QStringLiteral(" and ")),
                            undated.size() > 1 ? QStringLiteral("lie") : QStringLiteral("lies"));
    return message;
}

}  // namespace

MailSimFixture MailSimFixture::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) refuseFixture("cannot read " + path.toStdString());
    return parse(file.readAll(), QFileInfo(path).absolutePath());
}

namespace {

std::vector<MailSimJobEmail> readJobCorpus(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) refuseFixture("cannot read the job corpus " + path.toStdString());
    std::vector<MailSimJobEmail> emails;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty()) continue;
        const json entry = json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        if (!entry.is_object()) refuseFixture("a job corpus line is not a JSON object");
        emails.push_back({optionalText(entry, "subject", "a job corpus line"),
                          optionalText(entry, "from", "a job corpus line"),
                          optionalText(entry, "body", "a job corpus line")});
    }
    if (emails.empty()) refuseFixture("the job corpus is empty");
    return emails;
}

}  // namespace

MailSimFixture MailSimFixture::parse(const QByteArray& bytes, const QString& folder) {
    const json document = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (document.is_discarded()) refuseFixture("not valid JSON");
    onlyKeys(document, {"accounts", "selection", "jobCorpus"}, "the document");
    MailSimFixture fixture;
    if (const auto corpus = optionalText(document, "jobCorpus", "the document"))
        fixture.jobCorpus =
            readJobCorpus(QDir(folder.isEmpty() ? QDir::currentPath() : folder).filePath(*corpus));
    std::set<qint32> seen;
    struct Generated {
        size_t account, mailbox;
        int count;
    };
    std::vector<Generated> generated;
    for (const json& a : list(document, "accounts", "the document")) {
        onlyKeys(a, {"id", "name", "addresses", "mailboxes"}, "an account");
        MailSimAccount account{text(a, "id", "an account"),
                               text(a, "name", "an account"),
                               texts(a, "addresses", "an account"),
                               {}};
        for (const json& b : list(a, "mailboxes", "an account")) {
            onlyKeys(b, {"name", "kind", "generate", "generateFrom", "jobEvery", "messages"}, "a mailbox");
            MailSimMailbox mailbox{text(b, "name", "a mailbox"), {}};
            const QString kind =
                optionalText(b, "kind", "a mailbox")
                    .value_or(mailbox.name == QStringLiteral("INBOX") ? QStringLiteral("inbox")
                                                                      : QStringLiteral("other"));
            if (kind == QStringLiteral("inbox"))
                mailbox.kind = MailSimMailbox::Kind::inbox;
            else if (kind == QStringLiteral("sent"))
                mailbox.kind = MailSimMailbox::Kind::sent;
            else if (kind != QStringLiteral("other"))
                refuseFixture("a mailbox's \"kind\" is \"inbox\", \"sent\" or \"other\"");
            const auto generate = wholeNumberMember(b, "generate", 0, 0, 100000);
            if (!generate) refuseFixture("a mailbox's \"generate\" must be a whole number from 0 to 100000");
            generated.push_back(
                {fixture.accounts.size(), account.mailboxes.size(), static_cast<int>(*generate)});
            if (const auto from = optionalSeconds(b, "generateFrom", "a mailbox"))
                mailbox.generateFrom = *from;
            const auto every = wholeNumberMember(b, "jobEvery", 0, 0, 1000);
            if (!every) refuseFixture("a mailbox's \"jobEvery\" must be a whole number from 0 to 1000");
            mailbox.jobEvery = static_cast<int>(*every);
            if (mailbox.jobEvery > 0 && fixture.jobCorpus.empty())
                refuseFixture("a mailbox with \"jobEvery\" needs the document's \"jobCorpus\"");
            const json& messages = list(b, "messages", "a mailbox");
            for (size_t position = 0; position < messages.size(); ++position) {
                // One message the stand-in cannot read is left out, named in a notice; the
                // rest of the mailbox is served.
                const std::string place = "in " + account.id.toStdString() + "/" + mailbox.name.toStdString();
                try {
                    auto message = readMessage(messages[position], seen, fixture.notices, place);
                    seen.insert(message.rowID);
                    mailbox.messages.push_back(std::move(message));
                } catch (const std::runtime_error& error) {
                    fixture.notices << QStringLiteral("message %1 %2 left out: %3")
                                           .arg(messageName(messages[position], position),
                                                QString::fromStdString(place),
                                                QString::fromUtf8(error.what())
                                                    .remove(QStringLiteral("mailbox fixture: ")));
                }
            }
            account.mailboxes.push_back(std::move(mailbox));
        }
        fixture.accounts.push_back(std::move(account));
    }
    for (const Generated& g : generated)
        for (int n = 1; n <= g.count; ++n) fixture.generate(g.account, g.mailbox, n);
    for (const auto& account : fixture.accounts)
        for (const auto& mailbox : account.mailboxes)
            for (const auto& message : mailbox.messages) seen.insert(message.rowID);
    if (document.contains("selection")) {
        if (!document.at("selection").is_array()) refuseFixture("\"selection\" must be a list of row ids");
        for (const json& id : document.at("selection")) {
            const qint32 row = rowID(id, "the selection");
            if (!seen.count(row))
                refuseFixture("the selection names the unknown row id " + std::to_string(row));
            fixture.selection << row;
        }
    }
    return fixture;
}

qint32 MailSimFixture::nextRowID() {
    if (highestRowID == 0)
        for (const auto& a : accounts)
            for (const auto& b : a.mailboxes)
                for (const auto& m : b.messages) highestRowID = std::max(highestRowID, m.rowID);
    return ++highestRowID;
}

void MailSimFixture::generate(size_t account, size_t mailbox, int n) {
    const MailSimAccount& owner = accounts[account];
    const MailSimMailbox& box = owner.mailboxes[mailbox];
    const QString number = QString::number(n);
    MailSimMessage message;
    message.rowID = nextRowID();
    message.dateReceived = box.generateFrom - 60.0 * n;  // position 1 is the newest
    message.dateSent = *message.dateReceived - 5;
    if (!owner.addresses.isEmpty()) message.to << owner.addresses.first();
    if (box.jobEvery > 0 && (n - 1) % box.jobEvery == 0) {
        const auto& job = jobCorpus[static_cast<size_t>((n - 1) / box.jobEvery) % jobCorpus.size()];
        message.messageID = QStringLiteral("job-%1.%2@mail.example").arg(number).arg(message.rowID);
        message.subject = job.subject;
        message.sender = job.from;
        message.content = job.body;
    } else {
        message.messageID = QStringLiteral("generated-%1.%2@mail.example").arg(number).arg(message.rowID);
        message.subject = QStringLiteral("Generated message %1").arg(number);
        message.sender = QStringLiteral("Sender %1 <sender%1@generated.example>").arg(number);
        message.content = QStringLiteral("Body of generated message %1.").arg(number);
    }
    message.headers =
        QStringLiteral("Message-Id: <%1>\nSubject: %2").arg(*message.messageID, *message.subject);
    accounts[account].mailboxes[mailbox].messages.push_back(std::move(message));
}

qint32 MailSimFixture::deliver(size_t account, size_t mailbox, MailSimMessage message) {
    message.rowID = nextRowID();
    auto& messages = accounts[account].mailboxes[mailbox].messages;
    const qint32 row = message.rowID;
    messages.insert(messages.begin(), std::move(message));
    return row;
}

bool MailSimFixture::remove(qint32 rowID) {
    const auto at = find(rowID);
    if (!at) return false;
    auto& messages = accounts[at->account].mailboxes[at->mailbox].messages;
    messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(at->message));
    return true;
}

std::optional<MailSimFixture::Location> MailSimFixture::find(qint32 rowID) const {
    for (size_t a = 0; a < accounts.size(); ++a)
        for (size_t b = 0; b < accounts[a].mailboxes.size(); ++b)
            for (size_t m = 0; m < accounts[a].mailboxes[b].messages.size(); ++m)
                if (accounts[a].mailboxes[b].messages[m].rowID == rowID) return Location{a, b, m};
    return std::nullopt;
}

}  // namespace vantel
