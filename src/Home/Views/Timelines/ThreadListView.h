// The Companies page: the header with the count of companies, then one row per company
// (its name, then "N emails · date of its latest email"), in the model's order. Choosing
// a row opens that company; the page keeps no state and redraws from HomeModel.
// Main thread only.
#pragma once

#include "Notes/Organizer/ThreadSummary.h"

#include <QWidget>

#include <functional>

class QListView;

namespace vantel {

class HomeModel;
class ScrollingLead;
class TimelineDates;
class VantelPageHeader;

class ThreadListView final : public QWidget {
    Q_OBJECT
public:
    ThreadListView(HomeModel& model, std::function<void()> openNoteWindow, QWidget* parent = nullptr);
    ~ThreadListView() override;

    // "1 email · Mar 5, 2025"; the count alone without a latest date.
    static QString caption(const ThreadSummary& thread, const TimelineDates& dates);
    // "1 company", "12 companies"; none without companies.
    static std::optional<QString> subtitle(int count);

    QListView* list() const { return list_; }
    VantelPageHeader* header() const { return header_; }
    QWidget* emptyState() const { return empty_; }

private:
    class Rows;
    void reload();

    HomeModel& model_;
    std::function<void()> openNoteWindow_;
    std::unique_ptr<TimelineDates> dates_;
    VantelPageHeader* header_;
    QListView* list_;
    Rows* rows_ = nullptr;
    ScrollingLead* lead_ = nullptr;
    QWidget* empty_ = nullptr;
};

}  // namespace vantel
