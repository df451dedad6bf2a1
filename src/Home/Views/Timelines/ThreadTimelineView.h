// The page of one company: its header ("Company", its name, "N emails · domain"), the slot
// for the company summary, and its emails oldest first as a painted timeline. Each row
// has the company row menu (tags, open, move to another or a new company, remove) and the
// same commands as accessibility actions. The toolbar group holds the tag filter menu,
// the selection-mode button and the company actions menu; in selection mode each row has
// a checkbox and a bar below the timeline tags every chosen email at once.
//
// The page owns no data: every change is one HomeModel operation and the page redraws
// from the model. Its own state is presentation only (prompts, the tagging row, the
// selection). Main thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Home/Views/Timelines/ThreadActionsMenu.h"
#include "Home/Views/Timelines/TimelinePanels.h"
#include "Home/Views/Timelines/TimelineRow.h"
#include "Notes/Organizer/ThreadItem.h"
#include "Notes/Organizer/ThreadSummary.h"
#include "Support/Clock.h"

#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vantel {

class Alerting;
class CompanySummaryView;
class FileChoosing;
class HomeModel;
class NamePrompting;
class VantelPageHeader;

// The rules that keep the filter menu and the chosen set consistent. Pure.
struct TimelineSelection {
    // "No tags on", or the filter's tag names in the order of `tags`, joined by ", ".
    static QString filterValue(const std::vector<TagRecord>& tags, const QSet<QUuid>& filter);
    // Every email of `items` whose id is chosen carries `tag` (true also when none is).
    static bool heldByAll(const QUuid& tag, const QSet<QUuid>& chosen, const std::vector<ThreadItem>& items);
    // Only the chosen ids that `items` still holds.
    static QSet<QUuid> pruned(const QSet<QUuid>& chosen, const std::vector<ThreadItem>& items);
};

class ThreadTimelineView final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        HomeModel* model = nullptr;
        NamePrompting* prompts = nullptr;
        FileChoosing* files = nullptr;
        Alerting* alerts = nullptr;
        // "Now" for the follow-up menu and the reminder sheet.
        const Clock* clock = &Clock::system();
        // Replaces the page's own tag popover (the email's panel beside its row).
        std::function<void(QWidget* anchor, const ThreadItem& email)> editTags;
        // Replaces the page's own new-list alert.
        std::function<void(const ThreadItem& email)> newCollection;
        // Whether the advanced-organising preference is on.
        std::function<bool()> advanced;
        std::function<void()> beep;
    };

    static constexpr const char* filteredEmpty = "No emails here have those tags.";

    explicit ThreadTimelineView(Inputs inputs, QWidget* parent = nullptr);
    ~ThreadTimelineView() override;

    // The shown company, or none.
    std::optional<ThreadSummary> thread() const;
    // "1 email", "12 emails · acme.com".
    static QString subtitle(const ThreadSummary& thread);

    // The controls for the window's toolbar, in order; made once, owned by the toolbar.
    std::vector<QWidget*> toolbarItems();

    MenuCommands rowMenu(const ThreadItem& email) const;
    std::vector<AccessibilityAction> rowActions(const ThreadItem& email) const;
    MenuCommands filterMenu() const;
    MenuCommands tagMenu() const;

    bool selecting() const { return selecting_; }
    void setSelecting(bool on);
    const QSet<QUuid>& chosen() const { return chosen_; }
    void toggleChosen(const QUuid& email);
    void selectAll();
    std::optional<QUuid> tagging() const { return in_.editTags ? tagging_ : panels_->tagging(); }
    // The open tag popover and its panel, or none.
    QFrame* tagPopover() const { return panels_->popover(); }
    EmailPanel* tagPanel() const { return panels_->panel(); }
    TimelinePanels* panels() const { return panels_; }

    // The prompts, as the menus start them.
    void renameCompany(const QString& current);
    void newCompany(const QUuid& email);

    TimelineList* timeline() const { return timeline_; }
    VantelPageHeader* header() const { return header_; }
    QWidget* summarySlot() const { return summarySlot_; }
    CompanySummaryView* summary() const { return summary_; }
    QLabel* emptyText() const { return emptyText_; }
    QWidget* selectionBar() const { return bar_; }
    QLabel* selectedCount() const { return count_; }
    QPushButton* tagButton() const { return tagButton_; }
    QToolButton* filterButton() const { return filterButton_; }
    QToolButton* selectButton() const { return selectButton_; }
    ThreadActionsMenu* actionsMenu() const { return actions_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();
    void reload();
    void updateControls();
    void startTagging(const ThreadItem& email);
    void collect(const ThreadItem& email);
    bool advanced() const { return in_.advanced && in_.advanced(); }
    std::optional<ThreadItem> itemOf(const QUuid& id) const;

    Inputs in_;
    HomeModel& model_;
    VantelPageHeader* header_;
    QWidget* summarySlot_;
    CompanySummaryView* summary_;
    TimelineList* timeline_;
    QLabel* emptyText_;
    QWidget* divider_;
    QWidget* bar_;
    QLabel* count_;
    QPushButton* tagButton_;
    QPushButton* selectAll_;
    QPointer<QToolButton> filterButton_;
    QPointer<QToolButton> selectButton_;
    QPointer<ThreadActionsMenu> actions_;
    bool selecting_ = false;
    QSet<QUuid> chosen_;
    std::optional<QUuid> tagging_;
    TimelinePanels* panels_;
    std::optional<QUuid> shownThread_;
};

}  // namespace vantel
