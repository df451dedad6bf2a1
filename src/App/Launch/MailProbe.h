// The mail-selection probes for a terminal: they read the selection exactly as the
// application does and print how long each read took and what came back, showing
// only the presence and length of each message field, never its content.
// Run on the GUI thread's event loop (the provider lives there).
#pragma once

#include "Mail/MailObservation.h"
#include "Mail/SelectionSource.h"
#include "Support/Clock.h"

#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace vantel {

namespace MailProbe {

using Print = std::function<void(const QString& line)>;

inline constexpr std::chrono::seconds loopDuration{12};
inline constexpr std::chrono::milliseconds loopSpacing{300};

// The default text form of a date: "yyyy-MM-dd HH:mm:ss +0000", in UTC.
QString dateText(Clock::WallTime date);
// The lines of one reading: access, latency and, for a selected message, one line per field.
QStringList onceLines(const MailObservation& observation);
// One line of the loop.
QString loopLine(double secondsSinceStart, double latencySeconds, const QString& label);

// Reads once and prints its lines.
QCoro::Task<void> once(SelectionSource& source, bool includeContent, Print print);
// Reads for `duration`, each read `spacing` after the previous one ended, and prints
// the first reading and each change of the access label. Never stops early.
QCoro::Task<void> loop(SelectionSource& source, Print print, std::chrono::nanoseconds duration = loopDuration,
                       std::chrono::nanoseconds spacing = loopSpacing, const Clock& clock = Clock::system());

}  // namespace MailProbe

}  // namespace vantel
