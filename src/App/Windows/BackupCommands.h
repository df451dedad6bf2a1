// File ▸ "Backup & Export Notes…": opens (or brings forward) the one backup window; File ▸
// "Import Markdown Notes…" starts the Markdown import, without a key. Its
// key is Ctrl+Alt and the backup command's letter in lower case, following a changed
// letter at once. Main thread only; the preferences outlive it.
#pragma once

#include "App/Windows/MenuSection.h"

#include <QObject>

#include <functional>

class QAction;

namespace vantel {

class PreferencesStore;

class BackupCommands final : public QObject, public MenuSectionProvider {
    Q_OBJECT
public:
    // `importMarkdown` starts the Markdown import and returns at once.
    BackupCommands(PreferencesStore* preferences, std::function<void()> showBackupWindow,
                   std::function<void()> importMarkdown = {}, QObject* parent = nullptr);

    QList<MenuSection> menuSections() override;
    QAction* backupAndExport() const { return backup_; }

private:
    void refresh();

    PreferencesStore* preferences_;
    QAction* backup_;
    QAction* import_;
};

}  // namespace vantel
