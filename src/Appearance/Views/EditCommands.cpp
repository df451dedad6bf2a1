#include "Appearance/Views/EditCommands.h"

#include "Appearance/Views/FindArea.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace vantel {

namespace {

struct TextState {
    bool editable = false;
    bool selection = false;
    bool undo = false;
    bool redo = false;
};

std::optional<TextState> stateOf(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        const bool editable = !line->isReadOnly();
        // A password's characters stay where they are typed.
        const bool hidden = line->echoMode() != QLineEdit::Normal;
        return TextState{editable, line->hasSelectedText() && !hidden, editable && line->isUndoAvailable(),
                         editable && line->isRedoAvailable()};
    }
    const auto documentState = [](bool editable, bool selection, const QTextDocument* document) {
        // A text that keeps its own undo (the note editor) answers the keys itself.
        const bool own = !document->isUndoRedoEnabled();
        return TextState{editable, selection, editable && (own || document->isUndoAvailable()),
                         editable && (own || document->isRedoAvailable())};
    };
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        return documentState(!text->isReadOnly(), text->textCursor().hasSelection(), text->document());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return documentState(!plain->isReadOnly(), plain->textCursor().hasSelection(), plain->document());
    return std::nullopt;
}

// The command goes to the text as its key would, so each kind of text does what its own
// key does (the note editor's undo is its own).
void press(QKeySequence::StandardKey key) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !stateOf(focus)) return;
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    if (bindings.isEmpty()) return;
    const QKeyCombination combination = bindings.constFirst()[0];
    QKeyEvent down(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(focus, &down);
    QKeyEvent up(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(focus, &up);
}

QAction* command(QObject* parent, const QString& title, QKeySequence::StandardKey key) {
    auto* action = new QAction(title, parent);
    action->setShortcut(QKeySequence(key));
    QObject::connect(action, &QAction::triggered, parent, [key] { press(key); });
    return action;
}

}  // namespace

EditCommands::EditCommands(QObject* parent)
    : QObject(parent),
      undo_(command(this, QStringLiteral("Undo"), QKeySequence::Undo)),
      redo_(command(this, QStringLiteral("Redo"), QKeySequence::Redo)),
      cut_(command(this, QStringLiteral("Cut"), QKeySequence::Cut)),
      copy_(command(this, QStringLiteral("Copy"), QKeySequence::Copy)),
      paste_(command(this, QStringLiteral("Paste"), QKeySequence::Paste)),
      selectAll_(command(this, QStringLiteral("Select All"), QKeySequence::SelectAll)),
      find_(new QAction(QStringLiteral("Find…"), this)) {
    find_->setShortcut(QKeySequence(QKeySequence::Find));
    connect(find_, &QAction::triggered, this, [] {
        if (FindArea* area = FindArea::in(QApplication::activeWindow())) area->open();
    });
    // The keys are window-wide, so their enabled state must follow the keyboard between
    // menus: a command left enabled for a text that has lost the keyboard would take its
    // key from the list that now has it (Ctrl+A, Ctrl+C).
    connect(qApp, &QApplication::focusChanged, this, [this] {
        follow(false);
        // Where the window can find waits for the next turn: the keyboard also moves while a
        // widget is being destroyed, when the window's children must not be walked.
        if (findQueued_) return;
        findQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            findQueued_ = false;
            find_->setEnabled(FindArea::in(QApplication::activeWindow()) != nullptr);
        });
    });
    refresh();
}

QList<QAction*> EditCommands::actions() const {
    return {undo_, redo_, cut_, copy_, paste_, selectAll_, find_};
}

void EditCommands::refresh() {
    follow(true);
}

void EditCommands::follow(bool asMenuShows) {
    // The menus take the keyboard while they are open (Alt+E, a popup): the commands they
    // show are those of the text that had it and gets it back when they close.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QMenuBar*>(focus) || qobject_cast<QMenu*>(focus))
        focus = text_;
    else
        text_ = focus;
    const std::optional<TextState> text = stateOf(focus);
    const TextState state = text.value_or(TextState{});
    undo_->setEnabled(state.undo);
    redo_->setEnabled(state.redo);
    cut_->setEnabled(state.editable && state.selection);
    copy_->setEnabled(state.selection);
    // Reading the clipboard asks its owner, another program on X11, and waits for it: done
    // as a menu opens, never on each move of the keyboard. A text with the keyboard takes
    // Ctrl+V itself whatever the command says.
    if (asMenuShows) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        clipboardHasText_ = clipboard && !clipboard->text().isEmpty();
    }
    paste_->setEnabled(state.editable && clipboardHasText_);
    selectAll_->setEnabled(text.has_value());
    if (asMenuShows) find_->setEnabled(FindArea::in(QApplication::activeWindow()) != nullptr);
}

}  // namespace vantel
