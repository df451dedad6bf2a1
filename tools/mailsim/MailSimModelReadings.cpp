// How the stand-in answers the typed readings: the selection, the message details, the
// account addresses and the mailbox scans, each as the typed values its reader builds on.
#include "MailSimModel.h"

#include "Mail/MailReply.h"
#include "Mail/StandInAnswers.h"
#include "Mail/StandInReader.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <cmath>

namespace vantel {

namespace {

using nlohmann::json;

using Text = MailReply::Text;
using Number = MailReply::Number;

// A missing text reads as an empty one, not as unavailable; only an error number makes a text
// unavailable.
Text value(const std::optional<QString>& text) {
    return Text::value(text.value_or(QString()));
}

// Rounds down, also before 1970: 100.7 gives 100 and -0.5 gives -1. details() compares dates by
// the same rounding, so a date taken from a listing finds its message again.
std::optional<qint64> wholeSeconds(const std::optional<double>& seconds) {
    if (!seconds) return std::nullopt;
    return static_cast<qint64>(std::floor(*seconds));
}

// Counts characters as a reader sees them, not UTF-16 units: an "e" followed by a combining accent
// counts as one. The finder returns -1 at the end, which stops the loop, so an empty text gives 0.
qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

}  // namespace

// The order of the codes decides which error wins. With "mbxp" set to -1728 and "pnam" to -50, the
// codes {"mbxp", "pnam"} give -1728.
std::optional<int> MailSimModel::fault(std::initializer_list<const char*> codes) const {
    for (const char* code : codes)
        if (const auto found = errors_.find(QString::fromLatin1(code)); found != errors_.end())
            return found.value();
    return std::nullopt;
}

// Finds the account's first mailbox of the wanted kind, so a second inbox in the same account is
// not reached. The indexes are written only on a match. The pointer leads into fixture_, and
// adding messages to the mailbox leaves it valid, but not references to the messages themselves.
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
    // The checks run in this order, so a stopped client answers notRunning whatever the permission
    // is, and a malformed request is reported only when both checks pass.
    if (!running_) return failure(MailClientFailure::notRunning);
    // An open decision fails as a refused one: no reading runs before the user allows it.
    if (permission_ != Permission::allowed) return failure(MailClientFailure::refused);
    const std::optional<MailReading> reading = StandInReader::readingOf(request);
    if (!reading) return failure(MailClientFailure::unreadable);
    return {{"answer", typedAnswer(*reading)}};
}

// A property a test made fail reads as the number it set; a message the selection names
// but the mailbox no longer holds has no property at all.
json MailSimModel::selection(bool content) const {
    const qint64 count = selection_.size();
    // The message's properties are given for exactly one selected message; for none or several the
    // answer holds just the count.
    if (count != 1) return StandInAnswers::selection({count, std::nullopt});
    const auto at = fixture_.find(selection_.first());
    if (!at) {
        const Text none = Text::unavailable(MailReply::noSuchProperty);
        const Number nothing = Number::unavailable(MailReply::noSuchProperty);
        return StandInAnswers::selection(
            {1, MailReply::Message{none, none, none, nothing, nothing, none, none, none, nothing, nothing,
                                   content ? std::optional(nothing) : std::nullopt}});
    }
    const MailSimMessage& m = fixture_.message(*at);
    const MailSimAccount& account = fixture_.accounts[at->account];
    // The codes list the steps to a property, outermost first. An error on "mbxp" therefore fails
    // the mailbox name, account id and account name together, while one on "pnam" fails both names
    // but leaves the account id readable.
    auto text = [&](std::initializer_list<const char*> codes, const std::optional<QString>& t) {
        const auto code = fault(codes);
        return code ? Text::unavailable(*code) : value(t);
    };
    auto number = [&](std::initializer_list<const char*> codes, qint64 n) {
        const auto code = fault(codes);
        return code ? Number::unavailable(*code) : Number::value(n);
    };
    // A missing date is unavailable, unlike a missing text, which is empty. The fraction is cut
    // towards zero here, so -1.5 gives -1 where wholeSeconds() gives -2.
    auto date = [&](const char* code, const std::optional<double>& seconds) {
        if (const auto failed = fault({code})) return Number::unavailable(*failed);
        return seconds ? Number::value(static_cast<qint64>(std::trunc(*seconds)))
                       : Number::unavailable(MailReply::noTextOrDate);
    };
    std::optional<Number> contentLength;
    // The length stays unset when the content was not asked for, which differs from a length of 0
    // for an empty or missing body.
    if (content) contentLength = number({"ctnt"}, graphemeCount(m.content.value_or(QString())));
    return StandInAnswers::selection(
        {1, MailReply::Message{
                .messageID = text({"meid"}, m.messageID),
                .subject = text({"subj"}, m.subject),
                .sender = text({"sndr"}, m.sender),
                .dateReceived = date("rdrc", m.dateReceived),
                .dateSent = date("drcv", m.dateSent),
                .mailboxName = text({"mbxp", "pnam"}, account.mailboxes[at->mailbox].name),
                .accountID = text({"mbxp", "mact", "ID  "}, account.id),
                .accountName = text({"mbxp", "mact", "pnam"}, account.name),
                .recipientCount = number({"trcp", "crcp"}, m.to.size() + m.cc.size()),
                .rowID = number({"ID  "}, m.rowID),
                .contentLength = contentLength,
            }});
}

json MailSimModel::details(const MailReading& reading) const {
    const MailSimMessage* found = nullptr;
    const MailSimAccount* owner = nullptr;
    // Without a listing position the reading is about the selected message, otherwise about a
    // message of a scanned mailbox. Both ways set found and owner before the answer is built.
    if (!reading.at.listing) {
        if (selection_.size() != 1) return StandInAnswers::details(std::nullopt);
        const auto at = fixture_.find(selection_.first());
        if (!at) return StandInAnswers::details(std::nullopt);
        found = &fixture_.message(*at);
        owner = &fixture_.accounts[at->account];
        // The selection may have changed since the reader learned the Message-ID, so another
        // message there counts as not found. A missing Message-ID compares as an empty one.
        if (found->messageID.value_or(QString()) != reading.messageID)
            return StandInAnswers::details(std::nullopt);
    } else {
        const MessageLocator::Listing& where = *reading.at.listing;
        size_t account = 0;
        const MailSimMailbox* mailbox = scanMailbox(where.accountID, where.sent, &account);
        if (!mailbox) return StandInAnswers::details(std::nullopt);
        owner = &fixture_.accounts[account];
        // The message may have moved since it was listed, so several positions are tried and the
        // first match wins. Positions count from 1: position 1 is messages[0]. One past the end is
        // skipped, and the search goes on.
        for (const int p : MessageLocator::positionsToTry(where.position)) {
            if (static_cast<size_t>(p) > mailbox->messages.size()) continue;
            const MailSimMessage& m = mailbox->messages[static_cast<size_t>(p - 1)];
            // A criterion that was not given matches any message. When a date is given, a message
            // without one cannot match; a missing subject or sender compares as empty, just as
            // listing() reports it.
            const bool matches =
                (!where.epochSeconds || (m.dateReceived && std::floor(*m.dateReceived) ==
                                                               static_cast<double>(*where.epochSeconds))) &&
                (!where.subject || m.subject.value_or(QString()) == *where.subject) &&
                (!where.sender || m.sender.value_or(QString()) == *where.sender);
            if (matches) {
                found = &m;
                break;
            }
        }
        if (!found) return StandInAnswers::details(std::nullopt);
    }
    // Of the fields in this answer only the body heeds an error set by a test; the others are
    // given as stored.
    const auto bodyFault = fault({"ctnt"});
    // The Message-ID goes with every message; the reader keeps it for a listed one.
    return StandInAnswers::details(MailReply::Details{
        .body = bodyFault ? Text::unavailable(*bodyFault) : value(found->content),
        .headers = value(found->headers),
        .recipients = Text::value((found->to + found->cc).join(u',')),
        .ownAddresses = Text::value(owner->addresses.join(u',')),
        .sender = value(found->sender),
        .messageID = value(found->messageID),
    });
}

json MailSimModel::listing(const MailReading& reading) {
    size_t account = 0, box = 0;
    const MailSimMailbox* mailbox = scanMailbox(reading.accountID, reading.sent, &account, &box);
    if (!mailbox) return StandInAnswers::listing(std::nullopt);
    // The count is taken before the mailbox can grow, since the check below compares it with the
    // size afterwards.
    const size_t n0 = mailbox->messages.size();
    if (growDuringListing_) {
        // Cleared before use, so just one listing is disturbed. With 3 messages, n0 is 3 and the
        // mailbox grows to 4; this listing returns no rows, and the next one returns all 4, since
        // the added message stays.
        growDuringListing_ = false;
        fixture_.generate(account, box, static_cast<int>(n0) + 1);
    }
    if (mailbox->messages.size() != n0) return StandInAnswers::listing(StandInAnswers::Listing{true, {}});
    StandInAnswers::Listing listing;
    listing.rows.reserve(static_cast<qsizetype>(n0));
    for (const MailSimMessage& m : mailbox->messages)
        listing.rows.append(
            {wholeSeconds(m.dateReceived), m.subject.value_or(QString()), m.sender.value_or(QString())});
    return StandInAnswers::listing(listing);
}

json MailSimModel::typedAnswer(const MailReading& reading) {
    using Kind = MailReading::Kind;
    switch (reading.kind) {
        case Kind::selection:
            return selection(reading.content);
        case Kind::details:
            return details(reading);
        case Kind::aliases: {
            QList<MailReply::AccountAddresses> accounts;
            for (const MailSimAccount& account : fixture_.accounts)
                accounts.append({account.id, account.addresses});
            return StandInAnswers::aliases(accounts);
        }
        case Kind::mailboxes: {
            QList<MailReply::Mailbox> mailboxes;
            for (const MailSimAccount& account : fixture_.accounts)
                for (const MailSimMailbox& mailbox : account.mailboxes)
                    if (mailbox.kind != MailSimMailbox::Kind::other)
                        mailboxes.append({account.id, account.name, mailbox.name,
                                          mailbox.kind == MailSimMailbox::Kind::sent});
            return StandInAnswers::mailboxes(mailboxes);
        }
        // Both kinds get the same answer, the message count and the date of the first message.
        // Delivered mail goes to the front and changes both, whereas a message added by
        // growDuringListing goes to the end of a filled mailbox and changes only the count.
        case Kind::count:
        case Kind::fingerprint: {
            const MailSimMailbox* mailbox = scanMailbox(reading.accountID, reading.sent);
            if (!mailbox) return StandInAnswers::folder(std::nullopt);
            // An empty mailbox has no front() to read, so it answers 0 and no date; a mailbox that
            // does not exist answers with no folder at all.
            const qint64 n = static_cast<qint64>(mailbox->messages.size());
            return StandInAnswers::folder(StandInAnswers::Folder{
                n, n > 0 ? wholeSeconds(mailbox->messages.front().dateReceived) : std::nullopt});
        }
        case Kind::listing:
            return listing(reading);
    }
    return StandInAnswers::details(std::nullopt);
}

}  // namespace vantel
