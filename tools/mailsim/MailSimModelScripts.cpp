// How the stand-in answers our own reading scripts: the message details, the account
// addresses and the mailbox scans, each in the reply format the script itself writes.
#include "MailSimModel.h"
#include "MailSimJson.h"

#include "Mail/MailProvider.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace vantel {

namespace {

using nlohmann::json;

constexpr int scriptNotRunning = -600;
constexpr int scriptNotPermitted = -1743;
constexpr int scriptWouldNeedConsent = -1744;
// Character 31 sits between the fields of one record and character 30 between records, so a reader
// splits on 30 first and then on 31.
const QChar unitSeparator(31);
const QChar recordSeparator(30);

// A missing key gives empty text, but a member of another type than string makes value() throw a
// json exception. The server's serve() turns that into an error reply.
QString fromJSON(const json& object, const char* key) {
    return QString::fromStdString(object.value(key, std::string()));
}

// The leading V marks a field that was read, so an empty text still goes out as "V" and stays
// distinct from the E and number that details() writes for a fault.
QString value(const QString& text) {
    return u'V' + MailProvider::escapeField(text);
}

// Rounds down, also below zero: 12.9 gives "12" and -0.5 gives "-1". details() floors dates the
// same way, so seconds taken from a listing match the message again.
QString secondsText(double seconds) {
    return QString::number(static_cast<long long>(std::floor(seconds)));
}

}  // namespace

// Finds the first mailbox of the wanted kind in an account with this ID. The two out parameters
// may be null and are written only on success. The result points into fixture_, so it must not be
// kept across changes to the accounts or their mailboxes.
const MailSimMailbox* MailSimModel::scanMailbox(const QString& accountID, bool sent, size_t* account,
                                                size_t* mailbox) const {
    const auto want = sent ? MailSimMailbox::Kind::sent : MailSimMailbox::Kind::inbox;
    for (size_t a = 0; a < fixture_.accounts.size(); ++a) {
        if (fixture_.accounts[a].id != accountID) continue;
        for (size_t b = 0; b < fixture_.accounts[a].mailboxes.size(); ++b) {
            if (fixture_.accounts[a].mailboxes[b].kind != want) continue;
            if (account) *account = a;
            if (mailbox) *mailbox = b;
            return &fixture_.accounts[a].mailboxes[b];
        }
    }
    return nullptr;
}

// Finds one message by either of two routes and packs its fields into one record. Without an
// accountID it must be the single selected message; with one it is searched for around a listed
// position. "X" is the reply whenever no message fits.
QString MailSimModel::details(const json& query) const {
    const MailSimMessage* found = nullptr;
    const MailSimAccount* owner = nullptr;
    if (!query.contains("accountID")) {
        if (selection_.size() != 1) return QStringLiteral("X");
        const auto at = fixture_.find(selection_.first());
        if (!at) return QStringLiteral("X");
        found = &fixture_.message(*at);
        owner = &fixture_.accounts[at->account];
        // A message without an ID counts as having an empty one, so it matches only a query whose
        // messageID is empty or left out.
        if (found->messageID.value_or(QString()) != fromJSON(query, "messageID")) return QStringLiteral("X");
    } else {
        size_t account = 0;
        const MailSimMailbox* mailbox =
            scanMailbox(fromJSON(query, "accountID"), query.value("sent", false), &account);
        if (!mailbox) return QStringLiteral("X");
        owner = &fixture_.accounts[account];
        // The upper bound leaves room for listed + 10, which is computed as an int below.
        const auto position = wholeNumberMember(query, "position", 1, 1, std::numeric_limits<int>::max() - 10);
        if (!position) return QStringLiteral("X");
        const int listed = static_cast<int>(*position);
        // The listed position is tried first, then the ten after it, then up to three before it.
        // Position 5 gives 5 to 15, then 4, 3, 2; position 2 gives 2 to 12, then 1. This still
        // finds a message that moved because others came or went in front of it.
        std::vector<int> positions;
        for (int p = listed; p <= listed + 10; ++p) positions.push_back(p);
        for (int p = listed - 1; p >= listed - 3 && p > 0; --p) positions.push_back(p);
        for (const int p : positions) {
            // Positions count from 1 and the vector from 0. One past the end is skipped without
            // ending the search: with 10 messages and position 12, the tries at 10 and 9 still
            // happen.
            if (p < 1 || static_cast<size_t>(p) > mailbox->messages.size()) continue;
            const MailSimMessage& m = mailbox->messages[static_cast<size_t>(p - 1)];
            // Each field the query carries must match; with none of them, the first position
            // inside the mailbox is taken.
            bool ok = true;
            if (query.contains("epochSeconds")) {
                const auto epochSeconds = wholeNumber(query.at("epochSeconds"));
                // A message without a date never matches a query that has epochSeconds. A date of
                // 1700000000.7 matches 1700000000.
                ok = ok && epochSeconds && m.dateReceived &&
                     std::floor(*m.dateReceived) == static_cast<double>(*epochSeconds);
            }
            if (query.contains("subject")) ok = ok && m.subject.value_or(QString()) == fromJSON(query, "subject");
            if (query.contains("sender")) ok = ok && m.sender.value_or(QString()) == fromJSON(query, "sender");
            if (ok) {
                found = &m;
                break;
            }
        }
        if (!found) return QStringLiteral("X");
    }
    QStringList parts;
    // A fault set for "ctnt" replaces the content field alone; the other fields are still
    // answered. Otherwise the content is cut to 20000 UTF-16 units before escaping.
    if (const auto fault = errors_.find(QStringLiteral("ctnt")); fault != errors_.end())
        parts << u'E' + QString::number(fault.value());
    else
        parts << value(found->content.value_or(QString()).left(20000));
    parts << value(found->headers.value_or(QString())) << value((found->to + found->cc).join(u','))
          << value(owner->addresses.join(u',')) << value(found->sender.value_or(QString()));
    // Only the search by position adds the message ID as a last field; the route through the
    // selection was given it by the caller.
    if (query.contains("accountID")) parts << value(found->messageID.value_or(QString()));
    return parts.join(unitSeparator);
}

json MailSimModel::script(const json& query) {
    auto failure = [](int code) { return json{{"errn", code}}; };
    // The order decides which error wins: a client that is not running reports that even when
    // permission is refused as well.
    if (!running_) return failure(scriptNotRunning);
    if (permission_ == Permission::refused) return failure(scriptNotPermitted);
    if (permission_ == Permission::undetermined) return failure(scriptWouldNeedConsent);
    // value() throws on anything but an object, so this check has to come before the kind is read.
    if (!query.is_object()) return failure(-1708);
    const std::string kind = query.value("kind", std::string());
    QString reply;
    if (kind == "details") {
        reply = details(query);
    } else if (kind == "aliases") {
        // One record for each account: its ID, then each address as a field of its own. An account
        // without addresses still gets one empty field after the ID.
        QStringList records;
        for (const MailSimAccount& account : fixture_.accounts)
            records << QStringList{account.id, account.addresses.join(unitSeparator)}.join(unitSeparator);
        reply = records.join(recordSeparator);
    } else if (kind == "mailboxes") {
        QStringList records;
        // The outer loop is over the kind, so the inboxes of all accounts come before the first
        // sent mailbox.
        for (const bool sent : {false, true})
            for (const MailSimAccount& account : fixture_.accounts)
                for (const MailSimMailbox& mailbox : account.mailboxes)
                    if (mailbox.kind == (sent ? MailSimMailbox::Kind::sent : MailSimMailbox::Kind::inbox))
                        records << QStringList{MailProvider::escapeField(account.id),
                                               MailProvider::escapeField(account.name),
                                               MailProvider::escapeField(mailbox.name),
                                               sent ? QStringLiteral("1") : QStringLiteral("0")}
                                       .join(unitSeparator);
        reply = records.join(recordSeparator);
    } else if (kind == "count" || kind == "fingerprint" || kind == "listing") {
        size_t account = 0, box = 0;
        const MailSimMailbox* mailbox =
            scanMailbox(fromJSON(query, "accountID"), query.value("sent", false), &account, &box);
        if (!mailbox) return {{"reply", "X"}};
        const size_t n0 = mailbox->messages.size();
        if (kind == "count") {
            reply = QString::number(n0);
        } else if (kind == "fingerprint") {
            // Three messages with the first at 1700000000.7 give "3|1700000000". An empty mailbox
            // gives "0|", and an undated first message leaves the part after the bar empty.
            reply = QString::number(n0) + u'|';
            if (n0 > 0 && mailbox->messages.front().dateReceived)
                reply += secondsText(*mailbox->messages.front().dateReceived);
        } else {
            // The flag is cleared on use, so it disturbs a single listing. If the mailbox then no
            // longer holds the n0 messages counted at the start, the reply is "C" in place of any
            // rows.
            if (growDuringListing_) {
                growDuringListing_ = false;
                fixture_.generate(account, box, static_cast<int>(n0) + 1);
            }
            if (mailbox->messages.size() != n0) return {{"reply", "C"}};
            // A lone "L" is the first record, which the extra one in reserve() counts. The rows
            // after it are numbered from 1, as details() expects its position.
            QStringList records{QStringLiteral("L")};
            records.reserve(static_cast<qsizetype>(n0) + 1);
            for (size_t i = 0; i < n0; ++i) {
                const MailSimMessage& m = mailbox->messages[i];
                records << QStringList{QString::number(i + 1),
                                       m.dateReceived ? secondsText(*m.dateReceived) : QString(),
                                       MailProvider::escapeField(m.subject.value_or(QString())),
                                       MailProvider::escapeField(m.sender.value_or(QString()))}
                               .join(unitSeparator);
            }
            reply = records.join(recordSeparator);
        }
    } else {
        return failure(-1708);
    }
    return {{"reply", reply.toStdString()}};
}

}  // namespace vantel
