/*
 * Lays out the settings for automatic backups: two picture tiles that choose the interval, and a
 * card with the backup status and a button to the backup window. A click on a tile only writes the
 * preference; the store's changed signal then runs sync(), which marks the matching tile and
 * renews the button's shortcut hint. The preferences store is used by reference and must outlive
 * the tab.
 */
#include "Backup/Views/BackupsSettingsTab.h"

#include "Appearance/PreferencesStore.h"
#include "Appearance/Settings/SettingsCard.h"
#include "Appearance/Settings/SettingsPictureTile.h"
#include "Appearance/Settings/SettingsRow.h"
#include "Appearance/Settings/SettingsSectionTitle.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Seven days in a row, the first `days` filled.
SettingsPictureTile::Picture week(int days) {
    return [days](QPainter& p, const QRectF& area, const QWidget* widget) {
        // Seven squares of 12 with six gaps of 4 make 108, so the row starts 54 left of the
        // centre. Each square begins 16 after the last: offsets 0, 16 and so on up to 96, which
        // ends at 108.
        const double span = 7 * 12 + 6 * 4;
        const double left = area.center().x() - span / 2;
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 7; ++i) {
            p.setBrush(KitEnvironment::color(
                widget, i < days ? VantelTheme::Token::accentFill : VantelTheme::Token::hairline));
            p.drawRoundedRect(QRectF(left + i * 16, area.center().y() - 6, 12, 12), 4, 4);
        }
    };
}

// A line 1 high in the hairline colour, 16 in from the left.
class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The width shrinks by the same 16 as the inset, so the line runs to the right edge: at
        // width 400 it covers 16 to 399.
        p.fillRect(QRect(16, 0, width() - 16, 1), KitEnvironment::color(this, VantelTheme::Token::hairline));
    }
};

}  // namespace

QString BackupsSettingsTab::helpTag(const QString& letter) {
    return QStringLiteral("Open Backup & Export (Ctrl+Alt+") + letter.toUpper() + QStringLiteral(")");
}

BackupsSettingsTab::BackupsSettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    PreferencesStore& prefs = *services_.preferences;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new SettingsSectionTitle(QStringLiteral("Back up automatically")));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    for (const auto& [interval, title, days] : std::array<std::tuple<BackupInterval, const char*, int>, 2>{
             {{BackupInterval::daily, "Back up every day", 7},
              {BackupInterval::weekly, "Back up every week", 1}}}) {
        auto* tile = new SettingsPictureTile(QString::fromLatin1(title), false, week(days));
        // A plain copy for the lambda, since structured bindings cannot be captured before C++20.
        const BackupInterval chosen = interval;
        connect(tile, &QAbstractButton::clicked, this, [&prefs, chosen] { prefs.setBackupInterval(chosen); });
        tiles->addWidget(tile);
        tiles_[interval] = tile;
    }
    column->addLayout(tiles);

    auto* card = new SettingsCard(this);
    // A widget supplied by the services is placed in this tab's layout below, so the tab's widget
    // tree takes it over. Without a supplier, a plain waiting text fills the row.
    if (services_.automaticBackupStatus) {
        status_ = services_.automaticBackupStatus();
    } else {
        status_ = new KitLabel(waitingText, VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary);
    }
    auto* statusBox = new QWidget;
    auto* statusLayout = new QVBoxLayout(statusBox);
    statusLayout->setContentsMargins(16, 16, 16, 16);
    statusLayout->addWidget(status_);
    card->addRow(statusBox);
    card->addRow(new Divider);
    // Button text treats a single ampersand as the mark of a mnemonic, so it is doubled to show
    // one. The accessible name is set with the plain form.
    export_ = new QPushButton(QStringLiteral("Backup && Export Notes…"));
    export_->setAccessibleName(QStringLiteral("Backup & Export Notes…"));
    export_->setEnabled(bool(services_.showBackupWindow));
    connect(export_, &QPushButton::clicked, this, [this] {
        if (services_.showBackupWindow) services_.showBackupWindow();
    });
    card->addRow(new SettingsRow(QStringLiteral("Manual backups and Markdown"), std::nullopt, true, export_));
    column->addWidget(card);

    connect(&prefs, &PreferencesStore::changed, this, &BackupsSettingsTab::sync);
    // The signal reports later changes only, so the first selection and tooltip are set here, once
    // the tiles and the button exist.
    sync();
}

void BackupsSettingsTab::sync() {
    const PreferencesStore& prefs = *services_.preferences;
    // Every tile is set, not just the chosen one, so the previous choice loses its mark in the
    // same pass.
    for (auto& [interval, tile] : tiles_) tile->setSelected(prefs.backupInterval() == interval);
    export_->setToolTip(helpTag(prefs.shortcuts().backup));
}

}  // namespace vantel
