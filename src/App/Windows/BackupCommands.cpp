/*
 * Owns the two File menu actions for backup and Markdown import and runs the callback given for
 * each when it is triggered. The constructor sets the backup key once, and each preference change
 * sets it again on the same QAction, so menus holding it follow. Without preferences the default
 * letters stay in force.
 */
#include "App/Windows/BackupCommands.h"

#include "Appearance/Commands/VantelShortcut.h"
#include "Appearance/PreferencesStore.h"

#include <QAction>

namespace vantel {

BackupCommands::BackupCommands(PreferencesStore* preferences, std::function<void()> showBackupWindow,
                               std::function<void()> importMarkdown, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      backup_(new QAction(QStringLiteral("Backup && Export Notes\u2026"), this)),
      import_(new QAction(QStringLiteral("Import Markdown Notes\u2026"), this)) {
    // An empty callback leaves the item in the menu but without effect.
    connect(import_, &QAction::triggered, this, [start = std::move(importMarkdown)] {
        if (start) start();
    });
    connect(backup_, &QAction::triggered, this, [show = std::move(showBackupWindow)] {
        if (show) show();
    });
    if (preferences_) connect(preferences_, &PreferencesStore::changed, this, &BackupCommands::refresh);
    refresh();
}

void BackupCommands::refresh() {
    const ShortcutLetters letters = preferences_ ? preferences_->shortcuts() : ShortcutLetters();
    backup_->setShortcut(vantelShortcut(VantelCommand::backup, letters));
}

QList<MenuSection> BackupCommands::menuSections() {
    return {{MenuPlace::fileImportExport, {backup_, import_}}};
}

}  // namespace vantel
