// Adds one line to the note of one email, all or nothing. A note the note window shows is
// saved with the line by the editor, and its draft takes the line as one undoable edit
// only once that is stored (so its versions and hooks apply, the window shows the line at
// once, and a failed add leaves the user's typing and undo untouched); any other note is
// changed in the store in one step, and the editor is told if it has come to show that
// email meanwhile.
//
// Main thread only. One add runs at a time; one started meanwhile adds nothing.
#pragma once

#include "Mail/MailObservation.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/ResolvedIdentity.h"
#include "Notes/Stores/NoteStoring.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <variant>

namespace vantel {

class QuickCaptureModel final : public QObject {
    Q_OBJECT
public:
    struct Ready {
        ResolvedIdentity identity;
        std::optional<QString> subject;
        std::optional<Clock::WallTime> mailDate = std::nullopt;
        std::optional<QString> sender = std::nullopt;
        bool operator==(const Ready&) const = default;
    };
    struct Unavailable {
        QString text;  // shown to the user as it stands
        bool operator==(const Unavailable&) const = default;
    };
    using Target = std::variant<Ready, Unavailable>;

    enum class Outcome { added, nothingToAdd, failed, unavailable };
    struct Result {
        Outcome outcome = Outcome::nothingToAdd;
        QString text;  // the target's text for `unavailable`
        bool operator==(const Result&) const = default;
    };

    QuickCaptureModel(std::function<Target()> target, NoteStoring& store, NoteEditorModel* editor,
                      QObject* parent = nullptr);

    // The target of a reading of Mail's selection (none before the first reading).
    static Target targetOf(const std::optional<MailObservation>& observation);

    Target target() const { return target_(); }
    bool adding() const { return adding_; }
    QCoro::Task<Result> add(QString line);

private:
    QCoro::Task<Result> addThroughEditor(QString line);
    QCoro::Task<Result> addThroughStore(QString line, ResolvedIdentity identity);

    std::function<Target()> target_;
    NoteStoring& store_;
    QPointer<NoteEditorModel> editor_;
    bool adding_ = false;
};

}  // namespace vantel
