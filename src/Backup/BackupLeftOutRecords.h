// A record of the organiser (a list, tag, company, tracker, stage, item, template, saved
// view and the like) that a backup's read-back refused, left out of the snapshot so that
// the rest is backed up. What hangs only from it goes with it, so the written file never
// names a record it lacks; an item's optional link to a left-out company is cleared
// rather than losing the item. The records of one email are left out by the exporter
// itself. Pure; any thread.
#pragma once

#include "Backup/BackupDocument.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>

namespace vantel {

class BackupLeftOutRecords {
public:
    // Whether leaveOut() takes records the reader names with this kind.
    static bool handles(const std::string& kind);
    enum class Left { nothing, value, record };
    // Removes the refused record at `index` of the section the reader calls `kind` (with
    // what depends on it), or only its refused value where the record holds without it
    // (an item's deadline no calendar shows); nothing for a kind this does not handle.
    static Left leaveOut(BackupSnapshot& snapshot, const std::string& kind, std::size_t index);
    // The record as the user knows it ("the tag “Urgent”"), for the left-out sentence.
    static QString name(const BackupSnapshot& snapshot, const std::string& kind, std::size_t index);
};

}  // namespace vantel
