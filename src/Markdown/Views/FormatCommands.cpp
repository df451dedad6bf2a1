/*
 * Builds the Format menu once and keeps its items in step with the keyboard focus. Items that act
 * on text hold no view: each looks up the focused one when it is triggered, so one menu serves
 * every text view. Focus changes, a change of the watched view's editable state and the opening of
 * the menu all lead to refreshEnabled. The template submenu is rebuilt whenever its list or its
 * edit command is set.
 */
#include "Markdown/Views/FormatCommands.h"

#include "Support/Text.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "Appearance/Commands/VantelShortcut.h"
#include "Appearance/PreferencesStore.h"
#include "Markdown/Views/MarkdownTextView.h"

namespace vantel {

QKeySequence commandLetterShortcut(const QString& letter) {
    return letterShortcut(letter);
}

// The parent is a plain QObject and cannot own a QMenu, so the menu is held by menu_. The order
// matters at the end: setTemplates needs the submenu, and refreshEnabled needs calendar_ and the
// filled editing_ list.
FormatCommands::FormatCommands(QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>(tr("Format"))) {
    QMenu* menu = menu_.get();
    bold_ = addEditing(menu, tr("Bold"), QKeySequence(Qt::CTRL | Qt::Key_B), &MarkdownTextView::toggleBold);
    italic_ =
        addEditing(menu, tr("Italic"), QKeySequence(Qt::CTRL | Qt::Key_I), &MarkdownTextView::toggleItalic);
    strikethrough_ = addEditing(menu, tr("Strikethrough"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X),
                                &MarkdownTextView::toggleStrikethrough);
    // C is only the starting letter; setCodeLetter replaces it.
    code_ = addEditing(menu, tr("Code"), commandLetterShortcut(QStringLiteral("C")),
                       &MarkdownTextView::toggleInlineCode);
    menu->addSeparator();
    QMenu* heading = menu->addMenu(tr("Heading"));
    headings_[0] = addEditing(heading, tr("Heading 1"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1),
                              &MarkdownTextView::makeHeading1);
    headings_[1] = addEditing(heading, tr("Heading 2"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_2),
                              &MarkdownTextView::makeHeading2);
    headings_[2] = addEditing(heading, tr("Heading 3"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_3),
                              &MarkdownTextView::makeHeading3);
    bulleted_ = addEditing(menu, tr("Bulleted List"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_8),
                           &MarkdownTextView::makeBulletedList);
    numbered_ = addEditing(menu, tr("Numbered List"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_7),
                           &MarkdownTextView::makeNumberedList);
    checklist_ = addEditing(menu, tr("Checklist"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
                            &MarkdownTextView::makeChecklist);
    menu->addSeparator();
    link_ = addEditing(menu, tr("Link…"), QKeySequence(Qt::CTRL | Qt::Key_K),
                       &MarkdownTextView::insertMarkdownLink);
    // Added without addEditing, so it stays enabled whatever has the focus. The callback is read
    // when the item is triggered and may be set after construction.
    linkToEmail_ = menu->addAction(tr("Link to Email…"));
    linkToEmail_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    connect(linkToEmail_, &QAction::triggered, this, [this] {
        if (showEmailLinkPanel_)
            showEmailLinkPanel_();
        else
            QApplication::beep();
    });
    // Kept out of editing_ because it needs a focused view but not an editable one.
    calendar_ = menu->addAction(tr("Add Line to Calendar…"));
    connect(calendar_, &QAction::triggered, this, [] {
        if (MarkdownTextView* view = focusedTextView()) view->addLineToCalendar();
    });
    menu->addSeparator();
    templates_ = menu->addMenu(tr("Insert Template"));
    setTemplates({});

    connect(menu, &QMenu::aboutToShow, this, &FormatCommands::refreshEnabled);
    // The menu's aboutToShow alone is not enough: a shortcut fires without opening the menu, and a
    // disabled action ignores its shortcut.
    connect(qApp, &QApplication::focusChanged, this, &FormatCommands::focusChanged);
    refreshEnabled();
}

// Defined here, where QMenu is a complete type, as the unique_ptr must be able to delete it.
FormatCommands::~FormatCommands() = default;

// Registers the action in editing_, which is how refreshEnabled finds it. The command is a member
// pointer, called on whichever view is focused at that moment.
QAction* FormatCommands::addEditing(QMenu* menu, const QString& title, const QKeySequence& key,
                                    void (MarkdownTextView::*command)()) {
    QAction* action = menu->addAction(title);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, [command] {
        MarkdownTextView* view = focusedTextView();
        // The enabled state is only as fresh as the last refresh, so the view is checked again
        // before the text is touched.
        if (view != nullptr && view->isEditable()) (view->*command)();
    });
    editing_.append(action);
    return action;
}

void FormatCommands::setCodeLetter(const QString& letter) {
    code_->setShortcut(letterShortcut(letter));
}

// Applies the current letter at once, then again on each change of the shortcut letters. The
// captured reference stays valid because the connection ends when the preferences, its sender, are
// destroyed.
void FormatCommands::followPreferences(const PreferencesStore& preferences) {
    setCodeLetter(preferences.shortcuts().code);
    connect(&preferences, &PreferencesStore::changed, this, [this, &preferences](PreferenceKey key) {
        if (key == PreferenceKey::shortcutLetters) setCodeLetter(preferences.shortcuts().code);
    });
}

// Rebuilds from the remembered list, so the edit item appears or goes without the caller passing
// the templates again.
void FormatCommands::setEditTemplates(std::function<void()> edit) {
    editTemplates_ = std::move(edit);
    setTemplates(shownTemplates_);
}

void FormatCommands::setTemplates(const QList<Template>& templates) {
    shownTemplates_ = templates;
    // Clearing deletes the actions the submenu owns, and their connections go with them, so
    // repeated calls leave no old items behind.
    templates_->clear();
    if (templates.isEmpty()) {
        QAction* hint = templates_->addAction(tr("No templates yet: add one in Settings ▸ Writing"));
        hint->setEnabled(false);
    }
    for (const Template& entry : templates) {
        QAction* action = templates_->addAction(Text::menuLiteral(entry.name));
        // The body is captured by value, since the list that entry refers to may be replaced
        // before the item is used.
        connect(action, &QAction::triggered, this, [body = entry.body] {
            if (MarkdownTextView* view = focusedTextView()) view->insertTemplate(body);
        });
    }
    if (editTemplates_) {
        templates_->addSeparator();
        QAction* edit = templates_->addAction(tr("Edit Templates…"));
        connect(edit, &QAction::triggered, this, [this] {
            if (editTemplates_) editTemplates_();
        });
    }
}

namespace {

// Climbs from the widget itself through its parents, so focus on a child of a text view still
// finds the view. Null in gives null out.
MarkdownTextView* textViewAt(QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget()) {
        if (auto* view = qobject_cast<MarkdownTextView*>(widget)) return view;
    }
    return nullptr;
}

// The text view that had the keyboard before the menu bar took it.
QPointer<MarkdownTextView>& beforeMenuBar() {
    // One pointer shared by all FormatCommands objects; as a QPointer it turns null when the view
    // is destroyed.
    static QPointer<MarkdownTextView> view;
    return view;
}

}  // namespace

MarkdownTextView* FormatCommands::focusedTextView() {
    QWidget* focus = QApplication::focusWidget();
    // A menu opened by its letter (Alt+O) hands the keyboard to the menu bar while it is
    // open: its commands still act on the text the user was in.
    if (auto* bar = qobject_cast<QMenuBar*>(focus)) {
        MarkdownTextView* before = beforeMenuBar();
        // The remembered view counts only if it shares the menu bar's window; otherwise a command
        // could change text in another window.
        return before != nullptr && before->window() == bar->window() ? before : nullptr;
    }
    return textViewAt(focus);
}

void FormatCommands::focusChanged() {
    // Skipped while a menu bar has the focus, which keeps the earlier view. Any other change
    // overwrites it, so moving to a button outside a text view, or to nothing, clears it.
    if (QWidget* focus = QApplication::focusWidget(); qobject_cast<QMenuBar*>(focus) == nullptr)
        beforeMenuBar() = textViewAt(focus);
    MarkdownTextView* view = focusedTextView();
    // Only one view is watched at a time, and the old connection is dropped before the new one is
    // made. Opening the menu bar from a text gives the same view again, so nothing is reconnected.
    // The inner check covers a view destroyed meanwhile.
    if (view != watched_) {
        if (watched_) disconnect(watched_, &MarkdownTextView::editableChanged, this, nullptr);
        watched_ = view;
        if (view != nullptr)
            connect(view, &MarkdownTextView::editableChanged, this, &FormatCommands::refreshEnabled);
    }
    refreshEnabled();
}

// With a read-only view focused, the editing items go off while the calendar item stays on; with
// no view, both are off.
void FormatCommands::refreshEnabled() {
    const MarkdownTextView* view = focusedTextView();
    const bool editable = view != nullptr && view->isEditable();
    for (QAction* action : editing_) action->setEnabled(editable);
    calendar_->setEnabled(view != nullptr);
}

}  // namespace vantel
