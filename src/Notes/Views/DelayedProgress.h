// A small spinner that shows only once a wait has lasted a quarter of a second, so a
// quick load never flickers. With dimming it fills the space it is given and, once
// visible, lays the window colour at 0.4 over it. It never hides again: its owner
// removes it when the wait is over, and a new one starts waiting afresh.
#pragma once

#include "Support/Timers.h"

#include <QWidget>

#include <chrono>

namespace vantel {

class SmallSpinner;

class DelayedProgress : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds delay{250};

    DelayedProgress(const QString& label, bool dimsBackground, Timers& timers = Timers::system(),
                    QWidget* parent = nullptr);

    bool dimsBackground() const { return dims_; }
    // The delay has passed since the view was first shown.
    bool isRevealed() const { return revealed_; }
    SmallSpinner* spinner() const { return spinner_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reveal();

    bool dims_;
    bool revealed_ = false;
    Timers& timers_;
    TimerTicket wait_;
    SmallSpinner* spinner_;
};

}  // namespace vantel
