// How the stand-in answers the typed readings: the selection, the message details, the
// account addresses and the mailbox scans, each in the reply format its reader reads.
#include "MailSimModel.h"

#include "Mail/MailProvider.h"
#include "Mail/StandInReader.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <cmath>

namespace vantel {

namespace {

using nlohmann::json;

constexpr int noSuchObject = -1728;
constexpr int noTextOrDate = -1700;
const QChar unitSeparator(31);
const QChar recordSeparator(30);

QString value(const QString& text) {
    return u'V' + MailProvider::escapeField(text);
}

QString error(int code) {
    return u'E' + QString::number(code);
}

QString secondsText(double seconds) {
    return QString::number(static_cast<long long>(std::floor(seconds)));
}

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

}  // namespace

std::optional<int> MailSimModel::fault(std::initializer_list<const char*> codes) const {
    for (const char* code : codes)
        if (const auto found = errors_.find(QString::fromLatin1(code)); found != errors_.end()) return found.value();
    return std::nullopt;
}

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

json MailSimModel::read(const json& request) {
    auto failure = [](MailClientFailure why) { return json{{"failure", StandInReader::failureName(why)}}; };
    if (!running_) return failure(MailClientFailure::notRunning);
    // An open decision fails as a refused one: no reading runs before the user allows it.
    if (permission_ != Permission::allowed) return failure(MailClientFailure::refused);
    const std::optional<MailReading> reading = StandInReader::readingOf(request);
    if (!reading) return failure(MailClientFailure::unreadable);
    return {{"reply", reply(*reading).toStdString()}};
}

// "N" and the count unless exactly one message is selected; else "M1", the record
// separator and eleven fields, each "V" and a value or "E" and a number, "S" for a
// content length not asked for.
QString MailSimModel::selection(bool content) const {
    if (selection_.size() != 1) return u'N' + QString::number(selection_.size());
    const auto at = fixture_.find(selection_.first());
    QStringList fields;
    if (!at) {
        for (int i = 0; i < 10; ++i) fields << error(noSuchObject);
        fields << (content ? error(noSuchObject) : QStringLiteral("S"));
    } else {
        const MailSimMessage& m = fixture_.message(*at);
        const MailSimAccount& account = fixture_.accounts[at->account];
        auto text = [&](std::initializer_list<const char*> codes, const std::optional<QString>& t) {
            const auto code = fault(codes);
            return code ? error(*code) : value(t.value_or(QString()));
        };
        auto date = [&](const char* code, const std::optional<double>& seconds) {
            if (const auto failed = fault({code})) return error(*failed);
            return seconds ? u'V' + QString::number(static_cast<long long>(std::trunc(*seconds))) : error(noTextOrDate);
        };
        const auto recipients = fault({"trcp", "crcp"});
        const auto rowID = fault({"ID  "});
        fields << text({"meid"}, m.messageID) << text({"subj"}, m.subject) << text({"sndr"}, m.sender)
               << date("rdrc", m.dateReceived) << date("drcv", m.dateSent)
               << text({"mbxp", "pnam"}, account.mailboxes[at->mailbox].name)
               << text({"mbxp", "mact", "ID  "}, account.id) << text({"mbxp", "mact", "pnam"}, account.name)
               << (recipients ? error(*recipients) : u'V' + QString::number(m.to.size() + m.cc.size()))
               << (rowID ? error(*rowID) : u'V' + QString::number(m.rowID));
        if (!content)
            fields << QStringLiteral("S");
        else if (const auto code = fault({"ctnt"}))
            fields << error(*code);
        else
            fields << u'V' + QString::number(graphemeCount(m.content.value_or(QString())));
    }
    return QStringLiteral("M1") + recordSeparator + fields.join(unitSeparator);
}

QString MailSimModel::details(const MailReading& reading) const {
    const MailSimMessage* found = nullptr;
    const MailSimAccount* owner = nullptr;
    if (!reading.at.listing) {
        if (selection_.size() != 1) return QStringLiteral("X");
        const auto at = fixture_.find(selection_.first());
        if (!at) return QStringLiteral("X");
        found = &fixture_.message(*at);
        owner = &fixture_.accounts[at->account];
        if (found->messageID.value_or(QString()) != reading.messageID) return QStringLiteral("X");
    } else {
        const MessageLocator::Listing& where = *reading.at.listing;
        size_t account = 0;
        const MailSimMailbox* mailbox = scanMailbox(where.accountID, where.sent, &account);
        if (!mailbox) return QStringLiteral("X");
        owner = &fixture_.accounts[account];
        for (const int p : MessageLocator::positionsToTry(where.position)) {
            if (static_cast<size_t>(p) > mailbox->messages.size()) continue;
            const MailSimMessage& m = mailbox->messages[static_cast<size_t>(p - 1)];
            const bool matches =
                (!where.epochSeconds ||
                 (m.dateReceived && std::floor(*m.dateReceived) == static_cast<double>(*where.epochSeconds))) &&
                (!where.subject || m.subject.value_or(QString()) == *where.subject) &&
                (!where.sender || m.sender.value_or(QString()) == *where.sender);
            if (matches) {
                found = &m;
                break;
            }
        }
        if (!found) return QStringLiteral("X");
    }
    QStringList parts;
    if (const auto code = fault({"ctnt"}))
        parts << error(*code);
    else
        parts << value(found->content.value_or(QString()).left(20000));
    parts << value(found->headers.value_or(QString())) << value((found->to + found->cc).join(u','))
          << value(owner->addresses.join(u',')) << value(found->sender.value_or(QString()));
    if (reading.at.listing) parts << value(found->messageID.value_or(QString()));
    return parts.join(unitSeparator);
}

QString MailSimModel::listing(const MailReading& reading) {
    size_t account = 0, box = 0;
    const MailSimMailbox* mailbox = scanMailbox(reading.accountID, reading.sent, &account, &box);
    if (!mailbox) return QStringLiteral("X");
    const size_t n0 = mailbox->messages.size();
    if (growDuringListing_) {
        growDuringListing_ = false;
        fixture_.generate(account, box, static_cast<int>(n0) + 1);
    }
    if (mailbox->messages.size() != n0) return QStringLiteral("C");
    QStringList records{QStringLiteral("L")};
    records.reserve(static_cast<qsizetype>(n0) + 1);
    for (size_t i = 0; i < n0; ++i) {
        const MailSimMessage& m = mailbox->messages[i];
        records << QStringList{QString::number(i + 1), m.dateReceived ? secondsText(*m.dateReceived) : QString(),
                               MailProvider::escapeField(m.subject.value_or(QString())),
                               MailProvider::escapeField(m.sender.value_or(QString()))}
                       .join(unitSeparator);
    }
    return records.join(recordSeparator);
}

QString MailSimModel::reply(const MailReading& reading) {
    using Kind = MailReading::Kind;
    switch (reading.kind) {
        case Kind::selection:
            return selection(reading.content);
        case Kind::details:
            return details(reading);
        case Kind::aliases: {
            QStringList records;
            for (const MailSimAccount& account : fixture_.accounts)
                records << QStringList{account.id, account.addresses.join(unitSeparator)}.join(unitSeparator);
            return records.join(recordSeparator);
        }
        case Kind::mailboxes: {
            QStringList records;
            for (const bool sent : {false, true})
                for (const MailSimAccount& account : fixture_.accounts)
                    for (const MailSimMailbox& mailbox : account.mailboxes)
                        if (mailbox.kind == (sent ? MailSimMailbox::Kind::sent : MailSimMailbox::Kind::inbox))
                            records << QStringList{MailProvider::escapeField(account.id),
                                                   MailProvider::escapeField(account.name),
                                                   MailProvider::escapeField(mailbox.name),
                                                   sent ? QStringLiteral("1") : QStringLiteral("0")}
                                           .join(unitSeparator);
            return records.join(recordSeparator);
        }
        case Kind::count:
        case Kind::fingerprint: {
            const MailSimMailbox* mailbox = scanMailbox(reading.accountID, reading.sent);
            if (!mailbox) return QStringLiteral("X");
            const size_t n = mailbox->messages.size();
            if (reading.kind == Kind::count) return QString::number(n);
            QString fingerprint = QString::number(n) + u'|';
            if (n > 0 && mailbox->messages.front().dateReceived)
                fingerprint += secondsText(*mailbox->messages.front().dateReceived);
            return fingerprint;
        }
        case Kind::listing:
            return listing(reading);
    }
    return QStringLiteral("X");
}

}  // namespace vantel
