// A file attached to an email, without its bytes (read on demand).
#pragma once

#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <cstdint>

namespace vantel {

struct NoteAttachment {
    QUuid id;
    QString name;
    QString type;  // a type identifier such as "public.data"
    std::int64_t byteCount = 0;
    Clock::WallTime addedAt{};

    bool operator==(const NoteAttachment&) const = default;
};

}  // namespace vantel
