// A scripted people service and a tracker service in memory, reached as the models reach
// the organizer store, for the sender profile's tests.
#pragma once

#include "Doubles/InMemoryApplications.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Organizer/PeopleServing.h"
#include "Notes/People/PersonProfileModel.h"
#include "ServiceCallsAtOnce.h"

#include <QPromise>
#include <QSet>

#include <gtest/gtest.h>

namespace vantel::test {

// What it is given, with the store's card rule; a method named in `failing` throws.
class ScriptedPeople final : public PeopleServing {
public:
    // One card serves for everyone: the key given to setPersonCard and personCard is ignored, so a
    // test must stay with a single sender. An absent value means no card.
    std::optional<QString> card;
    std::vector<ThreadItem> sent;
    std::vector<SenderTask> todo;
    QSet<QUuid> items;
    // A name must match the text a method hands to call() exactly. Methods that never reach
    // call(), such as companyNote, can't be made to fail from here.
    QSet<QString> failing;
    QStringList calls;

    void setPersonCard(const QString&, const QString& text) override {
        // Runs before the card is touched, so a write set to fail throws and leaves the old card
        // in place.
        call("setPersonCard");
        // "  Met at the fair \n" is kept as "Met at the fair", while " \n\n" trims to nothing and
        // removes the card.
        const QString trimmed = text.trimmed();
        card = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    }
    std::optional<QString> personCard(const QString&) override { return call("personCard"), card; }
    void setCompanyNote(const QUuid&, const QString&) override {}
    std::optional<QString> companyNote(const QUuid&) override { return std::nullopt; }
    // The limit is ignored and the whole list comes back; the comma makes call() log, and perhaps
    // throw, before the list is read.
    std::vector<ThreadItem> emails(const QString&, int) override { return call("emails"), sent; }
    std::vector<SenderTask> openTasks(const QString&, int) override { return call("openTasks"), todo; }
    std::vector<SenderTask> allOpenTasks(int) override { return {}; }
    QSet<QUuid> applicationIDs(const QString&) override { return call("applicationIDs"), items; }
    int clearViews() override { return 0; }
    std::vector<ThreadItem> recentlyViewed(int) override { return {}; }
    std::vector<ThreadItem> recentlyNoted(int) override { return {}; }
    std::vector<ThreadedEmail> threadedEmails(int) override { return {}; }
    std::optional<QString> senderKey(const QUuid&) override { return std::nullopt; }
    std::optional<QString> messageID(const QUuid&) override { return std::nullopt; }

private:
    void call(const char* name) {
        // Logged before the throw, so a read that fails still shows in the list.
        calls << QString::fromLatin1(name);
        if (failing.contains(QString::fromLatin1(name)))
            throw OrganizerError::database(1, QStringLiteral("no such table"));
    }
};

// A null title leaves the item's title as a new ThreadItem has it. Each call makes a fresh id, so
// two items with the same title still differ.
inline ThreadItem email(const char* title, std::optional<TrackerStatus> status = std::nullopt,
                        std::optional<Clock::WallTime> remindAt = std::nullopt) {
    ThreadItem item;
    item.id = QUuid::createUuid();
    item.identity = MessageIdentity::rfc(QStringLiteral("acct"), QUuid::createUuid().toString());
    if (title) item.title = QString::fromUtf8(title);
    item.status = status;
    item.remindAt = remindAt;
    return item;
}

inline void run(QCoro::Task<void> task) {
    // The task is a parameter and not a capture, so it is moved into the coroutine's own frame and
    // outlives the temporary lambda. Nothing here waits: the caller may read results straight
    // after run() only because the services it scripts answer at once.
    [](QCoro::Task<void> task) -> QCoro::Task<void> { co_await task; }(std::move(task));
}

inline const QString senderKeyOfAnn = QString(64, QLatin1Char('a'));

}  // namespace vantel::test
