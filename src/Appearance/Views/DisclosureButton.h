// The button that shows and hides more below it ("Details", "Everything that changes"): a
// triangle beside its title that points down while open. Assistive technologies read it
// as the screen shows it, an expandable button, expanded or collapsed, not a toggle that
// is checked. `toggled` says when it opens or closes.
// Main thread only.
#pragma once

#include <QToolButton>

namespace vantel {

class DisclosureButton final : public QToolButton {
    Q_OBJECT
public:
    explicit DisclosureButton(const QString& title, QWidget* parent = nullptr);

    bool isOpen() const { return isChecked(); }
};

}  // namespace vantel
