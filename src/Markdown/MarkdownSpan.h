// One recognised Markdown element of a note: a typed range of the whole text in UTF-16 units.
// Content kinds (bold, a link's text, a heading line ...) cover their delimiters; the delimiters
// are covered again by `syntax` spans.
#pragma once

#include "Markdown/TextRange.h"

namespace vantel {

struct MarkdownSpan {
    // In declaration order; `heading` carries its level and `taskBox` whether it is ticked.
    enum class Tag {
        heading,
        taskBox,
        bold,
        italic,
        strike,
        inlineCode,
        codeBlock,
        blockquote,
        hangingPrefix,
        listMarker,
        quoteMarker,
        taskDone,
        linkText,
        linkTarget,
        syntax,
        rule,
    };

    struct Kind {
        Tag tag = Tag::syntax;
        int level = 0;      // heading: the number of "#", 1 to 6
        bool done = false;  // taskBox: the box holds "x" or "X"

        constexpr Kind(Tag tag = Tag::syntax) : tag(tag) {}
        static constexpr Kind heading(int level) {
            Kind kind(Tag::heading);
            kind.level = level;
            return kind;
        }
        static constexpr Kind taskBox(bool done) {
            Kind kind(Tag::taskBox);
            kind.done = done;
            return kind;
        }
        bool operator==(const Kind&) const = default;
    };

    TextRange range;
    Kind kind;

    bool operator==(const MarkdownSpan&) const = default;
};

}  // namespace vantel
