#include "Mail/Thunderbird/ThunderbirdAnswers.h"

#include "Mail/MailProvider.h"

#include <limits>

namespace vantel {

namespace {

using nlohmann::json;

const QChar unitSeparator(31);
const QChar recordSeparator(30);
constexpr int noSuchObject = -1728;

// Reads members of one object: absent or null is none; any other type than the one
// asked for spoils the whole answer.
class Members {
public:
    explicit Members(const json& object) : object_(object), ok_(object.is_object()) {}

    bool ok() const { return ok_; }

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
        if (value->is_number_unsigned()) {
            const auto number = value->get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
                return fail<qint64>();
            return static_cast<qint64>(number);
        }
        if (!value->is_number_integer()) return fail<qint64>();
        return value->get<qint64>();
    }

    // A whole number of at least `least`, which must be there.
    qint64 counted(const char* key, qint64 least) {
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
    template <typename T>
    std::optional<T> fail() {
        ok_ = false;
        return std::nullopt;
    }

    const json& object_;
    bool ok_;
};

QString valueField(const std::optional<QString>& text) {
    if (!text) return QStringLiteral("E%1").arg(noSuchObject);
    return u'V' + MailProvider::escapeField(*text);
}

QString numberField(const std::optional<qint64>& number) {
    if (!number) return QStringLiteral("E%1").arg(noSuchObject);
    return u'V' + QString::number(*number);
}

std::optional<qint64> secondsOf(const std::optional<qint64>& milliseconds) {
    return ThunderbirdAnswers::seconds(milliseconds);
}

// 1000-01-01T00:00:00Z and 9999-12-31T23:59:59Z, in seconds since 1970.
constexpr qint64 firstSecond = -30610224000LL;
constexpr qint64 lastSecond = 253402300799LL;

}  // namespace

std::optional<qint64> ThunderbirdAnswers::seconds(const std::optional<qint64>& milliseconds) {
    // Checked before any arithmetic: the add-on may send any 64-bit number.
    if (!milliseconds || *milliseconds < firstSecond * 1000 || *milliseconds > lastSecond * 1000 + 999)
        return std::nullopt;
    const qint64 value = *milliseconds;
    return value >= 0 ? value / 1000 : -((-value + 999) / 1000);
}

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
    if (!read.ok() || !found) return std::nullopt;
    if (!*found) return std::optional<Details>();
    const json* summary = read.raw("message");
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
    if (page.changed) return std::optional<ListingPage>(page);
    page.token = read.text("token").value_or(QString());
    page.total = read.counted("total", 0);
    const json* rows = read.raw("rows");
    if (!read.ok() || !rows || !rows->is_array()) return std::nullopt;
    for (const json& entry : *rows) {
        if (!entry.is_array() || entry.size() != 4) return std::nullopt;
        // The same member rules, by position.
        const json row{{"id", entry[0]}, {"date", entry[1]}, {"subject", entry[2]}, {"author", entry[3]}};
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

std::optional<QString> ThunderbirdAnswers::selectionReply(const json& result, bool includeContent) {
    Members read(result);
    const qint64 count = read.counted("count", 0);
    const json* summary = read.raw("message");
    const std::optional<qint64> contentLength = read.integer("contentLength");
    if (!read.ok() || (contentLength && *contentLength < 0)) return std::nullopt;
    if (count != 1) return QStringLiteral("N") + QString::number(count);
    const std::optional<Message> message = summary ? ThunderbirdAnswers::message(*summary) : std::nullopt;
    if (!message) return std::nullopt;
    const std::optional<qint64> date = secondsOf(message->date);
    const QStringList fields{
        valueField(message->headerMessageID),
        valueField(message->subject),
        valueField(message->author),
        numberField(date),  // the client tells one date: the message's own
        numberField(date),
        valueField(message->folder),
        valueField(message->accountID),
        valueField(message->accountName),
        numberField(message->recipients),
        numberField(message->id),
        includeContent ? numberField(contentLength) : QStringLiteral("S"),
    };
    return QStringLiteral("M1") + recordSeparator + fields.join(unitSeparator);
}

QString ThunderbirdAnswers::detailsReply(const Details& details, bool withMessageID) {
    auto joined = [](const std::optional<QStringList>& list) -> std::optional<QString> {
        if (!list) return std::nullopt;
        return list->join(u',');
    };
    QStringList parts{valueField(details.body), valueField(details.headers),
                      valueField(joined(details.recipients)), valueField(joined(details.own)),
                      valueField(details.message.author)};
    if (withMessageID) parts << valueField(details.message.headerMessageID);
    return parts.join(unitSeparator);
}

QString ThunderbirdAnswers::aliasesReply(const QList<Account>& accounts) {
    QStringList records;
    for (const Account& account : accounts)
        records << (QStringList{account.id} + account.addresses).join(unitSeparator);
    return records.join(recordSeparator);
}

QString ThunderbirdAnswers::mailboxesReply(const QList<Account>& accounts) {
    QStringList records;
    for (const bool sent : {false, true})
        for (const Account& account : accounts) {
            const std::optional<QString>& name = sent ? account.sent : account.inbox;
            if (!name) continue;
            records << QStringList{MailProvider::escapeField(account.id),
                                   MailProvider::escapeField(account.name.value_or(QString())),
                                   MailProvider::escapeField(*name),
                                   sent ? QStringLiteral("1") : QStringLiteral("0")}
                           .join(unitSeparator);
        }
    return records.join(recordSeparator);
}

QString ThunderbirdAnswers::fingerprintReply(const Folder& folder) {
    const std::optional<qint64> newest = secondsOf(folder.newest);
    return QString::number(folder.count) + u'|' +
           (newest && folder.count > 0 ? QString::number(*newest) : QString());
}

QString ThunderbirdAnswers::listingReply(const QList<Row>& rows) {
    QStringList records{QStringLiteral("L")};
    qint64 position = 0;
    for (const Row& row : rows) {
        const std::optional<qint64> date = secondsOf(row.date);
        records << QStringList{QString::number(++position), date ? QString::number(*date) : QString(),
                               row.subject ? MailProvider::escapeField(*row.subject) : QString(),
                               row.author ? MailProvider::escapeField(*row.author) : QString()}
                       .join(unitSeparator);
    }
    return records.join(recordSeparator);
}

}  // namespace vantel
