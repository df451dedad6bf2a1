// The first screen of a list whose emails are judged on their whole rows, from candidates its
// keys let through: only those are read, a screen's worth at a time, until the screen is full.
#pragma once

#include "Notes/Organizer/ThreadItem.h"

#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vantel {

// The rows of these emails, in any order; nothing when the read failed.
using EmailRowsRead = std::function<std::optional<std::vector<ThreadItem>>(const std::vector<QUuid>&)>;
// Of rows read in the list's order, those the list keeps, in that order.
using RowsJudged = std::function<std::vector<ThreadItem>(std::vector<ThreadItem>)>;

// The first `rows` emails `judge` keeps of `candidates` (in the list's order), fewer when the
// candidates end first. Nothing when a read fails or misses an email, or once `most` emails
// are read without filling the screen.
std::optional<std::vector<ThreadItem>> judgedScreen(const std::vector<QUuid>& candidates,
                                                    const EmailRowsRead& read, const RowsJudged& judge,
                                                    int rows, int most);

}  // namespace vantel
