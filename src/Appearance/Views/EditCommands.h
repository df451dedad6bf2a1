// The Edit menu's commands, shared by every window whose menu bar has one: Undo, Redo,
// Cut, Copy, Paste, Select All and Find…, acting on the text that has the keyboard (a
// line, a text area, the note editor) and enabled as that text allows. The keys are the
// text fields' own, so the menu shows them without taking them: a window shortcut on the
// same keys would be ambiguous with the fields' and the editor's.
// Main thread only.
#pragma once

#include <QObject>

class QAction;
class QMenu;

namespace vantel {

class EditCommands final : public QObject {
    Q_OBJECT
public:
    explicit EditCommands(QObject* parent = nullptr);

    QList<QAction*> actions() const;
    QAction* undo() const { return undo_; }
    QAction* redo() const { return redo_; }
    QAction* cut() const { return cut_; }
    QAction* copy() const { return copy_; }
    QAction* paste() const { return paste_; }
    QAction* selectAll() const { return selectAll_; }
    QAction* find() const { return find_; }

    // Enables each command as the text with the keyboard allows (also before a menu shows).
    void refresh();

private:
    QAction* undo_;
    QAction* redo_;
    QAction* cut_;
    QAction* copy_;
    QAction* paste_;
    QAction* selectAll_;
    QAction* find_;
};

}  // namespace vantel
