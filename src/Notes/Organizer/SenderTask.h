// One open to-do line of a note; `occurrence` tells identical lines of one note apart,
// so that ticking finds the right one.
#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct SenderTask {
    QUuid email;
    std::optional<QString> emailTitle;
    QString text;
    std::optional<QString> messageID;
    int occurrence = 0;

    bool operator==(const SenderTask&) const = default;
};

}  // namespace vantel
