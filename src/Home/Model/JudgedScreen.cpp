/*
 * Fills one screen by reading the candidates in batches of `rows`, putting each batch back into
 * candidate order and collecting what `judge` keeps.
 */
#include "Home/Model/JudgedScreen.h"

#include <QHash>

#include <algorithm>

namespace vantel {

std::optional<std::vector<ThreadItem>> judgedScreen(const std::vector<QUuid>& candidates,
                                                    const EmailRowsRead& read, const RowsJudged& judge,
                                                    int rows, int most) {
    // A request for zero or fewer rows is served as one.
    rows = std::max(rows, 1);
    std::vector<ThreadItem> shown;
    int readCount = 0;
    for (std::size_t from = 0; from < candidates.size() && int(shown.size()) < rows;
         from += std::size_t(rows)) {
        // Checked before each batch, so the last one may pass the cap: with 20 rows and a cap of
        // 50, batches end at 20, 40 and 60.
        if (readCount >= most) return std::nullopt;
        const std::vector<QUuid> batch(
            candidates.begin() + std::ptrdiff_t(from),
            candidates.begin() + std::ptrdiff_t(std::min(candidates.size(), from + rows)));
        std::optional<std::vector<ThreadItem>> got = read(batch);
        if (!got || got->size() != batch.size()) return std::nullopt;
        QHash<QUuid, std::size_t> place;
        for (std::size_t i = 0; i < batch.size(); ++i) place.insert(batch[i], i);
        // An id that was not asked for sorts as place 0, and the comparison below then rejects the
        // batch.
        std::sort(got->begin(), got->end(), [&](const ThreadItem& a, const ThreadItem& b) {
            return place.value(a.id) < place.value(b.id);
        });
        for (std::size_t i = 0; i < batch.size(); ++i)
            if ((*got)[i].id != batch[i]) return std::nullopt;
        for (ThreadItem& item : judge(std::move(*got))) shown.push_back(std::move(item));
        readCount += int(batch.size());
    }
    // The last batch can overfill: 15 shown plus 12 kept makes 27, cut to 20.
    if (int(shown.size()) > rows) shown.resize(std::size_t(rows));
    return shown;
}

}  // namespace vantel
