// Readable failure messages for the Markdown engine's values.
#pragma once

#include <QString>
#include <ostream>

#include "Markdown/MarkdownSpan.h"
#include "Markdown/TextEdit.h"
#include "Markdown/TextRange.h"

namespace vantel {

// GoogleTest finds these overloads through the namespace of the argument, so they have to stay in
// vantel beside the types. The second number is a length, not an end.
inline void PrintTo(const TextRange& range, std::ostream* out) {
    *out << "(" << range.location << ", " << range.length << ")";
}

inline void PrintTo(const TextEdit& edit, std::ostream* out) {
    *out << "replace ";
    PrintTo(edit.range, out);
    *out << " with \"" << edit.replacement.toStdString() << "\", select ";
    PrintTo(edit.selection, out);
}

// The tag's number is the index, so the names must keep the order of the enum, and a new tag needs
// its name at the same place.
inline const char* tagName(MarkdownSpan::Tag tag) {
    static const char* names[] = {"heading",       "taskBox",    "bold",        "italic",
                                  "strike",        "inlineCode", "codeBlock",   "blockquote",
                                  "hangingPrefix", "listMarker", "quoteMarker", "taskDone",
                                  "linkText",      "linkTarget", "syntax",      "rule"};
    return names[static_cast<int>(tag)];
}

// Prints, for example, "heading(2) (0, 8)" or "taskBox(done: true) (2, 3)"; other tags carry no
// detail.
inline void PrintTo(const MarkdownSpan& span, std::ostream* out) {
    *out << tagName(span.kind.tag);
    if (span.kind.tag == MarkdownSpan::Tag::heading) *out << "(" << span.kind.level << ")";
    if (span.kind.tag == MarkdownSpan::Tag::taskBox)
        *out << "(done: " << (span.kind.done ? "true" : "false") << ")";
    *out << " ";
    PrintTo(span.range, out);
}

}  // namespace vantel
