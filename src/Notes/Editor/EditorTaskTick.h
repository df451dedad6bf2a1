// Ticking one open checklist line of a note from outside the note window (Home's Today
// page) without losing typing. When the note is the one on screen the ticked draft is
// saved and only then does the draft take the tick (one undoable edit in the editor, the
// caret and typing left alone), so the editor never writes the line back unticked and a
// failed save changes nothing; otherwise the store ticks it,
// and if the note came on screen with unsaved typing meanwhile, the draft gets the same
// tick so the next save keeps both. Main thread only.
#pragma once

#include "Notes/Editor/NoteEditorModel.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vantel::EditorTaskTick {

struct Line {
    QUuid email;  // the email reference whose note holds the line
    QString text;
    int occurrence = 0;  // which of the equal open lines, from 0
};

// The store's tick: the changed note, or none when the note or the line is gone.
using StoreTick = std::function<QCoro::Task<std::optional<Note>>(QUuid email, QString text, int occurrence)>;
// The identity an email reference is stored under, when known.
using Identify = std::function<std::optional<MessageIdentity>(QUuid email)>;

// True once the ticked line is stored; false when the line is not there or nothing saved.
QCoro::Task<bool> tick(QPointer<NoteEditorModel> editor, StoreTick store, Identify identify, Line line);

}  // namespace vantel::EditorTaskTick
