// What a local model's reply holds besides its answer, taken off before the answer is read.
// Servers pass on what the model wrote: reasoning models open with a <think> or [THINK]
// block, or write in analysis and final channels, or the server hands the reasoning over
// apart from the answer; small instruct models wrap lists in a Markdown fence, put "Sure!"
// and "Here are the to-dos:" first and a pleasantry last, set keys in bold and say "None."
// or "N/A" when there is nothing. None of that is the answer, and nothing of the reasoning
// may be read as one.
#pragma once

#include <QString>

#include <optional>

namespace vantel::LocalModelAnswer {

// The reply text with reasoning the server handed over apart (a "reasoning" or
// "reasoning_content" field) put back in front as a <think> block, so that one reader
// takes it off again.
QString withReasoning(const QString& reasoning, const QString& content);

// The final answer alone: every line break a line feed, reasoning (<think> and its kin,
// [THINK], the analysis channel; or the reasoning before a lone closing tag) removed, and a
// Markdown code fence that holds the whole answer unwrapped. None when the reply holds
// reasoning and no answer, or was cut off while still reasoning.
std::optional<QString> answerOnly(const QString& reply);

// An answer of "key: value" lines as such: a list marker before a key and Markdown
// emphasis around a key ("**role:** x", "**role**: x") or around a whole value removed;
// lines whose value says there is nothing ("N/A", "Not mentioned in the email") and fenced
// quotes inside the answer left out.
std::optional<QString> forReading(const QString& reply);

// An answer of action lines as such: lines that lead into the list and close it removed,
// a fence inside the list kept with the item it belongs to, and lines that say there is
// nothing to do ("None.", "No action items.") left out.
std::optional<QString> forTodos(const QString& reply);

// Whether a line or value says there is nothing ("None.", "**None**", "N/A", "Nothing to
// do.", "Not specified", "None - the email is only informational.").
bool saysNothing(const QString& text);

}  // namespace vantel::LocalModelAnswer
