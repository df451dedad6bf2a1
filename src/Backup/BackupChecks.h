// Small rules the record checks share.
#pragma once

#include "Backup/BackupError.h"
#include "Notes/RecordLimits.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantel::backupchecks {

constexpr const char* builtInTrackerId = "11111111-1111-4111-8111-111111111111";

inline bool validTime(std::int64_t t) {
    return RecordLimits::isTime(t);
}
inline bool validTime(const std::optional<std::int64_t>& t) {
    return !t || validTime(*t);
}
inline bool validSeconds(std::int64_t t) {
    return RecordLimits::isTimeInSeconds(t);
}
inline bool withinMagnitude(std::int64_t v, std::int64_t bound) {
    return RecordLimits::isSortKey(v, bound);
}
inline bool fits(const RecordLimits::Length& length, const std::string& text) {
    return RecordLimits::fits(length, std::string_view(text));
}

inline QString q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string s(const QString& text) {
    return text.toStdString();
}

// Unicode scalars of UTF-8 text (the decoder has already refused invalid UTF-8).
inline std::int64_t scalarCount(const std::string& text) {
    return RecordLimits::measure(RecordLimits::Unit::scalars, std::string_view(text));
}
// User-perceived characters.
inline std::int64_t graphemeCount(const std::string& text) {
    return RecordLimits::measure(RecordLimits::Unit::characters, std::string_view(text));
}
// Empty once white space and line breaks are trimmed from both ends.
bool isBlank(const std::string& text);
// One of the built-in stages' stored texts, exactly.
bool isBuiltInStage(const std::string& stage);
// 64 characters of 0-9 and a-f.
bool isSenderKey(const std::string& text);
// 1 to 300 UTF-8 bytes, no "@", no scalar below U+0020.
inline bool isValidKey(const std::string& text) {
    return RecordLimits::isKey(std::string_view(text));
}
// Standard Base64 with padding and nothing else; the decoded size, or nothing.
std::optional<std::int64_t> base64DecodedSize(const std::string& text);

// "kind n predicate" as the reader's invalid(_:) error.
[[noreturn]] void fail(const char* kind, std::size_t index, const char* predicate);
[[noreturn]] void fail(const QString& sentence);
// A sentence of its own about one record, which the error still names.
[[noreturn]] void failRecord(const char* kind, std::size_t index, const QString& sentence);

// For a loop's catch around one record's checks: while a RefusalCollector lives on this
// thread, the record's refusal is noted and the loop goes on with the next record (the
// refused one is left out of the result); any other failure, or any failure outside a
// collecting read, is thrown on.
void skipRefused(const BackupError& refusal);

// A read that notes every refused record instead of ending at the first.
class RefusalCollector {
public:
    RefusalCollector();
    ~RefusalCollector();
    RefusalCollector(const RefusalCollector&) = delete;
    RefusalCollector& operator=(const RefusalCollector&) = delete;
    std::vector<BackupError>& refusals() { return refusals_; }

private:
    std::vector<BackupError> refusals_;
    RefusalCollector* outer_;
};

// A section that older backups do not have reads as empty.
template <typename T>
const std::vector<T>& orEmpty(const std::optional<std::vector<T>>& section) {
    static const std::vector<T> empty;
    return section ? *section : empty;
}

}  // namespace vantel::backupchecks
