/*
 * Answers accessibility queries about the sidebar list by asking the sidebar afresh instead of
 * keeping a picture of what is drawn. The factory at the end wraps a HomeSidebarList in a tree
 * interface, which hands out one child per shown entry, made on first demand and remembered by the
 * entry's key. An entry turns its key into a current model index before it answers, so a rebuild
 * may move or remove the row beneath it. Actions go back through the sidebar's own press() and
 * commandsFor().
 */
#include "Home/Views/HomeSidebarAccessible.h"

#include "Home/Views/HomeSidebar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>

#include <map>

namespace vantel {

namespace {

// The list's direct parent has to be the HomeSidebar; another parent, or no list, gives null. The
// cast also fails while QWidget's destructor deletes the sidebar's children, because the parent is
// no longer a HomeSidebar by then.
HomeSidebar* sidebarOf(const HomeSidebarList* list) {
    return list ? qobject_cast<HomeSidebar*>(list->parentWidget()) : nullptr;
}

// The tree's column header: hidden, but it holds the first child number, as in Qt's tree.
class ColumnHeaderAccessible final : public QAccessibleInterface {
public:
    explicit ColumnHeaderAccessible(HomeSidebarList* list) : list_(list) {}
    bool isValid() const override { return list_; }
    // With no QObject behind it, Qt cannot drop this interface by itself; SidebarListAccessible
    // deletes it by its id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State state;
        // Marked invisible so that clients can pass over it, although it still takes up child
        // number 0.
        state.invisible = true;
        return state;
    }

private:
    QPointer<HomeSidebarList> list_;
};

// One header or row, found again by its key on every use: the list is rebuilt whenever
// the models change, and a row that went away is no longer valid.
class EntryAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    EntryAccessible(HomeSidebarList* list, QString key) : list_(list), key_(std::move(key)) {}

    // Scans the sidebar's current entries for the key on each call. An invalid index means that
    // the row is gone, lies in a folded section, or that there is no sidebar; unfolding makes the
    // same object valid again. A valid index implies that list_ is set, which is why methods that
    // have checked it use list_ without a further test.
    QModelIndex index() const {
        if (HomeSidebar* sidebar = sidebarOf(list_))
            for (const HomeSidebar::Entry& entry : sidebar->shownEntries())
                if (entry.key == key_) return entry.index;
        return {};
    }

    bool isValid() const override { return index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        const QModelIndex at = index();
        if (!at.isValid()) return {};
        if (kind == QAccessible::Name) return at.data(Qt::DisplayRole).toString();
        if (kind == QAccessible::Description) return at.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const QModelIndex at = index();
        if (!at.isValid()) return {};
        // visualRect() is in viewport coordinates, while assistive technologies expect screen
        // ones, so the corner is mapped and the size kept.
        const QRect shown = list_->visualRect(at);
        return QRect(list_->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    // Rows report selection and focus, foldable headers report expanded or collapsed, and a header
    // that cannot fold reports neither.
    QAccessible::State state() const override {
        QAccessible::State state;
        const QModelIndex at = index();
        if (!at.isValid()) {
            state.invisible = true;
            return state;
        }
        HomeSidebar* sidebar = sidebarOf(list_);
        if (sidebar && sidebar->rowAt(at)) {
            state.selectable = true;
            state.focusable = true;
            state.selected = list_->selectionModel()->isSelected(at);
            // The current index outlives the loss of keyboard focus, so both have to hold before a
            // row counts as focused.
            state.focused = list_->hasFocus() && list_->currentIndex() == at;
        } else if (sidebar && sidebar->isFoldable(at)) {
            state.expandable = true;
            state.expanded = list_->isExpanded(at);
            state.collapsed = !state.expanded;
        }
        // An entry scrolled out of view remains a child of the list and is only flagged here, so
        // child numbers do not shift with scrolling.
        if (!list_->isVisible() || !list_->viewport()->rect().intersects(list_->visualRect(at))) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }
    // The cast matters because the class has two bases: a plain this would convert to a pointer to
    // the wrong one once it passes through void*.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // A foldable header offers just the toggle. A row offers the press first and then its
    // commands, asked for in the flat form because an action name cannot open a submenu.
    QStringList actionNames() const override {
        const QModelIndex at = index();
        HomeSidebar* sidebar = sidebarOf(list_);
        if (!at.isValid() || !sidebar) return {};
        if (sidebar->isFoldable(at)) return {toggleAction()};
        const SidebarRow* row = sidebar->rowAt(at);
        if (!row) return {};
        QStringList names{pressAction()};
        for (const AccessibilityAction& action : accessibilityActions(sidebar->commandsFor(*row, true)))
            names << action.name;
        return names;
    }
    // Command names are already the titles shown to the user, so they pass through unchanged.
    QString localizedActionName(const QString& name) const override {
        if (name == pressAction()) return QStringLiteral("Open");
        if (name == toggleAction()) return QStringLiteral("Fold or unfold");
        return name;
    }
    void doAction(const QString& name) override {
        const QModelIndex at = index();
        HomeSidebar* sidebar = sidebarOf(list_);
        if (!at.isValid() || !sidebar) return;
        // The toggle is accepted on foldable headers alone. A press goes through for either kind
        // of entry, since press() itself tells rows from headers.
        if (name == pressAction() || (name == toggleAction() && sidebar->isFoldable(at))) {
            sidebar->press(at);
            return;
        }
        const SidebarRow* row = sidebar->rowAt(at);
        if (!row) return;
        // A command may rebuild the list: it runs on a copy of the row.
        const SidebarRow copy = *row;
        // The commands are built anew here, not kept from actionNames(), so the name is looked up
        // among what the row offers now.
        runMenuCommand(sidebar->commandsFor(copy, true), name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<HomeSidebarList> list_;
    QString key_;
};

class SidebarListAccessible final : public QAccessibleWidget {
public:
    explicit SidebarListAccessible(HomeSidebarList* list) : QAccessibleWidget(list, QAccessible::Tree) {}
    // The children have no QObject whose end would release them, so their ids are given back here;
    // otherwise they would stay in Qt's cache after the list.
    ~SidebarListAccessible() override {
        if (header_) QAccessible::deleteAccessibleInterface(header_);
        for (const auto& [key, id] : entries_) QAccessible::deleteAccessibleInterface(id);
    }

    // The extra one is the hidden column header: five shown entries make six children.
    int childCount() const override {
        HomeSidebar* sidebar = sidebarOf(list());
        return sidebar ? int(sidebar->shownEntries().size()) + 1 : 0;
    }
    // Number n maps to entries[n - 1]. With five entries, 5 gives entries[4] and 6 gives null.
    QAccessibleInterface* child(int number) const override {
        if (number == 0) {
            if (!header_)
                header_ = QAccessible::registerAccessibleInterface(new ColumnHeaderAccessible(list()));
            return QAccessible::accessibleInterface(header_);
        }
        HomeSidebar* sidebar = sidebarOf(list());
        if (!sidebar || number < 0) return nullptr;
        const std::vector<HomeSidebar::Entry>& entries = sidebar->shownEntries();
        if (number > int(entries.size())) return nullptr;
        return entry(entries[number - 1].key);
    }
    // The inverse of child(). It searches with find() and not entry(), so asking creates no
    // interfaces, and an entry kept for a row that is no longer shown gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (header_ && QAccessible::accessibleInterface(header_) == child) return 0;
        HomeSidebar* sidebar = sidebarOf(list());
        if (!sidebar || !child) return -1;
        const std::vector<HomeSidebar::Entry>& entries = sidebar->shownEntries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto found = entries_.find(entries[i].key);
            if (found != entries_.end() && QAccessible::accessibleInterface(found->second) == child)
                return int(i) + 1;
        }
        return -1;
    }
    // The point arrives in screen coordinates. Empty space below the rows gives null.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex at = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        HomeSidebar* sidebar = sidebarOf(list());
        if (!at.isValid() || !sidebar) return nullptr;
        for (const HomeSidebar::Entry& shown : sidebar->shownEntries())
            if (shown.index == at) return entry(shown.key);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = list()->currentIndex();
        HomeSidebar* sidebar = sidebarOf(list());
        // Mirrors the focus rule in EntryAccessible::state(), so the two agree on which row has
        // the focus.
        if (!list()->hasFocus() || !current.isValid() || !sidebar) return nullptr;
        for (const HomeSidebar::Entry& shown : sidebar->shownEntries())
            if (shown.index == current) return entry(shown.key);
        return nullptr;
    }

private:
    HomeSidebarList* list() const { return static_cast<HomeSidebarList*>(widget()); }
    // Entries are registered only here, so one key keeps one interface and a client sees the same
    // element across rebuilds. Qt's cache owns the interface; the map holds just its id.
    QAccessibleInterface* entry(const QString& key) const {
        auto found = entries_.find(key);
        if (found == entries_.end())
            found =
                entries_
                    .emplace(key, QAccessible::registerAccessibleInterface(new EntryAccessible(list(), key)))
                    .first;
        return QAccessible::accessibleInterface(found->second);
    }

    // Zero until child(0) is first asked for. Mutable, like the map below, because Qt's const
    // queries fill them.
    mutable QAccessible::Id header_ = 0;
    // Every entry met so far, kept while the list lives: a client may still hold one.
    mutable std::map<QString, QAccessible::Id> entries_;
};

// Qt offers objects of other classes here too; null leaves those to the other factories.
QAccessibleInterface* sidebarListFactory(const QString&, QObject* object) {
    auto* list = qobject_cast<HomeSidebarList*>(object);
    return list ? new SidebarListAccessible(list) : nullptr;
}

}  // namespace

void HomeSidebarAccessible::install() {
    // The static's initialiser runs once, so calling install() again adds no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(sidebarListFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace vantel
