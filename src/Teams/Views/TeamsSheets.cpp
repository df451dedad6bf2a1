/*
 * Builds the two sheets that show a secret and puts such a secret on the clipboard. Both sheet
 * makers choose the wording and hand it to one shared builder, which wraps the secret in a painted
 * box, fixes the sheet's width and adds a Copy button beside the primary action. The invite code's
 * title and explanation both follow from the same comparison of the pair's address with the
 * session's, so they agree on whom the code is for. A missing pair or key still gives a sheet,
 * with an empty secret.
 */
#include "Teams/Views/TeamsSheets.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelSheet.h"
#include "Appearance/Views/VantelStyle.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel::TeamsSheets {

namespace {

// The code or key: selectable monospaced text, 8 in, on the card fill with rounded corners.
class SecretBox final : public QWidget {
public:
    explicit SecretBox(const QString& text, const QString& name) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        // Made without a parent: adding it to the layout installed on this box hands it over, so
        // the box deletes it.
        label_ = new QLabel(text);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font brings its own size, so the body style's size is set to make the
        // secret match the text around it.
        mono.setPointSizeF(VantelStyle::font(VantelStyle::TextStyle::body).pointSizeF());
        label_->setFont(mono);
        label_->setWordWrap(true);
        label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label_->setAccessibleName(name);
        layout->addWidget(label_);
        setObjectName(QStringLiteral("secretBox"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The fill is looked up at each paint, not stored, so a changed appearance shows with the
        // next repaint.
        painter.setBrush(VantelStyle::cardFill(KitEnvironment::appearance(this)));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    QLabel* label_;
};

VantelSheet* secretSheet(const QString& title, const QString& help, const QString& secret,
                         const QString& secretName, const QString& primary,
                         std::function<void()> primaryAction, Announcer& announcer) {
    VantelSheet::Options options;
    options.title = title;
    options.help = help;
    options.primary = primary;
    options.submit = std::move(primaryAction);
    options.returnSubmits = false;  // shown once: saved only through its own button
    auto* sheet = new VantelSheet(std::move(options), new SecretBox(secret, secretName), announcer);
    sheet->setFixedWidth(width);
    sheet->setAccessibleName(title);
    auto* copy = new QPushButton(QStringLiteral("Copy"));
    // In a dialog, Qt lets Return press an auto-default button; turning that off keeps Return from
    // copying the secret.
    copy->setAutoDefault(false);
    // The lambda holds its own copy of the secret, and with the sheet as context the connection
    // ends when the sheet is destroyed.
    QObject::connect(copy, &QPushButton::clicked, sheet, [secret] { copySecret(secret); });
    sheet->addLeadingButton(copy);
    return sheet;
}

}  // namespace

QMimeData* secretText(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    // The hint travels as a second format beside the plain text, so a program that asks for text
    // pastes as usual.
    data->setData(QString::fromLatin1(passwordManagerHint), QByteArrayLiteral("secret"));
    return data;
}

void copySecret(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The clipboard takes ownership of the data, so nothing is deleted here.
    clipboard->setMimeData(secretText(text));
}

bool isOwnCode(const std::optional<TeamsModel::InviteCode>& pair,
               const std::optional<QString>& sessionEmail) {
    // Both sides become optionals so that absence takes part in the comparison: an absent pair
    // differs from a present session address, and two absent values are equal. Addresses are
    // compared exactly, including letter case.
    const std::optional<QString> email = pair ? std::optional<QString>(pair->email) : std::nullopt;
    return email == sessionEmail;
}

QString inviteCodeTitle(const std::optional<TeamsModel::InviteCode>& pair,
                        const std::optional<QString>& sessionEmail) {
    if (isOwnCode(pair, sessionEmail)) return QStringLiteral("The code for your other computer");
    // "them" stands in when there is no pair but the session has an address, since only then does
    // an absent pair get past the check above.
    return QStringLiteral("Send ") + (pair ? pair->email : QStringLiteral("them")) +
           QStringLiteral(" this invite code");
}

QString inviteCodeExplanation(bool ownCode) {
    if (ownCode)
        return QStringLiteral(
            "On your other computer, choose Enter Invite Code\u2026 next to this team and paste it. Owners' "
            "computers share the team key only with a computer that has it, so Vantel's server can't add a "
            "computer in your name.");
    return QStringLiteral(
        "Send it another way than email, such as chat or in person. They enter it when they join. Owners' "
        "computers share the team key only with a computer that has it, so Vantel's server can't add anyone "
        "in "
        "their name.");
}

VantelSheet* inviteCodeSheet(const std::optional<TeamsModel::InviteCode>& pair,
                             const std::optional<QString>& sessionEmail, std::function<void()> done,
                             Announcer& announcer) {
    return secretSheet(inviteCodeTitle(pair, sessionEmail),
                       inviteCodeExplanation(isOwnCode(pair, sessionEmail)), pair ? pair->code : QString(),
                       QStringLiteral("Invite code"), QStringLiteral("Done"), std::move(done), announcer);
}

// `saved` becomes the sheet's submit action; a sheet closed in another way is not handled here.
VantelSheet* recoverySheet(const std::optional<QString>& key, std::function<void()> saved,
                           Announcer& announcer) {
    return secretSheet(
        QStringLiteral("Your team's recovery key"),
        QStringLiteral("Keep this key somewhere safe. It's the only way back into this team if every "
                       "member loses their computer."),
        key.value_or(QString()), QStringLiteral("Recovery key"), QStringLiteral("I've Saved It"),
        std::move(saved), announcer);
}

}  // namespace vantel::TeamsSheets
