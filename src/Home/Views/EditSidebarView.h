// Which optional places the Home sidebar shows: one switch per place, written to
// "homeHiddenPlaces" as it is flipped (so the sidebar behind follows at once), and "Done",
// which only closes. Today, the trackers and the lists always show and are not listed.
// Main thread only; the settings outlive the view.
#pragma once

#include "Home/Model/HomeLayout.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;

namespace vantel {

class HomeViewSettings;

class EditSidebarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 340;

    EditSidebarView(HomeViewSettings& settings, std::function<void()> dismiss, QWidget* parent = nullptr);

    // The hidden set after flipping `place` to `shown`, as the text to store.
    static QString flipped(const QString& hiddenText, SidebarPlace place, bool shown);

    QCheckBox* toggle(SidebarPlace place) const;
    QPushButton* doneButton() const { return done_; }

private:
    void sync();

    HomeViewSettings& settings_;
    std::vector<std::pair<SidebarPlace, QCheckBox*>> toggles_;
    QPushButton* done_;
};

}  // namespace vantel
