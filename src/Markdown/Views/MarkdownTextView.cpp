/*
 * Edits a note in a QTextEdit while keeping its exact characters beside it. raw_ is the note and
 * displayed_ what the document shows; both have the same length, so one index serves either. User
 * edits take two routes. Commands, pastes, a plain Return and undo go through replaceRaw, which
 * changes both texts and the document with internal_ set. Typing is done by QTextEdit, read back
 * in documentChanging and finished in documentChanged. On both routes onRawEdited runs once raw_
 * is updated, and rawTextChanged follows when the edit is complete.
 */
#include "Markdown/Views/MarkdownTextView.h"

#include "Markdown/TemplateInsertion.h"
#include "Support/Text.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>

#include "Markdown/Views/EditorDisplayText.h"
#include "Markdown/Views/LinkOpener.h"
#include "Markdown/Views/SpellChecker.h"
#include "Support/MessageLinkPattern.h"

namespace vantel {

namespace {

// Cuts a range to the text: {8, 5} in a length of 10 becomes {8, 2}, and a start beyond the end
// gives an empty range at the end.
TextRange clamped(TextRange range, qsizetype length) {
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length);
    return {location, std::clamp<qsizetype>(range.length, 0, length - location)};
}

// The keypad modifier is masked out because the keypad's Enter carries it. Return with Shift or
// Ctrl fails the test and goes on to QTextEdit.
bool isReturn(const QKeyEvent* event) {
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Keys the text document claims for itself on some desktops but that belong to menu commands.
bool isCommandKey(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return event->key() == Qt::Key_K &&
           (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier));
}

// The document's characters in [from, from + length), read block by block: a cursor would also
// measure its place in a layout the change has not redone yet.
QString documentText(const QTextDocument& document, qsizetype from, qsizetype length) {
    QString text;
    text.reserve(length);
    for (QTextBlock block = document.findBlock(static_cast<int>(from));
         block.isValid() && text.size() < length; block = block.next()) {
        // Past the first block this comes to 0. For the blocks "ab" and "cd", from 1 and length 3,
        // the first pass starts at 1 and takes "b" and a separator, the second at 1 + 2 - 3 = 0
        // and takes "c".
        const qsizetype start = from + text.size() - block.position();
        const QString blockText = block.text();
        text += QStringView(blockText).mid(start, length - text.size());
        // The same separator toRawText() gives, so that the result can be compared with
        // displayed_.
        if (text.size() < length) text += QChar::ParagraphSeparator;
    }
    return text;
}

}  // namespace

MarkdownTextView::MarkdownTextView(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    // The document's own history would bring back displayed characters, not raw ones; the view
    // keeps undo_ and redo_ instead.
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(0);
    applyInsets();
    // The position and counts come with this signal alone, while the document is still changing;
    // contentsChanged follows when it may be edited again. Hence the work is split between
    // documentChanging and documentChanged.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (!internal_) documentChanging(position, removed, added);
    });
    connect(document(), &QTextDocument::contentsChanged, this, &MarkdownTextView::documentChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &MarkdownTextView::caretMoved);
}

MarkdownTextView::~MarkdownTextView() = default;

void MarkdownTextView::setRawText(const QString& text, TextRange selection) {
    // Keeps the document's signals and caret moves from being taken for typing while raw_ and the
    // document differ.
    internal_ = true;
    shapedAt_ = QTextCursor();  // every block is replaced
    document()->setPlainText(EditorDisplayText::shown(text));
    const qsizetype previousLength = raw_.size();
    raw_ = text;
    // Reported as one edit that replaces the whole previous text, so that the analysis starts over
    // with the new one.
    if (onRawEdited) onRawEdited({0, previousLength}, raw_.size());
    // Read back rather than copied, so that displayed_ holds the characters the document really
    // has.
    displayed_ = document()->toRawText();
    Q_ASSERT(displayed_.size() == raw_.size());
    internal_ = false;
    // The new content may come with a root frame that lacks the margins; nothing is written when
    // they still match.
    applyInsets();
    setSelectedRange(selection);
    // The positions in the history belong to the text just replaced.
    clearUndoHistory();
}

TextRange MarkdownTextView::selectedRange() const {
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void MarkdownTextView::setSelectedRange(TextRange range) {
    range = clamped(range, raw_.size());
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(range.location));
    // The first call placed the anchor and this one moves the caret, so the caret stands at the
    // end of the range.
    cursor.setPosition(static_cast<int>(range.end()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    lastCaret_ = range.end();
    // Typing after the caret was placed begins a new undo step.
    typingOpen_ = false;
}

void MarkdownTextView::setEditable(bool editable) {
    // The editor calls this at every update, but the signal goes out just for a real change.
    if (editable == isEditable()) return;
    setReadOnly(!editable);
    if (editable) setTextInteractionFlags(Qt::TextEditorInteraction);
    Q_EMIT editableChanged(editable);
}

void MarkdownTextView::perform(const TextEdit& edit) {
    if (!isEditable()) return;
    const TextRange range = clamped(edit.range, raw_.size());
    // Built before the edit, since the removed characters and the old selection cannot be read
    // afterwards.
    Change change{range.location, raw_.mid(range.location, range.length), edit.replacement, selectedRange(),
                  edit.selection};
    replaceRaw(range, edit.replacement);
    setSelectedRange(edit.selection);
    // Not typing: the command gets an undo step of its own, and characters typed next do not join
    // it.
    record(std::move(change), false);
    Q_EMIT rawTextChanged();
}

void MarkdownTextView::insertTemplate(const QString& text) {
    const TextRange range = TemplateInsertion::snapped(selectedRange(), raw_);
    perform({range, text, {range.location + text.size(), 0}});
}

void MarkdownTextView::toggle(MarkdownFormatting::Inline style) {
    perform(MarkdownFormatting::toggle(style, raw_, selectedRange()));
}

void MarkdownTextView::insertMarkdownLink() {
    perform(MarkdownFormatting::link(raw_, selectedRange()));
}

void MarkdownTextView::makeHeading(int level) {
    perform(MarkdownFormatting::heading(level, raw_, selectedRange()));
}

void MarkdownTextView::makeList(MarkdownFormatting::LineList kind) {
    perform(MarkdownFormatting::lineList(kind, raw_, selectedRange()));
}

void MarkdownTextView::addLineToCalendar() {
    // Goes by the start of the selection, so a selection across several lines still hands on one
    // line.
    const TextRange line = MarkdownFormatting::lineContent(raw_, selectedRange().location);
    if (onCalendarLine) onCalendarLine(raw_.mid(line.location, line.length));
}

void MarkdownTextView::undoChange() {
    if (undo_.empty() || !isEditable() || composing_) return;
    Change change = std::move(undo_.back());
    undo_.pop_back();
    // What the change inserted now stands at its location, so its length gives the range to take
    // out. A change at 4 from "ab" to "xyz" is undone by replacing {4, 3} with "ab" and redone by
    // replacing {4, 2} with "xyz".
    replaceRaw({change.location, change.inserted.size()}, change.removed);
    setSelectedRange(change.selectionBefore);
    // Moved from stack to stack directly: record() would empty redo_.
    redo_.push_back(std::move(change));
    Q_EMIT undoStateChanged();
    Q_EMIT rawTextChanged();
}

void MarkdownTextView::redoChange() {
    if (redo_.empty() || !isEditable() || composing_) return;
    Change change = std::move(redo_.back());
    redo_.pop_back();
    replaceRaw({change.location, change.removed.size()}, change.inserted);
    setSelectedRange(change.selectionAfter);
    undo_.push_back(std::move(change));
    Q_EMIT undoStateChanged();
    Q_EMIT rawTextChanged();
}

void MarkdownTextView::clearUndoHistory() {
    const bool had = !undo_.empty() || !redo_.empty();
    undo_.clear();
    redo_.clear();
    typingOpen_ = false;
    if (had) Q_EMIT undoStateChanged();
}

void MarkdownTextView::record(Change change, bool typing) {
    // Undone changes hold positions in a text that this edit has just altered, so they can no
    // longer be redone.
    redo_.clear();
    if (typing && typingOpen_ && !undo_.empty()) {
        Change& last = undo_.back();
        const bool inserting = change.removed.isEmpty() && !change.inserted.isEmpty();
        const bool deleting = change.inserted.isEmpty() && !change.removed.isEmpty();
        // Typing on: the last insertion ends where this one starts. With "ab" inserted at 3, a "c"
        // at 5 turns the step into "abc".
        if (inserting && last.location + last.inserted.size() == change.location) {
            last.inserted += change.inserted;
            last.selectionAfter = change.selectionAfter;
            Q_EMIT undoStateChanged();
            return;
        }
        // Backspace: the removal ends where the last one began. After "c" at 5, taking "b" at 4
        // gives a step at 4 that removed "bc". A deletion right after typed characters starts a
        // new step, because last.inserted is not empty.
        if (deleting && last.inserted.isEmpty() && change.location + change.removed.size() == last.location) {
            last.location = change.location;
            last.removed.prepend(change.removed);
            last.selectionAfter = change.selectionAfter;
            Q_EMIT undoStateChanged();
            return;
        }
        // Forward deletion: the text closes up, so the place stays the same and the characters are
        // added at the end. The caret has not moved, so selectionAfter still holds.
        if (deleting && last.inserted.isEmpty() && change.location == last.location) {
            last.removed += change.removed;
            Q_EMIT undoStateChanged();
            return;
        }
    }
    // A typed line break ends the step, so that undo takes back one line at a time.
    typingOpen_ = typing && !change.inserted.contains(u'\n');
    undo_.push_back(std::move(change));
    Q_EMIT undoStateChanged();
}

void MarkdownTextView::documentChanged() {
    // contentsChanged also comes for format changes and for the view's own edits; neither leaves a
    // change pending.
    if (internal_ || !changePending_) return;
    // Lowered first, so that nothing set off by the repair or by a listener handles the same
    // change twice.
    changePending_ = false;
    // Repaired before the signal, so that listeners find the document in agreement with raw_.
    repairDisplay(repairPending_.location, repairPending_.end());
    if (!discarding_) Q_EMIT rawTextChanged();
}

void MarkdownTextView::documentChanging(int position, int removedCount, int addedCount) {
    // The document reports the stretch that holds its change: where it starts, which tells apart
    // equal characters (two breaks in a row may be a LF and a CR), and how long it was and is.
    // The stretch may be wider than the change (format changes count); its common tail bounds
    // the change. Only the stretch is read, so a keystroke costs the same in a long note.
    const qsizetype oldLength = displayed_.size();
    // characterCount() includes the closing separator, which raw_ and displayed_ do not hold.
    const qsizetype newLength = document()->characterCount() - 1;
    qsizetype from = position;
    qsizetype removedSpan = removedCount;
    qsizetype addedSpan = addedCount;
    // The stretch may count the document's closing separator, which is not text.
    const qsizetype over = std::max<qsizetype>(0, from + removedSpan - oldLength);
    // Both counts lose the same amount. With 5 characters before the change, a report of 6 removed
    // and 7 added at 0 becomes 5 and 6.
    removedSpan -= over;
    addedSpan -= over;
    QString now;
    if (from < 0 || removedSpan < 0 || addedSpan < 0 || from + addedSpan > newLength ||
        oldLength - removedSpan + addedSpan != newLength) {
        // A stretch that does not add up: compare the whole text instead.
        from = 0;
        removedSpan = oldLength;
        addedSpan = newLength;
        now = document()->toRawText();
    } else {
        now = documentText(*document(), from, addedSpan);
    }
    Q_ASSERT(now.size() == addedSpan);
    // Equal counts are not enough, because typing over one selected character gives them too; the
    // characters have to match as well.
    if (removedSpan == addedSpan && QStringView(displayed_).mid(from, removedSpan) == now)
        return;  // formats only

    qsizetype prefix = 0;
    // When the whole text is compared, the common start is skipped, but no further than the
    // reported position. If "aaa" becomes "aaaa" with position 1, prefix is 1 and tail 2, so the
    // new "a" is placed at 1; without the limit it would be placed at 3.
    if (from == 0 && removedSpan == oldLength) {
        const qsizetype limit = std::min({oldLength, newLength, qsizetype(std::max(position, 0))});
        while (prefix < limit && displayed_[prefix] == now[prefix]) ++prefix;
    }
    qsizetype tail = 0;  // of the stretch, unchanged
    while (tail < removedSpan - prefix && tail < addedSpan - prefix &&
           displayed_[from + removedSpan - 1 - tail] == now[addedSpan - 1 - tail])
        ++tail;
    const QStringView added = QStringView(now).mid(prefix, addedSpan - prefix - tail);
    const qsizetype removedLength = removedSpan - prefix - tail;
    prefix += from;
    // Characters the change left as they were keep their raw form.
    qsizetype kept = 0;
    while (kept < removedLength && kept < added.size() && displayed_[prefix + kept] == added[kept]) ++kept;
    const QString removed = raw_.mid(prefix, removedLength);
    // Where the display differs from the note, converting a shown character back could alter the
    // note. If "ab" becomes "abc" within the stretch, kept is 2: "ab" is taken from raw_ and just
    // the "c" is converted.
    const QString inserted = removed.left(kept) + EditorDisplayText::typed(added.mid(kept));

    // Both texts have to grow or shrink by the same amount here, or the shared index breaks.
    raw_.replace(prefix, removedLength, inserted);
    displayed_.replace(from, removedSpan, now);
    Q_ASSERT(displayed_ == document()->toRawText());
    keepShaped(prefix);
    // The analysis must hear of the edit before onDocumentEdited runs, because the restyle started
    // there takes its recorded changes.
    if (onRawEdited) onRawEdited({prefix, removedLength}, inserted.size());
    // Showing a carriage return anew is an edit, which waits until the document has finished.
    const qsizetype repairFrom = prefix - 1;
    // The range reaches one character beyond the change on either side, since a carriage return is
    // shown according to what follows it. It may run past the text; the functions that use it cut
    // it.
    const qsizetype repairTo = prefix + inserted.size() + 1;
    repairPending_ = changePending_ ? TextRange{std::min(repairPending_.location, repairFrom), 0}
                                    : TextRange{repairFrom, 0};
    repairPending_.length = std::max(repairTo, repairFrom) - repairPending_.location;
    changePending_ = true;
    // What clearing a composition changes is mirrored in raw_ above, but it leaves no undo step
    // and starts no restyle.
    if (discarding_) return;

    const qsizetype caret = textCursor().position();
    // The selection from before the edit is no longer known, so undo selects the restored stretch
    // instead.
    record({prefix, removed, inserted, {prefix, removedLength}, {caret, 0}}, true);
    lastCaret_ = caret;
    // The blocks change again with the repair, so they are styled once it is made.
    if (onDocumentEdited && !displayNeedsRepair(repairFrom, repairTo)) onDocumentEdited();
}

void MarkdownTextView::keepShaped(qsizetype position) {
    // A layout drops its glyphs once laid out unless told to keep them, and the caret's position
    // and the repaint after every key would shape the whole line again. Only the block being
    // typed in keeps them, so a long note does not hold the glyphs of every line. The block is
    // found again through a cursor, which follows the edits; a block handle kept across edits
    // may name a block that is gone.
    const QTextBlock block = document()->findBlock(static_cast<int>(position));
    if (!block.isValid()) return;
    if (!shapedAt_.isNull()) {
        const QTextBlock held = shapedAt_.block();
        if (held == block) return;
        if (held.isValid()) held.layout()->setCacheEnabled(false);
    }
    shapedAt_ = QTextCursor(block);
    block.layout()->setCacheEnabled(true);
}

bool MarkdownTextView::displayNeedsRepair(qsizetype from, qsizetype to) const {
    for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, raw_.size()); ++i)
        if (displayed_[i] != QChar(EditorDisplayText::shown(raw_, i))) return true;
    return false;
}

void MarkdownTextView::repairDisplay(qsizetype from, qsizetype to) {
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, raw_.size());
    for (qsizetype i = from; i < to; ++i) {
        const QChar wanted(EditorDisplayText::shown(raw_, i));
        if (displayed_[i] == wanted) continue;
        // Replacing a character can move the view's cursor. One character goes in for one, so the
        // saved positions still fit afterwards.
        const QTextCursor before = textCursor();
        const int anchor = before.anchor();
        const int position = before.position();
        // Without this the repair would be taken for typing and recorded as an undo step.
        internal_ = true;
        QTextCursor cursor(document());
        cursor.setPosition(static_cast<int>(i));
        cursor.setPosition(static_cast<int>(i + 1), QTextCursor::KeepAnchor);
        cursor.insertText(QString(wanted), QTextCharFormat());
        displayed_[i] = wanted;
        internal_ = false;
        QTextCursor restored(document());
        restored.setPosition(anchor);
        restored.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(restored);
    }
}

// Makes one edit in raw_, displayed_ and the document together. It neither records an undo step
// nor emits rawTextChanged; perform(), undoChange() and redoChange() each do their own share of
// that.
void MarkdownTextView::replaceRaw(TextRange range, const QString& text) {
    range = clamped(range, raw_.size());
    // A copy, because shown() needs the finished text to choose each character, while raw_ still
    // describes the document until it is edited.
    QString changed = raw_;
    changed.replace(range.location, range.length, text);
    // A carriage return just before the change may gain or lose the line feed after it.
    const qsizetype from =
        range.location > 0 && raw_[range.location - 1] == u'\r' ? range.location - 1 : range.location;
    QString segment;
    segment.reserve(range.location + text.size() - from);
    // For "a\rb" with "\n" inserted at 2, from is 1 and the loop covers 1 and 2, so the carriage
    // return is shown anew together with its line feed.
    for (qsizetype i = from; i < range.location + text.size(); ++i)
        segment += QChar(EditorDisplayText::shown(changed, i));

    internal_ = true;
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(from));
    cursor.setPosition(static_cast<int>(range.end()), QTextCursor::KeepAnchor);
    if (segment.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(segment, QTextCharFormat());
    // Set before the callback, in which the editor passes rawText() to its analysis.
    raw_ = std::move(changed);
    if (onRawEdited) onRawEdited(range, text.size());
    displayed_.replace(from, range.end() - from, segment);
    internal_ = false;
    Q_ASSERT(displayed_ == document()->toRawText());
}

void MarkdownTextView::caretMoved() {
    // During an internal edit the document and raw_ may differ in length, so positions cannot be
    // checked against raw_.
    if (internal_) return;
    const QTextCursor cursor = textCursor();
    const qsizetype position = cursor.position();
    // The caret never rests between the CR and the LF of one line break.
    if (!cursor.hasSelection() && position > 0 && position < raw_.size() && raw_[position - 1] == u'\r' &&
        raw_[position] == u'\n') {
        QTextCursor moved = cursor;
        // Goes on in the direction the caret came from. With the pair at 4 and 5, a caret that
        // reaches 5 from 4 moves to 6, and one that comes from 6 moves to 4.
        moved.setPosition(static_cast<int>(position > lastCaret_ ? position + 1 : position - 1));
        // Set before setTextCursor, which brings the signal back into this method.
        lastCaret_ = moved.position();
        setTextCursor(moved);
        return;
    }
    lastCaret_ = position;
}

void MarkdownTextView::discardComposition() {
    if (!composing_) return;
    // Tells documentChanging and documentChanged to record and announce nothing while the
    // composition is cleared.
    discarding_ = true;
    QInputMethodEvent cleared;
    // An event without preedit text makes QTextEdit drop the composition it shows. The base class
    // is called directly, so that the override below does not report the end before this method
    // does.
    QTextEdit::inputMethodEvent(&cleared);
    // Lowered before the reset and the callback: an input method event caused by the reset would
    // otherwise report the end a second time, and the editor's restyle would return early.
    composing_ = false;
    if (hasFocus()) QGuiApplication::inputMethod()->reset();
    if (onMarkedTextEnded) onMarkedTextEnded();
    discarding_ = false;
    viewport()->update();
}

std::optional<qsizetype> MarkdownTextView::characterIndex(QPoint viewportPoint) const {
    // Viewport points leave out the scrolling, while the layout counts from the top of the
    // document.
    const QPointF point =
        QPointF(viewportPoint) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The fuzzy hit gives the nearest position even beside the text, so it serves to find the
    // block; the checks below decide whether a character lies under the point.
    const int hit = document()->documentLayout()->hitTest(point, Qt::FuzzyHit);
    if (hit < 0) return std::nullopt;
    const QTextBlock block = document()->findBlock(hit);
    const QTextLayout* layout = block.layout();
    if (layout == nullptr) return std::nullopt;
    const QPointF local = point - layout->position();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const QRectF rect = line.rect();
        if (local.y() < rect.top() || local.y() >= rect.bottom()) continue;
        const int index = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        // Beyond the last character of the line there is nothing to hit.
        if (index < line.textStart() || index >= line.textStart() + line.textLength()) return std::nullopt;
        const qreal left = line.cursorToX(index);
        const qreal right = line.cursorToX(index + 1);
        // In right-to-left text a character's end lies to the left of its start, hence the minimum
        // and maximum.
        if (local.x() < std::min(left, right) || local.x() >= std::max(left, right)) return std::nullopt;
        return block.position() + index;
    }
    return std::nullopt;
}

std::optional<QString> MarkdownTextView::emailLinkAt(qsizetype index) const {
    const QList<TextMatch> matches = messageLinkPattern().allMatches(raw_);
    auto linkAt = [&](qsizetype at) -> std::optional<QString> {
        for (const TextMatch& match : matches) {
            // The match that holds the position decides alone: if its target fails isURL there is
            // no link, and the click is treated as an ordinary one.
            if (at < match.range.location || at >= match.range.end()) continue;
            const TextRange target = *match.groups.at(0);
            const QString url = raw_.mid(target.location, target.length);
            if (LinkOpener::isURL(url)) return url;
            return std::nullopt;
        }
        return std::nullopt;
    };
    if (auto url = linkAt(index)) return url;
    // A cursor position lies between characters, so a click on the right half of a link's last
    // character gives the position after it. For a link from 3 up to 10, index 10 misses and 9
    // finds it.
    if (index >= 1) return linkAt(index - 1);
    return std::nullopt;
}

void MarkdownTextView::setPlaceholder(const QString& text, const QFont& font, const QColor& color) {
    placeholder_ = text;
    placeholderFont_ = font;
    placeholderColor_ = color;
    viewport()->update();
}

void MarkdownTextView::setTextInsets(qreal sides, qreal top, qreal bottom) {
    insetSides_ = sides;
    insetTop_ = top;
    insetBottom_ = bottom;
    applyInsets();
}

void MarkdownTextView::applyInsets() {
    QTextFrame* root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    // Writing a frame format makes the document lay itself out again, so equal margins are left
    // alone.
    if (format.leftMargin() == insetSides_ && format.rightMargin() == insetSides_ &&
        format.topMargin() == insetTop_ && format.bottomMargin() == insetBottom_)
        return;
    format.setLeftMargin(insetSides_);
    format.setRightMargin(insetSides_);
    format.setTopMargin(insetTop_);
    format.setBottomMargin(insetBottom_);
    root->setFrameFormat(format);
}

bool MarkdownTextView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && isCommandKey(static_cast<QKeyEvent*>(event))) {
        // An override left unaccepted lets Qt treat the key as a shortcut. QTextEdit is not asked,
        // since it could claim the key for editing.
        event->ignore();
        return true;
    }
    return QTextEdit::event(event);
}

void MarkdownTextView::keyPressEvent(QKeyEvent* event) {
    // Caught before QTextEdit sees them, because the document's own history is turned off.
    if (event == QKeySequence::Undo) {
        undoChange();
        return;
    }
    if (event == QKeySequence::Redo) {
        redoChange();
        return;
    }
    if (isReturn(event) && isEditable() && !composing_) {
        const TextRange selection = selectedRange();
        if (selection.length == 0) {
            if (auto edit = MarkdownFormatting::continueList(raw_, selection.location)) {
                perform(*edit);
                return;
            }
        }
        // The line break is ours too: on an empty line whose paragraph carries the styler's
        // margins the document would only reset that paragraph's format and insert nothing.
        perform({selection, QStringLiteral("\n"), {selection.location + 1, 0}});
        return;
    }
    // A CR LF pair is one line break: deleting it takes both characters.
    if (isEditable() && !composing_ && (event == QKeySequence::Delete || event->key() == Qt::Key_Backspace) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const TextRange selection = selectedRange();
        // Backspace looks at the two characters before the caret, Delete at the two after it: with
        // the caret at 5 that is 3 and 4, or 5 and 6.
        const qsizetype at = event->key() == Qt::Key_Backspace ? selection.location - 2 : selection.location;
        if (selection.length == 0 && at >= 0 && at + 1 < raw_.size() && raw_[at] == u'\r' &&
            raw_[at + 1] == u'\n') {
            perform({{at, 2}, QString(), {at, 0}});
            return;
        }
    }
    // A key without text, such as an arrow, closes the typing step. Backspace and Delete can
    // arrive without text too, and closing it for them would split a run of deletions into single
    // steps.
    if (event->text().isEmpty() && event->key() != Qt::Key_Backspace && event->key() != Qt::Key_Delete)
        typingOpen_ = false;
    QTextEdit::keyPressEvent(event);
}

void MarkdownTextView::mousePressEvent(QMouseEvent* event) {
    // The click may move the caret, so what is typed next starts its own undo step.
    typingOpen_ = false;
    if (event->button() == Qt::LeftButton) {
        const Qt::KeyboardModifiers modifiers =
            event->modifiers() &
            (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QPoint point = event->position().toPoint();
        if (modifiers == Qt::NoModifier && isEditable()) {
            if (const auto index = characterIndex(point)) {
                if (auto edit = MarkdownFormatting::toggleTask(raw_, *index)) {
                    perform(*edit);
                    // The click is used up by the task's box, so QTextEdit does not also place the
                    // caret there.
                    event->accept();
                    return;
                }
            }
        } else if (modifiers & Qt::ControlModifier) {
            if (const auto url = emailLinkAt(cursorForPosition(point).position())) {
                (linkOpener_ != nullptr ? *linkOpener_ : LinkOpener::desktop()).open(*url);
                event->accept();
                return;
            }
        }
    }
    QTextEdit::mousePressEvent(event);
}

void MarkdownTextView::inputMethodEvent(QInputMethodEvent* event) {
    const bool wasComposing = composing_;
    // Set before the base call: committed text reaches documentChanging inside it, and the editor
    // asks there whether a composition is still running.
    composing_ = !event->preeditString().isEmpty();
    QTextEdit::inputMethodEvent(event);
    // Reported after the base call, when the committed text is already in raw_.
    if (wasComposing && !composing_ && onMarkedTextEnded) onMarkedTextEnded();
    // The placeholder is hidden during a composition, so its start and its end both need a
    // repaint.
    if (wasComposing != composing_) viewport()->update();
}

bool MarkdownTextView::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText() || source->hasUrls() || (onFiles && source->hasImage());
}

QMimeData* MarkdownTextView::createMimeDataFromSelection() const {
    const TextRange selection = selectedRange();
    auto* data = new QMimeData;
    // Copies from raw_, so that the note's own characters leave it and not the ones shown in their
    // place.
    data->setText(raw_.mid(selection.location, selection.length));
    return data;
}

bool MarkdownTextView::refusesTooLong(const QString& text, const TextRange& replaced) {
    if (!maxScalars) return false;
    const qsizetype units = raw_.size() - replaced.length + text.size();
    // A scalar takes one or two UTF-16 units: count them only when the units alone can't tell.
    if (units <= *maxScalars) return false;
    // With a limit of 10, a note of 9 units and 3 units replacing 1 make 11, so scalars are
    // counted; if one of them is a surrogate pair there are 10, and the text fits.
    const qsizetype scalars = Text::scalarCount(raw_) -
                              Text::scalarCount(raw_.mid(replaced.location, replaced.length)) +
                              Text::scalarCount(text);
    if (scalars <= *maxScalars) return false;
    if (onTooLong) onTooLong();
    return true;
}

void MarkdownTextView::insertFromMimeData(const QMimeData* source) {
    if (!isEditable() || source == nullptr) return;
    // During a drop the selection is not what the text replaces, so nothing is taken off the
    // count.
    if (source->hasText() && refusesTooLong(source->text(), inDrop_ ? TextRange{0, 0} : selectedRange()))
        return;
    if (inDrop_) {
        // The document is in the middle of moving the dragged text: insert through it.
        QMimeData plain;
        // Carries the text alone, so that QTextEdit finds no formatting to insert. The edit comes
        // back through documentChanging like typing.
        plain.setText(source->text());
        QTextEdit::insertFromMimeData(&plain);
        return;
    }
    if (onFiles) {
        // Files are tried before text: a copied file may bring its path along as text, which would
        // otherwise land in the note.
        const QList<IncomingFile> files = IncomingFile::fromPaste(*source);
        if (!files.isEmpty()) {
            onFiles(files);
            return;
        }
    }
    // Formatted text never enters a note: only its plain text, exactly as it is.
    const QString text = source->text();
    if (text.isEmpty()) return;
    const TextRange selection = selectedRange();
    perform({selection, text, {selection.location + text.size(), 0}});
}

void MarkdownTextView::dropEvent(QDropEvent* event) {
    if (isEditable() && onFiles && event->mimeData()->hasUrls()) {
        // When none of the URLs can be read the list is empty, and the drop goes on as text.
        const QList<IncomingFile> files = IncomingFile::fromURLs(event->mimeData()->urls());
        if (!files.isEmpty()) {
            onFiles(files);
            event->acceptProposedAction();
            return;
        }
    }
    // QTextEdit calls insertFromMimeData from its own dropEvent, and this flag makes that call
    // insert through the document.
    inDrop_ = true;
    QTextEdit::dropEvent(event);
    inDrop_ = false;
}

void MarkdownTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    if (menu == nullptr) menu = new QMenu(this);
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-undo")) {
            // The standard actions drive the document's history, which is off, so they are cut
            // loose and connected to the view's own undo and redo.
            action->disconnect();
            action->setEnabled(isEditable() && canUndo());
            connect(action, &QAction::triggered, this, &MarkdownTextView::undoChange);
        } else if (action->objectName() == QLatin1String("edit-redo")) {
            action->disconnect();
            action->setEnabled(isEditable() && canRedo());
            connect(action, &QAction::triggered, this, &MarkdownTextView::redoChange);
        }
    }
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().constFirst();
    auto* calendar = new QAction(tr("Add Line to Calendar…"), menu);
    connect(calendar, &QAction::triggered, this, &MarkdownTextView::addLineToCalendar);
    // If the menu had no actions first is null, and QMenu then appends instead.
    menu->insertAction(first, calendar);
    menu->insertSeparator(first);
    if (spellChecker_ != nullptr && isEditable()) {
        // Suggestions for the misspelled word under the click come first.
        const TextRange word = SpellChecker::wordAt(raw_, cursorForPosition(event->pos()).position());
        const QString text = raw_.mid(word.location, word.length);
        if (word.length > 0 && !spellChecker_->isCorrect(text)) {
            const QStringList suggestions = spellChecker_->suggestions(text).mid(0, 5);
            for (const QString& suggestion : suggestions) {
                auto* replace = new QAction(suggestion, menu);
                connect(replace, &QAction::triggered, this, [this, word, suggestion] {
                    perform({word, suggestion, {word.location + suggestion.size(), 0}});
                });
                // Each suggestion goes in just before the calendar entry, so they stand above it
                // in the checker's order.
                menu->insertAction(calendar, replace);
            }
            if (!suggestions.isEmpty()) menu->insertSeparator(calendar);
        }
    }
    // popup() returns at once, so the menu has to outlive this method and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void MarkdownTextView::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    // During a composition raw_ can still be empty while preedit text is on screen, and the
    // placeholder would be drawn over it.
    if (!raw_.isEmpty() || composing_ || placeholder_.isEmpty()) return;
    QPainter painter(viewport());
    painter.setFont(placeholderFont_);
    painter.setPen(placeholderColor_);
    // The same insets as the root frame's margins, so the placeholder starts where the first
    // character will.
    const QRectF area = QRectF(viewport()->rect()).adjusted(insetSides_, insetTop_, -insetSides_, 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
}

void MarkdownTextView::showEvent(QShowEvent* event) {
    QTextEdit::showEvent(event);
    if (!wantsFocusWhenAttached) return;
    // Spent on the first showing, so that showing the view again later does not take the focus.
    wantsFocusWhenAttached = false;
    takeFocusUnlessTyping();
}

void MarkdownTextView::takeFocusUnlessTyping() {
    // A line edit holding the focus of an active window means the user may be typing there, as in
    // a search field, so the focus stays put. In an inactive window nobody is typing, and the view
    // takes it.
    const QWidget* focused = window()->focusWidget();
    const bool typingElsewhere =
        window()->isActiveWindow() && focused != this && qobject_cast<const QLineEdit*>(focused) != nullptr;
    if (!typingElsewhere) setFocus(Qt::OtherFocusReason);
}

}  // namespace vantel
