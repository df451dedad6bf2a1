/*
 * Shows the state of automatic backups in one row: an icon or spinner, the last backup's date, a
 * button for the backup folder, and lines for a skipped or failed backup. The constructor builds
 * every widget once, and refresh() then sets their content and visibility from the controller. It
 * runs at construction, on the controller's changed signal and each time the row is shown, so the
 * row keeps no backup state of its own.
 */
#include "Backup/Views/AutomaticBackupStatusRow.h"

#include "Appearance/Views/InlineNotice.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SmallSpinner.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"
#include "Backup/AutomaticBackupController.h"
#include "Backup/Views/BackupViewKit.h"
#include "Backup/Views/FileRevealing.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantel {

// The controller and the revealer are kept by reference and must outlive the row. `folder` may be
// empty or return nothing; the button is then hidden.
AutomaticBackupStatusRow::AutomaticBackupStatusRow(AutomaticBackupController& controller,
                                                   std::function<std::optional<QString>()> folder,
                                                   FileRevealing& revealer, QWidget* parent)
    : QWidget(parent), controller_(controller), folder_(std::move(folder)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Icon and spinner share one slot of fixed width, so the texts do not shift when a backup
    // starts or ends.
    slot_ = new QStackedWidget;
    slot_->setFixedWidth(28);
    icon_ = new QLabel;
    icon_->setAlignment(Qt::AlignCenter);
    spinner_ = new SmallSpinner;
    spinner_->setAccessibleName(QStringLiteral("Creating automatic backup"));
    // A stacked widget stretches its page to the full slot; the box lets the spinner keep its size
    // in the centre.
    auto* spinnerBox = new QWidget;
    auto* spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    // The order matters: refresh() selects page 0 for the icon and page 1 for the spinner.
    slot_->addWidget(icon_);
    slot_->addWidget(spinnerBox);
    row->addWidget(slot_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // One line each: a wrapping label would ask for height it does not need.
    title_ = new KitLabel(QString(), VantelStyle::TextStyle::body, VantelTheme::Token::ink, QFont::Medium);
    title_->setWordWrap(false);
    texts->addWidget(title_);
    auto* subtitle = new KitLabel(QStringLiteral("Encrypted \u00b7 keeps the 30 most recent"),
                                  VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    subtitle->setWordWrap(false);
    texts->addWidget(subtitle);
    texts->addStretch();
    // The stretch gives spare width to the texts, which pushes the button to the far edge.
    row->addLayout(texts, 1);
    show_ = new QPushButton(QStringLiteral("Show in File Manager"));
    connect(show_, &QPushButton::clicked, this, [this, &revealer] {
        // The folder is asked for at each click, so a location changed since the last refresh is
        // the one opened.
        if (const auto path = folder_ ? folder_() : std::nullopt) revealer.reveal(*path);
    });
    row->addWidget(show_);
    column->addLayout(row);
    skipped_ = new KitLabel(
        QStringLiteral("No automatic backup at this launch: nothing changed since the last one."),
        VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    column->addWidget(skipped_);
    failure_ = new InlineNotice(InlineNotice::Kind::error, QString());
    column->addWidget(failure_);
    column->addStretch();
    // Maximum makes the size hint the greatest height, so a taller parent does not stretch the
    // row.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    connect(&controller_, &AutomaticBackupController::changed, this, &AutomaticBackupStatusRow::refresh);
    // Must come last, as refresh() uses all the widgets created above.
    refresh();
}

// A failure outranks an earlier success: with a backup from yesterday and a failure today, the
// warning symbol appears while the title still gives yesterday's date.
QString AutomaticBackupStatusRow::symbolName() const {
    if (controller_.failureMessage()) return QStringLiteral("exclamationmark.shield.fill");
    if (!controller_.lastBackup()) return QStringLiteral("shield");
    return QStringLiteral("checkmark.shield.fill");
}

void AutomaticBackupStatusRow::refresh() {
    const QString name = symbolName();
    // Tests the same conditions in the same order as symbolName(); change both together or colour
    // and symbol will disagree.
    const QColor tint = controller_.failureMessage() ? VantelStyle::error()
                        : !controller_.lastBackup()
                            ? KitEnvironment::color(this, VantelTheme::Token::inkSecondary)
                            : VantelStyle::success();
    icon_->setPixmap(SymbolIcon::pixmap(name, 22, tint, devicePixelRatioF()));
    // A pixmap does not tell which symbol it was drawn from, so the name is kept as a property
    // that can be read back.
    icon_->setProperty("vantelSymbol", name);
    slot_->setCurrentIndex(controller_.isBackingUp() ? 1 : 0);
    const auto last = controller_.lastBackup();
    const QString title = last ? QStringLiteral("Last backup ") + BackupViewKit::shownDate(*last)
                               : QStringLiteral("No automatic backup yet");
    title_->setText(title);
    // One element for screen readers: the state and its line.
    setAccessibleName(title + QStringLiteral(", Encrypted \u00b7 keeps the 30 most recent"));
    const auto folder = folder_ ? folder_() : std::nullopt;
    // Whether the folder exists is checked only here, and its creation sends no signal to this
    // row, which is why showEvent() refreshes too.
    show_->setVisible(folder && QFileInfo::exists(*folder));
    skipped_->setVisible(controller_.skippedUnchangedThisLaunch());
    const auto failure = controller_.failureMessage();
    // Without a failure the text is emptied as well as hidden, so no old message stays in the
    // notice.
    failure_->setNotice(InlineNotice::Kind::error, failure.value_or(QString()));
    failure_->setVisible(failure.has_value());
}

void AutomaticBackupStatusRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();  // the folder may have appeared since
}

}  // namespace vantel
