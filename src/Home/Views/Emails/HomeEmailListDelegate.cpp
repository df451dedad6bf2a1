/*
 * Draws each email row straight from the model's items and answers the view's size requests,
 * keeping measured heights by row number. Measuring and painting both build the row's content and
 * pass it to EmailRowFrame::layout with the same mode, options and fonts, so a painted row matches
 * its measured height while the two widths agree. The setters drop the kept heights when a value
 * really changes but do not notify the view, so the caller has to have it lay out again.
 */
#include "Home/Views/Emails/HomeEmailListDelegate.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/RowSelection.h"
#include "Home/Views/Emails/EmailFollowUpBadgeStrip.h"
#include "Home/Views/Emails/EmailTagChips.h"
#include "Home/Views/Emails/HomeEmailListModel.h"

#include <QAbstractItemView>
#include <QPainter>

namespace vantel {

namespace {

// Every field a row's shape depends on.
size_t stampOf(const ThreadItem& item) {
    // Adding 1 keeps a present text whose hash is 0 apart from a missing text, which counts as 0.
    const auto text = [](const std::optional<QString>& value) { return value ? qHash(*value) + 1 : 0; };
    // A further field that affects the layout must join this hash, or rowHeight keeps serving the
    // old height after it changes.
    size_t seed = qHashMulti(0x5eed, text(item.title), text(item.notePreview), text(item.dueOn),
                             item.status ? int(*item.status) : -1, item.pinned, item.openTasks,
                             item.remindAt ? qint64(item.remindAt->time_since_epoch().count()) : qint64(-1));
    for (const QUuid& tag : item.tagIDs) seed = qHashMulti(seed, tag);
    return seed;
}

}  // namespace

HomeEmailListDelegate::HomeEmailListDelegate(HomeEmailListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

void HomeEmailListDelegate::forget() {
    heights_.clear();
}

void HomeEmailListDelegate::setMode(EmailListMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    forget();
}

void HomeEmailListDelegate::setOptions(const EmailRowOptions& options) {
    if (options == options_) return;
    options_ = options;
    forget();
}

void HomeEmailListDelegate::setZone(const QTimeZone& zone) {
    if (zone == zone_) return;
    zone_ = zone;
    forget();
}

// Must match the width rows are painted at: paint lays out at the option's width, and a narrower
// row there could wrap into more lines than were reserved.
void HomeEmailListDelegate::setWidth(int width) {
    if (width == width_) return;
    width_ = width;
    forget();
}

EmailRowContent HomeEmailListDelegate::content(int row) const {
    return EmailRowContent::of(model_.item(row),
                               options_.showsTags ? model_.tagsOn(row) : std::vector<TagRecord>{}, options_,
                               zone_);
}

EmailRowFrame HomeEmailListDelegate::frame(int row, int width) const {
    return EmailRowFrame::layout(content(row), mode_, options_.compact, width, fonts_);
}

// Serves the kept height while id and stamp match, else measures at width_. With A, B and C kept,
// a new title on B measures row 1 alone; removing A moves B and C to rows 0 and 1, where the ids
// differ, so both are measured again.
int HomeEmailListDelegate::rowHeight(int row) const {
    // Stamps cover tag ids but not the tag records, so a renamed tag shows up here through the
    // generation.
    if (tagsGeneration_ != model_.tagsGeneration()) {
        tagsGeneration_ = model_.tagsGeneration();
        heights_.clear();
    }
    const size_t count = model_.items().size();
    // Growing adds entries of height 0, which count as not measured; the entries before them stay.
    if (heights_.size() != count) heights_.resize(count);
    const ThreadItem& item = model_.item(row);
    const size_t stamp = stampOf(item);
    // The reference stays valid through the measurement because frame() does not touch heights_.
    Measured& kept = heights_[size_t(row)];
    if (kept.height > 0 && kept.id == item.id && kept.stamp == stamp) return kept.height;
    ++measured_;
    kept = Measured{item.id, stamp, frame(row, width_).height};
    return kept.height;
}

QSize HomeEmailListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (model_.isLead(index)) return {width_, model_.leadHeight()};
    const auto row = model_.rowAt(index);
    if (!row) return {};
    return {width_, rowHeight(*row)};
}

void HomeEmailListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // The lead row stays empty: the page's header lies over it.
    const auto row = model_.rowAt(index);
    if (!row) return;
    const QWidget* widget = option.widget;
    const ThemeAppearance appearance = widget ? KitEnvironment::appearance(widget) : ThemeAppearance{};
    const QRect rect = option.rect;
    paintRowSelection(*painter, option);
    // The view paints its rows with one painter, so the font and pen set here must not leak into
    // the next row.
    painter->save();
    const EmailRowContent shown = content(*row);
    const EmailRowFrame frame = EmailRowFrame::layout(shown, mode_, options_.compact, rect.width(), fonts_);
    const QPoint origin = rect.topLeft();
    painter->setFont(fonts_.subject);
    painter->setPen(VantelTheme::color(VantelTheme::Token::ink, appearance));
    painter->drawText(frame.subject.translated(origin), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fonts_.subjectMetrics.elidedText(shown.subject, Qt::ElideRight, frame.subject.width()));
    if (frame.preview) {
        painter->setFont(fonts_.preview);
        painter->setPen(VantelTheme::color(VantelTheme::Token::inkSecondary, appearance));
        // Relies on the layout giving a preview rectangle only for content that has a preview.
        QString line = *shown.preview;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter->drawText(frame.preview->translated(origin),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          fonts_.previewMetrics.elidedText(line, Qt::ElideRight, frame.preview->width()));
    }
    const double ratio = widget ? widget->devicePixelRatioF() : 1.0;
    if (frame.strip)
        EmailFollowUpBadgeStrip::paint(*painter, frame.strip->translated(origin), shown.badges,
                                       fonts_.caption, appearance, ratio);
    // Chip i belongs to tag i; stopping at the shorter list keeps both lookups in range.
    for (size_t i = 0; i < frame.chips.size() && i < shown.tags.size(); ++i)
        EmailTagChips::paintChip(*painter, frame.chips[i].translated(origin), shown.tags[i], fonts_.caption,
                                 appearance);
    painter->restore();
}

}  // namespace vantel
