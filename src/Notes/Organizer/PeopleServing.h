// Sender cards, company notes, a sender's emails and to-dos, and the recently viewed and
// noted emails. Synchronous, one call at a time (see OrganizerServing.h); every operation
// may throw OrganizerError.
#pragma once

#include "Notes/Organizer/SenderTask.h"
#include "Notes/Organizer/ThreadItem.h"
#include "Notes/Organizer/ThreadedEmail.h"
#include "Notes/RecordLimits.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>

#include <optional>
#include <vector>

namespace vantel {

class PeopleServing {
public:
    // A longer card would be stored but refused by every backup's read-back.
    static constexpr qsizetype maxCardScalars = RecordLimits::personCard.most;

    virtual ~PeopleServing() = default;

    // Trims the text; an empty one removes the card. Refuses a card over maxCardScalars.
    virtual void setPersonCard(const QString& senderKey, const QString& text) = 0;
    virtual std::optional<QString> personCard(const QString& senderKey) = 0;
    virtual void setCompanyNote(const QUuid& threadID, const QString& text) = 0;
    virtual std::optional<QString> companyNote(const QUuid& threadID) = 0;
    virtual std::vector<ThreadItem> emails(const QString& senderKey, int limit) = 0;
    virtual std::vector<SenderTask> openTasks(const QString& senderKey, int limit) = 0;
    virtual std::vector<SenderTask> allOpenTasks(int limit) = 0;
    virtual QSet<QUuid> applicationIDs(const QString& senderKey) = 0;
    virtual int clearViews() = 0;
    virtual std::vector<ThreadItem> recentlyViewed(int limit) = 0;
    virtual std::vector<ThreadItem> recentlyNoted(int limit) = 0;
    virtual std::vector<ThreadedEmail> threadedEmails(int limit) = 0;
    // The keys of the dated emails of threadedEmails(limit), in its order, each handed to
    // `take` until it returns false. False when the store cannot walk them, or when an
    // undated email placed among them could have pushed one handed past the limit.
    virtual bool walkThreadedKeys(int limit, const std::function<bool(const ThreadedKey&)>& take) {
        (void)limit;
        (void)take;
        return false;
    }
    virtual std::optional<QString> senderKey(const QUuid& email) = 0;
    virtual std::optional<QString> messageID(const QUuid& email) = 0;
};

}  // namespace vantel
