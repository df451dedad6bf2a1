#include "Mail/StandInAnswers.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace vantel {

namespace {

using nlohmann::json;
using Text = MailReply::Text;
using Number = MailReply::Number;

// QString::toStdString gives UTF-8, the encoding a JSON string must hold; readText() is the
// counterpart.
std::string wireText(const QString& text) {
    return text.toStdString();
}

json wireOptionalText(const std::optional<QString>& text) {
    return text ? json(wireText(*text)) : json(nullptr);
}

json wireOptionalNumber(const std::optional<qint64>& number) {
    return number ? json(*number) : json(nullptr);
}

// Starts from json::array() because a default json is null: an empty list has to go out as [],
// since readTexts() refuses null.
json wireTexts(const QStringList& list) {
    json array = json::array();
    for (const QString& text : list) array.push_back(wireText(text));
    return array;
}

// The three states of a field differ by JSON type, so readTextField() can tell them apart without
// a tag: an object for an error number, a string for a value, null for neither. Code 5 gives
// {"error": 5}.
json wireField(const Text& text) {
    if (const int* code = text.code()) return {{"error", *code}};
    if (const QString* value = text.get()) return wireText(*value);
    return nullptr;
}

json wireField(const Number& number) {
    if (const int* code = number.code()) return {{"error", *code}};
    if (const qint64* value = number.get()) return *value;
    return nullptr;
}

// Thrown inside the readers only: the answer is of another form.
struct UnusableAnswer {};

// Checks the exact set of keys and hands back the same object, so that calls such as
// members(value, {"error"}).at("error") can be chained. Readers use at() only on keys known to be
// there: its own exception for a missing key is not UnusableAnswer and would pass through
// readAnswer(). The result refers to the argument, which must outlive it.
const json& members(const json& value, std::initializer_list<std::string_view> required,
                    std::initializer_list<std::string_view> optional = {}) {
    if (!value.is_object()) throw UnusableAnswer{};
    for (const std::string_view key : required)
        if (!value.contains(std::string(key))) throw UnusableAnswer{};
    // This second pass refuses keys found in neither list: with required {"count"} and optional
    // {"message"}, the object {"count": 0, "rows": []} fails here although its count is present.
    for (const auto& [key, member] : value.items()) {
        const auto named = [&](std::string_view known) { return known == key; };
        if (std::none_of(required.begin(), required.end(), named) &&
            std::none_of(optional.begin(), optional.end(), named))
            throw UnusableAnswer{};
    }
    return value;
}

QString readText(const json& value) {
    if (!value.is_string()) throw UnusableAnswer{};
    return QString::fromStdString(value.get<std::string>());
}

std::optional<QString> readTextOrNull(const json& value) {
    if (value.is_null()) return std::nullopt;
    return readText(value);
}

// Accepts whole numbers in the range of qint64. The library keeps a parsed non-negative integer as
// unsigned, so the upper end is compared in that type before the cast: 9223372036854775807 passes,
// while 9223372036854775808 is refused where a plain cast would make it negative. Numbers stored
// as floating point, such as 3.0, are refused as well.
qint64 readWhole(const json& value) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            throw UnusableAnswer{};
        return static_cast<qint64>(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer()) throw UnusableAnswer{};
    return value.get<qint64>();
}

std::optional<qint64> readWholeOrNull(const json& value) {
    if (value.is_null()) return std::nullopt;
    return readWhole(value);
}

// For amounts, where readWhole() alone would let -1 through. Times go through readWholeOrNull()
// and may be negative.
qint64 readCount(const json& value) {
    const qint64 count = readWhole(value);
    if (count < 0) throw UnusableAnswer{};
    return count;
}

bool readFlag(const json& value) {
    if (!value.is_boolean()) throw UnusableAnswer{};
    return value.get<bool>();
}

QStringList readTexts(const json& value) {
    if (!value.is_array()) throw UnusableAnswer{};
    QStringList list;
    for (const json& entry : value) list << readText(entry);
    return list;
}

// Returns a reference to the array itself, so a range-for over readList(members(...).at(...))
// walks the caller's answer and not a temporary that is already gone.
const json& readList(const json& value) {
    if (!value.is_array()) throw UnusableAnswer{};
    return value;
}

// Takes only an object whose single member is "error". The number must fit an int: 2147483648 is
// refused rather than cut to a different code.
int readErrorNumber(const json& value) {
    const qint64 code = readWhole(members(value, {"error"}).at("error"));
    if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max())
        throw UnusableAnswer{};
    return static_cast<int>(code);
}

// Reverses wireField() by JSON type. An object can only mean an error here, so one with other
// members is refused by readErrorNumber(); a number or a flag falls through to readText(), which
// throws.
Text readTextField(const json& value) {
    if (value.is_null()) return Text::empty();
    if (value.is_object()) return Text::unavailable(readErrorNumber(value));
    return Text::value(readText(value));
}

// The same three forms as readTextField(), with a whole number of either sign as the value.
Number readNumberField(const json& value) {
    if (value.is_null()) return Number::empty();
    if (value.is_object()) return Number::unavailable(readErrorNumber(value));
    return Number::value(readWhole(value));
}

// {"found": false}, or {"found": true} and the members of what was found.
bool readFound(const json& answer) {
    if (!answer.is_object() || !answer.contains("found")) throw UnusableAnswer{};
    const bool found = readFlag(answer.at("found"));
    // A negative answer must stand alone, so {"found": false, "count": 3} is refused. When found
    // is true the other members are not checked here: the caller has to name "found" again in its
    // own members() call.
    if (!found) members(answer, {"found"});
    return found;
}

// Runs a reader and wraps its result. If the reader itself returns an optional, the result has two
// layers: std::in_place fills the outer one even when the inner is none, which keeps "not found"
// distinct from an unusable answer. Only UnusableAnswer is caught; another exception goes on to
// the caller.
template <typename Read>
auto readAnswer(const json& answer, Read read) -> std::optional<decltype(read(answer))> {
    try {
        return std::optional<decltype(read(answer))>(std::in_place, read(answer));
    } catch (const UnusableAnswer&) {
        return std::nullopt;
    }
}

}  // namespace

json StandInAnswers::selection(const Selection& selection) {
    json answer{{"count", selection.count}};
    // The message is written whenever it is set, whatever the count says. selectionOf() refuses a
    // message beside a count other than 1, so the caller has to keep the two in step.
    if (const auto& m = selection.message) {
        json message{{"messageID", wireField(m->messageID)},
                     {"subject", wireField(m->subject)},
                     {"sender", wireField(m->sender)},
                     {"dateReceived", wireField(m->dateReceived)},
                     {"dateSent", wireField(m->dateSent)},
                     {"mailboxName", wireField(m->mailboxName)},
                     {"accountID", wireField(m->accountID)},
                     {"accountName", wireField(m->accountName)},
                     {"recipientCount", wireField(m->recipientCount)},
                     {"rowID", wireField(m->rowID)}};
        // Left out rather than sent as null when not set: null would read back as a length that
        // was asked for but is empty.
        if (m->contentLength) message["contentLength"] = wireField(*m->contentLength);
        answer["message"] = std::move(message);
    }
    return answer;
}

json StandInAnswers::details(const std::optional<MailReply::Details>& details) {
    if (!details) return {{"found", false}};
    json answer{{"found", true},
                {"body", wireField(details->body)},
                {"headers", wireField(details->headers)},
                {"recipients", wireField(details->recipients)},
                {"ownAddresses", wireField(details->ownAddresses)},
                {"sender", wireField(details->sender)}};
    // Same rule as for contentLength: an absent member and a null one mean different things to
    // detailsOf().
    if (details->messageID) answer["messageID"] = wireField(*details->messageID);
    return answer;
}

json StandInAnswers::aliases(const QList<MailReply::AccountAddresses>& accounts) {
    json list = json::array();
    for (const MailReply::AccountAddresses& account : accounts)
        list.push_back({{"id", wireText(account.accountID)}, {"addresses", wireTexts(account.addresses)}});
    return {{"accounts", std::move(list)}};
}

json StandInAnswers::mailboxes(const QList<MailReply::Mailbox>& mailboxes) {
    json list = json::array();
    for (const MailReply::Mailbox& mailbox : mailboxes)
        list.push_back({{"accountID", wireText(mailbox.accountID)},
                        {"accountName", wireText(mailbox.accountName)},
                        {"name", wireText(mailbox.name)},
                        {"sent", mailbox.sent}});
    return {{"mailboxes", std::move(list)}};
}

json StandInAnswers::folder(const std::optional<Folder>& folder) {
    if (!folder) return {{"found", false}};
    return {{"found", true}, {"count", folder->count}, {"newest", wireOptionalNumber(folder->newestSeconds)}};
}

json StandInAnswers::listing(const std::optional<Listing>& listing) {
    if (!listing) return {{"found", false}};
    // No rows are sent for a changed mailbox, even if some were gathered, because listingOf()
    // refuses rows beside "changed": true.
    if (listing->changed) return {{"found", true}, {"changed", true}};
    json rows = json::array();
    // A row is a bare array, so position carries the meaning: seconds, subject, sender. A missing
    // value goes out as null to keep the length at 3; a row with only a subject becomes [null,
    // "Hi", null].
    for (const MailReply::Row& row : listing->rows)
        rows.push_back(
            {wireOptionalNumber(row.seconds), wireOptionalText(row.subject), wireOptionalText(row.sender)});
    return {{"found", true}, {"changed", false}, {"rows", std::move(rows)}};
}

std::optional<StandInAnswers::Selection> StandInAnswers::selectionOf(const json& answer) {
    return readAnswer(answer, [](const json& a) {
        members(a, {"count"}, {"message"});
        Selection selection{readCount(a.at("count")), std::nullopt};
        // One comparison catches both mismatches: count 1 without a message is false != true,
        // count 2 with one is true != false. Count 0 without a message passes and returns just
        // below.
        if (a.contains("message") != (selection.count == 1)) throw UnusableAnswer{};
        if (selection.count != 1) return selection;
        const json& m = members(a.at("message"),
                                {"messageID", "subject", "sender", "dateReceived", "dateSent", "mailboxName",
                                 "accountID", "accountName", "recipientCount", "rowID"},
                                {"contentLength"});
        selection.message = MailReply::Message{
            .messageID = readTextField(m.at("messageID")),
            .subject = readTextField(m.at("subject")),
            .sender = readTextField(m.at("sender")),
            .dateReceived = readNumberField(m.at("dateReceived")),
            .dateSent = readNumberField(m.at("dateSent")),
            .mailboxName = readTextField(m.at("mailboxName")),
            .accountID = readTextField(m.at("accountID")),
            .accountName = readTextField(m.at("accountName")),
            .recipientCount = readNumberField(m.at("recipientCount")),
            .rowID = readNumberField(m.at("rowID")),
            .contentLength = m.contains("contentLength")
                                 ? std::optional(readNumberField(m.at("contentLength")))
                                 : std::nullopt,
        };
        return selection;
    });
}

std::optional<std::optional<MailReply::Details>> StandInAnswers::detailsOf(const json& answer) {
    return readAnswer(answer, [](const json& a) -> std::optional<MailReply::Details> {
        // The flag is read before the full key list is checked, because the not-found form lacks
        // those members and would be refused by it.
        if (!readFound(a)) return std::nullopt;
        members(a, {"found", "body", "headers", "recipients", "ownAddresses", "sender"}, {"messageID"});
        return MailReply::Details{
            .body = readTextField(a.at("body")),
            .headers = readTextField(a.at("headers")),
            .recipients = readTextField(a.at("recipients")),
            .ownAddresses = readTextField(a.at("ownAddresses")),
            .sender = readTextField(a.at("sender")),
            .messageID =
                a.contains("messageID") ? std::optional(readTextField(a.at("messageID"))) : std::nullopt,
        };
    });
}

std::optional<QList<MailReply::AccountAddresses>> StandInAnswers::aliasesOf(const json& answer) {
    return readAnswer(answer, [](const json& a) {
        QList<MailReply::AccountAddresses> accounts;
        // One bad account throws out of the loop and voids the whole list. Order and repeated
        // accounts stay as received.
        for (const json& account : readList(members(a, {"accounts"}).at("accounts"))) {
            members(account, {"id", "addresses"});
            accounts.append({readText(account.at("id")), readTexts(account.at("addresses"))});
        }
        return accounts;
    });
}

std::optional<QList<MailReply::Mailbox>> StandInAnswers::mailboxesOf(const json& answer) {
    return readAnswer(answer, [](const json& a) {
        QList<MailReply::Mailbox> mailboxes;
        for (const json& mailbox : readList(members(a, {"mailboxes"}).at("mailboxes"))) {
            members(mailbox, {"accountID", "accountName", "name", "sent"});
            mailboxes.append({readText(mailbox.at("accountID")), readText(mailbox.at("accountName")),
                              readText(mailbox.at("name")), readFlag(mailbox.at("sent"))});
        }
        return mailboxes;
    });
}

std::optional<std::optional<StandInAnswers::Folder>> StandInAnswers::folderOf(const json& answer) {
    return readAnswer(answer, [](const json& a) -> std::optional<Folder> {
        if (!readFound(a)) return std::nullopt;
        members(a, {"found", "count", "newest"});
        // An empty mailbox, {"found": true, "count": 0, "newest": null}, gives a Folder with count
        // 0 and no time, which differs from the inner none of a mailbox that is not held.
        return Folder{readCount(a.at("count")), readWholeOrNull(a.at("newest"))};
    });
}

std::optional<std::optional<StandInAnswers::Listing>> StandInAnswers::listingOf(const json& answer) {
    return readAnswer(answer, [](const json& a) -> std::optional<Listing> {
        if (!readFound(a)) return std::nullopt;
        if (!a.contains("changed")) throw UnusableAnswer{};
        // This flag decides which key list applies, so it is read first; the contains() test
        // before it keeps at() from throwing its own exception.
        if (readFlag(a.at("changed"))) {
            members(a, {"found", "changed"});
            return Listing{true, {}};
        }
        Listing listing;
        const json& rows = readList(members(a, {"found", "changed", "rows"}).at("rows"));
        listing.rows.reserve(static_cast<qsizetype>(rows.size()));
        for (const json& row : rows) {
            // The length is checked before indexing, since operator[] on a const JSON array does
            // no bounds check of its own.
            if (!row.is_array() || row.size() != 3) throw UnusableAnswer{};
            listing.rows.append({readWholeOrNull(row[0]), readTextOrNull(row[1]), readTextOrNull(row[2])});
        }
        return listing;
    });
}

}  // namespace vantel
