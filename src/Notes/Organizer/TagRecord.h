// A tag with its counts of notes and emails.
#pragma once

#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct TagRecord {
    QUuid id;
    QString name;
    std::optional<QString> color;  // "#" and six hexadecimal digits
    Clock::WallTime createdAt;
    Clock::WallTime updatedAt;
    int noteCount = 0;
    int emailCount = 0;

    bool operator==(const TagRecord&) const = default;
};

}  // namespace vantel
