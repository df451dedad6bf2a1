/*
 * Turns the JSON the add-on answers into typed values, and those values into the replies MailReply
 * writes. A reading function wraps its object in Members, takes the members it needs and asks ok()
 * before it hands anything out, so one member of a wrong type makes the whole answer none. Where
 * an answer may say that nothing was found, the result is doubly optional: an outer none is an
 * unreadable answer, an inner none is "not found". Times stay in milliseconds in the values and
 * become seconds only when a reply is written. Nothing is kept between calls.
 */
#include "Mail/Thunderbird/ThunderbirdAnswers.h"

#include "Mail/MailReply.h"

#include <limits>

namespace vantel {

namespace {

using nlohmann::json;

// Reads members of one object: absent or null is none; any other type than the one
// asked for spoils the whole answer.
class Members {
public:
    explicit Members(const json& object) : object_(object), ok_(object.is_object()) {}

    bool ok() const { return ok_; }

    // Judges presence only and leaves ok_ as it is; the caller checks the type. The pointer leads
    // into the JSON itself, so it lasts no longer than that does.
    const json* raw(const char* key) const {
        if (!object_.is_object()) return nullptr;
        const auto found = object_.find(key);
        return found == object_.end() || found->is_null() ? nullptr : &*found;
    }

    std::optional<QString> text(const char* key) {
        const json* value = raw(key);
        if (!value) return std::nullopt;
        if (!value->is_string()) return fail<QString>();
        return QString::fromStdString(value->get<std::string>());
    }

    std::optional<qint64> integer(const char* key) {
        const json* value = raw(key);
        if (!value) return std::nullopt;
        // The library keeps numbers above the signed range as unsigned. 9223372036854775808 would
        // turn negative in the cast, so it spoils the answer instead.
        if (value->is_number_unsigned()) {
            const auto number = value->get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
                return fail<qint64>();
            return static_cast<qint64>(number);
        }
        // A number with a fraction part or exponent, such as 5.0, is stored as floating point and
        // refused here.
        if (!value->is_number_integer()) return fail<qint64>();
        return value->get<qint64>();
    }

    // A whole number of at least `least`, which must be there.
    qint64 counted(const char* key, qint64 least) {
        // An absent member spoils the answer too. The value returned then is 0 or the one that is
        // too small, so it must not be used before ok() is asked: "id" of 0 with a least of 1
        // returns 0 and clears ok_.
        const std::optional<qint64> value = integer(key);
        if (!value || *value < least) ok_ = false;
        return value.value_or(0);
    }

    std::optional<bool> flag(const char* key) {
        const json* value = raw(key);
        if (!value) return std::nullopt;
        if (!value->is_boolean()) return fail<bool>();
        return value->get<bool>();
    }

    // One entry that is not text spoils the answer rather than being dropped. An empty array gives
    // an empty list, which stays distinct from none.
    std::optional<QStringList> texts(const char* key) {
        const json* value = raw(key);
        if (!value) return std::nullopt;
        if (!value->is_array()) return fail<QStringList>();
        QStringList list;
        for (const json& entry : *value) {
            if (!entry.is_string()) return fail<QStringList>();
            list << QString::fromStdString(entry.get<std::string>());
        }
        return list;
    }

    void spoil() { ok_ = false; }

private:
    // Gives the same none as an absent member does; only ok_ tells the two apart.
    template <typename T>
    std::optional<T> fail() {
        ok_ = false;
        return std::nullopt;
    }

    // Held by reference: the JSON must outlive its reader, so a temporary must not be passed in.
    const json& object_;
    bool ok_;
};

// A value the add-on left out is one Thunderbird has no such value for.
MailReply::Text text(const std::optional<QString>& value) {
    return value ? MailReply::Text::value(*value) : MailReply::Text::unavailable(MailReply::noSuchProperty);
}

MailReply::Number number(const std::optional<qint64>& value) {
    return value ? MailReply::Number::value(*value)
                 : MailReply::Number::unavailable(MailReply::noSuchProperty);
}

// A date out of range ends as an unavailable field here and does not spoil the answer.
std::optional<qint64> secondsOf(const std::optional<qint64>& milliseconds) {
    return ThunderbirdAnswers::seconds(milliseconds);
}

// 1000-01-01T00:00:00Z and 9999-12-31T23:59:59Z, in seconds since 1970.
constexpr qint64 firstSecond = -30610224000LL;
constexpr qint64 lastSecond = 253402300799LL;

}  // namespace

// The upper bound takes in the last second's 999 milliseconds. Both bounds times 1000 are far
// inside 64 bits, so the comparison cannot overflow.
std::optional<qint64> ThunderbirdAnswers::seconds(const std::optional<qint64>& milliseconds) {
    // Checked before any arithmetic: the add-on may send any 64-bit number.
    if (!milliseconds || *milliseconds < firstSecond * 1000 || *milliseconds > lastSecond * 1000 + 999)
        return std::nullopt;
    const qint64 value = *milliseconds;
    // Plain division rounds towards zero, which would put -1 ms in second 0. Here -1 gives -(1000
    // / 1000) = -1, -1000 gives -(1999 / 1000) = -1, and -1001 gives -2. The negation cannot
    // overflow after the range check.
    return value >= 0 ? value / 1000 : -((-value + 999) / 1000);
}

// Reads every member first and asks ok() once at the end. Only "id" and "recipients" must be
// there; a value that is no object fails as well.
std::optional<ThunderbirdAnswers::Message> ThunderbirdAnswers::message(const json& value) {
    Members read(value);
    Message message;
    message.id = read.counted("id", 1);
    message.headerMessageID = read.text("headerMessageId");
    message.subject = read.text("subject");
    message.author = read.text("author");
    message.date = read.integer("date");
    message.folder = read.text("folder");
    message.accountID = read.text("accountId");
    message.accountName = read.text("accountName");
    message.recipients = read.counted("recipients", 0);
    if (!read.ok()) return std::nullopt;
    return message;
}

std::optional<std::optional<ThunderbirdAnswers::Details>> ThunderbirdAnswers::details(const json& result) {
    Members read(result);
    const std::optional<bool> found = read.flag("found");
    // Without "found" the answer is unreadable, which is not the same as "found": false.
    if (!read.ok() || !found) return std::nullopt;
    if (!*found) return std::optional<Details>();
    const json* summary = read.raw("message");
    // A missing message is let through as none here and refused below, together with one that
    // cannot be read.
    const std::optional<Message> message = summary ? ThunderbirdAnswers::message(*summary) : std::nullopt;
    Details details;
    details.body = read.text("body");
    details.headers = read.text("headers");
    details.recipients = read.texts("recipients");
    details.own = read.texts("own");
    if (!read.ok() || !message) return std::nullopt;
    details.message = *message;
    return std::optional<Details>(std::move(details));
}

// One bad account refuses the whole list. An account needs a non-empty id; a missing name, inbox
// or sent folder stays none, and missing addresses become an empty list.
std::optional<QList<ThunderbirdAnswers::Account>> ThunderbirdAnswers::accounts(const json& result) {
    Members read(result);
    const json* list = read.raw("accounts");
    if (!read.ok() || !list || !list->is_array()) return std::nullopt;
    QList<Account> accounts;
    for (const json& entry : *list) {
        Members each(entry);
        Account account;
        const std::optional<QString> id = each.text("id");
        account.name = each.text("name");
        account.addresses = each.texts("addresses").value_or(QStringList());
        account.inbox = each.text("inbox");
        account.sent = each.text("sent");
        if (!each.ok() || !id || id->isEmpty()) return std::nullopt;
        account.id = *id;
        accounts << account;
    }
    return accounts;
}

std::optional<std::optional<ThunderbirdAnswers::Folder>> ThunderbirdAnswers::folder(const json& result) {
    Members read(result);
    const std::optional<bool> found = read.flag("found");
    if (!read.ok() || !found) return std::nullopt;
    if (!*found) return std::optional<Folder>();
    Folder folder;
    // The count is required once the folder is found, while a missing "newest" is accepted and
    // stays none.
    folder.count = read.counted("count", 0);
    folder.newest = read.integer("newest");
    if (!read.ok()) return std::nullopt;
    return std::optional<Folder>(folder);
}

std::optional<std::optional<ThunderbirdAnswers::ListingPage>> ThunderbirdAnswers::listingPage(
    const json& result) {
    Members read(result);
    const std::optional<bool> found = read.flag("found");
    if (!read.ok() || !found) return std::nullopt;
    if (!*found) return std::optional<ListingPage>();
    ListingPage page;
    page.changed = read.flag("changed").value_or(false);
    if (!read.ok()) return std::nullopt;
    // A changed listing ends here, before token, total and rows are read, so those need not be
    // there.
    if (page.changed) return std::optional<ListingPage>(page);
    page.token = read.text("token").value_or(QString());
    page.total = read.counted("total", 0);
    const json* rows = read.raw("rows");
    if (!read.ok() || !rows || !rows->is_array()) return std::nullopt;
    for (const json& entry : *rows) {
        // A row must have exactly four entries. [7, 1000, "Hi", null] gives id 7, date 1000,
        // subject "Hi" and no author.
        if (!entry.is_array() || entry.size() != 4) return std::nullopt;
        // The same member rules, by position.
        const json row{{"id", entry[0]}, {"date", entry[1]}, {"subject", entry[2]}, {"author", entry[3]}};
        // The row has a name of its own because Members refers to it until the last member is
        // read.
        Members each(row);
        Row listed;
        listed.id = each.counted("id", 1);
        listed.date = each.integer("date");
        listed.subject = each.text("subject");
        listed.author = each.text("author");
        if (!each.ok()) return std::nullopt;
        page.rows << listed;
    }
    return std::optional<ListingPage>(std::move(page));
}

// Reads and writes in one go: none means an unreadable answer, while a selection of no message or
// of several is still a valid reply.
std::optional<QString> ThunderbirdAnswers::selectionReply(const json& result, bool includeContent) {
    Members read(result);
    const qint64 count = read.counted("count", 0);
    const json* summary = read.raw("message");
    const std::optional<qint64> contentLength = read.integer("contentLength");
    // Checked before the count is looked at, so a negative length refuses the answer even when
    // nothing is selected.
    if (!read.ok() || (contentLength && *contentLength < 0)) return std::nullopt;
    // The message is not looked at unless exactly one is selected; with a count of 3, a malformed
    // "message" does no harm.
    if (count != 1) return MailReply::selected(count);
    const std::optional<Message> message = summary ? ThunderbirdAnswers::message(*summary) : std::nullopt;
    if (!message) return std::nullopt;
    const MailReply::Number date = number(secondsOf(message->date));
    // Without includeContent the length is left out altogether. With it, a length the add-on did
    // not give is written as unavailable.
    return MailReply::selected(MailReply::Message{
        .messageID = text(message->headerMessageID),
        .subject = text(message->subject),
        .sender = text(message->author),
        .dateReceived = date,  // the client tells one date: the message's own
        .dateSent = date,
        .mailboxName = text(message->folder),
        .accountID = text(message->accountID),
        .accountName = text(message->accountName),
        .recipientCount = number(message->recipients),
        .rowID = number(message->id),
        .contentLength = includeContent ? std::optional(number(contentLength)) : std::nullopt,
    });
}

QString ThunderbirdAnswers::detailsReply(const Details& details, bool withMessageID) {
    auto joined = [](const std::optional<QStringList>& list) -> std::optional<QString> {
        // A missing list stays none and is written as unavailable, while an empty list becomes an
        // empty text. The entries "a" and "b" become "a,b".
        if (!list) return std::nullopt;
        return list->join(u',');
    };
    return MailReply::details({
        .body = text(details.body),
        .headers = text(details.headers),
        .recipients = text(joined(details.recipients)),
        .ownAddresses = text(joined(details.own)),
        .sender = text(details.message.author),
        .messageID = withMessageID ? std::optional(text(details.message.headerMessageID)) : std::nullopt,
    });
}

// An account without addresses is passed on too, with an empty list.
QString ThunderbirdAnswers::aliasesReply(const QList<Account>& accounts) {
    QList<MailReply::AccountAddresses> addresses;
    for (const Account& account : accounts) addresses.append({account.id, account.addresses});
    return MailReply::aliases(addresses);
}

// Gives up to two entries an account, the inbox before the sent folder, and skips a folder without
// a name. An account with only an inbox gives one entry, its sent mark false.
QString ThunderbirdAnswers::mailboxesReply(const QList<Account>& accounts) {
    QList<MailReply::Mailbox> mailboxes;
    for (const Account& account : accounts)
        for (const bool sent : {false, true})
            if (const std::optional<QString>& name = sent ? account.sent : account.inbox)
                mailboxes.append({account.id, account.name.value_or(QString()), *name, sent});
    return MailReply::mailboxes(mailboxes);
}

// A "newest" outside the range of seconds() is passed on as none; the count is still given.
QString ThunderbirdAnswers::fingerprintReply(const Folder& folder) {
    return MailReply::fingerprint(folder.count, secondsOf(folder.newest));
}

// Keeps the order of the rows but not their ids, which the listing reply does not carry.
QString ThunderbirdAnswers::listingReply(const QList<Row>& rows) {
    QList<MailReply::Row> listed;
    listed.reserve(rows.size());
    for (const Row& row : rows) listed.append({secondsOf(row.date), row.subject, row.author});
    return MailReply::listing(listed);
}

}  // namespace vantel
