// The setup pages: each a statement in the user's own voice, set large, with underlined
// choice words, and a short grey explanation beneath. A page builds its widgets once and
// refresh() brings them up to date with the wizard (values, squiggle, the pieces that
// come and go with a choice), so a word's wave keeps drawing while the user picks.
#pragma once

#include "Platform/HotKeyRegistering.h"
#include "Setup/SetupPage.h"
#include "Setup/Views/SetupKit.h"

#include <QWidget>

namespace vantel {

class SetupPageContent : public QWidget {
    Q_OBJECT
public:
    explicit SetupPageContent(SetupKit kit, QWidget* parent = nullptr);
    virtual void refresh() = 0;
    // The sentence assistive technologies are moved to when the page appears.
    virtual SentenceText* question() const = 0;

Q_SIGNALS:
    // The page changed on its own (the scan row came or went): its height may differ.
    void contentChanged();

protected:
    SetupKit kit_;
};

// The page for `page`, already refreshed.
SetupPageContent* makeSetupPage(SetupPage page, SetupWizard& wizard, QWidget* parent);

// "Ctrl+Alt+H opens Home whenever you need it." with the chosen Home letter in capitals,
// where the session lets Vantel have global hot keys (with the desktop's confirmation
// where the desktop registers them); otherwise where the keys work and how the desktop's
// own shortcut settings reach Home.
QString homeShortcutLine(const QString& homeLetter, HotKeyReach reach);

}  // namespace vantel
