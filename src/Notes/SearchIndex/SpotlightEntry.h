// One note as it goes into the search index: its email's organizer id, the email's
// title ("Vantel note" without one) and the note text with email links reduced to
// their titles.
#pragma once

#include <QString>
#include <QUuid>

namespace vantel {

struct SpotlightEntry {
    QUuid emailID;
    QString title;
    QString text;
    bool operator==(const SpotlightEntry&) const = default;
};

}  // namespace vantel
