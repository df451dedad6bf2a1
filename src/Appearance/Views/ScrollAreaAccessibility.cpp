/*
 * Answers accessibility queries for plain scroll areas through a factory registered with Qt. The
 * child queries all go through children(), which builds the list anew, so count, index and hit
 * test follow one order. An index left over from an earlier, longer list is checked against the
 * present one and gives null.
 */
#include "Appearance/Views/ScrollAreaAccessibility.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace vantel::ScrollAreaAccessibility {

namespace {

class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && area() && area()->viewport(); }

    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QWidgetList shown = children();
        // With the viewport and one bar showing, 0 and 1 are answered, while -1 and 2 give null.
        if (index < 0 || index >= shown.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object()) return -1;
        // An object that is no widget casts to null, which is not in the list, so the answer is -1
        // as well.
        return int(children().indexOf(qobject_cast<QWidget*>(child->object())));
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!area() || !area()->isVisible()) return nullptr;
        const QWidgetList shown = children();
        // The point is in screen coordinates, hence the mapping of each part's corner. The first
        // part that contains it wins, the viewport before the rest.
        for (QWidget* part : shown)
            if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(part);
        return nullptr;
    }

private:
    QAbstractScrollArea* area() const { return qobject_cast<QAbstractScrollArea*>(widget()); }

    // Read afresh at every question: the bars show and hide as the content changes.
    QWidgetList children() const {
        QWidgetList shown;
        QAbstractScrollArea* scroll = area();
        if (!scroll) return shown;
        if (QWidget* viewport = scroll->viewport()) shown.append(viewport);
        // The bar's own visibility decides, but its parent, the container, is what gets listed.
        for (QScrollBar* bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()})
            if (bar && bar->isVisible() && bar->parentWidget()) shown.append(bar->parentWidget());
        if (QWidget* corner = scroll->cornerWidget(); corner && corner->isVisible()) shown.append(corner);
        return shown;
    }
};

// Only where Qt's own choice would be its scroll-area interface: an area whose class has
// an interface of its own (text edits, item views) is found by that class's name first.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    // Qt asks with the object's class name and then with those of its base classes, until a
    // factory answers. A subclass without an interface of its own therefore arrives here under its
    // base's name, and null lets the search go on.
    if (className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea"))
        return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

}  // namespace

void install() {
    // The static's initialiser runs on the first call only, so calling install again registers
    // nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

}  // namespace vantel::ScrollAreaAccessibility
