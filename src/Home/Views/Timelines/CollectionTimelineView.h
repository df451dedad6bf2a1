// The page of one list: "List", its name and "N emails", then its emails in the order
// they were put into it, each with "Open in Mail" and "Remove from List". The rows take
// no focus and offer no tagging. Main thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Notes/Organizer/ChainItemRecord.h"

#include <QWidget>

namespace vantel {

class HomeModel;
class TimelineList;
class VantelPageHeader;

class CollectionTimelineView final : public QWidget {
    Q_OBJECT
public:
    explicit CollectionTimelineView(HomeModel& model, QWidget* parent = nullptr);

    MenuCommands rowMenu(const ChainItemRecord& item) const;
    TimelineList* timeline() const { return timeline_; }
    VantelPageHeader* header() const { return header_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();
    void reload();

    HomeModel& model_;
    VantelPageHeader* header_;
    QWidget* top_;
    QWidget* divider_;
    TimelineList* timeline_;
};

}  // namespace vantel
