// Shows the automatic backups' recovery key once so the user can keep a copy, and asks
// the user to confirm it was saved. The key is one selectable text; the Copy button and
// the key card (Ctrl+C or its menu) copy the whole key marked for clipboard managers as a
// secret, so they do not keep it.
#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMimeData;
class QPushButton;

namespace vantel {

class InlineNotice;

class RecoveryKeyDisclosureView final : public QWidget {
    Q_OBJECT
public:
    static inline const QString passwordManagerHint = QStringLiteral("x-kde-passwordManagerHint");

    RecoveryKeyDisclosureView(const QString& recoveryKey, std::optional<QDateTime> earlierKeyBackupsUntil,
                              std::function<void()> acknowledge, std::function<void()> remindLater,
                              QWidget* parent = nullptr);

    // The key in groups of up to four symbols.
    static QStringList groups(const QString& recoveryKey);
    // The key as shown: four groups a line, a space between groups.
    static QString shownText(const QString& recoveryKey);
    static QString earlierKeyNotice(const QDateTime& date);
    // The clipboard contents of a copied key: the grouped text and the secret hint.
    static QMimeData* copiedKey(const QString& recoveryKey);

    void copyKey();
    QWidget* keyCard() const { return card_; }
    QLabel* keyText() const { return keyText_; }
    QPushButton* copyButton() const { return copy_; }
    InlineNotice* earlierNotice() const { return earlier_; }
    QPushButton* acknowledgeButton() const { return acknowledge_; }
    QPushButton* remindButton() const { return remind_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_;
    std::function<void()> acknowledgeAction_;
    std::function<void()> remindAction_;
    QWidget* card_;
    QLabel* keyText_;
    QPushButton* copy_;
    InlineNotice* earlier_ = nullptr;
    QPushButton* acknowledge_;
    QPushButton* remind_;
};

}  // namespace vantel
