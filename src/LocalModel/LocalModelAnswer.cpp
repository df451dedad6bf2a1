#include "LocalModel/LocalModelAnswer.h"

#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <utility>

namespace vantel::LocalModelAnswer {

namespace {

struct Block {
    QString open;
    QString close;
};

const QList<Block>& reasoningBlocks() {
    static const QList<Block> blocks = {
        {QStringLiteral("<think>"), QStringLiteral("</think>")},
        {QStringLiteral("<thinking>"), QStringLiteral("</thinking>")},
        {QStringLiteral("<reasoning>"), QStringLiteral("</reasoning>")},
        {QStringLiteral("<thought>"), QStringLiteral("</thought>")},
        {QStringLiteral("[THINK]"), QStringLiteral("[/THINK]")},
    };
    return blocks;
}

QString withLineFeeds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QChar c : {QChar(0x0B), QChar(0x0C), QChar(0x85), QChar(0x2028), QChar(0x2029)})
        text.replace(c, QLatin1Char('\n'));
    return text;
}

QString withoutLeadingSpace(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace()) ++start;
    return text.mid(start);
}

bool blank(const QString& text) {
    return text.trimmed().isEmpty();
}

// Channel markup ("<|channel|>analysis<|message|>…<|end|><|start|>assistant<|channel|>final
// <|message|>…"): the last message in the final channel; none when there is none, as in a
// reply cut off while the model was still in its analysis.
std::optional<QString> finalChannel(const QString& text) {
    static const QString channel = QStringLiteral("<|channel|>");
    static const QString message = QStringLiteral("<|message|>");
    static const QRegularExpression messageEnd(QStringLiteral("<\\|(?:end|return|call|start|channel)\\|>"));
    std::optional<QString> found;
    for (qsizetype at = text.indexOf(channel); at >= 0; at = text.indexOf(channel, at + channel.size())) {
        const qsizetype body = text.indexOf(message, at);
        if (body < 0) break;
        // "final", or "final to=…" or "final<|constrain|>…" on some templates
        const QString name = text.mid(at + channel.size(), body - at - channel.size()).trimmed();
        const qsizetype start = body + message.size();
        const auto end = messageEnd.match(text, start);
        const QString content = text.mid(start, end.hasMatch() ? end.capturedStart() - start : -1);
        if (name.section(QRegularExpression(QStringLiteral("[\\s<]")), 0, 0)
                .compare(QLatin1String("final"), Qt::CaseInsensitive) == 0)
            found = content;
    }
    return found;
}

// The text after every reasoning block; none when nothing but reasoning is there.
std::optional<QString> withoutReasoning(QString text) {
    if (text.contains(QLatin1String("<|channel|>"))) {
        std::optional<QString> final = finalChannel(text);
        if (!final || blank(*final)) return std::nullopt;
        return final;
    }
    bool reasoned = false;
    for (;;) {
        const QString rest = withoutLeadingSpace(text);
        bool opened = false;
        for (const Block& block : reasoningBlocks()) {
            if (!rest.startsWith(block.open, Qt::CaseInsensitive)) continue;
            const qsizetype end = rest.indexOf(block.close, block.open.size(), Qt::CaseInsensitive);
            if (end < 0) return std::nullopt;  // cut off while still reasoning
            text = rest.mid(end + block.close.size());
            opened = reasoned = true;
            break;
        }
        if (!opened) break;
    }
    // Some chat templates open the block in the prompt, so the reply holds only its end.
    qsizetype after = -1;
    for (const Block& block : reasoningBlocks()) {
        const qsizetype end = text.lastIndexOf(block.close, -1, Qt::CaseInsensitive);
        if (end >= 0) after = std::max(after, end + block.close.size());
    }
    if (after >= 0) {
        text = text.mid(after);
        reasoned = true;
    }
    if (reasoned && blank(text)) return std::nullopt;
    return text;
}

// "```", "```markdown", "~~~ text": the fence's character and length; none for other lines.
std::optional<std::pair<QChar, qsizetype>> fenceOpening(const QString& line) {
    static const QRegularExpression shape(QStringLiteral("^[ \\t]{0,3}(`{3,}|~{3,})[ \\t]*[^`\\s]*[ \\t]*$"));
    const auto match = shape.match(line);
    if (!match.hasMatch()) return std::nullopt;
    return std::pair(match.captured(1)[0], match.capturedLength(1));
}

bool closesFence(const QString& line, QChar character, qsizetype length) {
    const QString trimmed = line.trimmed();
    if (trimmed.size() < length) return false;
    for (const QChar c : trimmed)
        if (c != character) return false;
    return true;
}

// The index of the line that closes the fence opened at `open`, or the line count.
qsizetype fenceEnd(const QStringList& lines, qsizetype open) {
    const auto fence = fenceOpening(lines[open]);
    qsizetype end = open + 1;
    while (end < lines.size() && !closesFence(lines[end], fence->first, fence->second)) ++end;
    return end;
}

// Emphasis or code marks wrapping the whole text, taken off once.
QString unwrapped(const QString& text) {
    for (const char* mark : {"**", "__", "*", "_", "`"}) {
        const QString m = QString::fromLatin1(mark);
        if (text.size() > 2 * m.size() && text.startsWith(m) && text.endsWith(m))
            return text.mid(m.size(), text.size() - 2 * m.size()).trimmed();
    }
    return text;
}

const QRegularExpression& listMarker() {
    static const QRegularExpression marker(QStringLiteral("^(?:[-*+\\x{2022}]|[0-9]{1,2}[.)])[ \\t]+"));
    return marker;
}

bool isMarkedItem(const QString& line) {
    static const QRegularExpression marked(
        QStringLiteral("^[ \\t]*(?:[-*+\\x{2022}]|\\[[ xX]\\]|[0-9]{1,3}[.)])(?:[ \\t]|$)"));
    return marked.match(line).hasMatch();
}

QRegularExpression caseless(const char* pattern) {
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption);
}

// A line that introduces the answer rather than being part of it: a heading, a line ending
// in ":", an acknowledgement on its own ("Sure!"), or, when more follows, an opening that
// speaks of the list ("Based on the email, here is what you need to do."). Such an opening
// with nothing after it is the answer ("Based on the email, finish the onboarding tasks").
bool leadsIn(const QString& line, bool followed = true) {
    if (isMarkedItem(line)) return false;
    const QString trimmed = unwrapped(line.trimmed());
    if (trimmed.startsWith(QLatin1Char('#')) || trimmed.endsWith(QLatin1Char(':'))) return true;
    static const QRegularExpression acknowledgement = caseless(
        "^(?:sure|certainly|of course|okay|ok|alright|all right|absolutely|great|got it|no problem|yes|"
        "understood|gladly|happy to help|here you go|here it is)(?:[ ,]+(?:thing|here you go|no problem|"
        "happy to help))?[ \\t]*[!.,]*$");
    if (acknowledgement.match(trimmed).hasMatch()) return true;
    static const QRegularExpression opening = caseless(
        "^(?:(?:sure|certainly|of course|okay|ok|alright|absolutely|great)[!.,]*\\s+)?"
        "(?:here(?:'s|\\x{2019}s| is| are|'re)|below (?:is|are)|these are|the following|based on|according "
        "to|"
        "from (?:the|this|your) (?:email|message)|after (?:reading|reviewing|looking)|looking at|having read|"
        "upon reading|in (?:the|this) (?:email|message)|i(?:'ve| have)? (?:found|extracted|identified|read|"
        "listed|pulled|noted)|i've (?:found|extracted|identified|read|listed)|the email (?:asks|requests|"
        "mentions|lists|contains|has|includes))\\b");
    static const QRegularExpression aboutTheList = caseless(
        "\\b(?:here(?:'s|\\x{2019}s| is| are|'re)|following|below|to-?dos?|action items?|tasks?|things?|"
        "steps|items|what (?:you|the reader|the recipient|is|needs|need|the email)\\b)");
    return followed && opening.match(trimmed).hasMatch() && aboutTheList.match(trimmed).hasMatch();
}

// A closing line: a pleasantry, a wish, an offer of more help, or a look back at the list.
bool signsOff(const QString& line) {
    static const QRegularExpression closing = caseless(
        "^(?:let me know|i hope|hope (?:this|that|it)|feel free|if you (?:need|have|want|'d like|would like)|"
        "happy to help|glad to help|is there anything|anything else|good luck|best of luck|all the best|"
        "best(?: regards| wishes)?[,!.]*$|cheers|thanks?(?: you)?[,!.]*$|you're welcome|"
        "have a (?:great|good|nice|wonderful)|enjoy|would you like|do you want|shall i|i can (?:also|help)|"
        "(?:these|those) are (?:all |the )|that(?:'s| is) (?:all|it|everything)|this covers)");
    return closing.match(unwrapped(line.trimmed())).hasMatch();
}

// `kept`: lines that are part of the answer whatever their shape.
void dropLeadIn(QStringList& lines, const std::function<bool(const QString&)>& kept = {}) {
    qsizetype last = lines.size() - 1;
    while (last >= 0 && blank(lines[last])) --last;
    qsizetype first = 0;
    while (first < lines.size() && (blank(lines[first]) || leadsIn(lines[first], first < last)) &&
           !(kept && kept(lines[first])))
        ++first;
    lines = lines.mid(first);
}

void dropBlankEnd(QStringList& lines) {
    while (!lines.isEmpty() && blank(lines.last())) lines.removeLast();
}

void dropSignOff(QStringList& lines) {
    dropBlankEnd(lines);
    while (!lines.isEmpty() && signsOff(lines.last())) {
        lines.removeLast();
        dropBlankEnd(lines);
    }
}

// A fence that holds the whole answer, with at most lines leading into it before and
// closing lines after, gives its inside; any other text is kept as it is.
QString withoutWholeFence(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype open = 0;
    while (open < lines.size() && !fenceOpening(lines[open])) ++open;
    if (open == lines.size()) return text;
    for (qsizetype i = 0; i < open; ++i)
        if (!blank(lines[i]) && !leadsIn(lines[i])) return text;
    const qsizetype end = fenceEnd(lines, open);
    for (qsizetype i = end + 1; i < lines.size(); ++i)
        if (!blank(lines[i]) && !signsOff(lines[i])) return text;
    return lines.mid(open + 1, end - open - 1).join(QLatin1Char('\n'));
}

QString readingLine(const QString& line) {
    QString rest = line.trimmed();
    rest.remove(listMarker());
    // "**role:** x", "**role**: x", "`role`: x"
    static const QRegularExpression emphasisedKey(
        QStringLiteral("^(\\*\\*|__|\\*|_|`)[ \\t]*([^*_`:\\n]+?)[ \\t]*(:?)[ \\t]*\\1[ \\t]*(:?)(.*)$"));
    const auto match = emphasisedKey.match(rest);
    if (!match.hasMatch() || match.capturedLength(3) + match.capturedLength(4) != 1) return rest;
    return match.captured(2) + QStringLiteral(": ") + unwrapped(match.captured(5).trimmed());
}

// The value of a "key: value" line; none when the line has no key.
std::optional<QString> valueOf(const QString& line) {
    qsizetype start = 0;
    while (start < line.size() && line[start] == QLatin1Char(':')) ++start;
    const qsizetype colon = line.indexOf(QLatin1Char(':'), start);
    if (colon <= start) return std::nullopt;
    return line.mid(colon + 1).trimmed();
}

}  // namespace

QString withReasoning(const QString& reasoning, const QString& content) {
    if (blank(reasoning)) return content;
    QString kept = reasoning;
    kept.remove(QStringLiteral("</think>"), Qt::CaseInsensitive);
    return QStringLiteral("<think>") + kept + QStringLiteral("</think>") + content;
}

std::optional<QString> answerOnly(const QString& reply) {
    const std::optional<QString> answer = withoutReasoning(withLineFeeds(reply));
    if (!answer) return std::nullopt;
    return withoutWholeFence(*answer);
}

bool saysNothing(const QString& text) {
    QString bare = text;
    bare.remove(QRegularExpression(QStringLiteral("[*_`]")));
    bare = bare.trimmed();
    static const QRegularExpression nothing = caseless(
        "^(?:(?:there\\s+(?:is|are|was|were)|i\\s+(?:found|see|can\\s+see|could\\s+find)|i've\\s+found)\\s+)?"
        "(?:none(?:\\s+(?:found|needed|required|given|specified|mentioned|listed|stated|provided|identified|"
        "at this time|for now))?"
        "|nothing(?:\\s+(?:to\\s+do|to\\s+be\\s+done|needed|required|found|else|specific|mentioned|"
        "actionable|"
        "to\\s+add|to\\s+report))?"
        "|no(?:\\s+(?:specific|clear|further|other|open|explicit|particular|new|actionable))?\\s+"
        "(?:action\\s+items?|actions?|to-?\\s?dos?|tasks?|requests?|deadlines?|dates?|next\\s+steps?|steps?|"
        "company|role|stage|items?)(?:\\s+(?:is|are))?(?:\\s+(?:needed|required|found|mentioned|given|listed|"
        "specified|stated|identified|necessary|here|for\\s+you))*"
        "|n/?a|nil|unknown|unspecified|not\\s+applicable|not\\s+available"
        "|not\\s+(?:specified|mentioned|given|stated|provided|listed|included|found|known|clear|identified))"
        "(?:\\s+(?:in|by|from)\\s+(?:the|this)\\s+(?:email|message|text))?"
        "(?:\\s*(?:[-\\x{2013}\\x{2014}:;,(.!\\x{2026}].*)?)$");
    return nothing.match(bare).hasMatch();
}

std::optional<QString> forReading(const QString& reply) {
    const std::optional<QString> answer = answerOnly(reply);
    if (!answer) return std::nullopt;
    QStringList lines = answer->split(QLatin1Char('\n'));
    // "role: Intern:" leads into nothing: a line with a value is the answer's.
    dropLeadIn(lines, [](const QString& line) {
        const std::optional<QString> value = valueOf(readingLine(line));
        return value && !value->isEmpty();
    });
    dropSignOff(lines);
    QStringList read;
    bool answered = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (fenceOpening(lines[i])) {
            // After the answer's lines a fence quotes the email: none of it is the answer.
            const qsizetype end = fenceEnd(lines, i);
            if (!answered)
                for (qsizetype j = i + 1; j < end; ++j) read << readingLine(lines[j]);
            i = end;
            continue;
        }
        const QString line = readingLine(lines[i]);
        const std::optional<QString> value = valueOf(line);
        if (value && saysNothing(*value)) continue;
        if (value && !value->isEmpty()) answered = true;
        read << line;
    }
    return read.join(QLatin1Char('\n'));
}

std::optional<QString> forTodos(const QString& reply) {
    const std::optional<QString> answer = answerOnly(reply);
    if (!answer) return std::nullopt;
    QStringList lines = answer->split(QLatin1Char('\n'));
    dropLeadIn(lines);
    // A fence inside the list belongs to the item before it: a command to run, say.
    QStringList items;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!fenceOpening(lines[i])) {
            items << lines[i];
            continue;
        }
        const qsizetype end = fenceEnd(lines, i);
        QStringList code;
        for (qsizetype j = i + 1; j < end; ++j)
            if (!blank(lines[j])) code << lines[j].trimmed();
        qsizetype item = items.size() - 1;
        while (item >= 0 && blank(items[item])) --item;
        if (item >= 0 && !code.isEmpty())
            items[item] = items[item].trimmed() + QStringLiteral(" `") + code.join(QStringLiteral("; ")) +
                          QLatin1Char('`');
        else
            items << lines.mid(i + 1, end - i - 1);
        i = end;
    }
    // "2. Book the room\n   before Friday": an indented line goes on with the item above it.
    for (qsizetype i = 1; i < items.size();) {
        const QString& line = items[i];
        const bool indented =
            !line.isEmpty() && (line[0] == QLatin1Char(' ') || line[0] == QLatin1Char('\t'));
        if (!indented || blank(line) || isMarkedItem(line) || !isMarkedItem(items[i - 1])) {
            ++i;
            continue;
        }
        QString& item = items[i - 1];
        while (!item.isEmpty() && item.back().isSpace()) item.chop(1);
        item += QLatin1Char(' ') + line.trimmed();
        items.removeAt(i);
    }
    dropBlankEnd(items);
    qsizetype lastMarked = -1;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (isMarkedItem(items[i])) lastMarked = i;
    if (lastMarked >= 0) {
        // After a marked list only what closes it follows; headings inside it are no items.
        items = items.mid(0, lastMarked + 1);
        items.removeIf([](const QString& line) { return !isMarkedItem(line) && leadsIn(line); });
    } else {
        dropSignOff(items);
    }
    // "None, but reply to Ana if you go": a task after all.
    static const QRegularExpression butATask = caseless(
        "[-\\x{2013}\\x{2014}:;,(.!\\x{2026}]\\s*(?:but|except|however|apart from|other than|unless)\\b");
    // "No deadline: update the portfolio": a task without a date, not a "nothing".
    static const QRegularExpression detailThenTask = caseless(
        "^no\\s+(?:\\w+\\s+)?(?:deadlines?|dates?|company|role|stage)\\b[^-\\x{2013}\\x{2014}:;,(]*"
        "[-\\x{2013}\\x{2014}:;,(]\\s*\\p{L}");
    items.removeIf([](const QString& line) {
        QString item = line.trimmed();
        item.remove(
            QRegularExpression(QStringLiteral("^(?:[-*+\\x{2022}][ \\t]*)?(?:\\[[ xX]\\][ \\t]*)?"
                                              "(?:[0-9]{1,3}[.)][ \\t]+)?")));
        return saysNothing(item) && !butATask.match(item).hasMatch() &&
               !detailThenTask.match(item).hasMatch();
    });
    return items.join(QLatin1Char('\n'));
}

}  // namespace vantel::LocalModelAnswer
