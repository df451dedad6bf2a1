// A line of Markdown as a reader sees it, for previews, rows and timelines: without its
// markers (heading signs, list and quote marks, task boxes, emphasis, code ticks), links by
// their text alone, backslash escapes resolved and runs of spaces collapsed.
#pragma once

#include <QString>

namespace vantel::MarkdownPlainText {

QString line(const QString& markdown);

}  // namespace vantel::MarkdownPlainText
