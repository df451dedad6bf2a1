// The one-line save status under the note: an icon (a small spinner while saving or
// deleting) and a short text, with the longer text as tooltip and accessible name. The
// error of a failed save or delete is never shown here; the note window's notice says
// it. The saved time is taken again whenever the status is set or the label is drawn;
// nothing refreshes it on a timer.
#pragma once

#include "Notes/Editor/NoteStatus.h"
#include "Support/Clock.h"

#include <QLocale>
#include <QTimeZone>
#include <QWidget>

class QLabel;

namespace vantel {

class ElidedLabel;
class SmallSpinner;

class NoteStatusLabel : public QWidget {
    Q_OBJECT
public:
    explicit NoteStatusLabel(const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    void setStatus(const NoteStatus& status);
    const NoteStatus& status() const { return status_; }

    static QString visibleText(const NoteStatus& status, Clock::WallTime now,
                               const QTimeZone& zone = QTimeZone::systemTimeZone(),
                               const QLocale& locale = QLocale::system());
    static QString fullText(const NoteStatus& status, Clock::WallTime now,
                            const QTimeZone& zone = QTimeZone::systemTimeZone(),
                            const QLocale& locale = QLocale::system());
    // The symbol in front of the text; empty while the spinner shows.
    static QString symbol(const NoteStatus& status);
    static bool isFailure(const NoteStatus& status);

    QString shownText() const;
    bool showsSpinner() const;

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    const Clock& clock_;
    NoteStatus status_;
    QLabel* icon_;
    SmallSpinner* spinner_;
    ElidedLabel* text_;
};

}  // namespace vantel
