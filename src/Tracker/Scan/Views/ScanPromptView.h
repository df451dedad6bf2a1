// Asks whether to look for job application emails: how far back (an amount and a unit,
// or All) and "Scan Inbox". While All is ticked it shows how many emails a whole-mailbox
// scan would read, asked of `estimate` once per shown prompt (again after a failed
// count when All is ticked anew). The range lives only here; `scan` gets it.
#pragma once

#include "Appearance/ScanRange.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace vantel {

class SettingsSegmented;

class ScanPromptView : public QWidget {
    Q_OBJECT
public:
    using Estimate = std::function<QCoro::Task<std::optional<long long>>()>;

    // Without `notNow` there is no "Not Now" button.
    ScanPromptView(Estimate estimate, std::function<void(ScanRange)> scan, std::function<void()> notNow,
                   ScanRange range, QWidget* parent = nullptr);

    const ScanRange& range() const { return range_; }
    QString estimateText() const;  // what the estimate line shows while All is ticked

    QSpinBox* amountField() const { return amount_; }
    SettingsSegmented* unitPicker() const { return unit_; }
    QCheckBox* allToggle() const { return all_; }
    QLabel* estimateLabel() const { return estimateLabel_; }
    QPushButton* scanButton() const { return scan_; }
    QPushButton* notNowButton() const { return notNow_; }
    QWidget* lookBackRow() const { return lookBack_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void runEstimate();
    static QCoro::Task<void> estimateOnce(QPointer<ScanPromptView> self, Estimate estimate, int generation);

    Estimate estimate_;
    std::function<void(ScanRange)> scanAction_;
    ScanRange range_;
    std::optional<long long> estimated_;
    bool couldNotCount_ = false;
    bool shownOnce_ = false;
    int generation_ = 0;

    QWidget* lookBack_;
    QSpinBox* amount_;
    SettingsSegmented* unit_;
    QCheckBox* all_;
    QLabel* estimateLabel_;
    QPushButton* notNow_ = nullptr;
    QPushButton* scan_;
};

}  // namespace vantel
