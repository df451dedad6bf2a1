// The content of the Quick Note panel: the target's heading and a one-line field, or
// the reason no email can take a line; a message line under it; and "Close". Return in
// the field adds the line; an added line clears the field and closes the panel.
//
// The target is asked again whenever `targetChanged` is called (the panel calls it on
// every new reading of Mail's selection), so the heading follows the selection.
// Main thread only.
#pragma once

#include "Notes/QuickCapture/QuickCaptureModel.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantel {

class KitLabel;

class QuickCaptureView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 420;

    QuickCaptureView(std::unique_ptr<QuickCaptureModel> model, std::function<void()> close,
                     QWidget* parent = nullptr);
    ~QuickCaptureView() override;

    static QString heading(const std::optional<QString>& subject);

    void targetChanged();
    // Adds what the field holds; the outcome is shown when it arrives.
    QCoro::Task<void> submit();

    QuickCaptureModel& model() { return *model_; }
    QLineEdit* field() const { return field_; }
    std::optional<QString> message() const { return message_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setMessage(std::optional<QString> message);

    std::unique_ptr<QuickCaptureModel> model_;
    std::function<void()> close_;
    KitLabel* unavailable_;
    KitLabel* heading_;
    QLineEdit* field_;
    KitLabel* messageLabel_;
    QPushButton* closeButton_;
    std::optional<QString> message_;
};

}  // namespace vantel
