// What a stored value keeps to, field by field, so that every backup of it reads back.
// The stores refuse a value outside its entry (or cut it, where that is the field's own
// rule) before they write it; the backup reader checks a file against the same entries;
// and a backup that meets a value stored before an entry held names it by that entry.
//
// Every length carries its counting unit: Unicode scalars, user-perceived characters
// (extended grapheme clusters) or UTF-8 bytes. A limit of 0 least means the text may be
// empty. Pure and thread-safe.
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

namespace vantel::RecordLimits {

enum class Unit { scalars, characters, utf8Bytes };

struct Length {
    Unit unit;
    qsizetype least;
    qsizetype most;
};

qsizetype measure(Unit unit, const QString& text);
// The same over UTF-8 that is already known to be valid.
qsizetype measure(Unit unit, std::string_view utf8);
bool fits(const Length& length, const QString& text);
bool fits(const Length& length, std::string_view utf8);

// Times: milliseconds since 1970 from 1970-01-01T00:00:00Z to 9999-12-31T23:59:59Z;
// reminder moments are whole seconds over the same span.
inline constexpr std::int64_t lastMillisecond = 253'402'300'799'000;
inline constexpr std::int64_t lastSecond = 253'402'300'799;
constexpr bool isTime(std::int64_t milliseconds) {
    return milliseconds >= 0 && milliseconds <= lastMillisecond;
}
constexpr bool isTimeInSeconds(std::int64_t seconds) {
    return seconds >= 0 && seconds <= lastSecond;
}

// Sort keys are kept within -bound to bound.
inline constexpr std::int64_t listSortKeys =
    1'000'000'000'000'000;  // list memberships, saved views, note templates
inline constexpr std::int64_t trackerSortKeys =
    1'000'000'000;  // trackers, stages, fields, checklist entries, snippets
constexpr bool isSortKey(std::int64_t key, std::int64_t bound) {
    return key >= -bound && key <= bound;
}

// Names of lists, tags, saved views, templates, snippets, companies, trackers, stages,
// fields and item companies, once cleaned.
inline constexpr Length name{Unit::scalars, 1, 80};
// An email's stored subject.
inline constexpr Length labelTitle{Unit::scalars, 1, 500};
// Note-like texts. Notes and the bodies of templates and snippets must also hold more
// than white space; the others need only one byte.
inline constexpr Length noteContent{Unit::scalars, 1, 100'000};
inline constexpr Length noteVersionContent = noteContent;
inline constexpr Length personCard = noteContent;
inline constexpr Length companySummary = noteContent;
inline constexpr Length templateBody = noteContent;
inline constexpr Length snippetBody = noteContent;
// Company keys, company domains, alias keys and role keys: no "@" and no scalar below
// U+0020 besides.
inline constexpr Length companyKey{Unit::utf8Bytes, 1, 300};
// An item's role, once cleaned.
inline constexpr Length role{Unit::characters, 1, 80};
// What an item's email asks for: at most maxAsks texts, none holding "@".
inline constexpr Length ask{Unit::characters, 0, 100};
inline constexpr int maxAsks = 10;
// A checklist entry, once its white space is collapsed.
inline constexpr Length checklistText{Unit::characters, 1, 200};
// The old and new values of an item's history entry, neither holding "@".
inline constexpr Length historyText{Unit::characters, 0, 200};
// A stored field value.
inline constexpr Length fieldValue{Unit::scalars, 1, 200};
// Attachments.
inline constexpr Length attachmentName{Unit::characters, 1, 255};
inline constexpr Length attachmentType{Unit::characters, 1, 255};
inline constexpr std::int64_t attachmentBytes = 10'485'760;
// A saved view's stored definition.
inline constexpr Length savedViewDefinition{Unit::utf8Bytes, 2, 4096};
// The application version a backup names.
inline constexpr Length appVersion{Unit::characters, 0, 64};

// A company key, domain, alias key or role key: within companyKey, no "@", no scalar
// below U+0020 (U+007F passes).
bool isKey(const QString& text);
bool isKey(std::string_view utf8);
// A cleaned company name that may be stored: it holds no "@".
bool isCompanyName(const QString& cleaned);

}  // namespace vantel::RecordLimits
