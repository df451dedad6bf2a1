// The small sheet that asks for one line of text (a list name, a tag name), hands it as
// typed to the caller's operation and then closes (no notice back) or shows the notice
// it got and stays open on the same text. The first edit clears the notice. One
// operation at a time: Return or a click while one runs does nothing. Main thread only.
#pragma once

#include "Notes/Organizer/OrganizerNotice.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;

namespace vantel {

class Announcer;
class InlineNotice;
class VantelSheet;

class NamePromptView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { name, title };
    // Gets the text exactly as typed; no notice means it worked.
    using Submit = std::function<QCoro::Task<std::optional<OrganizerNotice>>(QString)>;

    NamePromptView(QString heading, QString fieldLabel, QString confirmLabel, Kind kind, QString initialText,
                   Submit submit, Announcer& announcer, QWidget* parent = nullptr);

    // kind name: the organiser's name rule; kind title: anything not blank.
    static bool isValid(Kind kind, const QString& text);

    QString text() const;
    bool isWorking() const { return working_; }
    std::optional<OrganizerNotice> problem() const { return problem_; }
    // The confirm button and Return.
    void go();

    QLineEdit* field() const { return field_; }
    VantelSheet* sheet() const { return sheet_; }
    InlineNotice* problemView() const { return problemView_; }

Q_SIGNALS:
    // Cancel, Escape or a submit that worked: the presenter closes the sheet.
    void finished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> run(QString text);
    void refresh();

    Kind kind_;
    Submit submit_;
    bool working_ = false;
    bool closed_ = false;
    std::optional<OrganizerNotice> problem_;
    VantelSheet* sheet_;
    QLineEdit* field_;
    InlineNotice* problemView_;
};

}  // namespace vantel
