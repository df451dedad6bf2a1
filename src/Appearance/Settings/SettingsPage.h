// One settings page: the page header (eyebrow "Settings", the page's title), then the
// content, in a column 12 apart with 16 above and below, aligned to the top left.
#pragma once

#include "Appearance/Settings/SettingsTab.h"

#include <QWidget>

namespace vantel {

class VantelPageHeader;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(SettingsTab tab, QWidget* content, QWidget* parent = nullptr);
    SettingsTab tab() const { return tab_; }
    QWidget* content() const { return content_; }
    VantelPageHeader* header() const { return header_; }

private:
    SettingsTab tab_;
    VantelPageHeader* header_;
    QWidget* content_;
};

}  // namespace vantel
