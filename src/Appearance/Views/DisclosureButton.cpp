/*
 * Builds a checkable tool button whose checked state is its open state, and describes it to
 * assistive technologies as something expandable. The constructor registers a factory with
 * QAccessible, which later supplies the interface object for such a button. That object reads the
 * open state live and acts through click(), so a spoken action and a mouse click take the same
 * path through `toggled` to the arrow and the announcement.
 */
#include "Appearance/Views/DisclosureButton.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vantel {

namespace {

class DisclosureAccessible final : public QAccessibleWidget {
public:
    explicit DisclosureAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
    DisclosureButton* button() const { return static_cast<DisclosureButton*>(widget()); }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return button()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = button()->isOpen();
        s.collapsed = !s.expanded;
        return s;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override {
        if (name == toggleAction() || name == pressAction()) button()->click();
    }
};

QAccessibleInterface* disclosureAccessible(const QString& key, QObject* object) {
    // The key is the class name with its namespace, so renaming either one loses this interface
    // without an error. Null leaves the object to other factories.
    if (key == QLatin1String("vantel::DisclosureButton") && object && object->isWidgetType())
        return new DisclosureAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

DisclosureButton::DisclosureButton(const QString& title, QWidget* parent) : QToolButton(parent) {
    // The static's initialiser runs once per process, so further buttons do not register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(disclosureAccessible);
        return true;
    }();
    (void)installed;
    setText(title);
    setCheckable(true);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setArrowType(Qt::RightArrow);
    connect(this, &QToolButton::toggled, this, [this](bool open) {
        setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        QAccessible::State changed;
        // In a change event a set bit means that the state changed, not what it now is; the two
        // are opposites, so each toggle changes both.
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    });
}

}  // namespace vantel
