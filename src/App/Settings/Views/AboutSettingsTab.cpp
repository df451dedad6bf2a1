/*
 * Lays out the Account page as a column of cards: name and version, updates when available, then
 * the notes folder and the setup button. The texts are worked out once in the constructor by
 * version() and displayPath(). The page keeps its own copy of the services, because the buttons
 * call into them long after construction.
 */
#include "App/Settings/Views/AboutSettingsTab.h"

#include "Appearance/Settings/SettingsCard.h"
#include "Appearance/Settings/SettingsRow.h"
#include "Appearance/Views/KitLabel.h"
#include "Updates/Views/UpdatesCard.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

// "1.4" with build "27" gives "1.4 (27)"; no short version with the same build gives "Development
// build (27)". A short version that is present but empty is not replaced.
QString AboutSettingsTab::version(const std::optional<QString>& shortVersion,
                                  const std::optional<QString>& build) {
    QString text = shortVersion.value_or(QStringLiteral("Development build"));
    if (build) text += QStringLiteral(" (") + *build + QStringLiteral(")");
    return text;
}

// Both paths are cleaned first, so a trailing slash or ".." does not spoil the comparison. With
// home /home/ana, /home/ana/Notes becomes ~/Notes, while /home/anabel stays whole because the
// match includes the slash.
QString AboutSettingsTab::displayPath(const QString& folder, const QString& home) {
    const QString clean = QDir::cleanPath(folder);
    const QString base = QDir::cleanPath(home);
    // An empty home would match the start of any absolute path and turn /srv into ~/srv; a home of
    // "/" would turn the root itself into "~". Both leave the path as it is.
    if (!base.isEmpty() && base != QStringLiteral("/")) {
        if (clean == base) return QStringLiteral("~");
        if (clean.startsWith(base + QLatin1Char('/'))) return QStringLiteral("~") + clean.mid(base.size());
    }
    return clean;
}

AboutSettingsTab::AboutSettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* nameCard = new SettingsCard(this);
    auto* nameBox = new QWidget;
    auto* nameRow = new QHBoxLayout(nameBox);
    nameRow->setContentsMargins(16, 16, 16, 16);
    nameRow->setSpacing(16);
    auto* icon = new QLabel;
    icon->setFixedSize(56, 56);
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) icon->setPixmap(appIcon.pixmap(56, 56));
    icon->setAccessibleName(QString());
    nameRow->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitLabel(QStringLiteral("Vantel"), VantelStyle::TextStyle::title3,
                                  VantelTheme::Token::ink, QFont::DemiBold));
    texts->addWidget(new KitLabel(QStringLiteral("Private notes beside your email."),
                                  VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary));
    auto* versionLabel =
        new KitLabel(QStringLiteral("Version ") + version(services_.shortVersion, services_.buildNumber),
                     VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    version_ = versionLabel;
    texts->addWidget(version_);
    nameRow->addLayout(texts, 1);
    nameCard->addRow(nameBox);
    column->addWidget(nameCard);

    // The card takes both objects by reference, so it is built only when both are there; otherwise
    // updatesCard() stays null.
    if (services_.updates && services_.preferences) {
        updates_ = new UpdatesCard(*services_.updates, *services_.preferences, services_.openURL, this);
        column->addWidget(updates_);
    }

    auto* notesCard = new SettingsCard(this);
    show_ = new QPushButton(QStringLiteral("Show in File Manager"));
    // The button needs a handler and a known folder; the click repeats the same test before
    // calling.
    show_->setEnabled(bool(services_.showInFileManager) && !services_.notesFolder.isEmpty());
    connect(show_, &QPushButton::clicked, this, [this] {
        if (services_.showInFileManager && !services_.notesFolder.isEmpty())
            services_.showInFileManager(services_.notesFolder);
    });
    auto* notesRow =
        new SettingsRow(QStringLiteral("Your notes"),
                        QStringLiteral("Kept on this computer, in ") +
                            displayPath(services_.notesFolder, services_.homeFolder) + QStringLiteral("."),
                        false, show_);
    notes_ = notesRow->detailLabel();
    notesCard->addRow(notesRow);
    runSetup_ = new QPushButton(QStringLiteral("Run Setup Again…"));
    runSetup_->setEnabled(bool(services_.runSetup));
    connect(runSetup_, &QPushButton::clicked, this, [this] {
        if (services_.runSetup) services_.runSetup();
    });
    notesCard->addRow(
        new SettingsRow(QStringLiteral("Choices from the first launch"), std::nullopt, true, runSetup_));
    column->addWidget(notesCard);
}

}  // namespace vantel
