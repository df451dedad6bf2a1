// The stand-in note editor: a plain text field, the draft shown unstyled.
#pragma once

#include "Notes/Views/NoteTextEditor.h"

// Declares the plain-text implementation of the note editor interface, which wraps one widget and
// reports edits through one stored callback.
class QPlainTextEdit;

namespace vantel {

class PlainNoteTextEditor final : public NoteTextEditor {
public:
    PlainNoteTextEditor();
    ~PlainNoteTextEditor() override;

    static NoteTextEditorFactory factory();

    QWidget* widget() override;
    void startSession(const QString& text, bool takeFocus) override;
    void replaceText(const QString& text) override;
    QString text() const override;
    void setEditable(bool editable) override;
    void setPlaceholder(const QString& placeholder) override;
    void focusEditor() override;
    void setOnEdit(std::function<void(const QString&)> onEdit) override;

private:
    void setTextQuietly(const QString& text);

    // Owned by its parent widget once it has one, and by this object until then.
    QPlainTextEdit* edit_;
    std::function<void(const QString&)> onEdit_;
    // True only while setTextQuietly replaces the text.
    bool quiet_ = false;
};

}  // namespace vantel
