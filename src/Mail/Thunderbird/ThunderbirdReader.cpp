/*
 * Turns a mail reading into questions for the add-on, and the JSON that comes back into the text
 * its callers expect. read() sets the time limit and checks the link, answer() picks the method
 * for the kind of reading, and ask() puts each question, giving back either JSON or a finished
 * outcome to pass on. list() stores its rows in listings_ with the link's session, and details()
 * uses them to find a message by its place. The coroutines run on the link's thread; other threads
 * come in through runBlocking().
 */
#include "Mail/Thunderbird/ThunderbirdReader.h"

#include "Mail/MailReply.h"
#include "Mail/MessageLocator.h"
#include "Mail/Thunderbird/ThunderbirdLink.h"

#include <QStringList>
#include <QThread>

#include <future>

namespace vantel {

namespace {

using nlohmann::json;
using Steady = std::chrono::steady_clock;

// An answer that none of the readers can read: the reading fails as unreadable.
RunnerOutcome unreadable() {
    return RunnerOutcome::output(QStringLiteral("?"));
}

RunnerOutcome notFound() {
    return RunnerOutcome::output(MailReply::notFound());
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// Makes an empty text and a missing one the same, so that a listed row and the message read later
// compare equal whichever form the add-on used.
std::optional<QString> nonEmpty(std::optional<QString> text) {
    if (text && text->isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

ThunderbirdReader::ThunderbirdReader(ThunderbirdLink& link, Client client)
    : link_(&link), client_(std::move(client)) {}

// A live connection is proof enough without looking at processes. Without an isRunning callback
// the client counts as not running.
bool ThunderbirdReader::isRunning() const {
    if (link_ && link_->isConnected()) return true;
    return client_.isRunning && client_.isRunning();
}

ThunderbirdReader::State ThunderbirdReader::state() const {
    if (link_ && link_->isConnected()) return State::connected;
    return withoutLink();
}

// quitting() has to be asked before startingUp(): losing a connection restarts the link's grace,
// so a Thunderbird on its way out would otherwise pass for one starting.
ThunderbirdReader::State ThunderbirdReader::withoutLink() const {
    if (!client_.isRunning || !client_.isRunning() || quitting()) return State::notRunning;
    return startingUp() ? State::starting : State::withoutAddOn;
}

bool ThunderbirdReader::startingUp() const {
    // A "no" from this callback settles it, however young the process is.
    if (client_.addOnMayConnect && !client_.addOnMayConnect()) return false;
    const std::optional<double> age = client_.runningFor ? client_.runningFor() : std::nullopt;
    if (age && *age < startupGrace) return true;
    // Reached when the process is old enough or its age is unknown: it still counts as starting
    // while the link is within its grace.
    return link_ && !link_->hadItsChance(client_.hostGrace);
}

// True only when both sides are known: with 640 connected and 900 last in front it is true, but
// with an empty list or no known front it is false and the reading goes ahead.
bool ThunderbirdReader::inUnconnectedThunderbird() const {
    const std::optional<qint64> front = client_.lastInFront ? client_.lastInFront() : std::nullopt;
    if (!front || !link_) return false;
    const QList<qint64> connected = link_->thunderbirds();
    return !connected.isEmpty() && !connected.contains(*front);
}

bool ThunderbirdReader::quitting() const {
    // Thunderbird stops its add-ons when it quits, a second or so before its process
    // ends: a process older than the lost connection is the one quitting, not a new one
    // starting.
    const std::optional<std::chrono::milliseconds> lost = link_ ? link_->lostFor() : std::nullopt;
    // After the grace a process that is still there is no longer taken to be quitting, but to run
    // without the add-on.
    if (!lost || *lost >= client_.hostGrace) return false;
    const std::optional<double> age = client_.runningFor ? client_.runningFor() : std::nullopt;
    // Age is in seconds, the loss in milliseconds. For a connection lost 800 ms ago, a process
    // 3600 s old gives 3600000 > 800 and is quitting; one 0.5 s old gives 500 and is a new start.
    return age && *age * 1000.0 > static_cast<double>(lost->count());
}

// Tells why there is no connection. withoutLink() does not return `connected`; that case is there
// to complete the switch.
RunnerOutcome ThunderbirdReader::unreachable() const {
    switch (withoutLink()) {
        case State::notRunning:
            return RunnerOutcome::clientFailed(MailClientFailure::notRunning);
        case State::starting:
            return RunnerOutcome::clientFailed(MailClientFailure::starting);
        case State::connected:
        case State::withoutAddOn:
            break;
    }
    return RunnerOutcome::clientFailed(MailClientFailure::notConnected);
}

QCoro::Task<RunnerOutcome> ThunderbirdReader::read(MailReading reading, std::chrono::nanoseconds deadline) {
    // A fixed point in time instead of a duration, so that all questions of one reading share a
    // single allowance.
    Until until = Steady::now() + std::chrono::duration_cast<Steady::duration>(deadline);
    // The reading's own limit can only shorten the time: 30 s with a limit of 10 s gives 10 s.
    // Zero means no limit of its own.
    if (reading.clientLimit > std::chrono::milliseconds::zero())
        until = std::min(until, Steady::now() + reading.clientLimit);
    if (!link_ || !link_->isConnected()) co_return unreachable();
    // Only the selection depends on the window the user is in. Asking the connected Thunderbird
    // would return what is selected in another one.
    if (reading.kind == MailReading::Kind::selection && inUnconnectedThunderbird())
        co_return RunnerOutcome::clientFailed(MailClientFailure::notConnected);
    co_return co_await answer(std::move(reading), until);
}

QCoro::Task<std::variant<json, RunnerOutcome>> ThunderbirdReader::ask(json question, Until until) {
    // Only what is left of the allowance: in a reading of 10 s, a question put after 4 s gets 6 s.
    // With nothing left it is not sent at all.
    const auto left = until - Steady::now();
    if (left <= Steady::duration::zero()) co_return RunnerOutcome::timedOut();
    if (!link_) co_return RunnerOutcome::clientFailed(MailClientFailure::notRunning);
    const ThunderbirdLink::Reply reply = co_await link_->request(
        std::move(question), std::chrono::duration_cast<std::chrono::nanoseconds>(left));
    switch (reply.which) {
        case ThunderbirdLink::Reply::Case::result:
            co_return reply.result;
        case ThunderbirdLink::Reply::Case::error:
            // The add-on's own sentence is not passed on.
            co_return RunnerOutcome::failed();
        case ThunderbirdLink::Reply::Case::timedOut:
            // An add-on that has only just started may not answer its first questions in
            // time: that is Thunderbird starting, not Thunderbird hanging.
            if (startingUp()) co_return RunnerOutcome::clientFailed(MailClientFailure::starting);
            co_return RunnerOutcome::timedOut();
        case ThunderbirdLink::Reply::Case::notConnected:
            break;
    }
    // The connection went away before or during the question; the state is looked up now, so a
    // quitting Thunderbird is reported as not running.
    co_return unreachable();
}

QCoro::Task<RunnerOutcome> ThunderbirdReader::answer(MailReading reading, Until until) {
    using Kind = MailReading::Kind;
    switch (reading.kind) {
        case Kind::selection:
            co_return co_await selection(reading.content, until);
        case Kind::details:
            co_return co_await details(std::move(reading), until);
        case Kind::listing:
            co_return co_await list(reading.accountID, reading.sent, until);
        case Kind::aliases:
        case Kind::mailboxes: {
            // Both kinds put the same question and differ only in the reply built from the
            // accounts.
            json question{{"op", "accounts"}};
            auto answered = co_await ask(std::move(question), until);
            if (auto* ended = std::get_if<RunnerOutcome>(&answered)) co_return *ended;
            const std::optional<QList<ThunderbirdAnswers::Account>> accounts =
                ThunderbirdAnswers::accounts(std::get<json>(answered));
            if (!accounts) co_return unreadable();
            co_return RunnerOutcome::output(reading.kind == Kind::aliases
                                                ? ThunderbirdAnswers::aliasesReply(*accounts)
                                                : ThunderbirdAnswers::mailboxesReply(*accounts));
        }
        case Kind::count:
        case Kind::fingerprint: {
            json question{{"op", "folder"},
                          {"accountId", utf8(reading.accountID)},
                          {"sent", reading.sent},
                          {"newest", reading.kind == Kind::fingerprint}};
            auto answered = co_await ask(std::move(question), until);
            if (auto* ended = std::get_if<RunnerOutcome>(&answered)) co_return *ended;
            // Two levels of "none": the outer means the answer could not be read, the inner that
            // there is no such folder. Listing pages and details work the same way.
            const auto folder = ThunderbirdAnswers::folder(std::get<json>(answered));
            if (!folder) co_return unreadable();
            if (!*folder) co_return notFound();
            co_return RunnerOutcome::output(reading.kind == Kind::count
                                                ? MailReply::count((*folder)->count)
                                                : ThunderbirdAnswers::fingerprintReply(**folder));
        }
    }
    // Reached only by a kind that the switch does not name.
    co_return RunnerOutcome::clientFailed(MailClientFailure::unreadable);
}

// A pushed selection comes without content, so it can serve only a reading that wants none. Taking
// it uses it up; if it is too old or cannot be read, the question is put as usual.
QCoro::Task<RunnerOutcome> ThunderbirdReader::selection(bool content, Until until) {
    // The reading that follows a change the add-on pushed is answered by what it pushed.
    if (!content && link_)
        if (const std::optional<json> pushed = link_->takeSelection(pushedFreshFor))
            if (const std::optional<QString> line = ThunderbirdAnswers::selectionReply(*pushed, false))
                co_return RunnerOutcome::output(*line);
    json question{{"op", "selection"}, {"content", content}};
    auto answered = co_await ask(std::move(question), until);
    if (auto* ended = std::get_if<RunnerOutcome>(&answered)) co_return *ended;
    const std::optional<QString> line = ThunderbirdAnswers::selectionReply(std::get<json>(answered), content);
    co_return line ? RunnerOutcome::output(*line) : unreadable();
}

QCoro::Task<RunnerOutcome> ThunderbirdReader::list(QString accountID, bool sent, Until until) {
    const std::pair<QString, bool> key{accountID, sent};
    // Forgotten before the first question, so a listing that fails or changes midway leaves no old
    // rows for details() to use.
    listings_.erase(key);
    if (!link_) co_return RunnerOutcome::clientFailed(MailClientFailure::notRunning);
    // The session is noted before the first page. If Thunderbird restarts during the listing, the
    // rows carry the old session and details() will not use them.
    Listing listing{link_->session(), {}};
    QString token;
    qint64 total = -1;
    // A total of -1 means no page has come yet. With 250 messages and pages of 100, the offsets
    // asked for are 0, 100 and 200.
    while (total < 0 || listing.rows.size() < total) {
        json question{{"op", "listing"},
                      {"accountId", utf8(accountID)},
                      {"sent", sent},
                      {"offset", listing.rows.size()}};
        // From the second page on, the token ties the question to the listing the first page
        // began.
        if (total >= 0) question["token"] = utf8(token);
        auto answered = co_await ask(std::move(question), until);
        if (auto* ended = std::get_if<RunnerOutcome>(&answered)) co_return *ended;
        const auto page = ThunderbirdAnswers::listingPage(std::get<json>(answered));
        if (!page) co_return unreadable();
        if (!*page) co_return notFound();
        if ((*page)->changed) co_return RunnerOutcome::output(MailReply::changed());
        // Pages with another total or token belong to another state of the folder, and joining
        // them could repeat or miss messages.
        if (total >= 0 && ((*page)->total != total || (*page)->token != token))
            co_return RunnerOutcome::output(MailReply::changed());
        total = (*page)->total;
        token = (*page)->token;
        // An empty page before the end would leave the offset where it is, and the loop would ask
        // for it until time ran out.
        if ((*page)->rows.isEmpty() && listing.rows.size() < total) co_return unreadable();
        for (ThunderbirdAnswers::Row row : (*page)->rows) {
            row.subject = nonEmpty(row.subject);
            row.author = nonEmpty(row.author);
            listing.rows << row;
        }
    }
    // Catches pages that together hold more rows than the total they gave.
    if (listing.rows.size() != total) co_return unreadable();
    // Built before the next line moves the rows away.
    const QString reply = ThunderbirdAnswers::listingReply(listing.rows);
    listings_[key] = std::move(listing);
    co_return RunnerOutcome::output(reply);
}

// Without a place in a listing, the message is asked for by its header id. With one, the row is
// found in the stored listing, read by Thunderbird's own message id, and then compared with that
// row.
QCoro::Task<RunnerOutcome> ThunderbirdReader::details(MailReading reading, Until until) {
    if (!reading.at.listing) {
        json question{{"op", "details"}, {"headerMessageId", utf8(reading.messageID)}};
        auto answered = co_await ask(std::move(question), until);
        if (auto* ended = std::get_if<RunnerOutcome>(&answered)) co_return *ended;
        const auto read = ThunderbirdAnswers::details(std::get<json>(answered));
        if (!read) co_return unreadable();
        if (!*read) co_return notFound();
        co_return RunnerOutcome::output(ThunderbirdAnswers::detailsReply(**read, false));
    }

    const MessageLocator::Listing& where = *reading.at.listing;
    const QString accountID = where.accountID;
    const bool sent = where.sent;
    const std::pair<QString, bool> key{accountID, sent};
    if (!link_) co_return RunnerOutcome::clientFailed(MailClientFailure::notRunning);
    const QString session = link_->session();
    // Rows from another session are listed again, since their message ids no longer hold.
    if (!listings_.count(key) || listings_[key].session != session) {
        const RunnerOutcome relisted = co_await list(accountID, sent, until);
        if (relisted.which != RunnerOutcome::Case::output) co_return relisted;
        // A listing can succeed as an outcome and still say "changed" or "not found"; neither
        // stores any rows.
        if (!listings_.count(key)) co_return notFound();
    }
    // A copy, because another reading may replace or erase the stored listing while this one
    // waits.
    const QList<ThunderbirdAnswers::Row> rows = listings_[key].rows;

    // The listed message where the listing saw it, or near there, as the stand-in finds it.
    const std::optional<long long> epoch = where.epochSeconds;
    const std::optional<QString>& subject = where.subject;
    const std::optional<QString>& sender = where.sender;
    // Only the fields the caller knows are compared, and a missing subject or author counts as
    // empty text.
    auto matches = [&](const ThunderbirdAnswers::Row& row) {
        if (epoch && ThunderbirdAnswers::seconds(row.date) != *epoch) return false;
        if (subject && row.subject.value_or(QString()) != *subject) return false;
        if (sender && row.author.value_or(QString()) != *sender) return false;
        return true;
    };
    std::optional<ThunderbirdAnswers::Row> found;
    // Positions count from 1: with 3 rows, position 3 reads rows[2] and position 4 is skipped. The
    // first match wins, so the order of the positions matters.
    for (const int position : MessageLocator::positionsToTry(where.position)) {
        if (position > rows.size() || !matches(rows[position - 1])) continue;
        found = rows[position - 1];
        break;
    }
    if (!found) co_return notFound();

    json question{{"op", "details"}, {"messageId", found->id}};
    auto answered = co_await ask(std::move(question), until);
    if (auto* ended = std::get_if<RunnerOutcome>(&answered)) co_return *ended;
    const auto read = ThunderbirdAnswers::details(std::get<json>(answered));
    if (!read) co_return unreadable();
    // A message id names another message after Thunderbird restarts: the one read must
    // still be the one listed.
    if (!*read || !link_ || link_->session() != session) co_return notFound();
    const ThunderbirdAnswers::Message& message = (*read)->message;
    // Checked against the row, not the caller's fields, so the subject, author and date are
    // compared even where the caller gave none.
    const bool same = message.id == found->id && nonEmpty(message.subject) == found->subject &&
                      nonEmpty(message.author) == found->author &&
                      ThunderbirdAnswers::seconds(message.date) == ThunderbirdAnswers::seconds(found->date);
    if (!same) co_return notFound();
    co_return RunnerOutcome::output(ThunderbirdAnswers::detailsReply(**read, true));
}

// True only when the add-on answers with `opened` as the boolean true; a failure, a timeout or any
// other form gives false.
QCoro::Task<bool> ThunderbirdReader::open(QString messageID, std::chrono::nanoseconds deadline) {
    if (!link_ || !link_->isConnected()) co_return false;
    const Until until = Steady::now() + std::chrono::duration_cast<Steady::duration>(deadline);
    json question{{"op", "open"}, {"headerMessageId", utf8(messageID)}};
    auto answered = co_await ask(std::move(question), until);
    if (std::holds_alternative<RunnerOutcome>(answered)) co_return false;
    const json& result = std::get<json>(answered);
    const auto opened = result.find("opened");
    co_return opened != result.end() && opened->is_boolean() && opened->get<bool>();
}

RunnerOutcome ThunderbirdReader::runBlocking(const MailReading& reading, std::chrono::nanoseconds deadline) {
    // On the link's own thread the wait would block the loop that does the reading, so it ends at
    // once as timed out.
    if (!link_ || QThread::currentThread() == link_->thread()) return RunnerOutcome::timedOut();
    // Shared with the coroutine, which may finish after this method has stopped waiting.
    auto outcome = std::make_shared<std::promise<RunnerOutcome>>();
    std::future<RunnerOutcome> future = outcome->get_future();
    QMetaObject::invokeMethod(
        link_.data(),
        [this, reading, deadline, outcome] {
            // Everything is handed over as parameters, which the coroutine keeps across its waits.
            // The reader goes in as a plain pointer, so it must outlive the reading, even one
            // whose caller has given up.
            [](ThunderbirdReader* reader, MailReading reading, std::chrono::nanoseconds deadline,
               std::shared_ptr<std::promise<RunnerOutcome>> outcome) -> QCoro::Task<void> {
                outcome->set_value(co_await reader->read(std::move(reading), deadline));
            }(this, reading, deadline, outcome);
        },
        Qt::QueuedConnection);
    // One second beyond the deadline, so that the reading's own, more exact outcome normally
    // arrives first.
    if (future.wait_for(deadline + std::chrono::seconds(1)) != std::future_status::ready)
        return RunnerOutcome::timedOut();
    try {
        return future.get();
    } catch (const std::future_error&) {
        // The promise was dropped without a value, as when the link is destroyed before the queued
        // call runs.
        return RunnerOutcome::clientFailed(MailClientFailure::notRunning);
    }
}

}  // namespace vantel
