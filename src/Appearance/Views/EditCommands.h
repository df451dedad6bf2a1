// The Edit menu's commands, shared by every window whose menu bar has one: Undo, Redo,
// Cut, Copy, Paste, Select All and Find…, acting on the text that has the keyboard (a
// line, a text area, the note editor) and enabled as that text allows. The keys work in
// the whole window; a text with the keyboard still takes the editing keys first (each
// answers its own), so the commands act only where no text does, as Find… does in Home.
// Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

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

    // Enables each command as the text with the keyboard allows (on every move of the
    // keyboard and before a menu shows).
    void refresh();

private:
    // The text commands as the keyboard's place allows; with `asMenuShows`, also Paste by
    // the clipboard and Find… by the active window.
    void follow(bool asMenuShows);

    bool clipboardHasText_ = false;  // as last read
    QPointer<QWidget> text_;         // what had the keyboard before a menu took it
    bool findQueued_ = false;
    QAction* undo_;
    QAction* redo_;
    QAction* cut_;
    QAction* copy_;
    QAction* paste_;
    QAction* selectAll_;
    QAction* find_;
};

}  // namespace vantel
