#include "LocalModel/LocalModelAnswer.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>
#include <utility>

namespace vantel::LocalModelAnswer {

namespace {

const QStringList reasoningTags = {QStringLiteral("think"), QStringLiteral("thinking"),
                                   QStringLiteral("reasoning"), QStringLiteral("thought")};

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

QString withoutReasoning(QString text) {
    for (;;) {
        const QString rest = withoutLeadingSpace(text);
        bool opened = false;
        for (const QString& tag : reasoningTags) {
            const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
            if (!rest.startsWith(open, Qt::CaseInsensitive)) continue;
            const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
            const qsizetype end = rest.indexOf(close, open.size(), Qt::CaseInsensitive);
            if (end < 0) return {};  // cut off while still reasoning
            text = rest.mid(end + close.size());
            opened = true;
            break;
        }
        if (!opened) break;
    }
    // Some chat templates open the block in the prompt, so the reply holds only its end.
    for (const QString& tag : reasoningTags) {
        const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
        const qsizetype end = text.indexOf(close, 0, Qt::CaseInsensitive);
        if (end >= 0) return text.mid(end + close.size());
    }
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

QString withoutFence(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto fence = fenceOpening(lines[i]);
        if (!fence) continue;
        QStringList inside;
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            if (closesFence(lines[j], fence->first, fence->second)) break;
            inside << lines[j];
        }
        return inside.join(QLatin1Char('\n'));
    }
    return text;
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

bool isMarkedItem(const QString& line) {
    static const QRegularExpression marked(
        QStringLiteral("^[ \\t]*(?:[-*+\\x{2022}]|\\[[ xX]\\]|[0-9]{1,3}[.)])(?:[ \\t]|$)"));
    return marked.match(line).hasMatch();
}

bool leadsIn(const QString& line) {
    const QString trimmed = unwrapped(line.trimmed());
    return trimmed.startsWith(QLatin1Char('#')) || trimmed.endsWith(QLatin1Char(':'));
}

bool isPleasantry(const QString& line) {
    static const QRegularExpression closing(
        QStringLiteral(
            "^(?:let me know if|i hope|hope this|feel free|if you need|if you have any|happy to help|"
            "is there anything else|good luck)"),
        QRegularExpression::CaseInsensitiveOption);
    return closing.match(unwrapped(line.trimmed())).hasMatch();
}

}  // namespace

QString answerOnly(const QString& reply) {
    return withoutFence(withoutReasoning(withLineFeeds(reply)));
}

QString forReading(const QString& reply) {
    QStringList lines = answerOnly(reply).split(QLatin1Char('\n'));
    for (QString& line : lines) line = readingLine(line);
    return lines.join(QLatin1Char('\n'));
}

QString forTodos(const QString& reply) {
    QStringList lines = answerOnly(reply).split(QLatin1Char('\n'));
    auto blank = [](const QString& line) { return line.trimmed().isEmpty(); };
    while (!lines.isEmpty() && blank(lines.last())) lines.removeLast();
    qsizetype first = 0;
    while (first < lines.size() && (blank(lines[first]) || leadsIn(lines[first]))) ++first;
    lines = lines.mid(first);
    qsizetype lastMarked = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (isMarkedItem(lines[i])) lastMarked = i;
    if (lastMarked >= 0)
        lines = lines.mid(0, lastMarked + 1);
    else
        while (!lines.isEmpty() && (blank(lines.last()) || isPleasantry(lines.last()))) lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

}  // namespace vantel::LocalModelAnswer
