// The Settings window's sidebar, 196 wide: one section per visible group (a header for
// groups with a title), one row per page with its icon tile and title. Choosing a row
// emits chosen(); the sidebar never changes the selection by itself, and a click where
// there is no row does nothing, so a page always stays selected. A selected page without
// a row (Rules hidden while shown) highlights no row.
#pragma once

#include "Appearance/Settings/SettingsPageInfo.h"

#include <QAbstractButton>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vantel {

class SettingsSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 196;

    explicit SettingsSidebar(QWidget* parent = nullptr);

    void setGroups(const std::vector<SettingsPageInfo::Group>& groups);
    void setSelection(SettingsTab tab);
    SettingsTab selection() const { return selection_; }

    std::vector<SettingsTab> rows() const;
    QStringList headers() const;
    std::optional<SettingsTab> highlighted() const;
    QAbstractButton* row(SettingsTab tab) const;

Q_SIGNALS:
    void chosen(vantel::SettingsTab tab);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
    std::vector<SettingsPageInfo::Group> groups_;
    std::map<SettingsTab, QAbstractButton*> rows_;
    QStringList headers_;
    SettingsTab selection_ = SettingsTab::general;
};

}  // namespace vantel
