/*
 * Turns the kind of a history entry into its text and back. The reverse lookup compares against
 * rawValue, so each spelling is written in one place.
 */
#include "Notes/Organizer/ItemEvent.h"

namespace vantel {

QString ItemEvent::rawValue(Kind kind) {
    switch (kind) {
        case Kind::created:
            return QStringLiteral("created");
        case Kind::stage:
            return QStringLiteral("stage");
        case Kind::deadline:
            return QStringLiteral("deadline");
        case Kind::archived:
            return QStringLiteral("archived");
        case Kind::unarchived:
            return QStringLiteral("unarchived");
    }
    return {};
}

std::optional<ItemEvent::Kind> ItemEvent::kindFromRaw(const QString& raw) {
    // A kind missing from this list would still be written by rawValue but read back as nothing.
    for (Kind kind : {Kind::created, Kind::stage, Kind::deadline, Kind::archived, Kind::unarchived})
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

}  // namespace vantel
