// The note editor widget: the Markdown text view with its find bar, kept in line with the text
// it is bound to. Its owner calls update() with the bound text and the shown note's session id
// on every change of either; the editor reports each change the user makes through the text
// change handler, keeps the note's Markdown analysis up to date through every change and
// restyles the blocks a change touched, and applies the style's fonts, spacing and colours.
//
// A new session replaces the text, clears undo, puts the caret at the start and scrolls to the
// top. The same session with another text (a revert, a change from elsewhere) replaces the
// text but keeps the caret where it was; while an input method composes, that replacement
// waits until the composition ends. When the style asks for the user's own font and that
// font no longer loads, the text is drawn in the serif design and a line above it says
// so. Main thread only.
#pragma once

#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "Markdown/MarkdownAnalysis.h"
#include "Markdown/Style/EditorColors.h"
#include "Markdown/Style/EditorStyle.h"
#include "Markdown/Style/MarkdownStyler.h"
#include "Markdown/Views/IncomingFile.h"
#include "Markdown/Views/SpellChecker.h"

namespace vantel {

class KitLabel;
class MarkdownFindBar;
class MarkdownTextView;

class MarkdownEditor : public QWidget {
    Q_OBJECT

public:
    struct Values {
        QString text;
        std::optional<QUuid> sessionID;  // changes whenever another note is shown
        EditorStyle style;
        QString placeholder;
        bool isEditable = true;
        bool focusOnNewSession = false;
        int focusRequests = 0;  // each change asks for the focus
        // A change of the same note made on the user's behalf: applied as one undoable
        // edit of the differing span, keeping the caret and the undo history.
        bool inPlace = false;
    };

    explicit MarkdownEditor(const EditorStyle& style = {}, QWidget* parent = nullptr);
    ~MarkdownEditor() override;

    MarkdownTextView* textView() const { return textView_; }
    MarkdownFindBar* findBar() const { return findBar_; }
    // The line that says the own font is missing; hidden while there is nothing to say.
    KitLabel* fontNotice() const { return fontNotice_; }

    void update(const Values& values);
    using QWidget::update;

    // Receives the whole raw text after each change the user or a command makes.
    void setOnTextChange(std::function<void(const QString&)> handler) { onTextChange_ = std::move(handler); }
    void setOnFiles(std::function<void(const QList<IncomingFile>&)> handler);

    const EditorStyle& style() const { return style_; }
    const EditorColors& colors() const { return colors_; }
    const std::optional<QUuid>& sessionID() const { return sessionID_; }
    bool hasDeferredReplacement() const { return deferredReplacement_.has_value(); }

    // Restyles the whole text; nothing while a composition is in progress.
    void restyle();

    // Checks spelling as the user types; none turns it off. Starts with the system checker of
    // the user's language, when there is one.
    void setSpellChecker(std::unique_ptr<SpellChecker> checker);
    SpellChecker* spellChecker() const { return spellChecker_.get(); }

    // The placeholder the note window shows in an empty editor.
    static QString notePlaceholder();

protected:
    bool event(QEvent* event) override;

private:
    void applyAppearance();
    void applyPlaceholder();
    // Restyles the blocks that changed since the last restyle.
    void restyleChanges(MarkdownStyler::ParagraphChanges* deferred);
    void textDidChange();
    void editTextOfSameNote(const QString& text);
    void replaceTextOfSameNote(const QString& text);
    void applyDeferredReplacementIfComposed();
    void markedTextEnded();

    MarkdownTextView* textView_;
    MarkdownFindBar* findBar_;
    KitLabel* fontNotice_;
    std::function<void(const QString&)> onTextChange_;
    EditorStyle style_;
    EditorColors colors_;
    QString placeholder_;
    std::optional<QUuid> sessionID_;
    bool hasConfigured_ = false;
    int focusRequests_ = 0;
    std::optional<QString> deferredReplacement_;
    std::unique_ptr<SpellChecker> spellChecker_;
    // The analysis of the view's raw text, which follows every change of it.
    MarkdownAnalysis analysis_;
    // Paragraph formats of a restyle laid while the view reported a change.
    std::optional<MarkdownStyler::ParagraphChanges> pendingParagraphs_;
};

}  // namespace vantel
