// The segmented tabs over the job-application tracker: "All" and one tab per kind of
// job, each with its count of the items the model last loaded (before the kind filter,
// so the counts stay put while another tab is chosen). Choosing a tab asks the model
// to show that kind; the selection follows the model's filter. Main thread only.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/JobKind.h"

#include <QWidget>

#include <optional>
#include <vector>

class QButtonGroup;
class QPushButton;

namespace vantel {

class InternshipsModel;

class ApplicationKindTabs : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        std::optional<JobKind> kind;
        QString title;           // "All 3", "Internships 1"
        QString accessibleName;  // "All, 3 items", "Internships, 1 item"
        bool operator==(const Segment&) const = default;
    };
    // The five segments in their fixed order, counted over `items`.
    static std::vector<Segment> segments(const std::vector<ApplicationSummary>& items);
    static std::vector<Segment> segments(const ItemCounts& counts);
    static QString label(const std::optional<JobKind>& kind);

    explicit ApplicationKindTabs(InternshipsModel& model, QWidget* parent = nullptr);

    // The segment buttons, in order.
    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    void choose(std::optional<JobKind> kind);

private:
    void refresh();

    InternshipsModel& model_;
    QButtonGroup* group_;
    std::vector<QPushButton*> buttons_;
};

}  // namespace vantel
