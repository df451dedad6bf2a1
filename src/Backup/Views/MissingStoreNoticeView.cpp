/*
 * Tells the user that the notes file was not found and turns the answer into one of two function
 * calls. The constructor puts the backup's date into the sentence, sizes the text for its wrapped
 * height and connects each button to its function. The view makes no change to notes or backups
 * itself and does not close itself.
 */
#include "Backup/Views/MissingStoreNoticeView.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetButtons.h"

#include <QDialogButtonBox>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

// The time is converted to the computer's time zone and written in the long format of the default
// locale, so the text can differ between computers for the same backup.
QString MissingStoreNoticeView::sentence(const QDateTime& newestBackup) {
    return QStringLiteral(
               "Vantel couldn't find its notes file, though it was set up on this computer and made "
               "automatic "
               "backups. It may have been moved or deleted. Vantel started with no notes and makes no "
               "automatic "
               "backup until you choose. The newest backup is from %1.")
        .arg(QLocale().toString(newestBackup.toLocalTime(), QLocale::LongFormat));
}

MissingStoreNoticeView::MissingStoreNoticeView(const QDateTime& newestBackup, std::function<void()> restore,
                                               std::function<void()> keepEmpty, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(title);
    setFixedWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(new KitLabel(title, VantelStyle::TextStyle::headline, VantelTheme::Token::ink));
    auto* line = new KitLabel(sentence(newestBackup), VantelStyle::TextStyle::body, VantelTheme::Token::ink);
    // The sheet is sized by size hints, which know nothing of the wrapped height.
    line->setMinimumHeight(line->heightForWidth(440 - 48));
    column->addWidget(line);
    QDialogButtonBox* buttons = SheetButtons::row();
    keepEmpty_ = SheetButtons::addCancel(buttons, QStringLiteral("Start Without Notes"));
    restore_ = SheetButtons::addPrimary(buttons, QStringLiteral("Restore Newest Backup\u2026"));
    column->addWidget(buttons);
    // Each function is moved into its connection and lives as long as that does, so the view needs
    // no fields for them. An empty one makes its button do nothing.
    connect(restore_, &QPushButton::clicked, this, [restore = std::move(restore)] {
        if (restore) restore();
    });
    connect(keepEmpty_, &QPushButton::clicked, this, [keepEmpty = std::move(keepEmpty)] {
        if (keepEmpty) keepEmpty();
    });
}

void MissingStoreNoticeView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), KitEnvironment::color(this, VantelTheme::Token::window));
}

}  // namespace vantel
