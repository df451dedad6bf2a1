// The one floating "Add to Tracker" panel of the process: a tool window kept above the
// others with only a close button, 400 wide, hidden rather than closed, centred on every
// show. Each show reads the mail client's selection afresh and starts a new model and
// view. On this desktop a window must be active to take typing, so the panel is
// activated (the mail client stays open behind it). Main thread only; the panel is made
// on the first show and kept until the application ends.
#pragma once

#include "Tracker/StoreCaller.h"
#include "Tracker/Views/TrackerAddView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vantel {

class Announcer;
class SelectionMonitor;

class TrackerAddPanel final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        SelectionMonitor* monitor = nullptr;
        // A caller over the organizer store; empty when it could not open.
        std::function<std::unique_ptr<StoreCaller>()> store;
        // The note window's tracker menu hook: reload the tracker pages, then Home.
        std::function<void()> didChange;
        Announcer* announcer = nullptr;
    };

    static TrackerAddPanel& shared();

    void show(const Inputs& inputs);
    TrackerAddView* view() const { return view_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TrackerAddPanel();
    void fit();

    QPointer<TrackerAddView> view_;
};

}  // namespace vantel
