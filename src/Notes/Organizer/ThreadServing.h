// Company threads and their emails, as the models reach them. Synchronous, one call at a
// time (see OrganizerServing.h); every operation may throw OrganizerError.
#pragma once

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
};

}  // namespace vantel
