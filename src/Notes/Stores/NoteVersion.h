// An earlier text of a note; `savedAt` is when that text had been saved.
#pragma once

#include "Support/Clock.h"

#include <QString>
#include <QUuid>

namespace vantel {

struct NoteVersion {
    QUuid id;
    QString content;
    Clock::WallTime savedAt{};

    bool operator==(const NoteVersion&) const = default;
};

}  // namespace vantel
