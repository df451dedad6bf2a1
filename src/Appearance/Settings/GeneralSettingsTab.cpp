/*
 * Builds the page once in the constructor and afterwards only refreshes it through sync(). Data
 * runs in a loop: a control's handler writes one preference, the store's changed signal calls
 * sync(), and sync() sets the controls from what is stored. The advanced row takes the same path
 * through Defaults under its own key. The two notices come from optional callbacks, which sync()
 * asks again on each run. The tile pictures are closures, drawn later by the tiles with the
 * theme's colours.
 */
#include "Appearance/Settings/GeneralSettingsTab.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/PreferencesStore.h"
#include "Appearance/Settings/SettingsCard.h"
#include "Appearance/Settings/SettingsPictureTile.h"
#include "Appearance/Settings/SettingsSectionTitle.h"
#include "Appearance/Settings/SettingsToggleRow.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Platform/Defaults.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// A small screen: a panel strip across the top (with two tray icons, the second ours,
// when the tray is drawn) and a taskbar at the bottom (three icons, the middle ours).
SettingsPictureTile::Picture screenPicture(bool tray, bool taskbar) {
    // Both flags are captured by value, because the tile calls the closure at each paint, long
    // after this function has returned.
    return [tray, taskbar](QPainter& p, const QRectF& area, const QWidget* widget) {
        using VantelTheme::Token;
        p.setPen(Qt::NoPen);
        p.fillRect(QRectF(area.left(), area.top(), area.width(), 12),
                   KitEnvironment::color(widget, Token::hairline));
        if (tray) {
            const double y = area.top() + 3;
            // Icons are placed from the right edge inwards, 4 apart: with right at 100, ours spans
            // 94 to 100 and the other 84 to 90.
            const double right = area.right() - 8;
            p.setBrush(KitEnvironment::color(widget, Token::inkSecondary, 0.5));
            p.drawEllipse(QRectF(right - 6 - 4 - 6, y, 6, 6));
            p.setBrush(KitEnvironment::color(widget, Token::accentFill));
            p.drawEllipse(QRectF(right - 6, y, 6, 6));
        }
        if (taskbar) {
            // Three squares of 9 with two gaps of 4 make 35; with 8 of padding at each end the bar
            // is 51 wide. It is 17 high and ends 8 above the bottom of the area.
            const double squares = 3 * 9 + 2 * 4;
            const QRectF bar(area.center().x() - squares / 2 - 8, area.bottom() - 8 - 9 - 8, squares + 16,
                             9 + 8);
            p.setBrush(KitEnvironment::color(widget, Token::hairline));
            p.drawRoundedRect(bar, 4, 4);
            for (int i = 0; i < 3; ++i) {
                p.setBrush(i == 1 ? KitEnvironment::color(widget, Token::accentFill)
                                  : KitEnvironment::color(widget, Token::inkSecondary, 0.5));
                // The step of 13 is one square plus one gap, so the squares start 8, 21 and 34
                // into the bar and the last ends at 43, leaving the same 8 on the right.
                p.drawRoundedRect(QRectF(bar.left() + 8 + i * 13, bar.top() + 4, 9, 9), 4, 4);
            }
        }
    };
}

// The order here is the order of the picker's entries: the constructor's handler and sync() both
// use a picker index as an index into this array, so entries must be added to the picker from this
// list alone.
const std::array<std::pair<MailSnapSide, const char*>, 5> snapChoices{{
    {MailSnapSide::off, "Off"},
    {MailSnapSide::left, "Left"},
    {MailSnapSide::right, "Right"},
    {MailSnapSide::top, "Top"},
    {MailSnapSide::bottom, "Bottom"},
}};

}  // namespace

// Preferences and defaults must be set in the services, as they are used without a test, and both
// must outlive the page. The callbacks may be empty. The handlers capture the store itself by
// reference, not the local name, so they stay valid after the constructor ends.
GeneralSettingsTab::GeneralSettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    PreferencesStore& prefs = *services_.preferences;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* card = new SettingsCard(this);
    startAtLogin_ = new SettingsToggleRow(QStringLiteral("Start Vantel when you log in"), std::nullopt, false,
                                          prefs.startAtLogin());
    connect(startAtLogin_, &SettingsToggleRow::toggled, this,
            [&prefs](bool on) { prefs.setStartAtLogin(on); });
    card->addRow(startAtLogin_);

    auto* openLoginItems = new QPushButton(QStringLiteral("Open Autostart Folder"));
    // Without a callback the button stays visible but disabled; the handler tests again before it
    // calls, since calling an empty std::function throws.
    openLoginItems->setEnabled(bool(services_.openLoginItems));
    connect(openLoginItems, &QPushButton::clicked, this, [this] {
        if (services_.openLoginItems) services_.openLoginItems();
    });
    // Starts with an empty title; sync() fills it in and hides the whole row, button included,
    // while there is no notice.
    notice_ = new SettingsRow(QString(), std::nullopt, false, openLoginItems);
    card->addRow(notice_);

    weekly_ = new SettingsToggleRow(
        QStringLiteral("Weekly summary on Sunday evening"),
        QStringLiteral("Counts of open, staged and due applications. No company names."), false,
        prefs.weeklyDigest());
    connect(weekly_, &SettingsToggleRow::toggled, this, [&prefs](bool on) { prefs.setWeeklyDigest(on); });
    card->addRow(weekly_);

    follow_ = new SettingsToggleRow(
        QStringLiteral("Open beside %1").arg(ChosenMailClient::name()),
        QStringLiteral("It waits quietly until %1 opens, and steps aside when %1 quits.")
            .arg(ChosenMailClient::name()),
        false, prefs.followMail());
    connect(follow_, &SettingsToggleRow::toggled, this, [&prefs](bool on) { prefs.setFollowMail(on); });
    card->addRow(follow_);

    snap_ = new QComboBox;
    snap_->setAccessibleName(QStringLiteral("Snap to %1").arg(ChosenMailClient::name()));
    snap_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const auto& [side, title] : snapChoices) snap_->addItem(QString::fromLatin1(title), rawValue(side));
    // Qt emits activated only when the user picks an entry, so the setCurrentIndex() in sync()
    // does not write the preference back.
    connect(snap_, &QComboBox::activated, this, [&prefs](int index) {
        if (index >= 0 && index < int(snapChoices.size())) prefs.setMailSnap(snapChoices[index].first);
    });
    // Where the note window can't be moved, the row says so instead of offering a choice
    // that would do nothing.
    const bool snaps = MailSnapping::available();
    snap_->setEnabled(snaps);
    card->addRow(
        new SettingsRow(QStringLiteral("Snap to %1").arg(ChosenMailClient::name()),
                        snaps ? QStringLiteral("Keeps the note against an edge of %1's window as it moves.")
                                    .arg(ChosenMailClient::name())
                              : MailSnapping::unavailableNotice(),
                        false, snap_));

    // Created as off whatever is stored; the sync() at the end of the constructor loads the real
    // value.
    advanced_ = new SettingsToggleRow(
        QStringLiteral("Lists, smart lists and rules"),
        QStringLiteral(
            "More ways to sort email, beside companies, trackers and tags. Off keeps Home simple."),
        true, false);
    connect(advanced_, &SettingsToggleRow::toggled, this,
            [this](bool on) { services_.defaults->set(advancedOrganisingKey, on); });
    card->addRow(advanced_);
    column->addWidget(card);

    column->addWidget(new SettingsSectionTitle(QStringLiteral("Where Vantel lives")));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // The two flags say which parts screenPicture() draws, so each tile shows the places its own
    // choice uses.
    const std::array<std::tuple<AppPresence, const char*, bool, bool>, 3> presences{{
        {AppPresence::menuBar, "Tray", true, false},
        {AppPresence::dock, "Taskbar", false, true},
        {AppPresence::both, "Tray and taskbar", true, true},
    }};
    for (const auto& [presence, title, tray, taskbar] : presences) {
        auto* tile = new SettingsPictureTile(QString::fromLatin1(title), false, screenPicture(tray, taskbar));
        // The handler keeps its own copy, because the array of choices is local and gone by the
        // time of a click.
        const AppPresence chosen = presence;
        // A click only writes the preference. The tile is marked in sync(), which compares each
        // tile with the stored presence, so at most one is selected.
        connect(tile, &QAbstractButton::clicked, this, [&prefs, chosen] { prefs.setPresence(chosen); });
        tiles->addWidget(tile);
        tiles_[presence] = tile;
    }
    column->addLayout(tiles);
    presenceNotice_ =
        new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    presenceNotice_->setContentsMargins(4, 0, 0, 0);
    column->addWidget(presenceNotice_);

    column->addWidget(new SettingsSectionTitle(QStringLiteral("Setup")));
    auto* setupCard = new SettingsCard(this);
    runSetup_ = new QPushButton(QStringLiteral("Run Setup Again…"));
    // Same rule as for the autostart button: no callback, no enabled button.
    runSetup_->setEnabled(bool(services_.runSetup));
    connect(runSetup_, &QPushButton::clicked, this, [this] {
        if (services_.runSetup) services_.runSetup();
    });
    setupCard->addRow(
        new SettingsRow(QStringLiteral("Choices from the first launch"), std::nullopt, true, runSetup_));
    column->addWidget(setupCard);

    connect(&prefs, &PreferencesStore::changed, this, &GeneralSettingsTab::sync);
    connect(services_.defaults, &Defaults::valueChanged, this, [this](const QString& key) {
        // Other keys are ignored, so unrelated writes to the defaults do not refresh the page.
        if (key == advancedOrganisingKey) sync();
    });
    // Has to follow the building of the rows, tiles and notice labels, since sync() dereferences
    // them.
    sync();
}

// Reads each value afresh and keeps nothing between runs, so it can be called at any time after
// construction. No signal connected here reports a changed notice, so such a change shows at the
// next call.
void GeneralSettingsTab::sync() {
    const PreferencesStore& prefs = *services_.preferences;
    startAtLogin_->setOn(prefs.startAtLogin());
    // A missing callback counts the same as a callback with nothing to say.
    const std::optional<QString> notice = services_.loginNotice ? services_.loginNotice() : std::nullopt;
    notice_->setTitle(notice.value_or(QString()));
    notice_->setVisible(notice.has_value());
    // Only the row is hidden; the stored choice for the summary stays as it is.
    weekly_->setVisible(prefs.usesInternships());
    weekly_->setOn(prefs.weeklyDigest());
    follow_->setOn(prefs.followMail());
    // Looks up the entry by its side: a stored top, for example, selects index 3.
    for (int i = 0; i < int(snapChoices.size()); ++i)
        if (snapChoices[i].first == prefs.mailSnap()) snap_->setCurrentIndex(i);
    advanced_->setOn(services_.defaults->boolean(advancedOrganisingKey));
    for (auto& [presence, tile] : tiles_) tile->setSelected(prefs.presence() == presence);
    const std::optional<QString> why = services_.presenceNotice ? services_.presenceNotice() : std::nullopt;
    presenceNotice_->setText(why.value_or(QString()));
    // A hidden label takes no room in the column, so the section title below moves up.
    presenceNotice_->setVisible(why.has_value());
}

}  // namespace vantel
