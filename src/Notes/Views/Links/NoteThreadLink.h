// The note window's link to the company of the shown email: the one-line company text
// ("Contoso · 2 of 5") and the company's id. Lookups are numbered; an answer that
// arrives after a newer lookup began is dropped, and a failed lookup clears the line.
//
// It also follows the companies list the Home window shows, so the note window can look
// again whenever that list changes (the shown email was filed, a company renamed). Only a
// digest of the list is kept: a store of 100,000 companies made each copy of it 25 MB.
// Main thread only; changed() only on a real change.
#pragma once

#include "Notes/MessageIdentity.h"
#include "Notes/Organizer/ThreadSummary.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vantel {

class NoteThreadLink : public QObject {
    Q_OBJECT
public:
    // The email's company and its position there, or none; may throw.
    using Lookup = std::function<QCoro::Task<std::optional<ThreadPosition>>(MessageIdentity)>;
    // Shows the company in Home and brings the Home window forward.
    using OpenCompany = std::function<void(QUuid)>;

    // Without a lookup there is no thread service and the line stays empty.
    NoteThreadLink(Lookup lookup, OpenCompany openCompany, QObject* parent = nullptr);

    const std::optional<QString>& line() const { return line_; }
    const std::optional<QUuid>& threadID() const { return threadID_; }
    // Counts the real changes of the companies list.
    std::uint64_t threadsRevision() const { return threadsRevision_; }
    void setThreads(const std::vector<ThreadSummary>& threads);

    QCoro::Task<void> show(std::optional<MessageIdentity> identity);
    QCoro::Task<void> open();

    static QString lineText(const ThreadPosition& position);

Q_SIGNALS:
    void changed();
    void threadsChanged();

private:
    void setLine(std::optional<QString> line, std::optional<QUuid> threadID);

    Lookup lookup_;
    OpenCompany openCompany_;
    std::optional<QString> line_;
    std::optional<QUuid> threadID_;
    std::size_t threadsDigest_;
    std::uint64_t threadsRevision_ = 0;
    int generation_ = 0;
};

}  // namespace vantel
