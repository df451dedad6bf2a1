/*
 * Offers one checkbox per optional sidebar place and stores the hidden set on every flip. A flip
 * goes through flipped() into the settings, whose changed() signal leads back to sync(), which
 * sets all the boxes from the stored set. The boxes therefore mirror the settings and hold no
 * state of their own to save.
 */
#include "Home/Views/EditSidebarView.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SheetButtons.h"
#include "Home/Sidebar/HomeViewSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

// The stored set lists what is hidden, so showing a place removes it. From
// "openChecklist,notedNotTagged", showing openChecklist leaves "notedNotTagged". Repeating a flip
// changes nothing.
QString EditSidebarView::flipped(const QString& hiddenText, SidebarPlace place, bool shown) {
    QSet<SidebarPlace> hidden = SidebarPlace::hidden(hiddenText);
    if (shown)
        hidden.remove(place);
    else
        hidden.insert(place);
    return SidebarPlace::encode(hidden);
}

EditSidebarView::EditSidebarView(HomeViewSettings& settings, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName(QStringLiteral("editSidebar"));
    setAccessibleName(QStringLiteral("Edit Sidebar"));
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* group = new QGroupBox(QStringLiteral("Show in the Sidebar"), this);
    auto* framed = new QVBoxLayout;
    framed->setContentsMargins(12, 12, 12, 0);
    auto* form = new QVBoxLayout(group);
    for (const SidebarPlace::Case which : SidebarPlace::allCases) {
        const SidebarPlace place{which};
        auto* box = new QCheckBox(place.title(), group);
        form->addWidget(box);
        toggles_.emplace_back(place, box);
        connect(box, &QCheckBox::toggled, this, [this, place](bool on) {
            // Starts from the text stored now, not from the other boxes, so a place hidden
            // elsewhere in the meantime is kept.
            settings_.setHiddenPlaces(SidebarPlace::hidden(flipped(settings_.hiddenText(), place, on)));
        });
    }
    auto* footer = new QLabel(
        QStringLiteral("Today, your trackers and your lists always show. Right-click a place to hide it."),
        group);
    footer->setWordWrap(true);
    QPalette secondary = footer->palette();
    secondary.setColor(QPalette::WindowText, KitEnvironment::color(this, VantelTheme::Token::inkSecondary));
    footer->setPalette(secondary);
    form->addWidget(footer);
    framed->addWidget(group);
    column->addLayout(framed);

    QDialogButtonBox* buttons = SheetButtons::row(this);
    buttons->setContentsMargins(12, 12, 12, 12);
    done_ = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done_->setDefault(true);
    done_->setAutoDefault(true);
    // The flips are already stored, so there is nothing to save here. An empty dismiss makes the
    // button do nothing.
    connect(done_, &QPushButton::clicked, this, [dismiss = std::move(dismiss)] {
        if (dismiss) dismiss();
    });
    column->addWidget(buttons);

    // Another view (the sidebar's "Hide" item) may change the key while this is open.
    connect(&settings_, &HomeViewSettings::changed, this, [this](const QString& key) {
        if (key == HomeViewSettings::hiddenPlacesKey) sync();
    });
    // The boxes start unchecked, so this first sync gives them their real state.
    sync();
}

void EditSidebarView::sync() {
    const QSet<SidebarPlace> hidden = settings_.hiddenPlaces();
    for (auto& [place, box] : toggles_) {
        // Without the blocker, setChecked() would emit toggled and write the settings from inside
        // a refresh.
        const QSignalBlocker quiet(box);
        box->setChecked(!hidden.contains(place));
    }
}

// Returns nullptr for a place that has no switch, so callers need to check.
QCheckBox* EditSidebarView::toggle(SidebarPlace place) const {
    for (const auto& [p, box] : toggles_)
        if (p == place) return box;
    return nullptr;
}

}  // namespace vantel
