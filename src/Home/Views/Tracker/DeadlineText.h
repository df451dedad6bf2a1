// An item's due date as a short label: "Due Mar 5", the same on the attention fill when
// it is within a week, "Passed" once its day has gone, nothing without one.
#pragma once

#include "Support/Clock.h"
#include "Tracker/DeadlineState.h"

#include <QLabel>
#include <QLocale>
#include <QTimeZone>

namespace vantel {

class DeadlineText : public QLabel {
    Q_OBJECT
public:
    explicit DeadlineText(QWidget* parent = nullptr);

    // Abbreviated month and day, as the locale arranges them ("Mar 5").
    static QString day(Clock::WallTime date, const QTimeZone& zone = QTimeZone::systemTimeZone(),
                       const QLocale& locale = QLocale());
    // The shown text and the spoken one; both empty for none.
    static std::pair<QString, QString> words(const DeadlineState& state, const QTimeZone& zone,
                                             const QLocale& locale);

    void setState(const DeadlineState& state, const QTimeZone& zone, const QLocale& locale);
};

}  // namespace vantel
