// The note's plain-text editing view. It keeps the note's raw text exactly as stored (CR,
// CR LF, U+2028, U+00A0 and every other character survive typing, undo and paste) and shows it
// through EditorDisplayText, one document character per raw character, so every index of the
// Markdown engine is an index of the view. Display formats come from the styler and never
// enter the text.
//
// Every change, typed or made by a command, is one undoable step of the view's own undo
// history (the document's is off, since it could not give the raw characters back) and is
// announced by rawTextChanged(). Formatting commands apply one TextEdit each; Return continues
// lists; a plain click on a task box ticks it; a Ctrl-click on a link to an email hands its URL
// to the link opener; paste inserts plain text or hands files on; input-method compositions are
// tracked so that the owner can hold back replacements. Main thread only.
#pragma once

#include <QFont>
#include <QTextCursor>
#include <QTextEdit>

#include <functional>
#include <optional>
#include <vector>

#include "Markdown/MarkdownFormatting.h"
#include "Markdown/TextEdit.h"
#include "Markdown/Views/IncomingFile.h"

namespace vantel {

class LinkOpener;
class SpellChecker;

class MarkdownTextView : public QTextEdit {
    Q_OBJECT

public:
    explicit MarkdownTextView(QWidget* parent = nullptr);
    ~MarkdownTextView() override;

    const QString& rawText() const { return raw_; }
    // Replaces the whole text without announcing a change and clears the undo history; the
    // selection is clamped into the new text.
    void setRawText(const QString& text, TextRange selection = {});

    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);

    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable);

    // Applies the edit as one undoable change and selects its selection; nothing happens while
    // the view is not editable.
    void perform(const TextEdit& edit);
    // Replaces the selection, snapped to whole characters, by `text` and puts the caret after it.
    void insertTemplate(const QString& text);

    // The formatting commands of the Format menu.
    void toggleBold() { toggle(MarkdownFormatting::Inline::bold); }
    void toggleItalic() { toggle(MarkdownFormatting::Inline::italic); }
    void toggleStrikethrough() { toggle(MarkdownFormatting::Inline::strikethrough); }
    void toggleInlineCode() { toggle(MarkdownFormatting::Inline::inlineCode); }
    void insertMarkdownLink();
    void makeHeading1() { makeHeading(1); }
    void makeHeading2() { makeHeading(2); }
    void makeHeading3() { makeHeading(3); }
    void makeBulletedList() { makeList(MarkdownFormatting::LineList::bullet); }
    void makeNumberedList() { makeList(MarkdownFormatting::LineList::numbered); }
    void makeChecklist() { makeList(MarkdownFormatting::LineList::task); }
    // Hands the caret's line to the calendar handler; allowed while read-only.
    void addLineToCalendar();

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    void undoChange();
    void redoChange();
    void clearUndoHistory();

    bool isComposing() const { return composing_; }
    // Drops a composition in progress without reporting it as a change.
    void discardComposition();

    // The index of the character drawn under a viewport point, or none.
    std::optional<qsizetype> characterIndex(QPoint viewportPoint) const;
    // The URL of the link to an email at the index (or just before it), or none.
    std::optional<QString> emailLinkAt(qsizetype index) const;

    void setPlaceholder(const QString& text, const QFont& font, const QColor& color);
    QString placeholder() const { return placeholder_; }
    QColor placeholderColor() const { return placeholderColor_; }
    // Space around the text: left and right, top, bottom.
    void setTextInsets(qreal sides, qreal top, qreal bottom);

    void setLinkOpener(LinkOpener* opener) { linkOpener_ = opener; }
    // Offers its suggestions for a misspelled word in the context menu; not owned.
    void setSpellChecker(SpellChecker* checker) { spellChecker_ = checker; }

    // Takes the keyboard focus unless the user is typing in a text field of the active window.
    void takeFocusUnlessTyping();

    // Take the keyboard focus as soon as the view is shown.
    bool wantsFocusWhenAttached = false;
    std::function<void()> onMarkedTextEnded;
    // Called at once whenever the raw text changes, also by setRawText (as a replacement of the
    // whole text): `removed`, a range of the previous text, gave way to `insertedLength`
    // characters of the new one.
    std::function<void(TextRange removed, qsizetype insertedLength)> onRawEdited;
    // Called as soon as the document reports a change of the text, before it lays the change out,
    // unless showing the change takes a repair of the display first (a carriage return joined by
    // a line feed); may set layout formats but must not edit the document.
    std::function<void()> onDocumentEdited;
    std::function<void(const QList<IncomingFile>&)> onFiles;
    std::function<void(const QString&)> onCalendarLine;
    // A paste or drop that would make the text longer than this many Unicode scalars is
    // refused before any of it is laid out, and onTooLong is called instead.
    std::optional<qsizetype> maxScalars;
    std::function<void()> onTooLong;

Q_SIGNALS:
    // After every change the user or a command made (never after setRawText).
    void rawTextChanged();
    void editableChanged(bool editable);
    void undoStateChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    // Whether `text` in place of `replaced` passes maxScalars; tells onTooLong when not.
    bool refusesTooLong(const QString& text, const TextRange& replaced);
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Change {
        qsizetype location = 0;
        QString removed;
        QString inserted;
        TextRange selectionBefore;
        TextRange selectionAfter;
    };

    void toggle(MarkdownFormatting::Inline style);
    void makeHeading(int level);
    void makeList(MarkdownFormatting::LineList kind);

    // Takes the document's change into the raw text (while it reports the change) and
    // announces it once the document has finished.
    void documentChanging(int position, int removedCount, int addedCount);
    void documentChanged();
    void caretMoved();
    // Replaces raw text and its display without recording or announcing anything.
    void replaceRaw(TextRange range, const QString& text);
    // Brings the display of raw[from, to) in line after a change next to a carriage return.
    void repairDisplay(qsizetype from, qsizetype to);
    bool displayNeedsRepair(qsizetype from, qsizetype to) const;
    void record(Change change, bool typing);
    void applyInsets();
    // Keeps the shaped text of the block at the position from one layout to the next.
    void keepShaped(qsizetype position);

    QString raw_;
    QString displayed_;  // the document's text as last seen
    bool internal_ = false;
    bool changePending_ = false;
    TextRange repairPending_;
    bool discarding_ = false;
    bool composing_ = false;
    bool inDrop_ = false;
    bool typingOpen_ = false;  // the next typed character joins the last undo step
    qsizetype lastCaret_ = 0;
    QTextCursor shapedAt_;  // in the block that keeps its shaped text; it moves with the edits
    std::vector<Change> undo_;
    std::vector<Change> redo_;
    QString placeholder_;
    QFont placeholderFont_;
    QColor placeholderColor_;
    qreal insetSides_ = 0;
    qreal insetTop_ = 0;
    qreal insetBottom_ = 0;
    LinkOpener* linkOpener_ = nullptr;
    SpellChecker* spellChecker_ = nullptr;
};

}  // namespace vantel
