// The rows of an item's timeline: its emails and history events, oldest first, in a list
// view whose delegate paints only the rows in sight. One click on an email opens it in
// the mail client; its menu and accessibility actions come from one command list
// (open, move to another item, split off into a new item, not a job email).
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Notes/Organizer/ApplicationEmail.h"
#include "Notes/Organizer/ApplicationSummary.h"
#include "Tracker/ItemTimeline.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace vantel {

class InternshipsModel;

// The words and stage chip of one email row.
struct EmailRow {
    static QString subject(const ApplicationEmail& email);  // "(no subject)" without one
    static QString date(const std::optional<Clock::WallTime>& date, const QLocale& locale,
                        const QTimeZone& zone);
    // The chip's title and whether it is muted; none outside the job tracker or without a stage.
    static std::optional<std::pair<QString, bool>> chip(const InternshipsModel& model,
                                                        const ApplicationEmail& email);
};

// The context menu of an email row. `split` starts the split prompt for the email.
MenuCommands emailMenu(InternshipsModel& model, const ApplicationEmail& email, const ApplicationSummary& item,
                       std::function<void(QUuid)> split);
// Its accessibility actions: moves within the same company, the split, the dismissal.
std::vector<AccessibilityAction> emailActions(InternshipsModel& model, const ApplicationEmail& email,
                                              const ApplicationSummary& item,
                                              std::function<void(QUuid)> split);

class TimelineModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<ItemTimeline::Row> rows);
    const std::vector<ItemTimeline::Row>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ItemTimeline::Row> rows_;
};

class TimelineView : public QListView {
    Q_OBJECT
public:
    TimelineView(InternshipsModel& model, QWidget* parent = nullptr);

    TimelineModel* rows() const { return rows_; }
    void setItem(const ApplicationSummary& item) { item_ = item; }
    void reload();
    // The split prompt for an email; set by the page.
    std::function<void(QUuid)> split;
    // Tall enough for every row, so the page's scroll area scrolls the whole body.
    QSize sizeHint() const override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    InternshipsModel& model_;
    TimelineModel* rows_;
    ApplicationSummary item_;
};

class TimelineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TimelineDelegate(InternshipsModel& model, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    InternshipsModel& model_;
};

}  // namespace vantel
