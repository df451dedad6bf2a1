// What a local model's reply holds besides its answer, taken off before the answer is read.
// Servers pass on what the model wrote: reasoning models open with a <think> block, small
// instruct models wrap lists in a Markdown fence, put "Here are the to-dos:" first and a
// pleasantry last, and set keys in bold. None of that is the answer, and nothing of the
// reasoning may be read as one.
#pragma once

#include <QString>

namespace vantel::LocalModelAnswer {

// The answer alone: every line break a line feed, a leading reasoning block (<think>,
// <thinking>, <reasoning>, <thought>; or the reasoning before a lone closing tag) and a
// Markdown code fence around the answer removed. An unclosed reasoning block is all
// reasoning: nothing is left.
QString answerOnly(const QString& reply);

// An answer of "key: value" lines as such: a list marker before a key and Markdown
// emphasis around a key ("**role:** x", "**role**: x") or around a whole value removed.
QString forReading(const QString& reply);

// An answer of action lines as such: before the list, lines that lead into it (ending in
// ":", or headings) removed; after a marked list, the lines that follow its last item; after
// an unmarked one, a closing pleasantry.
QString forTodos(const QString& reply);

}  // namespace vantel::LocalModelAnswer
