// The two date texts of the note window: the email's date in the header and the saved
// time of the status line. Days are compared in `zone`; words and patterns come from
// ICU skeletons in `locale`, so each locale orders and spells them its own way.
#pragma once

#include "Support/Clock.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace vantel {

struct MessageDateText {
    static QString string(Clock::WallTime date, Clock::WallTime now,
                          const QTimeZone& zone = QTimeZone::systemTimeZone(),
                          const QLocale& locale = QLocale::system());
};

struct SavedTime {
    static QString string(Clock::WallTime date, Clock::WallTime now,
                          const QTimeZone& zone = QTimeZone::systemTimeZone(),
                          const QLocale& locale = QLocale::system());
};

}  // namespace vantel
