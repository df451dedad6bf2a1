/*
 * Reads each input twice through fresh readings that share one set of handlers, then compares the
 * two answers and checks their form. The clock, the selection source and the status counts live on
 * from run to run, so earlier posts can affect later ones.
 */
#include "BridgeFuzzTarget.h"

#include "BridgeFuzzCorpus.h"
#include "Mail/Bridge/GmailBridge.h"

namespace vantel::fuzz {

// The handlers capture this, so a copied or moved Target would still call into the original
// object.
Target::Target() : outlook_(std::make_shared<BridgeSelectionSource>([] { return true; }, clock_)) {
    handlers_.token = [] { return std::optional<QString>(token); };
    handlers_.outlook = [] { return true; };
    handlers_.gmail = [] { return true; };
    handlers_.selection = [this](const OutlookSelection& selection) {
        outlook_->receive(selection);  // its reading, dates and late-post order included
        // Each accepted selection moves the clock on, so successive posts do not share one time.
        clock_.advance(std::chrono::milliseconds(1));
    };
    // The results are thrown away; the calls are there to run this code on mutated values.
    handlers_.gmailMessage = [this](const GmailMessage& message, bool scanned) {
        auto aliases = [] { return GmailBridge::AliasTable{{"me@gmail.com", "MAIL-ACCOUNT-1"}}; };
        (void)GmailBridge::isKept(message.account, *defaults_);
        const std::optional<QString> key = GmailBridge::stableKey(message.account, *defaults_, aliases);
        (void)GmailBridge::access(message, key);
        (void)GmailBridge::scanned(message, [&](const std::optional<QString>& account) {
            return GmailBridge::accountKey(account, aliases());
        });
        (void)scanned;
        return true;
    };
    handlers_.gmailOrigins = [] { return QSet<QString>{gmailOrigin}; };
    // A value that changed between calls could make the two answers of one run differ.
    handlers_.takeScan = [] { return std::optional<qint64>(7); };  // the same answer every time
    handlers_.outlookOrigins = [] { return QSet<QString>{outlookOrigin}; };
}

std::optional<std::string> Target::run(const QByteArray& input, const QList<qsizetype>& cuts) {
    OutlookBridge::Reading whole(handlers_);
    const std::optional<QByteArray> once = whole.take(input, true);
    if (!once) return "no answer once the peer had finished sending";

    OutlookBridge::Reading pieces(handlers_);
    std::optional<QByteArray> split;
    qsizetype from = 0;
    // Cuts 10 and 30 of 50 bytes give the reads 0-10, 10-30 and 30-50, with only the last marked
    // as the end. Cuts must be in order and within the input, or sliced() is out of range.
    for (qsizetype i = 0; i <= cuts.size() && !split; ++i) {
        const qsizetype to = i < cuts.size() ? cuts[i] : input.size();
        split = pieces.take(QByteArrayView(input).sliced(from, to - from), i == cuts.size());
        from = to;
    }
    if (!split) return "no answer to the input read in pieces";
    if (*split != *once)
        return "the answer depends on how the bytes arrive:\n" + once->toStdString() + "\nagainst\n" +
               split->toStdString();

    // A status line, headers, one blank line at the very end and never a body.
    if (!once->startsWith("HTTP/1.1 ") || !once->endsWith("\r\n\r\n") ||
        once->indexOf("\r\n\r\n") != once->size() - 4)
        return "a malformed answer:\n" + once->toStdString();
    bool ok = false;
    // The status follows the nine characters of "HTTP/1.1 ".
    const int status = once->mid(9, 3).toInt(&ok);
    static const QList<int> known{204, 400, 401, 403, 404, 405, 421};
    if (!ok || !known.contains(status)) return "an unknown status:\n" + once->toStdString();
    // Counted once per input, and only after every check has held.
    ++statuses_[status];
    return std::nullopt;
}

}  // namespace vantel::fuzz
