// The notes file is gone though Vantel was set up here and made automatic backups: says so,
// and offers the newest backup to restore or keeping the empty notes Vantel opened. No
// automatic backup is made until one of the two is chosen.
#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class QPushButton;

namespace vantel {

class MissingStoreNoticeView final : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Your notes file is missing");

    MissingStoreNoticeView(const QDateTime& newestBackup, std::function<void()> restore,
                           std::function<void()> keepEmpty, QWidget* parent = nullptr);
    // The sentence that says what happened (also the sheet's accessible description).
    static QString sentence(const QDateTime& newestBackup);

    QPushButton* restoreButton() const { return restore_; }
    QPushButton* keepEmptyButton() const { return keepEmpty_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* restore_;
    QPushButton* keepEmpty_;
};

}  // namespace vantel
