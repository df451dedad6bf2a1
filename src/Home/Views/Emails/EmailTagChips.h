// Tags drawn as chips: a 6-pixel dot in the tag's colour and its name on a capsule of the
// colour at 14 %, with a 1-pixel border of the colour under increased contrast. The same
// drawing serves painted rows (chipSize, paintChip) and widget hosts (the widget). Rows
// put one chip per tag into a wrapping row; the first is spoken with "Tags: " before it.
// A display only. Main thread only.
#pragma once

#include "Appearance/ThemeAppearance.h"
#include "Notes/Organizer/TagRecord.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include <vector>

class QPainter;

namespace vantel {

class EmailTagChips final : public QWidget {
    Q_OBJECT
public:
    static constexpr int dot = 6;
    static constexpr int gap = 4;  // dot to name, and chip to chip within one widget
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 2;
    static constexpr double fillOpacity = 0.14;

    static QFont font();
    static QColor color(const TagRecord& tag, ThemeAppearance appearance);
    static QSize chipSize(const TagRecord& tag, const QFont& font);
    // The same for a name `nameWidth` wide in the font of `metrics`.
    static QSize chipSize(const QFontMetrics& metrics, int nameWidth);
    static void paintChip(QPainter& painter, const QRect& frame, const TagRecord& tag, const QFont& font,
                          ThemeAppearance appearance);
    // "Tags: Work, Urgent" when `leads`, else "Work, Urgent"; empty for no tags.
    static QString spokenLabel(const std::vector<TagRecord>& tags, bool leads);

    EmailTagChips(std::vector<TagRecord> tags, bool leads, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<TagRecord> tags_;
};

}  // namespace vantel
