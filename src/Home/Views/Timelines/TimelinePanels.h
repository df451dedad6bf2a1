// What a timeline page opens around one email: its panel in a popover beside its row (one
// at a time; closing it ends the tagging), the reminder sheet, the new-list alert, and the
// follow-up and add-to-list entries of the row menu. Shared by the company timeline and
// the tag page. Main thread only; the host widget outlives it.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Home/Views/Emails/EmailListServices.h"
#include "Home/Views/Emails/EmailPanel.h"
#include "Home/Views/Emails/NewCollectionAlert.h"
#include "Home/Views/Timelines/TimelineRow.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <optional>

namespace vantel {

class TimelinePanels final : public QObject {
    Q_OBJECT
public:
    TimelinePanels(EmailListServices services, TimelineList* list, QWidget* host);
    ~TimelinePanels() override;

    // Opens the email's panel beside its row; an open one closes first.
    void edit(const ThreadItem& email);
    void close();
    void pickReminder(const ThreadItem& email);
    void collect(const ThreadItem& email) { alert_->ask(email); }
    // The row menu's follow-up entries, then "Add to List" when offered.
    MenuCommands followUpAndLists(const ThreadItem& email, bool advanced,
                                  std::function<void(const ThreadItem&)> collect);

    std::optional<QUuid> tagging() const { return tagging_; }
    QFrame* popover() const { return popover_; }
    EmailPanel* panel() const { return panel_; }
    NewCollectionAlert* alert() const { return alert_; }
    QDialog* reminderSheet() const { return reminderSheet_; }

private:
    void open(const ThreadItem& email);

    EmailListServices services_;
    TimelineList* list_;
    QWidget* host_;
    NewCollectionAlert* alert_;
    std::optional<QUuid> tagging_;
    QPointer<QFrame> popover_;
    QPointer<EmailPanel> panel_;
    QPointer<QDialog> reminderSheet_;
};

}  // namespace vantel
