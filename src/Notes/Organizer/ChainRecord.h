// A list of emails (a "chain").
#pragma once

#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct ChainRecord {
    QUuid id;
    QString name;
    std::optional<QString> color;
    Clock::WallTime createdAt;
    Clock::WallTime updatedAt;
    int itemCount = 0;

    bool operator==(const ChainRecord&) const = default;
};

}  // namespace vantel
