// A page header that scrolls with a list's rows, as their first. The list keeps a first
// row of its own (of the lead's height, drawing nothing) and the lead is laid over that
// row, beside the list rather than in it, so assistive technologies still meet the
// header's own texts and buttons. Only the part of the lead over the list shows.
// Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QWidget;

namespace vantel {

class ScrollingLead final : public QObject {
    Q_OBJECT
public:
    // `view` must already have its parent, which becomes the lead's. `heightChanged` gives
    // the list row's new height (the lead's height at the list's width).
    ScrollingLead(QAbstractItemView* view, QWidget* lead, std::function<void(int height)> heightChanged);

    QWidget* lead() const { return lead_; }
    // The lead's height at the list's width.
    int height() const;
    // Places the lead over the list's first row now.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void measure();

    QPointer<QAbstractItemView> view_;
    QPointer<QWidget> clip_;
    QPointer<QWidget> lead_;
    std::function<void(int)> heightChanged_;
    int height_ = -1;
    bool pending_ = false;
};

}  // namespace vantel
