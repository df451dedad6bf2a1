/*
 * Shows the settings pages as a column of painted button rows, with a header above each group that
 * has a title. setGroups() discards the old rows, builds new ones keyed by tab in rows_ and puts
 * the stored selection back on them. A click only emits chosen(); the highlight moves when the
 * owner answers with setSelection(). The selection is kept apart from the rows, so it may be set
 * before there are any.
 */
#include "Appearance/Settings/SettingsSidebar.h"

#include "Appearance/Settings/SettingsIconTile.h"
#include "Appearance/Views/FocusRing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelStyle.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vantel {

namespace {

class SidebarRow : public QAbstractButton {
public:
    SidebarRow(SettingsTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
        setText(SettingsPageInfo::title(tab));
        setAccessibleName(text());
        setFocusPolicy(Qt::StrongFocus);
        setFont(VantelStyle::font(VantelStyle::TextStyle::body));
        setCursor(Qt::ArrowCursor);
    }
    // The 20 are the layout's left and right margins of 10, which leaves rows 176 wide.
    QSize sizeHint() const override { return {SettingsSidebar::width - 20, 30}; }
    // The window decides what is selected; a plain button, so a screen reader's press chooses it.
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) {
        selected_ = selected;
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Selection is tested before hover, so a selected row keeps the same fill under the
        // pointer.
        if (selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(KitEnvironment::color(this, VantelTheme::Token::accentFill, 0.16));
            p.drawRoundedRect(area, 6, 6);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(KitEnvironment::color(this, VantelTheme::Token::ink, 0.05));
            p.drawRoundedRect(area, 6, 6);
        }
        FocusRing::paint(p, this, area, 6);
        // Centred vertically: in a row 30 high the 22 tile starts at y 4. It ends at x 30, and the
        // text begins 8 further on and stops 6 short of the right edge.
        const QRectF tile(8, (height() - 22) / 2.0, 22, 22);
        SettingsIconTile::paint(p, tile, SettingsPageInfo::symbol(tab_), SettingsPageInfo::tint(tab_), this);
        p.setPen(KitEnvironment::color(this, VantelTheme::Token::ink));
        p.setFont(font());
        p.drawText(QRectF(38, 0, width() - 44, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    SettingsTab tab_;
    bool selected_ = false;
};

}  // namespace

SettingsSidebar::SettingsSidebar(QWidget* parent) : QWidget(parent) {
    setFixedWidth(width);
    setAccessibleName(QStringLiteral("Settings pages"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(10, 12, 10, 12);
    layout_->setSpacing(2);
}

void SettingsSidebar::setGroups(const std::vector<SettingsPageInfo::Group>& groups) {
    // Unchanged groups keep their rows, and with them focus and hover. Without any rows the build
    // goes ahead, even if the groups compare equal.
    if (groups == groups_ && !rows_.empty()) return;
    groups_ = groups;
    // takeAt() hands over the layout item but not its widget, so both are deleted. Spacings and
    // the final stretch have no widget, and deleting null does nothing; taking them out too keeps
    // them from piling up with each rebuild.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rows_.clear();
    headers_.clear();
    bool first = true;
    for (const SettingsPageInfo::Group& group : groups_) {
        if (!first) layout_->addSpacing(10);
        first = false;
        if (group.title) {
            auto* header = new KitLabel(*group.title, VantelStyle::TextStyle::caption,
                                        VantelTheme::Token::inkSecondary, QFont::DemiBold, this);
            header->setContentsMargins(8, 0, 0, 2);
            header->setAccessibleName(*group.title);
            layout_->addWidget(header);
            headers_ << *group.title;
        }
        for (SettingsTab tab : group.pages) {
            auto* row = new SidebarRow(tab, this);
            connect(row, &QAbstractButton::clicked, this, [this, tab] { Q_EMIT chosen(tab); });
            layout_->addWidget(row);
            rows_[tab] = row;
        }
    }
    layout_->addStretch(1);
    // New rows start unselected, so the highlight has to be put back.
    setSelection(selection_);
}

void SettingsSidebar::setSelection(SettingsTab tab) {
    selection_ = tab;
    // The cast holds because setGroups() is the one place that fills rows_, and it stores
    // SidebarRow objects there.
    for (auto& [rowTab, row] : rows_) static_cast<SidebarRow*>(row)->setSelected(rowTab == tab);
}

// Walks the groups rather than rows_, because the map is sorted by enum value and would lose the
// order on screen.
std::vector<SettingsTab> SettingsSidebar::rows() const {
    std::vector<SettingsTab> tabs;
    for (const SettingsPageInfo::Group& group : groups_)
        for (SettingsTab tab : group.pages) tabs.push_back(tab);
    return tabs;
}

QStringList SettingsSidebar::headers() const {
    return headers_;
}

// Asks the rows and not selection_, so a selected page that has no row gives nullopt.
std::optional<SettingsTab> SettingsSidebar::highlighted() const {
    for (const auto& [tab, row] : rows_)
        if (static_cast<SidebarRow*>(row)->isSelected()) return tab;
    return std::nullopt;
}

QAbstractButton* SettingsSidebar::row(SettingsTab tab) const {
    const auto it = rows_.find(tab);
    return it == rows_.end() ? nullptr : it->second;
}

bool SettingsSidebar::event(QEvent* event) {
    if (KitEnvironment::isRestyleEvent(event->type())) update();
    return QWidget::event(event);
}

// No fill of its own: the window's background shows through.
void SettingsSidebar::paintEvent(QPaintEvent*) {}

}  // namespace vantel
