// One note: its id, the identity of its email reference, its Markdown text and the
// times it was created and last updated (whole milliseconds).
#pragma once

#include "Notes/MessageIdentity.h"
#include "Support/Clock.h"

#include <QString>
#include <QUuid>

namespace vantel {

struct Note {
    QUuid id;
    MessageIdentity identity = MessageIdentity::unscopedRFC({});
    QString content;
    Clock::WallTime createdAt{};
    Clock::WallTime updatedAt{};

    bool operator==(const Note&) const = default;
};

}  // namespace vantel
