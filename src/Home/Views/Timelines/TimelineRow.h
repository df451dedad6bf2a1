// One email line of a timeline page (a company's, a list's, a tag's), painted by a
// delegate so that a timeline of thousands of emails costs only the rows in sight.
// Left to right: the date in a 56-pixel column, the subject, the note's start and a strip
// of badges and tag chips, then an envelope that opens the email in Mail.
//
// TimelineList is the list view the hosts embed: it knows the mouse and keyboard rules
// (a click focuses a row only where the host offers tagging; Return or a double click
// then asks for tagging; the envelope only opens) and asks its host for each row's
// commands, which become the context menu and the accessibility actions.
// Main thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Home/Lists/EmailFollowUpBadges.h"
#include "Home/Views/Emails/LeadRowsModel.h"
#include "Notes/Organizer/TagRecord.h"
#include "Support/Clock.h"

#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimeZone>
#include <QToolButton>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vantel {

struct TimelineRow {
    QUuid id;
    std::optional<Clock::WallTime> date;
    std::optional<QString> title;
    std::optional<QString> note;
    std::vector<TagRecord> tags;
    // The email's follow-up badges, drawn as one strip before the chips; empty for none.
    std::vector<EmailFollowUpBadge> badges;
    // Set in selection mode: whether the row's checkbox is ticked.
    std::optional<bool> chosen;

    bool operator==(const TimelineRow&) const = default;

    static constexpr int dateWidth = 56;
    static constexpr int spacing = 12;
    static constexpr int padding = 8;
    static constexpr int checkboxWidth = 22;

    static QString subject(const TimelineRow& row);   // "No Subject" without one
    static QString noteLine(const TimelineRow& row);  // "No note" without one
    bool hasStrip() const { return !badges.empty() || !tags.empty(); }
    // The row's words for assistive technologies, its texts in reading order.
    QString spoken(const QString& date) const;
    static QString openHelp();  // names the mail client
    static constexpr const char* tagHelp =
        "Click to select, then press Return (or double-click) to tag this email";
};

// Dates as the timelines write them, in the user's locale and calendar.
class TimelineDates {
public:
    explicit TimelineDates(const QLocale& locale = QLocale::system(),
                           const QTimeZone& zone = QTimeZone::systemTimeZone());
    ~TimelineDates();
    TimelineDates(const TimelineDates&) = delete;
    TimelineDates& operator=(const TimelineDates&) = delete;

    // Abbreviated month and day, no year ("Mar 5"); an em dash without a date.
    QString monthDay(const std::optional<Clock::WallTime>& date) const;
    // The abbreviated date style without the time ("Mar 5, 2025").
    QString abbreviated(Clock::WallTime date) const;

private:
    struct Formats;
    std::unique_ptr<Formats> formats_;
};

class TimelineRows final : public LeadRowsModel {
    Q_OBJECT
public:
    using LeadRowsModel::LeadRowsModel;
    // Resets only when the rows differ, so a reload over unchanged data keeps the focus.
    void setRows(std::vector<TimelineRow> rows);
    const std::vector<TimelineRow>& rows() const { return rows_; }
    // The email of list row `index`; none for the lead row.
    const TimelineRow* row(int index) const;
    // The list row of the email at `position`.
    QModelIndex indexOfEmail(int position) const { return index(position + lead()); }
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    TimelineDates dates;

protected:
    void leadChanged() override;

private:
    std::vector<TimelineRow> rows_;
};

class TimelineList final : public QListView {
    Q_OBJECT
public:
    struct Host {
        std::function<void(const TimelineRow&)> open;
        // Absent: the host offers no tagging; rows take no focus.
        std::function<void(const TimelineRow&)> editTags;
        std::function<MenuCommands(const TimelineRow&)> menu;
        // The row's named accessibility actions, before "Open in Mail" and "Edit Tags".
        std::function<std::vector<AccessibilityAction>(const TimelineRow&)> actions;
        std::function<void(const TimelineRow&)> toggleChosen;
    };

    explicit TimelineList(Host host, QWidget* parent = nullptr);

    TimelineRows* rows() const { return rows_; }
    // Insets the rows at both sides; the scroll bar stays at the edge.
    void setSideInset(int inset) { setViewportMargins(inset, 0, inset, 0); }
    void setRows(std::vector<TimelineRow> rows) { rows_->setRows(std::move(rows)); }
    // The page's header, scrolling with the rows above the first; the list must have its
    // parent. `spoken` names the lead row for assistive technologies.
    void setLead(QWidget* lead, std::function<QString()> spoken);
    class ScrollingLead* lead() const { return lead_; }
    // Tells the lead row the header's new words and height.
    void refreshLead();
    // The focused email's position, or -1.
    int focusedRow() const;
    // Every named action of the email at a position, in order: the host's, "Open in Mail",
    // "Edit Tags".
    std::vector<AccessibilityAction> actionsOf(int row) const;
    MenuCommands menuOf(int row) const;
    QString toolTipOf() const;

    // Where the envelope and the checkbox of the row in `rect` are painted.
    static QRect envelopeRect(const QRect& rect);
    static QRect checkboxRect(const QRect& rect);

    // The "Email actions" button beside the focused (else hovered, else panel's) row:
    // the row's named actions, and its open panel as its child. None before it is needed.
    QToolButton* rowAccess() const { return access_; }
    // The email whose panel popover is open (shown as the button's child), or none.
    void setPanel(QWidget* popover, const std::optional<QUuid>& email);
    // Moves the button to the row it belongs to now.
    void updateAccess();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    const TimelineRow* rowAt(const QPoint& position, QRect* rect = nullptr) const;

    Host host_;
    TimelineRows* rows_;
    class ScrollingLead* lead_ = nullptr;
    std::function<QString()> leadSpoken_;
    // The row showing the focus card: set by a click on its body or by keyboard focus.
    int focused_ = -1;
    int hovered_ = -1;
    std::optional<QUuid> panelEmail_;
    QPointer<QToolButton> access_;
};

class TimelineRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TimelineRowDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's height at `width`: subject, one or two note lines, the strip when present.
    static int height(const TimelineRow& row, int width);
};

}  // namespace vantel
