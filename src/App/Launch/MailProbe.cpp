/*
 * Takes readings of the mail selection from a SelectionSource and turns them into plain text lines
 * for a print callback. once() prints the full field list of a single reading, while loop()
 * repeats readings and prints a line when the access label differs from the last one printed.
 * Field values go through textForm() and fieldLine(), which give out their length, not their text.
 * Both coroutines hold the source by reference, so it must outlive them.
 */
#include "App/Launch/MailProbe.h"

#include "Mail/SelectionMonitor.h"
#include "Support/Text.h"

#include <QDateTime>
#include <QTimeZone>

#include <QCoro/QCoroTimer>

namespace vantel {

namespace {

QString textForm(const QString& value) {
    return value;
}
QString textForm(long long value) {
    return QString::number(value);
}
// Dates are measured in their printed form, so 2024-01-02 03:04:05 +0000 counts as 25 characters.
QString textForm(Clock::WallTime value) {
    return MailProbe::dateText(value);
}

// A held value is tested first, then an error code; a field with neither counts as empty. The
// subject "Hello" gives "subject: present len=5", and error code 7 gives "subject: error 7".
template <typename T>
QString fieldLine(const char* name, const Field<T>& field) {
    const QString prefix = QString::fromLatin1(name);
    if (const T* value = field.get())
        return prefix + QStringLiteral(": present len=") +
               QString::number(Text::characterCount(textForm(*value)));
    if (const int* code = field.code()) return prefix + QStringLiteral(": error ") + QString::number(*code);
    return prefix + QStringLiteral(": empty");
}

}  // namespace

QString MailProbe::dateText(Clock::WallTime date) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc())
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral(" +0000");
}

QStringList MailProbe::onceLines(const MailObservation& observation) {
    QStringList lines;
    lines << QStringLiteral("access: ") + SelectionMonitor::label(observation.access);
    lines << QString::asprintf("latency_ms: %.0f", observation.latency * 1000);
    const SelectedMessage* message = observation.access.selectedMessage();
    if (!message) return lines;
    lines << fieldLine("message-id", message->messageID) << fieldLine("subject", message->subject)
          << fieldLine("sender", message->sender) << fieldLine("received", message->dateReceived)
          << fieldLine("sent", message->dateSent) << fieldLine("mailbox", message->mailboxName)
          << fieldLine("accountID", message->accountID) << fieldLine("accountName", message->accountName)
          << fieldLine("recipients", message->recipientCount) << fieldLine("rowid", message->mailRowID);
    // contentLength is a field inside an optional: when it is absent the line is left out, instead
    // of reading "empty".
    if (message->contentLength) lines << fieldLine("contentLength", *message->contentLength);
    return lines;
}

QString MailProbe::loopLine(double secondsSinceStart, double latencySeconds, const QString& label) {
    return QString::asprintf("t=%.3fs rtt=%.0fms %s", secondsSinceStart, latencySeconds * 1000,
                             label.toUtf8().constData());
}

QCoro::Task<void> MailProbe::once(SelectionSource& source, bool includeContent, Print print) {
    const MailObservation observation = co_await source.observe(includeContent);
    for (const QString& line : onceLines(observation)) print(line);
}

QCoro::Task<void> MailProbe::loop(SelectionSource& source, Print print, std::chrono::nanoseconds duration,
                                  std::chrono::nanoseconds spacing, const Clock& clock) {
    using Seconds = std::chrono::duration<double>;
    const Clock::MonotonicTime start = clock.monotonicNow();
    QString lastLabel;
    for (;;) {
        // The limit is tested before a read, not during one, so a read or pause that has begun
        // runs to its end and may pass `duration`. A duration of zero returns without reading.
        if (clock.monotonicNow() - start >= duration) co_return;
        const MailObservation observation = co_await source.observe(false);
        const QString label = SelectionMonitor::label(observation.access);
        if (label != lastLabel) {
            print(loopLine(Seconds(clock.monotonicNow() - start).count(), observation.latency, label));
            lastLabel = label;
        }
        co_await QCoro::sleepFor(spacing);
    }
}

}  // namespace vantel
