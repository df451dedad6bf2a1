// Which of the loaded emails a saved view shows, in the loaded order (the filter's own
// order is not used). Days are calendar days in `zone`; a view whose definition could not
// be read shows none.
#pragma once

#include "Home/Model/JudgedScreen.h"
#include "Notes/Organizer/EmailTagServing.h"
#include "Notes/Organizer/SavedViewRecord.h"
#include "Notes/Organizer/TagRecord.h"
#include "Notes/Organizer/ThreadItem.h"

#include <QTimeZone>

#include <optional>
#include <vector>

namespace vantel {

// `tags` are the tags that exist now: a view's deleted tags are left out of its conditions.
std::vector<ThreadItem> savedViewItems(const SavedViewRecord& view, std::vector<ThreadItem> emails,
                                       const std::vector<TagRecord>& tags, Clock::WallTime now,
                                       const QTimeZone& zone);

// The first `rows` of savedViewItems() over the loaded emails, told from their keys (in the
// loaded order): the keys rule out the emails their status, due day, date or tags leave out.
// For a view with words, the rest are read by `words` (their subjects and notes only) a few
// at a time and judged, and only the screen's are read whole by `read`; without words, the
// first the keys let through are read whole. Nothing when the view shows nothing by its
// definition, when a read fails or misses an email, or once `most` emails are read without
// filling the screen.
std::optional<std::vector<ThreadItem>> savedViewScreen(const SavedViewRecord& view,
                                                       const std::vector<EmailKey>& keys,
                                                       const EmailRowsRead& words, const EmailRowsRead& read,
                                                       const std::vector<TagRecord>& tags,
                                                       Clock::WallTime now, const QTimeZone& zone, int rows,
                                                       int most);

}  // namespace vantel
