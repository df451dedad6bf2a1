// The tags strip of the note window: the organiser's notice (if any) with a Dismiss
// button, then, flowing left to right, one chip per tag of the shown note (each with its
// remove button), the add-tag menu and, when asked for, the status menu with its due
// day. The tags and status belong to the email (the ones Home and search show), so they
// work before a note is saved too.
//
// The bar owns no data: it reads the message organiser model and redraws when it
// changes; every action starts one model change and returns at once, failures show as
// the model's notice. Main thread only.
#pragma once

#include "Notes/Organizer/NoteStatusRecord.h"
#include "Notes/Organizer/TagRecord.h"
#include "Notes/Organizer/Views/DueDateSheet.h"
#include "Notes/Organizer/Views/MenuEntry.h"
#include "Notes/Organizer/Views/NamePromptView.h"
#include "Support/Clock.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>
#include <QWidget>

#include <optional>
#include <vector>

class QMenu;
class QToolButton;

namespace vantel {

class Announcer;
class FlowLayout;
class InlineNotice;
class MessageOrganizerModel;
class VantelMenuButton;

class TagStatusBar : public QWidget {
    Q_OBJECT
public:
    TagStatusBar(MessageOrganizerModel& model, int gutter, bool showsTracking, Announcer& announcer,
                 const Clock& clock = Clock::system(), QTimeZone zone = QTimeZone::systemTimeZone(),
                 QWidget* parent = nullptr);

    // "Track", or the status name, then " · " and the due label when there is a day.
    static QString statusText(const std::optional<NoteStatusRecord>& status, const QDateTime& now,
                              const QTimeZone& zone);
    static QString statusSymbol(const std::optional<NoteStatusRecord>& status);
    QString statusText() const;
    QString addTagHelp() const;

    std::vector<MenuEntry> addTagMenu() const;
    std::vector<MenuEntry> statusMenu() const;
    // As "New Tag…" and "Due Date…" do.
    void startCreatingTag();
    void startChoosingDue();

    int gutter() const { return gutter_; }
    bool showsTracking() const { return showsTracking_; }
    InlineNotice* noticeView() const { return notice_; }
    QWidget* noticeRow() const { return noticeRow_; }
    QToolButton* dismissButton() const { return dismiss_; }
    // The tag chips, in order.
    std::vector<QWidget*> chips() const;
    VantelMenuButton* addTagButton() const { return addTag_; }
    VantelMenuButton* statusButton() const { return status_; }  // none without tracking
    NamePromptView* tagPrompt() const { return tagPrompt_; }
    DueDateSheet* dueSheet() const { return dueSheet_; }

private:
    void refresh();
    void rebuildChips();
    QWidget* makeChip(const TagRecord& tag);
    QDateTime now() const;

    MessageOrganizerModel& model_;
    int gutter_;
    bool showsTracking_;
    Announcer& announcer_;
    const Clock& clock_;
    QTimeZone zone_;
    QWidget* noticeRow_;
    InlineNotice* notice_;
    QToolButton* dismiss_;
    QWidget* flow_;
    FlowLayout* flowLayout_;
    std::vector<QWidget*> chips_;
    QStringList chipKeys_;  // id and name of each chip, to rebuild only on a change
    VantelMenuButton* addTag_;
    QMenu* addTagMenu_;
    VantelMenuButton* status_ = nullptr;
    QMenu* statusMenu_ = nullptr;
    QPointer<NamePromptView> tagPrompt_;
    QPointer<DueDateSheet> dueSheet_;
};

}  // namespace vantel
