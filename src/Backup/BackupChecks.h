// Small rules the record checks share.
#pragma once

#include "Backup/BackupError.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace vantel::backupchecks {

constexpr std::int64_t maxTimeMs = 253'402'300'799'000;
constexpr std::int64_t maxTimeSeconds = 253'402'300'799;
constexpr const char* builtInTrackerId = "11111111-1111-4111-8111-111111111111";

inline bool validTime(std::int64_t t) { return t >= 0 && t <= maxTimeMs; }
inline bool validTime(const std::optional<std::int64_t>& t) { return !t || validTime(*t); }
inline bool validSeconds(std::int64_t t) { return t >= 0 && t <= maxTimeSeconds; }
inline bool withinMagnitude(std::int64_t v, std::int64_t bound) { return v >= -bound && v <= bound; }

inline QString q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string s(const QString& text) { return text.toStdString(); }

// Unicode scalars of UTF-8 text (the decoder has already refused invalid UTF-8).
std::int64_t scalarCount(const std::string& text);
// User-perceived characters.
std::int64_t graphemeCount(const std::string& text);
// Empty once white space and line breaks are trimmed from both ends.
bool isBlank(const std::string& text);
// 64 characters of 0-9 and a-f.
bool isSenderKey(const std::string& text);
// 1 to 300 UTF-8 bytes, no "@", no scalar below U+0020.
bool isValidKey(const std::string& text);
// Standard Base64 with padding and nothing else; the decoded size, or nothing.
std::optional<std::int64_t> base64DecodedSize(const std::string& text);

// "kind n predicate" as the reader's invalid(_:) error.
[[noreturn]] void fail(const char* kind, std::size_t index, const char* predicate);
[[noreturn]] void fail(const QString& sentence);

}  // namespace vantel::backupchecks
