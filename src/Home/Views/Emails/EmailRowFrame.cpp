/*
 * Turns an email item into the content of one painted row and works out the rectangles of its
 * parts at a given width. The row settings first become EmailRowOptions, which decide what of the
 * item reaches EmailRowContent; layout() then stacks that content downwards from y 0, using the
 * measures held in EmailRowFonts. Since layout() places just what the content holds, a part
 * dropped by the options takes no room. Caption widths are cached inside the fonts object, so the
 * cache pays when one object serves many rows.
 */
#include "Home/Views/Emails/EmailRowFrame.h"

#include "Appearance/Views/VantelStyle.h"
#include "Appearance/Views/WrapLines.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/Emails/EmailFollowUpBadgeStrip.h"
#include "Home/Views/Emails/EmailTagChips.h"

namespace vantel {

EmailRowOptions EmailRowOptions::of(const HomeViewSettings& settings) {
    // Aggregate initialisation in the order of the fields: they are four bools, so two swapped
    // values would still compile.
    return {settings.rowShowsNotes(), settings.rowShowsTags(), settings.rowShowsBadges(),
            settings.rowsCompact()};
}

EmailRowContent EmailRowContent::of(const ThreadItem& item, std::vector<TagRecord> tagsOn,
                                    const EmailRowOptions& options, const QTimeZone& zone,
                                    const QLocale& locale) {
    EmailRowContent content;
    content.subject = item.title.value_or(QStringLiteral("No Subject"));
    if (options.showsNotes && !options.compact && item.notePreview) content.preview = item.notePreview;
    if (options.showsBadges && EmailFollowUpBadges::hasAny(item))
        content.badges = EmailFollowUpBadges::badges(item, zone, locale);
    if (options.showsTags) content.tags = std::move(tagsOn);
    return content;
}

EmailRowFonts EmailRowFonts::standard() {
    const QFont subject = VantelStyle::font(VantelStyle::TextStyle::body);
    const QFont preview = VantelStyle::font(VantelStyle::TextStyle::callout);
    const QFont caption = VantelStyle::font(VantelStyle::TextStyle::caption);
    return {subject, preview, caption, QFontMetrics(subject), QFontMetrics(preview), QFontMetrics(caption),
            {}};
}

int EmailRowFonts::captionWidth(const QString& text) const {
    if (const auto found = captionWidths.constFind(text); found != captionWidths.cend()) return *found;
    // Reminder times can make the texts many; what is kept stays small.
    if (captionWidths.size() >= 4096) captionWidths.clear();
    const int width = captionMetrics.horizontalAdvance(text);
    captionWidths.insert(text, width);
    return width;
}

int EmailRowFrame::verticalPadding(EmailListMode mode, bool compact) {
    if (compact) return compactVertical;
    return mode == EmailListMode::stack ? stackVertical : sectionVertical;
}

EmailRowFrame EmailRowFrame::layout(const EmailRowContent& content, EmailListMode mode, bool compact,
                                    int width, const EmailRowFonts& fonts) {
    EmailRowFrame frame;
    const int side = sidePadding(mode);
    // A row narrower than its side paddings gets width zero, not a negative one: 20 wide in a
    // stack would be 20 - 24, so 0.
    const int inner = std::max(0, width - 2 * side);
    int y = verticalPadding(mode, compact);
    frame.subject = QRect(side, y, inner, fonts.subjectMetrics.height());
    y += frame.subject.height();
    if (content.preview) {
        y += lineGap;
        frame.preview = QRect(side, y, inner, fonts.previewMetrics.height());
        y += frame.preview->height();
    }
    if (content.hasThirdLine()) {
        y += lineGap;
        std::vector<QSize> sizes;
        sizes.reserve(content.tags.size() + 1);
        if (!content.badges.empty())
            sizes.push_back(
                EmailFollowUpBadgeStrip::size(content.badges, fonts.captionMetrics,
                                              [&](const QString& text) { return fonts.captionWidth(text); }));
        for (const TagRecord& tag : content.tags)
            sizes.push_back(EmailTagChips::chipSize(fonts.captionMetrics, fonts.captionWidth(tag.name)));
        const auto lines = WrapLines::lines(sizes, wrapSpacing, inner);
        std::vector<QRect> placed(sizes.size());
        int lineTop = y;
        for (const auto& line : lines) {
            int x = side;
            for (int index : line.indices) {
                const QSize size = sizes[size_t(index)];
                placed[size_t(index)] = QRect(QPoint(x, lineTop + (line.height - size.height()) / 2), size);
                x += size.width() + wrapSpacing;
            }
            lineTop += line.height + wrapLineSpacing;
        }
        y = lineTop - wrapLineSpacing;
        size_t next = 0;
        // The strip, if there is one, was measured ahead of the chips, so the first rectangle is
        // its own and the rest follow the order of content.tags.
        if (!content.badges.empty()) frame.strip = placed[next++];
        frame.chips.assign(placed.begin() + std::ptrdiff_t(next), placed.end());
    }
    frame.height = y + verticalPadding(mode, compact);
    return frame;
}

}  // namespace vantel
