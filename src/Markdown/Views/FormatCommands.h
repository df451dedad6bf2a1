// The "Format" menu: its editing items act on whichever Markdown text view has the keyboard
// focus (and are disabled while none does, or while it is read-only); "Link to Email…" opens the
// email link panel; "Insert Template" lists the note templates. Ctrl stands for Command and Alt
// for Option. A menu bar embeds menu(); the owner keeps the code letter and the templates up
// to date. Main thread only.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace vantel {

class MarkdownTextView;
class PreferencesStore;

class FormatCommands : public QObject {
    Q_OBJECT

public:
    struct Template {
        QString name;
        QString body;
        bool operator==(const Template&) const = default;
    };

    explicit FormatCommands(QObject* parent = nullptr);
    ~FormatCommands() override;

    QMenu* menu() const { return menu_.get(); }
    QMenu* templatesMenu() const { return templates_; }

    QAction* bold() const { return bold_; }
    QAction* italic() const { return italic_; }
    QAction* strikethrough() const { return strikethrough_; }
    QAction* code() const { return code_; }
    QAction* heading(int level) const { return headings_[std::clamp(level, 1, 3) - 1]; }
    QAction* bulletedList() const { return bulleted_; }
    QAction* numberedList() const { return numbered_; }
    QAction* checklist() const { return checklist_; }
    QAction* link() const { return link_; }
    QAction* linkToEmail() const { return linkToEmail_; }
    QAction* addLineToCalendar() const { return calendar_; }

    // The letter of the Code item (Alt+Ctrl and the letter, lower-cased).
    void setCodeLetter(const QString& letter);
    // Keeps the Code item's letter in line with the preferences' shortcut letters.
    void followPreferences(const PreferencesStore& preferences);
    void setTemplates(const QList<Template>& templates);
    // What "Edit Templates…", after a divider at the end of Insert Template, does; without
    // it the item is left out.
    void setEditTemplates(std::function<void()> edit);
    // What "Link to Email…" does; without it the item only beeps.
    void setEmailLinkPanel(std::function<void()> show) { showEmailLinkPanel_ = std::move(show); }

    // The Markdown text view that has the keyboard focus, or none.
    static MarkdownTextView* focusedTextView();
    // Enables the items for the focused view.
    void refreshEnabled();

private:
    QAction* addEditing(QMenu* menu, const QString& title, const QKeySequence& key,
                        void (MarkdownTextView::*command)());
    void focusChanged();

    std::unique_ptr<QMenu> menu_;
    QList<Template> shownTemplates_;
    std::function<void()> editTemplates_;
    QMenu* templates_ = nullptr;
    QAction* bold_ = nullptr;
    QAction* italic_ = nullptr;
    QAction* strikethrough_ = nullptr;
    QAction* code_ = nullptr;
    QAction* headings_[3] = {};
    QAction* bulleted_ = nullptr;
    QAction* numbered_ = nullptr;
    QAction* checklist_ = nullptr;
    QAction* link_ = nullptr;
    QAction* linkToEmail_ = nullptr;
    QAction* calendar_ = nullptr;
    QList<QAction*> editing_;
    std::function<void()> showEmailLinkPanel_;
    QPointer<MarkdownTextView> watched_;
};

// Alt+Ctrl and the letter lower-cased; none for anything but one letter.
QKeySequence commandLetterShortcut(const QString& letter);

}  // namespace vantel
