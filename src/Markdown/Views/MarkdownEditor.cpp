/*
 * Keeps a text view, its Markdown analysis and its styling in step. A raw edit reaches the
 * analysis first, through onRawEdited; a restyle then takes the changes recorded there and applies
 * spans, colours and misspellings to the blocks they touch. Typing is styled in two parts: while
 * the document reports the change, paragraph formats are collected in pendingParagraphs_, and
 * textDidChange lays them afterwards. update() chooses between leaving, editing, replacing and
 * deferring the text. A replacement held back by a composition is applied by textDidChange or by a
 * queued call once the composition has ended.
 */
#include "Markdown/Views/MarkdownEditor.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "Appearance/Fonts/OwnFont.h"
#include "Appearance/Views/FindArea.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Markdown/MarkdownHighlighter.h"
#include "Markdown/Style/MarkdownStyler.h"
#include "Markdown/Views/MarkdownFindBar.h"
#include "Markdown/Views/MarkdownTextView.h"

namespace vantel {

MarkdownEditor::MarkdownEditor(const EditorStyle& style, QWidget* parent)
    : QWidget(parent), textView_(new MarkdownTextView(this)), style_(style) {
    findBar_ = new MarkdownFindBar(*textView_, this);
    new FindArea(this, [bar = findBar_] { bar->open(); });
    fontNotice_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::attentionInk);
    fontNotice_->setObjectName(QStringLiteral("fontNotice"));
    fontNotice_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(findBar_);
    layout->addWidget(fontNotice_);
    layout->addWidget(textView_, 1);

    textView_->setAccessibleName(tr("Private note"));
    textView_->setAccessibleDescription(
        tr("Write a note that stays on this computer. Markdown formatting is supported."));
    // The view stores these callbacks, so they reach the editor through a guarded pointer that
    // reads null once it is gone.
    QPointer<MarkdownEditor> self(this);
    textView_->onMarkedTextEnded = [self] {
        if (self) self->markedTextEnded();
    };
    connect(textView_, &MarkdownTextView::rawTextChanged, this, &MarkdownEditor::textDidChange);
    // rawText() already holds the new text here, while `removed` is a range of the old one.
    textView_->onRawEdited = [self](TextRange removed, qsizetype insertedLength) {
        if (self) self->analysis_.edit(self->textView_->rawText(), removed, insertedLength);
    };
    // Typing restyles before the document lays the change out, so the edited line is laid out once.
    textView_->onDocumentEdited = [self] {
        // A waiting replacement is about to overwrite this text, and restyling stops during a
        // composition anyway, so both cases are left to later calls.
        if (!self || self->deferredReplacement_ || self->textView_->isComposing()) return;
        // Filled before the restyle, so that textDidChange finds the paragraph formats and lays
        // them when the document has finished its change.
        self->pendingParagraphs_.emplace();
        self->restyleChanges(&*self->pendingParagraphs_);
    };

    // Ctrl+F is Edit ▸ Find…'s, which opens the find bar through the find area above: a
    // second shortcut on the key would make both ambiguous and neither would run.
    auto* findNext =
        new QShortcut(QKeySequence::FindNext, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(findNext, &QShortcut::activated, findBar_, [this] { findBar_->find(true); });
    auto* findPrevious =
        new QShortcut(QKeySequence::FindPrevious, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(findPrevious, &QShortcut::activated, findBar_, [this] { findBar_->find(false); });

    setSpellChecker(SpellChecker::system(QLocale().name()));
    applyAppearance();
}

MarkdownEditor::~MarkdownEditor() {
    // The view outlives the analysis while the widget's children are deleted.
    textView_->onRawEdited = nullptr;
    textView_->onDocumentEdited = nullptr;
}

void MarkdownEditor::setSpellChecker(std::unique_ptr<SpellChecker> checker) {
    spellChecker_ = std::move(checker);
    // The editor owns the checker and the view gets a bare pointer, so the view has to be told at
    // every exchange.
    textView_->setSpellChecker(spellChecker_.get());
    restyle();
}

QString MarkdownEditor::notePlaceholder() {
    return tr("Write a private note about this message…");
}

void MarkdownEditor::setOnFiles(std::function<void(const QList<IncomingFile>&)> handler) {
    textView_->onFiles = std::move(handler);
}

void MarkdownEditor::update(const Values& values) {
    // The first call counts as a style change even when the style equals the constructor's, so the
    // appearance is applied at least once from here.
    const bool styleChanged = values.style != style_ || !hasConfigured_;
    style_ = values.style;
    hasConfigured_ = true;

    textView_->setEditable(values.isEditable);
    placeholder_ = values.placeholder;
    if (styleChanged)
        applyAppearance();
    else
        applyPlaceholder();

    // Two missing ids are equal too: a first update without an id takes the same-note path.
    const bool sameNote = sessionID_ == values.sessionID;
    if (sameNote) {
        if (textView_->rawText() == values.text) {
            // The bound text has come round to what is shown, so a replacement still waiting would
            // put back an outdated text.
            deferredReplacement_.reset();
            if (styleChanged) restyle();
        } else if (textView_->isComposing()) {
            // Just the latest text waits; one stored earlier is overwritten.
            deferredReplacement_ = values.text;
        } else if (values.inPlace && textView_->isEditable()) {
            deferredReplacement_.reset();
            editTextOfSameNote(values.text);
        } else {
            // An in-place change of a read-only note also ends up here, because perform() does
            // nothing while the view is not editable.
            deferredReplacement_.reset();
            replaceTextOfSameNote(values.text);
        }
    } else {
        sessionID_ = values.sessionID;
        // Cleared before the composition is discarded: discarding calls markedTextEnded, which
        // would otherwise queue a call for the previous note's replacement.
        deferredReplacement_.reset();
        // restyle() returns early during a composition, so one left running would leave the new
        // note unstyled.
        textView_->discardComposition();
        textView_->setRawText(values.text);
        restyle();
        textView_->verticalScrollBar()->setValue(0);
        if (values.focusOnNewSession) {
            if (textView_->isVisible())
                textView_->takeFocusUnlessTyping();
            else
                textView_->wantsFocusWhenAttached = true;
        }
    }

    textView_->viewport()->update();
    // A counter rather than a flag: passing the same values twice takes the focus once. A request
    // that arrives while the note is read-only is used up without moving the focus.
    if (values.focusRequests != focusRequests_) {
        focusRequests_ = values.focusRequests;
        if (values.isEditable) textView_->setFocus(Qt::OtherFocusReason);
    }
}

void MarkdownEditor::restyle() {
    if (textView_->isComposing()) return;
    // The whole text is styled below, so the recorded changes are dropped; left in place, the next
    // restyleChanges would style them again.
    analysis_.takeChanges();
    const QString& text = textView_->rawText();
    const std::vector<MarkdownSpan> spans = analysis_.spans();
    const std::vector<TextRange> misspelled =
        spellChecker_ ? spellChecker_->misspelledRanges(text, spans) : std::vector<TextRange>();
    MarkdownStyler::apply(spans, *textView_->document(), style_, colors_, misspelled);
}

void MarkdownEditor::restyleChanges(MarkdownStyler::ParagraphChanges* deferred) {
    if (textView_->isComposing()) return;
    // Taken after the composition check, so that what changes during a composition stays recorded
    // until markedTextEnded asks for it.
    const std::optional<TextRange> changed = analysis_.takeChanges();
    if (!changed) return;
    // Whole blocks: the styler styles a block from all of its spans.
    QTextDocument& document = *textView_->document();
    // characterCount() includes the closing separator: "ab" counts 3, so last is 2, the highest
    // position findBlock accepts.
    const int last = document.characterCount() - 1;
    const QTextBlock first =
        document.findBlock(static_cast<int>(std::clamp<qsizetype>(changed->location, 0, last)));
    const QTextBlock final =
        document.findBlock(static_cast<int>(std::clamp<qsizetype>(changed->end(), 0, last)));
    const qsizetype from = first.position();
    // length() counts the block's separator, which is left out. With the blocks "ab" and "cd" and
    // a change in the second, from is 3 and to is 3 + 3 - 1 = 5.
    const qsizetype to = std::max<qsizetype>(from, final.position() + final.length() - 1);
    const TextRange blocks{from, to - from};

    const QString& text = textView_->rawText();
    const std::vector<MarkdownSpan> spans = analysis_.spans(blocks);
    const std::vector<TextRange> misspelled =
        spellChecker_ ? spellChecker_->misspelledRanges(text, spans, blocks) : std::vector<TextRange>();
    MarkdownStyler::apply(spans, document, style_, colors_, misspelled, deferred, blocks);
}

void MarkdownEditor::applyAppearance() {
    // The application's palette, not the widget's: a window's copy of it can lag behind a
    // live light/dark switch, which left the text in the old ink on the new background.
    colors_ = style_.resolved(KitEnvironment::appearance(this), QApplication::palette(this));
    const bool fills = style_.colors.which == EditorStyle::Colors::Case::fixed;
    textView_->setTextInsets(style_.density.gutter, style_.density.topInset, style_.density.bottomInset);
    const std::optional<QString> notice = OwnFont::resolve(style_.fontStyle, style_.ownFontName).notice;
    fontNotice_->setText(notice.value_or(QString()));
    fontNotice_->setAccessibleName(notice.value_or(QString()));
    const int gutter = static_cast<int>(style_.density.gutter);
    fontNotice_->setContentsMargins(gutter, 6, gutter, 0);
    fontNotice_->setVisible(notice.has_value());

    QPalette palette = textView_->palette();
    QColor selection = colors_.accent;
    selection.setAlphaF(0.35f);
    // Set for all three groups, so that the note keeps its colours when its window is inactive or
    // the view is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, fills ? colors_.background : QColor(Qt::transparent));
        palette.setColor(group, QPalette::Text, colors_.text);
        palette.setColor(group, QPalette::Highlight, selection);
        palette.setColor(group, QPalette::HighlightedText, colors_.text);
    }
    textView_->setPalette(palette);
    textView_->viewport()->setAutoFillBackground(fills);
    textView_->setAutoFillBackground(fills);
    textView_->setFont(MarkdownStyler::bodyFont(style_));
    applyPlaceholder();
}

// In the ink of the moment: an empty note's placeholder kept the old one across a live
// light/dark switch and vanished into the new background. At 0.55 of the ink it keeps
// 3:1 on the light and the dark backgrounds (0.38 left it at 2.4:1 on the light one).
void MarkdownEditor::applyPlaceholder() {
    QColor color = colors_.text;
    color.setAlphaF(0.55f);
    textView_->setPlaceholder(placeholder_, MarkdownStyler::bodyFont(style_), color);
    textView_->viewport()->update();
}

void MarkdownEditor::textDidChange() {
    // The waiting text wins over what was typed meanwhile, so that change is not reported to the
    // handler.
    if (deferredReplacement_) {
        if (textView_->isComposing()) return;
        // Emptied before the replacement runs, so that nothing called from it still finds one
        // waiting.
        const QString replacement = *std::exchange(deferredReplacement_, std::nullopt);
        if (textView_->rawText() != replacement) replaceTextOfSameNote(replacement);
        return;
    }
    if (onTextChange_) onTextChange_(textView_->rawText());
    if (pendingParagraphs_) {
        const MarkdownStyler::ParagraphChanges changes = *std::exchange(pendingParagraphs_, std::nullopt);
        MarkdownStyler::applyParagraphs(*textView_->document(), changes);
    }
    // Commands and undo change the text without a restyle of their own.
    restyleChanges(nullptr);
}

// Cuts the common start and end off both texts and performs what is left as one edit. From "one
// two" to "one ten two" the prefix is 5 and the suffix 2, so "en t" is inserted at 5, and a caret
// at 7 moves to 11.
void MarkdownEditor::editTextOfSameNote(const QString& text) {
    const QString& shown = textView_->rawText();
    const qsizetype common = std::min(shown.size(), text.size());
    qsizetype prefix = 0;
    while (prefix < common && shown[prefix] == text[prefix]) ++prefix;
    // Never split a surrogate pair.
    if (prefix > 0 && shown[prefix - 1].isHighSurrogate()) --prefix;
    qsizetype suffix = 0;
    // Limited to what the prefix left over, so that the two never overlap: from "aa" to "aaa" the
    // prefix is 2, the suffix 0, and one "a" is inserted.
    while (suffix < common - prefix && shown[shown.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && shown[shown.size() - suffix].isLowSurrogate()) --suffix;
    const TextRange range{prefix, shown.size() - prefix - suffix};
    const QString replacement = text.mid(prefix, text.size() - prefix - suffix);
    // The caret keeps its place in the text around the edit.
    const auto moved = [&](qsizetype at) {
        // A caret at the start of the range stays in front of the new text; one inside the
        // replaced span goes to the end of the replacement.
        if (at <= range.location) return at;
        if (at >= range.end()) return at + replacement.size() - range.length;
        return range.location + replacement.size();
    };
    const TextRange selection = textView_->selectedRange();
    const qsizetype start = moved(selection.location);
    textView_->perform({range, replacement, {start, moved(selection.end()) - start}});
}

void MarkdownEditor::replaceTextOfSameNote(const QString& text) {
    // A selection shrinks to its start, cut to the new length: 8 in a text of 5 characters becomes
    // 5.
    const qsizetype caret = textView_->selectedRange().location;
    textView_->setRawText(text, {std::min(caret, text.size()), 0});
    restyle();
}

void MarkdownEditor::markedTextEnded() {
    if (!deferredReplacement_) {
        restyleChanges(nullptr);  // what changed while the composition held restyling back
        return;
    }
    // Once the input method's current call has returned.
    QTimer::singleShot(0, this, &MarkdownEditor::applyDeferredReplacementIfComposed);
}

void MarkdownEditor::applyDeferredReplacementIfComposed() {
    // Between the queueing and this call an update() may have cleared the replacement or a new
    // composition may have begun; in the second case it goes on waiting for that one to end.
    if (!deferredReplacement_ || textView_->isComposing()) return;
    const QString replacement = *std::exchange(deferredReplacement_, std::nullopt);
    if (textView_->rawText() != replacement) replaceTextOfSameNote(replacement);
}

bool MarkdownEditor::event(QEvent* event) {
    const bool result = QWidget::event(event);
    if (KitEnvironment::isRestyleEvent(event->type())) {
        // The event may leave the colours as they were, and then the whole text need not be styled
        // again.
        const EditorColors before = colors_;
        applyAppearance();
        if (colors_ != before) restyle();
    }
    return result;
}

}  // namespace vantel
