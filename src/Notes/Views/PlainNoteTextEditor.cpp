/*
 * Implements the note editor on a QPlainTextEdit. User edits reach the callback through
 * textChanged, while text set by the program goes through setTextQuietly, which holds the callback
 * back. The widget is created without a parent and may pass to one later, which decides who
 * deletes it.
 */
#include "Notes/Views/PlainNoteTextEditor.h"

#include "Appearance/Views/VantelStyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace vantel {

PlainNoteTextEditor::PlainNoteTextEditor() : edit_(new QPlainTextEdit) {
    edit_->setFrameShape(QFrame::NoFrame);
    edit_->setFont(VantelStyle::font(VantelStyle::TextStyle::body));
    edit_->setBackgroundVisible(false);
    edit_->viewport()->setAutoFillBackground(false);
    edit_->setAccessibleName(QStringLiteral("Note"));
    edit_->document()->setDocumentMargin(16);
    QObject::connect(edit_, &QPlainTextEdit::textChanged, edit_, [this] {
        if (!quiet_ && onEdit_) onEdit_(text());
    });
}

PlainNoteTextEditor::~PlainNoteTextEditor() {
    // The lambda captures this but hangs on the widget, which may outlive this object, so the
    // connection is cut first. The widget itself must still exist when this runs.
    QObject::disconnect(edit_, nullptr, edit_, nullptr);
    // The widget belongs to its parent once placed; a widget never placed is ours.
    if (edit_->parent() == nullptr) delete edit_;
}

NoteTextEditorFactory PlainNoteTextEditor::factory() {
    return [] { return std::make_unique<PlainNoteTextEditor>(); };
}

QWidget* PlainNoteTextEditor::widget() {
    return edit_;
}

void PlainNoteTextEditor::startSession(const QString& text, bool takeFocus) {
    setTextQuietly(text);
    edit_->document()->clearUndoRedoStacks();
    edit_->moveCursor(QTextCursor::Start);
    edit_->verticalScrollBar()->setValue(0);
    if (!takeFocus) return;
    QWidget* focused = QApplication::focusWidget();
    // A text field elsewhere in the same window keeps the focus, so typing there is not
    // interrupted; focus in another window does not count.
    const bool otherField = focused != nullptr && focused != edit_ && focused->window() == edit_->window() &&
                            (qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused) ||
                             qobject_cast<QPlainTextEdit*>(focused));
    if (!otherField) focusEditor();
}

void PlainNoteTextEditor::replaceText(const QString& text) {
    // Setting the same text again would needlessly lose the undo history and the selection.
    if (text == this->text()) return;
    const int position = edit_->textCursor().position();
    setTextQuietly(text);
    QTextCursor cursor = edit_->textCursor();
    // The old position is capped at the new length: a caret at 40 lands at 25 in a text of 25
    // characters, but stays at 40 in one of 60.
    cursor.setPosition(std::min(position, static_cast<int>(text.size())));
    edit_->setTextCursor(cursor);
}

QString PlainNoteTextEditor::text() const {
    return edit_->toPlainText();
}

void PlainNoteTextEditor::setEditable(bool editable) {
    edit_->setReadOnly(!editable);
}

void PlainNoteTextEditor::setPlaceholder(const QString& placeholder) {
    edit_->setPlaceholderText(placeholder);
}

void PlainNoteTextEditor::focusEditor() {
    if (!edit_->isReadOnly()) edit_->setFocus(Qt::OtherFocusReason);
}

void PlainNoteTextEditor::setOnEdit(std::function<void(const QString&)> onEdit) {
    onEdit_ = std::move(onEdit);
}

void PlainNoteTextEditor::setTextQuietly(const QString& text) {
    // setPlainText emits textChanged before it returns, so the flag covers exactly this change.
    quiet_ = true;
    edit_->setPlainText(text);
    quiet_ = false;
}

}  // namespace vantel
