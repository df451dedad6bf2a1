// The one floating "Quick Note" panel of the process: a tool window kept above the
// others, 420 wide, hidden rather than closed (Close, Escape, its close button or an
// added line), centred and activated on every show so its field takes typing at once.
// Each show starts a new model and view, so it opens with an empty line and no message.
// Main thread only; the panel is created on the first show and kept until the
// application ends.
#pragma once

#include "Notes/QuickCapture/Views/QuickCaptureView.h"

#include <QPointer>
#include <QWidget>

namespace vantel {

class NoteEditorModel;
class NoteStoring;
class SelectionMonitor;

class QuickCapturePanel final : public QWidget {
    Q_OBJECT
public:
    static QuickCapturePanel& shared();

    // Asks the monitor for a fresh reading, then opens the panel or brings it forward.
    // `store` is the editor's own note store.
    void show(SelectionMonitor& monitor, NoteEditorModel& editor, NoteStoring& store);

    QuickCaptureView* view() const { return view_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QuickCapturePanel();

    QPointer<QuickCaptureView> view_;
    QMetaObject::Connection selectionFollow_;
};

}  // namespace vantel
