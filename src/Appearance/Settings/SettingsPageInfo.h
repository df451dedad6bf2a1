// What every part of the Settings window agrees on about a page: its title (sidebar row
// and page header), symbol and tint, the sidebar's groups, and how a stored page name
// maps to a page. Pure; no widgets.
#pragma once

#include "Appearance/Settings/SettingsTab.h"
#include "Appearance/Settings/SettingsTint.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace vantel::SettingsPageInfo {

QString title(SettingsTab tab);
QString symbol(SettingsTab tab);
SettingsTint tint(SettingsTab tab);

struct Group {
    QString id;
    std::optional<QString> title;
    std::vector<SettingsTab> pages;
    bool operator==(const Group&) const = default;
};

// "top" (general, appearance), "notes" (writing, rules), "vantel" (data, teams, account).
const std::vector<Group>& groups();

// The page for a stored name: names of earlier windows first ("shortcuts", "templates",
// "snippets", "privacy", "backups", "about"), then the exact raw names; anything else is
// General.
SettingsTab shown(const QString& stored);

// The page the window shows for a stored name when only `available` pages have a
// factory: a missing Teams page falls back to Account, any other missing page to General.
SettingsTab shown(const QString& stored, const std::set<SettingsTab>& available);

// The sidebar's groups: only pages with a factory; Rules only while advanced organising
// is on or a rule exists; a group left empty is dropped.
std::vector<Group> visibleGroups(const std::set<SettingsTab>& available, bool advanced, bool rulesExist);

}  // namespace vantel::SettingsPageInfo
