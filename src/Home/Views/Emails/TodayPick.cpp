/*
 * Builds the email row key and the hash that lets picks serve as keys in QHash and QSet.
 */
#include "Home/Views/Emails/TodayPick.h"

namespace vantel {

QString emailRowKey(const QString& title, const QUuid& id) {
    return title + QLatin1Char('|') + id.toString(QUuid::WithoutBraces).toUpper();
}

size_t qHash(const TodayPick& pick, size_t seed) {
    QtPrivate::QHashCombine combine;
    // The case number goes in first, so an email and a task with the same key feed the hash
    // differently.
    seed = combine(seed, pick.value.index());
    if (const auto* email = std::get_if<TodayPick::Email>(&pick.value)) return combine(seed, email->key);
    if (const auto* item = std::get_if<TodayPick::Item>(&pick.value)) {
        seed = combine(seed, item->section);
        seed = combine(seed, item->tracker);
        return combine(seed, item->id);
    }
    return combine(seed, std::get<TodayPick::Task>(pick.value).key);
}

}  // namespace vantel
