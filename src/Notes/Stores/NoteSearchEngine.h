// Searching note texts and making one-line previews of them. Pure functions, safe
// from any thread. Characters are user-perceived characters; ranges are UTF-16.
#pragma once

#include "Support/TextRange.h"

#include <QString>

#include <optional>

namespace vantel {

namespace NoteSearchEngine {

// The query trimmed of white space and line breaks; nothing when that is empty.
std::optional<QString> normalizedQuery(const QString& text);

// The first occurrence of `query` in `note`, ignoring case, accents and width.
std::optional<TextRange> firstMatch(const QString& query, const QString& note);

// The text without task boxes, list and quote prefixes, link targets, syntax
// characters and rules, on one line with single spaces.
QString strippingMarkdown(const QString& markdown);

// The first line that has text once its Markdown is stripped, cut to `limit`
// characters with "…"; "(No text)" when no line has text.
QString preview(const QString& note, qsizetype limit);

}  // namespace NoteSearchEngine

}  // namespace vantel
