// What the tray menu's entries do, as the environment wires them. An unset action
// leaves its entry doing nothing.
#pragma once

#include <QString>
#include <QUuid>

#include <functional>

namespace vantel {

struct MenuBarActions {
    std::function<void(const QString& windowID)> openWindow;  // "main", "home"
    std::function<void()> quickNote;
    std::function<void()> addToTracker;
    std::function<void(const QUuid& email)> openEmail;
    std::function<void(const QUuid& trackerID, const QUuid& itemID)> openDeadline;
    std::function<void(const QUuid& snippet)> copySnippet;
    std::function<void()> editSnippets;
    std::function<void()> pauseScan;
    std::function<void()> resumeScan;
    std::function<void()> about;
    std::function<void()> settings;
    std::function<void()> quit;
};

}  // namespace vantel
