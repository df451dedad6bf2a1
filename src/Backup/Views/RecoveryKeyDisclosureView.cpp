/*
 * Formats the recovery key in several ways and waits for one of two answers, each a function
 * supplied by the owner. The static helpers derive the groups, the shown lines and the clipboard
 * contents from the same grouped form, so all three split the key alike. The constructor builds
 * the sheet from them, copyKey() serves both the button and the card's action, and keyPressEvent()
 * decides which keys may answer. The view does not close itself after an answer.
 */
#include "Backup/Views/RecoveryKeyDisclosureView.h"

#include "Appearance/Views/DisclosureButton.h"
#include "Appearance/Views/InlineNotice.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/VantelCard.h"
#include "Backup/AutomaticBackupRecoveryKey.h"
#include "Backup/Views/BackupViewKit.h"

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantel {

// Splits at the dashes of the grouped form. A doubled or trailing dash leaves no empty group
// behind.
QStringList RecoveryKeyDisclosureView::groups(const QString& recoveryKey) {
    return AutomaticBackupRecoveryKey::grouped(recoveryKey).split(QLatin1Char('-'), Qt::SkipEmptyParts);
}

QString RecoveryKeyDisclosureView::shownText(const QString& recoveryKey) {
    const QStringList all = groups(recoveryKey);
    QStringList lines;
    // Takes four groups at a time; mid() returns fewer when the list runs out. Ten groups give i =
    // 0, 4 and 8, so lines of four, four and two.
    for (qsizetype i = 0; i < all.size(); i += 4) lines << all.mid(i, 4).join(QLatin1Char(' '));
    return lines.join(QLatin1Char('\n'));
}

// The date counts as belonging to the earlier key, as the wording says "on or before".
QString RecoveryKeyDisclosureView::earlierKeyNotice(const QDateTime& date) {
    return QStringLiteral("This is a new recovery key. Automatic backups made on or before ") +
           BackupViewKit::shownDate(date) +
           QStringLiteral(
               " were made with an earlier key and can only be opened with that earlier recovery key.");
}

// The text keeps the dashes of the grouped form, unlike the spaces and line breaks shown on the
// card. The caller owns the returned object until it hands it on.
QMimeData* RecoveryKeyDisclosureView::copiedKey(const QString& recoveryKey) {
    auto* data = new QMimeData;
    data->setText(AutomaticBackupRecoveryKey::grouped(recoveryKey));
    data->setData(passwordManagerHint, QByteArrayLiteral("secret"));
    return data;
}

RecoveryKeyDisclosureView::RecoveryKeyDisclosureView(const QString& recoveryKey,
                                                     std::optional<QDateTime> earlierKeyBackupsUntil,
                                                     std::function<void()> acknowledge,
                                                     std::function<void()> remindLater, QWidget* parent)
    : QWidget(parent),
      key_(recoveryKey),
      acknowledgeAction_(std::move(acknowledge)),
      remindAction_(std::move(remindLater)) {
    setAccessibleName(QStringLiteral("Save your recovery key"));
    setFixedWidth(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(BackupViewKit::symbol(QStringLiteral("key.horizontal.fill"), 18,
                                            KitEnvironment::color(this, VantelTheme::Token::accent)));
    header->addWidget(new KitLabel(QStringLiteral("Save your recovery key"), VantelStyle::TextStyle::headline,
                                   VantelTheme::Token::ink),
                      1);
    column->addLayout(header);
    column->addWidget(new KitLabel(
        QStringLiteral(
            "Keep this key somewhere safe, such as a password manager. You need it to restore an automatic "
            "backup on a computer that doesn't have this computer\u2019s keyring."),
        VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary));
    // Without a date there is no notice and earlier_ stays null, so callers of earlierNotice()
    // must check it.
    if (earlierKeyBackupsUntil) {
        earlier_ = new InlineNotice(InlineNotice::Kind::error, earlierKeyNotice(*earlierKeyBackupsUntil));
        // The sheet is sized by size hints, which know nothing of the wrapped height.
        earlier_->setMinimumHeight(earlier_->heightForWidth(480 - 48));
        column->addWidget(earlier_);
    }

    auto* card = new VantelCard(12);
    card_ = card;
    // The system's fixed-width font gives the symbols equal widths, so groups of the same length
    // line up from row to row. Only the point size is taken from the app's own text style.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(VantelStyle::font(VantelStyle::TextStyle::title3).pointSizeF());
    mono.setWeight(QFont::Medium);
    // One text, four groups a line, so that it selects and copies as a whole.
    keyText_ = new QLabel(shownText(key_));
    keyText_->setFont(mono);
    keyText_->setTextFormat(Qt::PlainText);
    keyText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const QStringList shown = groups(key_);
    card->contentLayout()->addWidget(keyText_, 0, Qt::AlignLeft);
    card->setAccessibleName(QStringLiteral("Recovery key"));
    // The description lists the groups separated by commas, so assistive technology gets the key
    // in pieces instead of one long run.
    card->setAccessibleDescription(shown.join(QStringLiteral(", ")));
    // The card must be able to take focus, as the copy shortcut below is bound to it.
    card->setFocusPolicy(Qt::StrongFocus);
    card->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("Copy Recovery Key"), card);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works while focus is on the card or inside it, and leaves the rest of the sheet
    // alone.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &RecoveryKeyDisclosureView::copyKey);
    card->addAction(copy);
    column->addWidget(card);
    copy_ = new QPushButton(QStringLiteral("Copy"));
    // With auto-default off, Return on the focused Copy button does not press it. The key comes to
    // keyPressEvent() instead, and the default stays with the button that confirms.
    copy_->setAutoDefault(false);
    connect(copy_, &QPushButton::clicked, this, &RecoveryKeyDisclosureView::copyKey);
    column->addWidget(copy_, 0, Qt::AlignLeft);

    auto* toggle = new DisclosureButton(QStringLiteral("Details"));
    column->addWidget(toggle);
    QLabel* details = BackupViewKit::detailText(QStringLiteral(
        "Vantel stores this key in your keyring and uses it to encrypt automatic backups. Save a "
        "separate copy now. If you use a backup without this computer\u2019s keyring, enter this key "
        "when restoring it. Vantel will not show the key again after you confirm that you saved it."));
    details->setVisible(false);
    column->addWidget(details);
    // Showing or hiding the text changes the height the layout needs, so the view is resized to
    // fit it each time.
    connect(toggle, &QToolButton::toggled, this, [this, details](bool on) {
        details->setVisible(on);
        adjustSize();
    });

    // Reminding is the answer that puts the sheet off, as Escape does.
    QDialogButtonBox* buttons = SheetButtons::row();
    remind_ = SheetButtons::addCancel(buttons, QStringLiteral("Remind Me Next Launch"));
    acknowledge_ =
        buttons->addButton(QStringLiteral("I Saved the Recovery Key"), QDialogButtonBox::AcceptRole);
    acknowledge_->setDefault(true);
    column->addWidget(buttons);
    // Both answers tolerate an empty function.
    connect(remind_, &QPushButton::clicked, this, [this] {
        if (remindAction_) remindAction_();
    });
    connect(acknowledge_, &QPushButton::clicked, this, [this] {
        if (acknowledgeAction_) acknowledgeAction_();
    });
}

void RecoveryKeyDisclosureView::copyKey() {
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(copiedKey(key_));
}

void RecoveryKeyDisclosureView::keyPressEvent(QKeyEvent* event) {
    // Enter on the keypad arrives with the keypad modifier, so that one is masked out before the
    // test. Combinations with Shift, Ctrl or Alt do not count as plain and go to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && event->key() == Qt::Key_Escape) {
        if (remindAction_) remindAction_();
        // Accepted so that a surrounding dialog does not also act on Escape and close on its own.
        event->accept();
        return;
    }
    // The key counts as saved only through its own button (a focused button takes Return
    // itself): Return anywhere else on the sheet confirms nothing.
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Ignoring the key would not be enough: it would travel to a surrounding QDialog, which
        // presses the default button, here the one that confirms the key was saved.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Fills only the area to be redrawn, with the window colour looked up anew at each paint.
void RecoveryKeyDisclosureView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), KitEnvironment::color(this, VantelTheme::Token::window));
}

}  // namespace vantel
