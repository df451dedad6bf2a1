// Which of the loaded emails a saved view shows, in the loaded order (the filter's own
// order is not used). Days are calendar days in `zone`; a view whose definition could not
// be read shows none.
#pragma once

#include "Notes/Organizer/SavedViewRecord.h"
#include "Notes/Organizer/TagRecord.h"
#include "Notes/Organizer/ThreadItem.h"

#include <QTimeZone>

#include <vector>

namespace vantel {

// `tags` are the tags that exist now: a view's deleted tags are left out of its conditions.
std::vector<ThreadItem> savedViewItems(const SavedViewRecord& view, std::vector<ThreadItem> emails,
                                       const std::vector<TagRecord>& tags, Clock::WallTime now,
                                       const QTimeZone& zone);

}  // namespace vantel
