/*
 * Builds one row from a finished outcome and posts its title once, when the row is first shown.
 * What the row needs from the outcome is copied during construction, so the outcome itself may go
 * afterwards. The announcer and the revealer are held by reference and must outlive the row.
 */
#include "Backup/Views/OutcomeRow.h"

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelStyle.h"
#include "Backup/Views/BackupViewKit.h"
#include "Backup/Views/FileRevealing.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

OutcomeRow::OutcomeRow(const BackupModel::Outcome& outcome, std::function<void()> dismiss,
                       Announcer& announcer, FileRevealing& revealer, QWidget* parent)
    : QWidget(parent), title_(outcome.title), announcer_(announcer) {
    setAccessibleName(outcome.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    const bool success = outcome.kind == BackupModel::Outcome::Kind::success;
    heading->addWidget(BackupViewKit::symbol(
        success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.octagon.fill"), 18,
        success ? VantelStyle::success() : VantelStyle::error()));
    heading->addWidget(new KitLabel(outcome.title, VantelStyle::TextStyle::headline, VantelTheme::Token::ink),
                       1);
    column->addLayout(heading);
    if (outcome.detail) {
        auto* detail =
            new KitLabel(*outcome.detail, VantelStyle::TextStyle::callout, VantelTheme::Token::ink);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(detail);
    }
    auto* row = new QHBoxLayout;
    // Without a path no button is made and reveal_ stays null, so callers of revealButton() must
    // check it.
    if (outcome.revealPath) {
        reveal_ = new QPushButton(QStringLiteral("Show in File Manager"));
        // The path is copied into the connection, while the revealer is captured by reference.
        connect(reveal_, &QPushButton::clicked, this,
                [&revealer, path = *outcome.revealPath] { revealer.reveal(path); });
        row->addWidget(reveal_);
    }
    row->addStretch();
    dismiss_ = new QPushButton(QStringLiteral("Dismiss"));
    // The row does not remove itself: dismissing only calls the given function, and an empty one
    // is ignored.
    connect(dismiss_, &QPushButton::clicked, this, [dismiss = std::move(dismiss)] {
        if (dismiss) dismiss();
    });
    row->addWidget(dismiss_);
    column->addLayout(row);
}

// A show event also comes when the row is hidden and shown again, for instance with its window.
// The flag keeps the title from being posted again; a new outcome is announced because it gets a
// new row with its own flag.
void OutcomeRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (announced_) return;
    announced_ = true;
    announcer_.post(title_);
}

}  // namespace vantel
