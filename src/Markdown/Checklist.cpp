/*
 * Walks a text line by line, tracking code fences, and passes each open task it meets to a
 * callback. Listing, numbering and ticking all go through that one walk, and numbering and ticking
 * both compare items by canonicalForm(). So an occurrence number from openItems() picks the same
 * item in tick() as long as the text is unchanged.
 */
#include "Markdown/Checklist.h"

#include <QHash>
#include <QStringView>
#include <functional>
#include <optional>

#include "Markdown/TextScanning.h"

namespace vantel {

namespace {

// Calls `visit` with the start of each open task line outside fenced code and its trimmed item
// text; stops early when `visit` returns false.
void forEachOpenTask(QStringView text, const std::function<bool(qsizetype, QStringView)>& visit) {
    // Only a line with an empty box can be an open task: the matcher is made for the first.
    std::optional<TextRegex::Matcher> matcher;
    // Null outside a fence, else the three characters that opened it, so "~~~" does not close a
    // "```" block.
    QStringView fence;
    qsizetype start = 0;
    // `<=` also visits the empty line of an empty text or after a final line feed; `start` then
    // becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        const QStringView line = text.sliced(start, end - start);
        const QStringView trimmed = trimmedOfSpacesAndTabs(line);
        if (!fence.isNull()) {
            if (trimmed.startsWith(fence)) fence = QStringView();
        } else if (trimmed.startsWith(u"```") || trimmed.startsWith(u"~~~")) {
            fence = trimmed.first(3);
        } else if (line.contains(u"[ ]") &&
                   (matcher ? *matcher : matcher.emplace(Checklist::openTask())).find(line)) {
            const QStringView item =
                trimmedOfSpacesAndTabs(line.sliced(matcher->start(1), matcher->length(1)));
            if (!item.isEmpty() && !visit(start, item)) return;
        }
        start = end + 1;
    }
}

}  // namespace

const TextRegex& Checklist::openTask() {
    static const TextRegex regex(QStringLiteral(R"(^[ \t]*(?:[-+*]|\d{1,9}[.)])[ \t]+\[ \][ \t]+(.*)$)"));
    return regex;
}

QStringList Checklist::openLines(const QString& text) {
    QStringList items;
    forEachOpenTask(text, [&](qsizetype, QStringView item) {
        items << item.toString();
        return true;
    });
    return items;
}

std::vector<Checklist::OpenItem> Checklist::openItems(const QString& text) {
    std::vector<OpenItem> items;
    QHash<QString, int> seen;
    forEachOpenTask(text, [&](qsizetype, QStringView item) {
        // Items a, b, a get 0, 0, 1.
        int& count = seen[canonicalForm(item)];
        items.push_back(OpenItem{item.toString(), count++});
        return true;
    });
    return items;
}

std::optional<QString> Checklist::tick(const QString& item, int occurrence, const QString& text) {
    // A negative number would otherwise pass the count test below and tick the first match.
    if (occurrence < 0) return std::nullopt;
    const QString wanted = canonicalForm(item);
    int candidates = 0;
    std::optional<qsizetype> box;
    forEachOpenTask(text, [&](qsizetype lineStart, QStringView found) {
        if (canonicalForm(found) != wanted) return true;
        if (candidates++ < occurrence) return true;
        // Only blanks and the list marker can precede the box, so a "[ ]" within the item's text
        // is never hit first.
        box = text.indexOf(QStringLiteral("[ ]"), lineStart);
        return false;
    });
    if (!box) return std::nullopt;
    QString ticked = text;
    ticked[*box + 1] = u'x';
    return ticked;
}

}  // namespace vantel
