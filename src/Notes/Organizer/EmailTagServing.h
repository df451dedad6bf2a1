// Tags on emails and the email lists built from tags and search. Synchronous, one call at
// a time (see OrganizerServing.h); every operation may throw OrganizerError.
#pragma once

#include "Notes/Organizer/SearchQuery.h"
#include "Notes/Organizer/ThreadItem.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstddef>
#include <optional>
#include <vector>

namespace vantel {

// What a saved view judges an email by, its words aside, read without the rest of its row.
struct EmailKey {
    QUuid id;
    std::optional<Clock::WallTime> mailDate;
    std::optional<TrackerStatus> status;
    std::optional<QString> dueOn;
    QList<QUuid> tagIDs;

    bool operator==(const EmailKey&) const = default;
};

class EmailTagServing {
public:
    virtual ~EmailTagServing() = default;

    virtual void setEmailTag(const QUuid& tagID, const QUuid& email, bool attached) = 0;
    virtual std::vector<ThreadItem> taggedEmails(const QUuid& tagID) = 0;
    // The first `limit` of them, in the same order.
    virtual std::vector<ThreadItem> taggedEmails(const QUuid& tagID, int limit) {
        std::vector<ThreadItem> emails = taggedEmails(tagID);
        if (limit >= 0 && emails.size() > std::size_t(limit)) emails.resize(std::size_t(limit));
        return emails;
    }
    // The newest `limit` matches, listed oldest first.
    virtual std::vector<ThreadItem> searchEmails(const SearchQuery& query, int limit) = 0;
    virtual std::vector<ThreadItem> allEmails(int limit) = 0;
    // The keys of allEmails(limit), in its order; none when the store cannot read them
    // apart from the rows.
    virtual std::optional<std::vector<EmailKey>> allEmailKeys(int limit) {
        (void)limit;
        return std::nullopt;
    }
    // The subject and note preview of these emails (a row's id, title and notePreview only),
    // in no order; an email no longer stored is missing. None where they are not read apart.
    virtual std::optional<std::vector<ThreadItem>> emailWordsOf(const std::vector<QUuid>& emails) {
        (void)emails;
        return std::nullopt;
    }
    virtual QHash<QUuid, QString> noteTexts(const std::vector<QUuid>& emails) = 0;
    virtual int addPremadeTags(const QStringList& names) = 0;
};

}  // namespace vantel
