// The shape of one painted email row: which lines it has under the row settings and where
// each part goes at a width. The subject always; the note preview unless compact or hidden;
// a third line of badges and chips (on wrapping lines) only when there is a badge or a
// tag to show. Paddings: 12 at the sides in a free-standing stack, the host list's inset
// in a section; 8 above and below in a stack, 4 in a section, 2 when compact.
// Pure layout over font metrics; main thread (fonts).
#pragma once

#include "Home/Lists/EmailFollowUpBadges.h"
#include "Notes/Organizer/TagRecord.h"
#include "Notes/Organizer/ThreadItem.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QRect>

#include <optional>
#include <vector>

namespace vantel {

class HomeViewSettings;

struct EmailRowOptions {
    bool showsNotes = true;
    bool showsTags = true;
    bool showsBadges = true;
    bool compact = false;

    static EmailRowOptions of(const HomeViewSettings& settings);
    bool operator==(const EmailRowOptions&) const = default;
};

enum class EmailListMode { section, stack };

// What one row shows, after the settings.
struct EmailRowContent {
    QString subject;
    std::optional<QString> preview;
    std::vector<EmailFollowUpBadge> badges;  // empty: no strip
    std::vector<TagRecord> tags;             // one chip each

    bool hasThirdLine() const { return !badges.empty() || !tags.empty(); }

    static EmailRowContent of(const ThreadItem& item, std::vector<TagRecord> tagsOn,
                              const EmailRowOptions& options, const QTimeZone& zone,
                              const QLocale& locale = QLocale());
};

struct EmailRowFonts {
    QFont subject;
    QFont preview;
    QFont caption;
    QFontMetrics subjectMetrics;
    QFontMetrics previewMetrics;
    QFontMetrics captionMetrics;
    // Caption texts' widths as measured: a long list's badges repeat a few texts, and shaping
    // each row's again is most of measuring the rows.
    mutable QHash<QString, int> captionWidths;

    static EmailRowFonts standard();
    int captionWidth(const QString& text) const;
};

struct EmailRowFrame {
    static constexpr int stackSide = 12;
    static constexpr int sectionSide = 10;  // the host list's own inset
    static constexpr int stackVertical = 8;
    static constexpr int sectionVertical = 4;
    static constexpr int compactVertical = 2;
    static constexpr int lineGap = 4;
    static constexpr int wrapSpacing = 8;
    static constexpr int wrapLineSpacing = 4;

    QRect subject;
    std::optional<QRect> preview;
    std::optional<QRect> strip;
    std::vector<QRect> chips;
    int height = 0;

    static int sidePadding(EmailListMode mode) {
        return mode == EmailListMode::stack ? stackSide : sectionSide;
    }
    static int verticalPadding(EmailListMode mode, bool compact);
    // The frame of a row `width` wide whose top is at 0.
    static EmailRowFrame layout(const EmailRowContent& content, EmailListMode mode, bool compact, int width,
                                const EmailRowFonts& fonts);
};

}  // namespace vantel
