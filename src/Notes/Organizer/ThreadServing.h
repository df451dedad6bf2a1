// Company threads and their emails, as the models reach them. Synchronous, one call at a
// time (see OrganizerServing.h); every operation may throw OrganizerError.
#pragma once

#include "Notes/Database/ChangeLog.h"
#include "Notes/Organizer/CompanyIdentity.h"
#include "Notes/Organizer/MessageLabel.h"
#include "Notes/Organizer/ThreadItem.h"
#include "Notes/Organizer/ThreadSummary.h"
#include "Notes/ResolvedIdentity.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace vantel {

class ThreadServing {
public:
    virtual ~ThreadServing() = default;

    virtual std::vector<ThreadSummary> threads() = 0;
    virtual std::vector<ThreadItem> threadItems(const QUuid& threadID) = 0;
    virtual std::optional<ThreadPosition> thread(const MessageIdentity& identity) = 0;
    virtual std::optional<QUuid> record(const ResolvedIdentity& message, const MessageLabel& label,
                                        const std::optional<CompanyIdentity>& company,
                                        const QStringList& parentMessageIDs) = 0;
    virtual void recordView(const MessageIdentity& identity) = 0;
    virtual QUuid newThread(const QString& name, const std::vector<QUuid>& emails) = 0;
    virtual void move(const std::vector<QUuid>& emails, const QUuid& threadID) = 0;
    virtual void merge(const QUuid& source, const QUuid& target) = 0;
    virtual void rename(const QUuid& threadID, const QString& name) = 0;
    virtual void remove(const QUuid& email) = 0;
    virtual void forgetItemsWithoutNotes() = 0;
    // What the writes after entry `after` of the store's change log changed, to its last entry
    // now; without `after`, only where the log ends (and `whole`). None where no log is kept.
    virtual std::optional<StoreChanges> changesAfter(std::optional<std::int64_t> after) {
        (void)after;
        return std::nullopt;
    }
    // These emails' rows as every list shows them, in no order; an email no longer stored is
    // missing. None where rows are not read by email.
    virtual std::optional<std::vector<ThreadItem>> emailRowsOf(const std::vector<QUuid>& emails) {
        (void)emails;
        return std::nullopt;
    }
    // The same, of those among them with a status or a reminder.
    virtual std::optional<std::vector<ThreadItem>> followedRowsOf(const std::vector<QUuid>& emails) {
        (void)emails;
        return std::nullopt;
    }
};

}  // namespace vantel
