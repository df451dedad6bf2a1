/*
 * Builds the texts of an item's page from the values passed in and keeps no state between calls.
 * The functions stand alone, except that the merge title and message both name their items through
 * `itemLabel`. `isInternships` picks between two sets of words, and in the merge message it also
 * decides whether later emails are mentioned. `currencyCode` takes the locale and environment as
 * arguments, so its fallback can be run with made-up values.
 */
#include "Home/Views/Tracker/TrackerItemWords.h"

#include <algorithm>

namespace vantel::TrackerItemWords {

QString kindWord(bool isInternships) {
    return isInternships ? QStringLiteral("application") : QStringLiteral("item");
}

QString nameWord(bool isInternships) {
    return isInternships ? QStringLiteral("Role") : QStringLiteral("Name");
}

QString checklistHeading(const std::vector<ChecklistEntry>& steps) {
    if (steps.empty()) return QStringLiteral("Checklist");
    const auto done =
        std::count_if(steps.begin(), steps.end(), [](const ChecklistEntry& e) { return e.done; });
    return QStringLiteral("Checklist · %1 of %2").arg(done).arg(steps.size());
}

// Zero takes the plural form too: "People · 0 people wrote".
QString peopleHeading(int senders) {
    if (senders == 1) return QStringLiteral("People · 1 person wrote");
    return QStringLiteral("People · %1 people wrote").arg(senders);
}

QString peopleHint() {
    return QStringLiteral(
        "Add a card about someone under the note on one of their emails, and it shows here.");
}

QString asksLabel(const QStringList& asks) {
    return QStringLiteral("They're asking for: ") + asks.join(QStringLiteral(", "));
}

QString dueButtonTitle(const ApplicationSummary& item) {
    return item.deadline ? QStringLiteral("Change…") : QStringLiteral("Set Due Date…");
}

// `fieldDates` may hold dates of other items, so an entry counts when its item id matches.
bool offersCalendar(const ApplicationSummary& item, const std::vector<ItemFieldDate>& fieldDates) {
    if (item.deadline) return true;
    return std::any_of(fieldDates.begin(), fieldDates.end(),
                       [&](const ItemFieldDate& date) { return date.item == item.id; });
}

QString currencyCode(const QLocale& locale, const QProcessEnvironment& environment) {
    const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
    if (!code.isEmpty()) return code;
    for (const char* name : {"LC_ALL", "LC_MONETARY", "LANG"}) {
        // "de_DE.UTF-8" and "de_DE@euro" name the locale before the dot or at sign.
        QString value = environment.value(QString::fromLatin1(name)).section(QLatin1Char('.'), 0, 0);
        // "de_DE@euro" has no dot and passes the first cut whole; this cut leaves "de_DE", which
        // gives EUR.
        value = value.section(QLatin1Char('@'), 0, 0);
        // An unset variable reads as empty and is passed over like C. With LC_ALL=C and
        // LANG=en_US.UTF-8 the result is USD.
        if (value.isEmpty() || value == QStringLiteral("C") || value == QStringLiteral("POSIX")) continue;
        // QLocale turns a name it can't parse into the C locale, whose code is empty, so the loop
        // goes on to the next variable.
        const QString named = QLocale(value).currencySymbol(QLocale::CurrencyIsoCode);
        if (!named.isEmpty()) return named;
    }
    return {};
}

QString fieldPlaceholder(ItemFieldKind kind) {
    switch (kind) {
        case ItemFieldKind::text:
            return QStringLiteral("Text");
        case ItemFieldKind::amount:
            return QStringLiteral("0.00");
        case ItemFieldKind::date:
            return QStringLiteral("yyyy-mm-dd");
        case ItemFieldKind::person:
            return QStringLiteral("Name");
    }
    return {};
}

QString fieldHint(ItemFieldKind kind) {
    switch (kind) {
        case ItemFieldKind::text:
            return QStringLiteral("Use up to 200 characters.");
        case ItemFieldKind::amount:
            return QStringLiteral("Type a number, such as 1200 or 1,200.50.");
        case ItemFieldKind::date:
            return QStringLiteral("Type a date as year-month-day, such as 2026-09-23.");
        case ItemFieldKind::person:
            return QStringLiteral("Type a name, not an email address.");
    }
    return {};
}

QString itemLabel(const ApplicationSummary& item) {
    return item.companyName + QStringLiteral(" · ") + item.role;
}

QString mergeTitle(const ApplicationSummary& source, const ApplicationSummary& target) {
    // Both names go into one `arg` call, so a "%2" inside an item's name stays as typed and isn't
    // filled in.
    return QStringLiteral("Merge “%1” into “%2”?").arg(itemLabel(source), itemLabel(target));
}

QString mergeMessage(const ApplicationSummary& source, const ApplicationSummary& target, bool isInternships) {
    const QString from = itemLabel(source);
    const QString into = itemLabel(target);
    QString emails;
    // For 0, 1 and 3 emails the message starts "The checklist", "The email, checklist" and "The 3
    // emails, checklist".
    if (source.emailCount == 1)
        emails = QStringLiteral("email, ");
    else if (source.emailCount > 1)
        emails = QStringLiteral("%1 emails, ").arg(source.emailCount);
    QString text =
        QStringLiteral("The ") + emails +
        QStringLiteral("checklist and history of “%1” move into “%2”. “%1” is removed.").arg(from, into);
    if (isInternships)
        text +=
            QStringLiteral(" Later emails that would have gone to “%1” go to “%2”, and this can't be undone.")
                .arg(from, into);
    else
        text += QStringLiteral(" This can't be undone.");
    return text;
}

}  // namespace vantel::TrackerItemWords
