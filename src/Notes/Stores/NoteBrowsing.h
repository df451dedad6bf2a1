// Looking up one note's record by its id, for the list, conversation and tracker models.
#pragma once

#include "Notes/Stores/NoteRecord.h"

#include <QCoroTask>
#include <QUuid>

#include <optional>

namespace vantel {

class NoteBrowsing {
public:
    virtual ~NoteBrowsing() = default;
    virtual QCoro::Task<std::optional<NoteRecord>> noteRecord(QUuid id) = 0;
};

}  // namespace vantel
