// The Today page: one list of what needs the user today. A header with the date and the
// count line, the Friday hint, the approvals waiting for this user, then the sections the
// user chose ("todaySections"), each with its rows, its limit ("todayItemsPerSection")
// behind "Show N More", and its collapse state ("todayCollapsed"). One row is selected at
// a time across every section; arrow keys move through them all, a single click only
// selects, double-click or Return acts on the row. Email sections are the shared email
// list (one per section, kept across rebuilds); Return on an email opens its panel.
//
// The page owns no data: it reads the Home model and the settings, rebuilds when either
// changes, and sends every action to the Home model or the tracker model. Main thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Home/Model/HomeLayout.h"
#include "Home/Views/Emails/EditingKey.h"
#include "Home/Views/TodayPageRules.h"
#include "Notes/Organizer/ApprovalRequest.h"
#include "Notes/Organizer/SenderTask.h"
#include "Support/Clock.h"

#include <QAbstractAnimation>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace vantel {

class HomeEmailList;
class HomeModel;
class HomeViewSettings;
class InternshipsModel;
class TeamSync;
class VantelPageHeader;

// The round tick control of a to-do row: an empty circle, a check mark on a faint fill
// while the pointer is over it.
class TickButton final : public QToolButton {
    Q_OBJECT
public:
    static constexpr int side = 28;
    explicit TickButton(std::function<void()> action, QWidget* parent = nullptr);
    bool hovering() const { return hovering_; }
    QString symbol() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool on);
    bool hovering_ = false;
};

class TodayView final : public QWidget {
    Q_OBJECT
public:
    // The approvals waiting for this user in shared trackers; absent without team sharing.
    struct Approvals {
        std::function<std::vector<ApprovalRequest>()> waiting;
        // The asking member's address; none when no member is found.
        std::function<std::optional<QString>(const std::optional<QString>&)> name;
        // Calls `changed` on each change of the waiting list while `page` lives.
        std::function<void(QObject* page, std::function<void()> changed)> follow;

        // The engine's waiting list and member names; empty without an engine.
        static Approvals of(TeamSync* sync);
    };

    TodayView(HomeModel& home, InternshipsModel& trackers, HomeViewSettings& settings,
              const Clock& clock = Clock::system(), Approvals approvals = {}, QWidget* parent = nullptr);

    QScrollArea* list() const { return list_; }
    VantelPageHeader* header() const { return header_; }

    // Builds the rows again from the models, keeping the selection when its row remains.
    void rebuild();

    // Row keys: "task:" and the to-do's id, "item:" section "|" tracker "|" item, "email:"
    // and the email list's key. Only rows that act have one.
    std::optional<QString> selectedKey() const;
    bool select(const QString& key);
    // Moves the selection to the next (1) or previous (-1) selectable row.
    void moveSelection(int step);
    QStringList rowKeys() const;
    // The shown texts of every row, top to bottom, for tests and the screen reader check.
    QStringList rowTexts() const;
    QWidget* rowWidget(const QString& key) const;

    // What Return does on the selection; false when nothing is selected (the key goes on).
    bool pressReturn();
    // What a double-click does on that row.
    void activate(const QString& key);

    // Ticks through the Home model; a to-do whose tick is running takes no second one.
    void tick(const SenderTask& task);
    bool isTicking(const SenderTask& task) const;
    MenuCommands taskCommands(const SenderTask& task);
    // Switches Home to the tracker page and selects the item there.
    void open(QUuid tracker, QUuid item);

    bool isExpanded(TodaySection section) const;
    void setExpanded(TodaySection section, bool expanded);
    bool isShowingAll(TodaySection section) const { return showingAll_.contains(section); }
    void setShowingAll(TodaySection section, bool all);
    // Changes of the motion key fade the rows in over this time, without overshoot; never
    // under reduce motion. 0 turns it off (tests that look at pixels).
    static constexpr int motionMilliseconds = 300;
    void setMotionDuration(int milliseconds) { motionDuration_ = milliseconds; }
    // The running animation, if any.
    QAbstractAnimation* motion() const {
        return motion_ && motion_->state() == QAbstractAnimation::Running ? motion_.data() : nullptr;
    }

    // The row key of the email whose panel is open; one for every email list of the page.
    const std::optional<QString>& editing() const { return editing_.value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One selectable row: a row widget of the page, or a row of one of its email lists.
    struct Spot {
        QString key;
        QWidget* row = nullptr;
        HomeEmailList* list = nullptr;
        int listRow = -1;
    };
    std::vector<Spot> spots() const;
    void addRow(QWidget* widget, const QString& key = {}, std::function<void()> action = {});
    void addHeader();
    void addFriday();
    void addApprovals();
    void addSection(TodaySection section, const struct TodaySummary& summary);
    void addSectionTitle(TodaySection section, bool collapsible);
    void addMore(TodaySection section, int hidden);
    void addItemRow(const QString& title, const QString& detail, bool attention, const QString& pickSection,
                    QUuid tracker, QUuid item);
    void addTaskRow(const SenderTask& task);
    void addEmails(TodaySection section, const std::vector<struct ThreadItem>& emails);
    QWidget* moreButton(TodaySection section, int hidden);
    void scheduleRebuild();
    void rebuildUnlessPressed();
    static constexpr int pressedRetryMilliseconds = 40;
    static QCoro::Task<void> runTick(QPointer<TodayView> self, SenderTask task);
    static QCoro::Task<void> runOpen(QPointer<HomeModel> home, QPointer<InternshipsModel> trackers,
                                     QUuid tracker, QUuid item);

    HomeModel& home_;
    InternshipsModel& trackers_;
    HomeViewSettings& settings_;
    const Clock& clock_;
    Approvals approvals_;
    QScrollArea* list_;
    QWidget* content_;
    QVBoxLayout* column_;
    // Every row, top to bottom, with its key (empty for rows that cannot be selected).
    std::vector<std::pair<QWidget*, QString>> rows_;
    std::optional<QString> selected_;
    VantelPageHeader* header_ = nullptr;
    std::map<QString, std::function<void()>> actions_;
    QSet<TodaySection> showingAll_;
    QSet<QString> ticking_;
    EditingKey editing_;
    bool rebuildQueued_ = false;
    void animate(const struct TodaySummary& summary);
    int motionDuration_ = motionMilliseconds;
    std::optional<std::vector<int>> motionKey_;
    QPointer<QAbstractAnimation> motion_;
    // Email lists taken out for a rebuild, by section name, until placed again.
    std::map<QString, HomeEmailList*> spareLists_;
    // Set while the page moves the email lists' selections itself.
    bool syncing_ = false;
};

}  // namespace vantel
