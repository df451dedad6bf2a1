/*
 * Computes the board's layout and reads its drag texts, with no state kept between calls.
 * columns() sorts the items into one list per stage, isFolded() combines a stage's default with
 * the user's flips, and dragText() and droppedItems() are the two ends of a drag.
 */
#include "Tracker/TrackerBoard.h"

#include "Support/Uuid.h"

#include <algorithm>

namespace vantel {

namespace {

// 8-4-4-4-12 hex digits, nothing around them.
bool isStrictUUID(QStringView text) {
    // Checked by hand because QUuid::fromString() also accepts other spellings, such as one in
    // braces.
    if (text.size() != 36) return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-'
                 : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

}  // namespace

std::vector<TrackerBoard::Column> TrackerBoard::columns(const std::vector<StageInfo>& stages,
                                                        const std::vector<ApplicationSummary>& items) {
    QSet<StageRef> known;
    known.reserve(qsizetype(stages.size()));
    for (const StageInfo& stage : stages) known.insert(stage.ref);
    const std::optional<StageInfo> spare = fallback(stages, std::nullopt);

    // An email-less item counts as the most distant past.
    const auto newest = [](const ApplicationSummary& a, const ApplicationSummary& b) {
        // Two items without an email compare as equal, as std::stable_sort requires, and so keep
        // their input order.
        if (!a.lastEmailAt) return false;
        if (!b.lastEmailAt) return true;
        return *a.lastEmailAt > *b.lastEmailAt;
    };

    std::vector<Column> result;
    result.reserve(stages.size());
    for (const StageInfo& stage : stages) {
        Column column{stage, {}};
        // Only the fallback stage's column also takes items whose stage is not in known.
        const bool takesUnknown = spare && spare->ref == stage.ref;
        for (const ApplicationSummary& item : items)
            if (item.stage == stage.ref || (takesUnknown && !known.contains(item.stage)))
                column.items.push_back(item);
        std::stable_sort(column.items.begin(), column.items.end(), newest);
        result.push_back(std::move(column));
    }
    return result;
}

bool TrackerBoard::startsFolded(const StageInfo& stage) {
    return stage.ref == StageRef::builtin(ApplicationStage::rejected) || stage.ends;
}

bool TrackerBoard::isFolded(const StageInfo& stage, const QSet<StageRef>& flipped) {
    // Unequal works as an exclusive or: a rejected stage starts folded, and once flipped, true
    // against true gives open.
    return startsFolded(stage) != flipped.contains(stage.ref);
}

std::vector<QUuid> TrackerBoard::droppedItems(const QString& text,
                                              const std::vector<ApplicationSummary>& items) {
    QSet<QUuid> loaded;
    loaded.reserve(qsizetype(items.size()));
    for (const ApplicationSummary& item : items) loaded.insert(item.id);
    std::vector<QUuid> ids;
    QSet<QUuid> taken;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = line.trimmed();  // other programs may end lines with CR
        if (!isStrictUUID(trimmed)) continue;
        const QUuid id = QUuid::fromString(trimmed);
        // An all-zero UUID passes the text check but is null, so it is refused here. Repeats and
        // ids of items not loaded are skipped without ending the loop.
        if (id.isNull() || !loaded.contains(id) || taken.contains(id)) continue;
        taken.insert(id);
        ids.push_back(id);
    }
    return ids;
}

// This form has to stay one that isStrictUUID() accepts, or the board would ignore its own drags.
QString TrackerBoard::dragText(const QUuid& item) {
    return uuidString(item);
}

}  // namespace vantel
