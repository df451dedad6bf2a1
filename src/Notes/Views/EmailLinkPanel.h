// The one "Link to Email" panel of the process: a tool window 420 × 360, hidden rather than
// closed, centred and brought forward on every show with a fresh picker. It links into the
// note editor's text view that had the focus when it opened, and only while the note window
// still shows the session it was opened from: after a switch to another email nothing is
// inserted and the panel just hides, as it does for an email known only by its fingerprint
// or a text view that has gone. Main thread only; created on the first use and kept until
// the application ends.
#pragma once

#include "Markdown/Views/MarkdownTextView.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/Organizer/EmailTagServing.h"
#include "Notes/Organizer/ThreadItem.h"
#include "Notes/Views/EmailLinkPicker.h"
#include "Support/ServiceCalls.h"

#include <QPointer>
#include <QTimeZone>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantel {

class EmailLinkPanel final : public QWidget {
    Q_OBJECT
public:
    static EmailLinkPanel& shared();

    static constexpr int searchLimit = 50;
    static constexpr QSize contentSize{420, 360};

    // Set once by the application: the editor model whose session is checked, and the way to
    // the organizer store's email search (empty without a store: every search finds nothing).
    void setSources(
        NoteEditorModel* editor, ServiceCalls<EmailTagServing> emails,
        std::function<QTimeZone()> zone = [] { return QTimeZone::systemTimeZone(); });

    // Drops the sources of a panel that exists (the environment is going); creates none.
    static void forgetSources();

    // Beeps unless an editable Markdown text view has the focus; otherwise opens the panel
    // with an empty search over that view and the editor's current session.
    void show();

    EmailLinkPicker* picker() const { return picker_; }
    MarkdownTextView* target() const { return target_; }
    const std::optional<QUuid>& openedFrom() const { return openedFrom_; }

    // Parses the text in the user's zone and asks the store for at most 50 matches; none on
    // any failure.
    static QCoro::Task<std::vector<ThreadItem>> search(ServiceCalls<EmailTagServing> emails, QString text,
                                                       QTimeZone zone);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    EmailLinkPanel();
    void insert(const ThreadItem& item);
    std::optional<QUuid> currentSession() const;

    QPointer<NoteEditorModel> editor_;
    ServiceCalls<EmailTagServing> emails_;
    std::function<QTimeZone()> zone_;
    QPointer<EmailLinkPicker> picker_;
    QPointer<MarkdownTextView> target_;
    std::optional<QUuid> openedFrom_;
};

}  // namespace vantel
