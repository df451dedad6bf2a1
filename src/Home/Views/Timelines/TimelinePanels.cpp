/*
 * Opens and closes the popover that holds one email's panel beside its row, and starts the
 * reminder sheet from that panel or from the row menu. edit opens at once when nothing is showing;
 * with a popover up it closes that one and opens the next on a later turn of the event loop.
 * Callbacks that run later hold a QPointer to this object and do nothing once it is gone.
 */
#include "Home/Views/Timelines/TimelinePanels.h"

#include "Home/Views/Emails/AddToCollectionMenu.h"
#include "Home/Views/Emails/EmailFollowUpMenu.h"
#include "Home/Views/Emails/ReminderDateSheet.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Tells when the popover closes (hides), while it is still whole.
class PopoverCloseWatcher final : public QObject {
public:
    PopoverCloseWatcher(QObject* parent, std::function<void()> onHide)
        : QObject(parent), onHide_(std::move(onHide)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The callback is taken out before it runs, so a second hide cannot run it again.
        if (event->type() == QEvent::Hide && onHide_) std::exchange(onHide_, nullptr)();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onHide_;
};

}  // namespace

TimelinePanels::TimelinePanels(EmailListServices services, TimelineList* list, QWidget* host)
    : QObject(host), services_(services), list_(list), host_(host) {
    alert_ = new NewCollectionAlert(*services_.home, *services_.prompting, host);
}

TimelinePanels::~TimelinePanels() {
    // The frame is a child of the host, so it would outlive this object if it were not deleted
    // here. With popover_ already null, the watcher's callback returns early if the deletion hides
    // the frame.
    if (QFrame* frame = popover_) {
        popover_ = nullptr;
        delete frame;
    }
}

MenuCommands TimelinePanels::followUpAndLists(const ThreadItem& email, bool advanced,
                                              std::function<void(const ThreadItem&)> collect) {
    const QPointer<TimelinePanels> self(this);
    HomeModel& home = *services_.home;
    MenuCommands commands = EmailFollowUpMenu::commands(home, email, *services_.clock, [self, email] {
        if (self) self->pickReminder(email);
    });
    if (auto lists = AddToCollectionMenu::command(home, email, advanced, [collect, email] {
            if (collect) collect(email);
        }))
        commands.push_back(std::move(*lists));
    return commands;
}

void TimelinePanels::pickReminder(const ThreadItem& email) {
    // One sheet at a time: a request made while one exists is dropped. The QPointer turns null
    // when the dialog is destroyed, which allows the next.
    if (reminderSheet_) return;
    close();
    reminderSheet_ = ReminderDateSheet::present(host_, *services_.home, email, *services_.clock);
}

void TimelinePanels::edit(const ThreadItem& email) {
    if (!popover_) {
        open(email);
        return;
    }
    // The open popover closes first; the new one opens once the closing popup has let go.
    close();
    // Names the email that waits for its turn. If edit(B) comes before the timer of edit(A) fires,
    // B opens directly and A's timer finds another id and does nothing.
    tagging_ = email.id;
    const QPointer<TimelinePanels> self(this);
    QTimer::singleShot(0, this, [self, email] {
        if (self && self->tagging_ == email.id && !self->popover_) self->open(email);
    });
}

void TimelinePanels::open(const ThreadItem& email) {
    close();
    tagging_ = email.id;
    int row = -1;
    const auto& rows = list_->rows()->rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == email.id) row = int(i);
    if (row < 0 || !host_->isVisible()) return;
    auto* frame = new QFrame(host_, Qt::Popup);
    frame->setObjectName(QStringLiteral("emailPanelPopover"));
    // Closing the frame also deletes it, so close needs no delete of its own.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    const QPointer<TimelinePanels> self(this);
    auto* panel = new EmailPanel(services_, email.id, [self](const ThreadItem& item) {
        // The sheet replaces the popover: a popover closes under any window opened over it.
        if (self)
            QTimer::singleShot(0, self, [self, item] {
                if (self) self->pickReminder(item);
            });
    });
    column->addWidget(panel);
    popover_ = frame;
    panel_ = panel;
    frame->installEventFilter(new PopoverCloseWatcher(frame, [self, frame] {
        // A late hide of an older frame must not clear the state of a newer one.
        if (!self || self->popover_ != frame) return;
        self->popover_ = nullptr;
        self->panel_ = nullptr;
        self->tagging_.reset();
        // The popover deletes itself once hidden: no client may be led to it after.
        if (self->list_) self->list_->setPanel(nullptr, std::nullopt);
    }));
    // The row counts emails only, without the lead. Scrolling comes before visualRect, so the
    // rectangle is where the row ends up.
    const QModelIndex index = list_->rows()->indexOfEmail(row);
    list_->scrollTo(index);
    const QRect rect = list_->visualRect(index);
    // The frame has not been shown yet, so it is sized here; the placing below needs its width and
    // height.
    frame->adjustSize();
    const QPoint anchor = list_->viewport()->mapToGlobal(QPoint(rect.right(), rect.center().y()));
    QPoint at(anchor.x() + 4, anchor.y() - frame->height() / 2);
    if (const QScreen* screen = host_->screen()) {
        const QRect area = screen->availableGeometry();
        // Flips to the left when the right side has no room: with the anchor at 900, a width of
        // 320 and a screen edge at 1199, 904 + 320 is too far, so x becomes 576.
        if (at.x() + frame->width() > area.right())
            at.setX(std::max(area.left(), anchor.x() - frame->width() - 4));
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires, when the frame is taller than the screen.
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - frame->height())));
    }
    frame->move(at);
    frame->show();
    list_->setPanel(frame, email.id);
}

void TimelinePanels::close() {
    if (!popover_) return;
    QFrame* frame = popover_;
    popover_ = nullptr;
    panel_ = nullptr;
    tagging_.reset();
    frame->close();
}

}  // namespace vantel
