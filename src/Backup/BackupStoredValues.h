// Values a backup meets that were stored before the stores kept to RecordLimits.
//
// prepare() gives a value the treatment its field gets when it is stored, where the field
// has one: an email's stored subject is cleaned and cut as a new one would be, a mail date
// outside the years 1970 to 9999 is left out as a new one would be, a tag's or list's
// colour this version can't read is none, and a record's time outside those years (a
// clock gone wrong) takes its other time, else the export's, since no store writes such a
// time today. Every other value goes into the document as stored: when one breaks a rule,
// the read-back refuses the file, and explain() turns that refusal into a sentence that
// names the record, the rule and what to change ("The summary of Acme is longer than
// 100,000 characters. Shorten it to back up."). Pure; any thread.
#pragma once

#include "Backup/BackupDocument.h"
#include "Backup/BackupError.h"

#include <QString>

#include <optional>

namespace vantel {

class BackupStoredValues {
public:
    // `nowMs`: the export time, for a note or reference whose stored times are both out of range.
    static void prepare(BackupDocument::Payload& data, std::int64_t nowMs);
    // The sentence for a refusal of this payload that names one of its records; none for
    // any other failure, or a record whose rule it cannot tell.
    static std::optional<QString> explain(const BackupError& refusal, const BackupDocument::Payload& data);
};

}  // namespace vantel
