/*
 * Turns a script text into a JSON query and a time limit, or refuses it. Scripts without
 * parameters are compared as they stand; for the others, values are picked out of telling lines,
 * the script is built again from them and the two texts are compared whole. That comparison lets
 * the picking be loose: a wrongly picked value leads to a different text and a refusal, not to a
 * wrong query.
 */
#include "Mail/ReadingScripts.h"

#include "Mail/DecimalInteger.h"
#include "Mail/MailAccountAliases.h"
#include "Mail/MailScanSource.h"
#include "Mail/MessageDetailsReader.h"

#include <QStringList>

namespace vantel {

namespace {

using nlohmann::json;
using std::chrono::seconds;

// The value between `prefix` and `suffix` of the first line that has both.
std::optional<QString> between(const QStringList& lines, const QString& prefix, const QString& suffix) {
    // The size test keeps prefix and suffix from overlapping. With prefix "ab" and suffix "bc",
    // the line "abc" passes the first two tests, but 3 < 4 rejects it; mid() would otherwise get
    // the length -1, which means the rest of the line.
    for (const QString& line : lines)
        if (line.startsWith(prefix) && line.endsWith(suffix) && line.size() >= prefix.size() + suffix.size())
            return line.mid(prefix.size(), line.size() - prefix.size() - suffix.size());
    return std::nullopt;
}

std::optional<QString> literalBetween(const QStringList& lines, const QString& prefix,
                                      const QString& suffix) {
    const auto literal = between(lines, prefix, suffix);
    return literal ? ReadingScripts::unliteral(*literal) : std::nullopt;
}

std::string scriptUtf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

std::optional<QString> ReadingScripts::unliteral(QStringView literal) {
    // A lone quote both starts and ends with a quote, hence the minimum of two characters. The
    // literal "" gives an empty text, not nullopt.
    if (literal.size() < 2 || !literal.startsWith(u'"') || !literal.endsWith(u'"')) return std::nullopt;
    QString text;
    for (qsizetype i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] == u'\\') {
            // A backslash just before the last quote escapes that quote, so the literal is not
            // closed: in "a\" (size 4) the backslash is at 2, and 2 + 2 >= 4 refuses it.
            if (i + 2 >= literal.size()) return std::nullopt;
            ++i;
        } else if (literal[i] == u'"') {
            return std::nullopt;
        }
        text += literal[i];
    }
    return text;
}

std::optional<ReadingScriptQuery> ReadingScripts::recognise(const QString& script) {
    if (script == MailAccountAliases::script()) return ReadingScriptQuery{{{"kind", "aliases"}}, seconds(10)};
    if (script == MailScanSource::mailboxesScript())
        return ReadingScriptQuery{{{"kind", "mailboxes"}}, seconds(10)};
    const QStringList lines = script.split(u'\n');

    if (const auto id = literalBetween(lines, QStringLiteral("if (message id of m) is not "),
                                       QStringLiteral(" then return \"X\""))) {
        // A script with the message id line is either this one or refused; the forms below are not
        // tried.
        if (script != MessageDetailsReader::script(*id, MessageLocator::selection())) return std::nullopt;
        return ReadingScriptQuery{{{"kind", "details"}, {"messageID", scriptUtf8(*id)}}, seconds(6)};
    }

    const bool sent = lines.contains(QStringLiteral("repeat with b in (mailboxes of sent mailbox)"));
    const auto accountID =
        literalBetween(lines, QStringLiteral("  if (id of account of b) is "), QStringLiteral(" then"));
    if (!accountID) return std::nullopt;
    // Both names stay empty because the script text gives none back to the query.
    const ScanMailbox mailbox{*accountID, {}, {}, sent};
    const json where{{"accountID", scriptUtf8(*accountID)}, {"sent", sent}};
    for (const auto& [kind, text, limit] :
         {std::tuple{"count", MailScanSource::countScript(mailbox), seconds(10)},
          std::tuple{"fingerprint", MailScanSource::fingerprintScript(mailbox), seconds(10)},
          std::tuple{"listing", MailScanSource::listingScript(mailbox), seconds(120)}}) {
        if (script != text) continue;
        json query = where;
        query["kind"] = kind;
        return ReadingScriptQuery{query, limit};
    }

    const auto positions = between(lines, QStringLiteral("repeat with p in {"), QStringLiteral("}"));
    const auto first = positions ? parseDecimalInteger(positions->section(u',', 0, 0)) : std::nullopt;
    // The upper bound also keeps the cast to int below lossless. Only the first position is read,
    // 3 from "3,2,4"; the rest of the list is checked by building the script again.
    if (!first || *first < 1 || *first > 1000000000) return std::nullopt;
    MessageLocator::Listing listing{*accountID,   sent,         static_cast<int>(*first),
                                    std::nullopt, std::nullopt, std::nullopt};
    const auto epoch = between(lines, QStringLiteral("      if ((date received of m) - epoch) is not "),
                               QStringLiteral(" then set ok to false"));
    // These three conditions are optional. One that is absent or unreadable stays unset, and the
    // rebuilt script must then match without it.
    if (epoch) listing.epochSeconds = parseDecimalInteger(*epoch);
    listing.subject = literalBetween(lines, QStringLiteral("      if (subject of m) is not "),
                                     QStringLiteral(" then set ok to false"));
    listing.sender = literalBetween(lines, QStringLiteral("      if (sender of m) is not "),
                                    QStringLiteral(" then set ok to false"));
    if (script != MessageDetailsReader::script(QString(), MessageLocator::listed(listing)))
        return std::nullopt;
    json query = where;
    query["kind"] = "details";
    query["position"] = listing.position;
    if (listing.epochSeconds) query["epochSeconds"] = *listing.epochSeconds;
    if (listing.subject) query["subject"] = scriptUtf8(*listing.subject);
    if (listing.sender) query["sender"] = scriptUtf8(*listing.sender);
    return ReadingScriptQuery{query, seconds(6)};
}

}  // namespace vantel
