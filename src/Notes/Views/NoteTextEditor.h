// The text editor the note window hosts, as the window drives it: the Markdown editor,
// or the plain stand-in until that joins. The window hands the draft in, gets each
// user edit back whole, and says when another email's note replaces the text.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace vantel {

class NoteTextEditor {
public:
    virtual ~NoteTextEditor() = default;

    virtual QWidget* widget() = 0;
    // Another note: replaces the text, clears undo, puts the caret at the start and
    // scrolls to the top; with `takeFocus`, takes the keyboard focus unless another
    // text field of the window has it.
    virtual void startSession(const QString& text, bool takeFocus) = 0;
    // The same note's text changed elsewhere (revert, a restored version).
    virtual void replaceText(const QString& text) = 0;
    virtual QString text() const = 0;
    virtual void setEditable(bool editable) = 0;
    virtual void setPlaceholder(const QString& placeholder) = 0;
    // Takes the keyboard focus when editable.
    virtual void focusEditor() = 0;
    // Runs with the whole text after every change the user makes.
    virtual void setOnEdit(std::function<void(const QString&)> onEdit) = 0;
};

using NoteTextEditorFactory = std::function<std::unique_ptr<NoteTextEditor>()>;

}  // namespace vantel
