// The one list of emails that Home's email pages and Today share: a list view over the
// emails its host passes, each row painted by HomeEmailListDelegate (never a widget per
// row). Around the rows: one floating quick-action bar ("Open in Mail", "Tomorrow",
// "Done") over the hovered row, or over the selected row while the list has focus (which
// alone takes Ctrl+T and Ctrl+D); the context menu; the panel popover beside a row, opened
// only by a change of the editing key (double-click, "Edit…", Return on the selected
// row); and the reminder sheet, sender profile and new-list alert the row commands ask for.
//
// Row key: the title (empty when none), "|", the email's id as upper-case UUID. In section
// mode rows are selectable (their pick is TodayPick::email(key)) and the list scrolls
// itself; in stack mode nothing is selectable and the list is as tall as its rows. No
// rows: the list hides, unless it leads with its page's header. The four row settings
// are read live from the view settings. Rows are counted in emails everywhere here; only
// Qt's model indexes count the lead row (indexOf and rowAt convert).
// The list owns no data; every change goes through the Home model. Main thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Home/Views/Emails/EditingKey.h"
#include "Home/Views/Emails/EmailListServices.h"
#include "Home/Views/Emails/EmailPanel.h"
#include "Home/Views/Emails/EmailRowFrame.h"
#include "Home/Views/Emails/TodayPick.h"

#include <QKeySequence>
#include <QListView>
#include <QPointer>
#include <QToolButton>

#include <memory>
#include <optional>

#include <QDialog>
#include <QFrame>
class QLabel;

namespace vantel {

class HomeEmailListDelegate;

// The selected (or hovered) row's commands for assistive technologies: a one-pixel
// button over the row whose named actions are the row's, and whose child is the row's
// open panel (a popover is no window an accessibility client walks into).
class EmailRowAccess final : public QToolButton {
    Q_OBJECT
public:
    explicit EmailRowAccess(QWidget* parent);
};
class HomeEmailListModel;
class NewCollectionAlert;

class HomeEmailList final : public QListView {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> title;
        bool quickActions = true;
        EmailListMode mode = EmailListMode::section;
        EditingKey* sharedEditing = nullptr;  // none: the list keeps its own
        // The tag page's menu: "Tags…" for "Edit…", and no "Copy Follow-up" or "Show Sender…".
        bool tagPageMenu = false;
        // Space the host's page keeps at each side of the rows.
        int sideInset = 0;
        // Section mode: the title collapses and expands the rows (the host keeps the state).
        bool collapsible = false;
        // Section mode inside a page that scrolls (Today): as tall as its rows, title and
        // footer, with no scrolling of its own.
        bool fitsRows = false;
    };

    struct QuickAction {
        QString title;
        QString help;           // the tooltip; empty for none
        QString spoken;         // the accessible name
        QKeySequence shortcut;  // only on the selected row of the focused list
        std::function<void()> run;
    };

    HomeEmailList(EmailListServices services, Options options, QWidget* parent = nullptr);
    ~HomeEmailList() override;

    void setItems(std::vector<ThreadItem> items);
    // A new title changes every row key, so an earlier selection matches no row.
    void setTitle(std::optional<QString> title);
    const std::vector<ThreadItem>& items() const;
    const std::optional<QString>& title() const { return options_.title; }
    EmailListMode mode() const { return options_.mode; }
    bool fitsRows() const { return options_.mode == EmailListMode::stack || options_.fitsRows; }
    HomeEmailListModel& rows() const { return *rows_; }
    HomeEmailListDelegate& rowPainter() const { return *delegate_; }
    EditingKey& editing() const { return *editing_; }
    QString rowKey(int row) const;
    std::optional<TodayPick> selectedPick() const;
    QLabel* titleLabel() const { return titleLabel_; }

    // Section mode, scrolling itself: `header` (may be null), then the title, become the
    // first list row and scroll with the emails; the list then shows without emails too.
    // The list must have its parent. A later call replaces the header.
    void setLead(QWidget* header);
    QWidget* leadHeader() const { return leadHeader_; }
    class ScrollingLead* lead() const { return lead_; }
    // The list row of the email at `row`, and the email of a list row (none for the lead).
    QModelIndex indexOf(int row) const;
    std::optional<int> rowAt(const QModelIndex& index) const;

    // Shown after the last row while the rows are (section mode only); the list owns it.
    void setFooter(QWidget* footer);
    QWidget* footer() const { return footer_; }
    // A collapsed list shows its title only, without rows or footer.
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QToolButton* disclosureButton() const { return disclosure_; }

    // Pointer tracking: a leave clears the hovered row only while it is still that row's.
    const std::optional<QUuid>& hovered() const { return hovered_; }
    void pointerEntered(const QUuid& id);
    void pointerLeft(const QUuid& id);

    // The quick actions of an email; `raised` (the selected row of the focused list) gives
    // them their shortcuts.
    std::vector<QuickAction> quickActions(const ThreadItem& item, bool raised) const;
    // The row the bar stands over, if any.
    std::optional<int> quickActionRow() const;
    QWidget* quickActionBar() const { return bar_; }
    EmailRowAccess* rowAccess() const { return access_; }

    MenuCommands rowCommands(int row);
    std::vector<AccessibilityAction> rowAccessibilityActions(int row);

    // The open panel popover and the row it belongs to.
    QFrame* panelPopover() const { return popover_; }
    EmailPanel* panel() const { return panel_; }
    QDialog* reminderSheet() const { return reminderSheet_; }
    NewCollectionAlert& newCollectionAlert() const { return *alert_; }

    void pickReminder(const ThreadItem& item);
    void showSender(const ThreadItem& item);

    // The rows' height with the list's frame, for a list that stacks rather than scrolls.
    int contentHeight() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void pickChanged();
    // The user collapsed or expanded the rows.
    void expandedChanged(bool expanded);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    void readSettings();
    void showTitle();
    void refreshLead();
    QString leadSpoken() const;
    void relayout();
    void updateBar();
    void updateAccess();
    void followEditingKey();
    void openPopover(int row);
    void closePopover();
    std::optional<int> selectedRow() const;
    bool raisedRow(int row) const;
    QString spoken(int row) const;
    bool advanced() const;

    EmailListServices services_;
    Options options_;
    HomeEmailListModel* rows_;
    HomeEmailListDelegate* delegate_;
    EditingKey* editing_;
    std::unique_ptr<EditingKey> ownEditing_;
    NewCollectionAlert* alert_;
    QLabel* titleLabel_ = nullptr;
    QWidget* leadBlock_ = nullptr;
    QWidget* leadHeader_ = nullptr;
    class ScrollingLead* lead_ = nullptr;
    QToolButton* disclosure_ = nullptr;
    QWidget* footer_ = nullptr;
    bool expanded_ = true;
    QWidget* bar_ = nullptr;
    EmailRowAccess* access_ = nullptr;
    std::vector<QToolButton*> barButtons_;
    std::optional<QUuid> barFor_;
    std::optional<QUuid> hovered_;
    QPointer<QFrame> popover_;
    QPointer<EmailPanel> panel_;
    QString popoverKey_;
    QPointer<QDialog> reminderSheet_;
    QPointer<QDialog> profileSheet_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantel
