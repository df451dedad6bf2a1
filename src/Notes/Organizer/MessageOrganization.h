// Everything the organiser holds about one email.
#pragma once

#include "Notes/Organizer/NoteStatusRecord.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct MessageOrganization {
    QList<QUuid> chainIDs;
    std::optional<QUuid> noteID;
    QList<QUuid> tagIDs;
    std::optional<NoteStatusRecord> status;
    std::optional<QString> title;

    bool operator==(const MessageOrganization&) const = default;
};

}  // namespace vantel
