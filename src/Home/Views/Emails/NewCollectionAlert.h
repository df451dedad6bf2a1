// The "New list" name alert, attached once by every host of an email's menus (and by the
// sidebar, without an email, for an empty list). It asks for a name and has the Home
// model create the list with the waiting email in it. When no list comes back the prompt
// opens again saying "That name can't be used", with the typed name still in the field,
// so a refusal never throws the typing away. Names are cleaned and checked by the model.
//
// The prompt is a synchronous seam (a dialog in the app, scripted in tests); the create
// runs as a task, so the states pass idle → asking → waiting → idle, or on a refusal
// waiting → refused (asking again) → waiting or idle. Main thread only.
#pragma once

#include "Appearance/Views/NamePrompting.h"
#include "Notes/Organizer/ThreadItem.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vantel {

class HomeModel;

class NewCollectionAlert final : public QObject {
    Q_OBJECT
public:
    enum class State { idle, asking, waiting, refused };

    static inline const QString title = QStringLiteral("New list");
    static inline const QString refusalTitle = QString::fromUtf8("That name can\u2019t be used");
    static inline const QString refusalMessage = QStringLiteral("Use a shorter name that no other list has.");
    static QString message(bool withEmail);
    static NamePrompting::Request request(bool withEmail);
    // The prompt asked again after `typed` was refused.
    static NamePrompting::Request refused(bool withEmail, const QString& typed);

    NewCollectionAlert(HomeModel& home, NamePrompting& prompting, QWidget* parent);

    // Asks for the name of a list that `item` (none: an empty list) goes into.
    void ask(std::optional<ThreadItem> item);
    State state() const { return state_; }

Q_SIGNALS:
    void stateChanged(vantel::NewCollectionAlert::State state);

private:
    void setState(State state);

    QPointer<HomeModel> home_;
    NamePrompting& prompting_;
    QPointer<QWidget> parent_;
    State state_ = State::idle;
};

}  // namespace vantel
