// The words of a tracker item's page, as plain functions so tables can check them: the
// kind and name words of the shown tracker, headings, labels, hints and the merge
// confirmation that a rename may need.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/ChecklistEntry.h"
#include "Notes/Organizer/ItemFieldDate.h"
#include "Notes/Organizer/ItemFieldKind.h"

#include <QLocale>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantel::TrackerItemWords {

// "application" / "item", "Role" / "Name".
QString kindWord(bool isInternships);
QString nameWord(bool isInternships);

// "Checklist · 2 of 5", or "Checklist" without steps.
QString checklistHeading(const std::vector<ChecklistEntry>& steps);
// "People · 1 person wrote" / "People · 3 people wrote".
QString peopleHeading(int senders);
QString peopleHint();
// "They're asking for: a, b".
QString asksLabel(const QStringList& asks);

QString dueButtonTitle(const ApplicationSummary& item);
// The item has a due date or a value in a date field.
bool offersCalendar(const ApplicationSummary& item, const std::vector<ItemFieldDate>& fieldDates);

// The locale's currency code; where the locale names no country (C, POSIX) the one of the
// first locale the environment names (LC_ALL, LC_MONETARY, LANG); else none, and amounts
// go without a currency.
QString currencyCode(const QLocale& locale = QLocale(),
                     const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
QString fieldPlaceholder(ItemFieldKind kind);
QString fieldHint(ItemFieldKind kind);

// "Company · Role".
QString itemLabel(const ApplicationSummary& item);
QString mergeTitle(const ApplicationSummary& source, const ApplicationSummary& target);
QString mergeMessage(const ApplicationSummary& source, const ApplicationSummary& target, bool isInternships);

}  // namespace vantel::TrackerItemWords
