// Which sections the Today page shows, in which order, and how many items each: ticks and
// drags in a list of the nine sections, a "Show" choice and "Restore Defaults". Every
// change is written at once ("todaySections" in its normal form, "todayItemsPerSection");
// opening writes the normal form too, dropping unknown and repeated names. Main thread
// only; the settings outlive the view.
#pragma once

#include "Home/Model/HomeLayout.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QListWidget;
class QPushButton;

namespace vantel {

class HomeViewSettings;

class CustomizeTodayView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int listWidth = 280, listHeight = 250;

    explicit CustomizeTodayView(HomeViewSettings& settings, QWidget* parent = nullptr);

    static QString title(TodaySection section);

    const std::vector<TodaySection::Entry>& entries() const { return entries_; }
    void setShown(int row, bool shown);
    // A list move: the rows at `from` land before offset `to`.
    void move(int from, int to);
    void restoreDefaults();

    QListWidget* list() const { return list_; }
    QComboBox* limitBox() const { return limit_; }
    QPushButton* restoreButton() const { return restore_; }

private:
    void setEntries(std::vector<TodaySection::Entry> entries);
    void fill();
    void readListOrder();
    void syncLimit();

    HomeViewSettings& settings_;
    std::vector<TodaySection::Entry> entries_;
    QListWidget* list_;
    QComboBox* limit_;
    QPushButton* restore_;
    bool filling_ = false;
};

}  // namespace vantel
