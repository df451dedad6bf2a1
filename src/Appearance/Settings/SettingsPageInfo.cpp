/*
 * Holds the fixed facts about pages as switches and one static table, and works out from them
 * which page to open and which to list. A stored name goes first through the table of earlier
 * names, then through the raw names, and the result is checked against the available pages. The
 * sidebar is filtered separately from groups(), with the same set of available pages.
 */
#include "Appearance/Settings/SettingsPageInfo.h"

#include <QHash>

namespace vantel::SettingsPageInfo {

// A new tab needs a case here, in symbol() and in tint(), and a place in groups(); otherwise it
// gets an empty title and symbol, the ink tint and no sidebar row.
QString title(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return QStringLiteral("General");
        case SettingsTab::appearance:
            return QStringLiteral("Appearance");
        case SettingsTab::writing:
            return QStringLiteral("Writing");
        case SettingsTab::rules:
            return QStringLiteral("Rules");
        case SettingsTab::data:
            return QStringLiteral("Data & Privacy");
        case SettingsTab::teams:
            return QStringLiteral("Teams");
        case SettingsTab::account:
            return QStringLiteral("Account");
    }
    return {};
}

QString symbol(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return QStringLiteral("gearshape.fill");
        case SettingsTab::appearance:
            return QStringLiteral("paintpalette.fill");
        case SettingsTab::writing:
            return QStringLiteral("doc.text.fill");
        case SettingsTab::rules:
            return QStringLiteral("wand.and.stars");
        case SettingsTab::data:
            return QStringLiteral("hand.raised.fill");
        case SettingsTab::teams:
            return QStringLiteral("person.2.fill");
        case SettingsTab::account:
            return QStringLiteral("person.crop.circle.fill");
    }
    return {};
}

SettingsTint tint(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
        case SettingsTab::data:
            return SettingsTint::accent;
        case SettingsTab::appearance:
            return SettingsTint::highlight;
        case SettingsTab::writing:
        case SettingsTab::rules:
        case SettingsTab::teams:
            return SettingsTint::plum;
        case SettingsTab::account:
            return SettingsTint::ink;
    }
    return SettingsTint::ink;
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The order of groups and pages is the order visibleGroups() keeps.
const std::vector<Group>& groups() {
    static const std::vector<Group> all{
        {QStringLiteral("top"), std::nullopt, {SettingsTab::general, SettingsTab::appearance}},
        {QStringLiteral("notes"), QStringLiteral("Notes"), {SettingsTab::writing, SettingsTab::rules}},
        {QStringLiteral("vantel"),
         QStringLiteral("Vantel"),
         {SettingsTab::data, SettingsTab::teams, SettingsTab::account}},
    };
    return all;
}

SettingsTab shown(const QString& stored) {
    static const QHash<QString, SettingsTab> earlier{
        {QStringLiteral("shortcuts"), SettingsTab::general},
        {QStringLiteral("templates"), SettingsTab::writing},
        {QStringLiteral("snippets"), SettingsTab::writing},
        {QStringLiteral("privacy"), SettingsTab::data},
        {QStringLiteral("backups"), SettingsTab::data},
        {QStringLiteral("about"), SettingsTab::account},
    };
    // Earlier names are tried first, so "backups" gives the data page; a name in neither place,
    // such as "xyz", gives general.
    if (const auto it = earlier.constFind(stored); it != earlier.constEnd()) return *it;
    return fromRawValue<SettingsTab>(stored).value_or(SettingsTab::general);
}

SettingsTab shown(const QString& stored, const std::set<SettingsTab>& available) {
    const SettingsTab tab = shown(stored);
    if (available.contains(tab)) return tab;
    // If Account is missing too, Teams falls through to General, which is returned without a look
    // at the available pages.
    if (tab == SettingsTab::teams && available.contains(SettingsTab::account)) return SettingsTab::account;
    return SettingsTab::general;
}

// For example, with only general and rules available, advanced off and no rule, "notes" loses both
// its pages and only "top" with general remains.
std::vector<Group> visibleGroups(const std::set<SettingsTab>& available, bool advanced, bool rulesExist) {
    std::vector<Group> visible;
    for (const Group& group : groups()) {
        // A fresh group with the same id and title; the shared list from groups() is never
        // changed.
        Group kept{group.id, group.title, {}};
        for (SettingsTab tab : group.pages) {
            if (!available.contains(tab)) continue;
            // An existing rule keeps the page in the list with advanced organising off, so it can
            // still be reached there. shown() does not apply this test.
            if (tab == SettingsTab::rules && !advanced && !rulesExist) continue;
            kept.pages.push_back(tab);
        }
        if (!kept.pages.empty()) visible.push_back(std::move(kept));
    }
    return visible;
}

}  // namespace vantel::SettingsPageInfo
