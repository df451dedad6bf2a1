// One line for the scanner's state: getting ready, scanning with its bar and Pause,
// paused with its reason and Resume (and Stop when given), or done with its counts.
// Nothing while idle. It holds no state of its own: setValues() takes what to draw.
#pragma once

#include "Tracker/Scan/ScanState.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace vantel {

class ScanProgressRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> pause;
        std::function<void()> resume;
        std::function<void()> stop;  // empty: no Stop button
    };

    explicit ScanProgressRow(Actions actions, QWidget* parent = nullptr);

    void setValues(const ScanState& state, int filed, bool stopping, int skipped);

    // The texts and button names of the line, left to right (a test's view of it).
    QStringList parts() const;

private:
    void clear();
    QLabel* addText(QHBoxLayout* row, const QString& text, bool secondary, bool digits = false);
    void addButton(QHBoxLayout* row, const QString& title, const std::function<void()>& action);
    void addSymbol(QHBoxLayout* row, const QString& symbol, bool accent);

    Actions actions_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    // While a scan runs these change in place: a rebuilt row would take away the Pause
    // button the user is pressing.
    QLabel* found_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::optional<std::tuple<ScanState, int, bool, int>> shown_;
};

}  // namespace vantel
