#include "Notes/Views/EmailLinkPanel.h"

#include "Markdown/Views/FormatCommands.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/NoteLink.h"
#include "Notes/Organizer/SearchQuery.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace vantel {

namespace {

QPointer<EmailLinkPanel>& instance() {
    static QPointer<EmailLinkPanel> panel;
    return panel;
}

}  // namespace

EmailLinkPanel& EmailLinkPanel::shared() {
    QPointer<EmailLinkPanel>& panel = instance();
    if (!panel) {
        panel = new EmailLinkPanel;
        // Goes with the application's last turn, while widgets may still be deleted.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, panel, &QObject::deleteLater);
    }
    return *panel;
}

void EmailLinkPanel::forgetSources() {
    if (EmailLinkPanel* panel = instance()) {
        panel->hide();
        panel->setSources(nullptr, {});
    }
}

EmailLinkPanel::EmailLinkPanel() : QWidget(nullptr, Qt::Tool) {
    setWindowTitle(QStringLiteral("Link to Email"));
    setAccessibleName(QStringLiteral("Link to Email"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    zone_ = [] { return QTimeZone::systemTimeZone(); };
}

void EmailLinkPanel::setSources(NoteEditorModel* editor, ServiceCalls<EmailTagServing> emails,
                                std::function<QTimeZone()> zone) {
    editor_ = editor;
    emails_ = std::move(emails);
    zone_ = std::move(zone);
}

std::optional<QUuid> EmailLinkPanel::currentSession() const {
    if (!editor_ || !editor_->session()) return std::nullopt;
    return editor_->session()->id;
}

void EmailLinkPanel::show() {
    MarkdownTextView* view = QApplication::activeWindow() ? FormatCommands::focusedTextView() : nullptr;
    if (!view || !view->isEditable()) {
        QApplication::beep();
        return;
    }
    target_ = view;
    openedFrom_ = currentSession();

    // The search must outlive any picker, so it holds copies, never the panel.
    EmailLinkPicker::Search searching = [emails = emails_, zone = zone_](QString text) {
        return search(emails, std::move(text), zone ? zone() : QTimeZone::systemTimeZone());
    };
    QPointer<EmailLinkPanel> self(this);
    auto* picker = new EmailLinkPicker(
        std::move(searching),
        [self](const ThreadItem& item) {
            if (self) self->insert(item);
        },
        [self] {
            if (self) self->hide();
        });
    if (picker_) {
        // Out of the layout now, not when it is deleted: left in, the last opening's picker
        // adds its height to the panel's minimum and the resize below opens it taller and
        // off centre.
        layout()->removeWidget(picker_);
        picker_->hide();
        picker_->deleteLater();
    }
    picker_ = picker;
    layout()->addWidget(picker);

    resize(contentSize);
    const QScreen* screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    QWidget::show();
    raise();
    activateWindow();
    picker->field()->setFocus(Qt::ActiveWindowFocusReason);
}

QCoro::Task<std::vector<ThreadItem>> EmailLinkPanel::search(ServiceCalls<EmailTagServing> emails,
                                                            QString text, QTimeZone zone) {
    if (!emails) co_return {};
    const SearchQuery query = SearchQuery::parse(text, zone);
    std::vector<ThreadItem> found;
    // A named task: g++ 12 mishandles a capturing lambda handed to a coroutine inside co_await.
    auto reading = askService(
        emails, [query](EmailTagServing& store) { return store.searchEmails(query, searchLimit); });
    try {
        found = co_await std::move(reading);
    } catch (...) {
        found.clear();
    }
    co_return found;
}

void EmailLinkPanel::insert(const ThreadItem& item) {
    const std::optional<QString> messageID = item.identity.which() == MessageIdentity::Case::fingerprint
                                                 ? std::nullopt
                                                 : item.identity.messageID();
    const std::optional<QUuid> now = currentSession();
    hide();
    // Only into the note it was opened over: the window may show another email by now.
    if (!messageID || now != openedFrom_) return;
    MarkdownTextView* target = target_;
    if (!target) return;
    QWidget* window = target->window();
    window->show();
    window->raise();
    window->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
    target->insertTemplate(NoteLink::markdown(item.title, *messageID));
}

void EmailLinkPanel::closeEvent(QCloseEvent* event) {
    // The close button hides the panel; the next show reuses it.
    event->ignore();
    hide();
}

}  // namespace vantel
