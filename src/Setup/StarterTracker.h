// The ten ready-made trackers a user can start from: a name, stages (open ones first,
// then those that end the process) and, for six of them, custom fields. Everything is
// written through the store's tracker service, on the store's own thread (these calls
// are the store's synchronous protocol; callers run them where the store lives).
#pragma once

#include "Notes/Organizer/ApplicationServing.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vantel {

class StarterTracker {
public:
    enum class Kind {
        deals,
        clients,
        vendors,
        invoices,
        events,
        hiring,
        approvals,
        dealFlow,
        fundraising,
        bookings
    };

    struct Stage {
        QString name;
        bool ends = false;  // the stage ends the process, like won or lost
        bool operator==(const Stage&) const = default;
    };
    struct Field {
        QString name;
        ItemFieldKind kind = ItemFieldKind::text;
        bool operator==(const Field&) const = default;
    };

    constexpr StarterTracker(Kind kind) : kind_(kind) {}  // NOLINT: a template is its kind
    static std::vector<StarterTracker> allCases();
    static std::optional<StarterTracker> fromRaw(const QString& raw);  // exact, case-sensitive

    Kind kind() const { return kind_; }
    QString rawValue() const;
    QString name() const;  // the raw value with its first letter upper-cased; "Deal Flow"
    std::vector<Stage> stages() const;
    std::vector<Field> fields() const;

    // Creates the tracker (named `name`, else the template's name) with its stages and
    // fields, unless a tracker of that name, ignoring case, exists: then false and
    // nothing is written. Store errors are thrown; what was added stays.
    bool make(ApplicationServing& store, const std::optional<QString>& name = std::nullopt) const;
    // Adds the stages in order (marking the ending ones), then the fields, to an existing
    // tracker. The first error stops and is thrown; what was added stays.
    void addStages(const QUuid& tracker, ApplicationServing& store) const;

    bool operator==(const StarterTracker&) const = default;

private:
    Kind kind_;
};

}  // namespace vantel
