// One row of a tracker's item list: the item's name above its stage chip, deadline,
// quiet days and checklist progress. The company is not repeated (the group header
// above shows it). Painted by the list, never a widget: a tracker of tens of thousands
// of items costs what its rows on screen cost.
// Main thread (fonts).
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;
class QWidget;

namespace vantel {

class InternshipsModel;

struct ApplicationRow {
    QString role;
    QString stage;  // the chip's title
    bool stageMuted = false;
    QString deadline;  // empty: no deadline shown
    QString deadlineSpoken;
    bool deadlineSoon = false;  // on the attention fill
    std::optional<int> quietDays;
    std::optional<QString> steps;      // "3 of 5"
    std::optional<QString> stepsHelp;  // "3 of 5 steps done"
    bool archived = false;

    static ApplicationRow of(const InternshipsModel& model, const ApplicationSummary& item);

    QString stageSpoken() const { return QStringLiteral("Stage: ") + stage; }
    // What a screen reader reads for the whole row: its parts' words, joined.
    QString spokenText() const;

    // Where each part goes in a row at `rect`; an absent part's rect is null. The parts of
    // the second line follow each other without gaps for absent ones.
    struct Frame {
        QRect role, chip, deadline, quiet, steps, archived;
    };
    Frame frame(const QRect& rect) const;
    static int height();
    // The tooltip of the part under `point`, if it has one.
    QString helpAt(const QRect& rect, const QPoint& point) const;
    void paint(QPainter& painter, const QRect& rect, const QWidget* widget) const;

    // A company's header row above its items.
    static QFont headerFont();
    static int headerHeight();
    static void paintHeader(QPainter& painter, const QRect& rect, const QString& company,
                            const QWidget* widget);
};

}  // namespace vantel
