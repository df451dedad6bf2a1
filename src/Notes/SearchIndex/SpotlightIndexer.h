// Decides what goes into the search index on this computer and when. Every rebuild
// replaces the whole set of notes; switching the preference off removes them all.
// Saves and deletes ask for a rebuild three seconds after the last request, so typing
// does not rebuild on every autosave. A rebuild writes only when it is still the latest
// and the preference is still on; when the email list or the note texts cannot be
// read, the index keeps what it has.
//
// Main thread only; the store's reads run on its own thread.
#pragma once

#include "Notes/Organizer/EmailTagServing.h"
#include "Notes/SearchIndex/SpotlightIndexing.h"
#include "Support/ServiceCalls.h"
#include "Support/Timers.h"

#include <QObject>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vantel {

// How the desktop reopens the application from a search result: the activity's type and
// the item's identifier.
struct SearchActivity {
    static inline const QString openItemType = QStringLiteral("vantel.search.openItem");
    QString type;
    QString identifier;
};

class SpotlightIndexer final : public QObject {
    Q_OBJECT
public:
    static constexpr int emailLimit = 5000;
    static constexpr std::chrono::seconds delay{3};

    // No store: rebuilds do nothing (switching off still removes the items).
    SpotlightIndexer(ServiceCalls<EmailTagServing> store, SpotlightIndexing& index,
                     std::function<bool()> enabled, Timers& timers = Timers::system(),
                     QObject* parent = nullptr);

    QCoro::Task<void> refresh();
    void refreshSoon();

    static std::vector<SpotlightEntry> entries(const std::vector<ThreadItem>& emails,
                                               const QHash<QUuid, QString>& texts);
    static std::optional<QUuid> emailID(const SearchActivity& activity);

private:
    ServiceCalls<EmailTagServing> store_;
    SpotlightIndexing& index_;
    std::function<bool()> enabled_;
    Timers& timers_;
    TimerTicket pending_;
    int generation_ = 0;
};

}  // namespace vantel
