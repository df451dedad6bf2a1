/*
 * A tool button whose menu renames, merges or exports one company. The menu is filled from
 * commands() each time it opens, so the merge targets match the model's companies at that moment.
 * Rename goes to a callback and merge straight to the model, while export runs through
 * exportThread(), which reads the notes, asks for a path, converts and writes. Actions can outlive
 * the button or the model, so they hold guarded pointers and test them before starting.
 */
#include "Home/Views/Timelines/ThreadActionsMenu.h"

#include "Appearance/Alerting.h"
#include "Appearance/Views/FileChoosing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Home/Export/ThreadExport.h"
#include "Home/Model/HomeModel.h"
#include "Support/PrivateFiles.h"

#include <QApplication>
#include <QMenu>

namespace vantel {

ThreadActionsMenu::ThreadActionsMenu(Inputs inputs, QWidget* parent)
    : QToolButton(parent), in_(std::move(inputs)) {
    // A caller may supply its own sound; otherwise the system beep is used, so in_.beep can be
    // called without a check.
    if (!in_.beep) in_.beep = [] { QApplication::beep(); };
    setObjectName(QStringLiteral("companyActions"));
    setAutoRaise(true);
    setToolTip(QStringLiteral("Rename, merge or export this company"));
    setAccessibleName(QStringLiteral("Company actions"));
    setIcon(
        QIcon(SymbolIcon::pixmap(QStringLiteral("ellipsis.circle"), 16,
                                 KitEnvironment::color(this, VantelTheme::Token::ink), devicePixelRatioF())));
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // The same menu object is reused, so without clearing it the entries would pile up with
        // each opening.
        menu->clear();
        fillMenu(menu, commands());
    });
    setMenu(menu);
}

MenuCommands ThreadActionsMenu::commands() const {
    MenuCommands merges;
    const QPointer<HomeModel> model(in_.model);
    const QUuid source = in_.thread.id;
    if (in_.model)
        for (const ThreadSummary& other : in_.model->threads()) {
            // A company can't be merged into itself. With A, B and C loaded and this button on B,
            // the submenu offers A and C; with no model or no other company it is empty.
            if (other.id == source) continue;
            merges.push_back(MenuCommand::action(other.name, [model, source, target = other.id] {
                // The ids and the model go in as parameters because the coroutine can still be
                // waiting after the action's lambda is gone.
                [](QPointer<HomeModel> home, QUuid from, QUuid into) -> QCoro::Task<void> {
                    if (!home) co_return;
                    auto merging = home->merge(from, into);
                    co_await merging;
                }(model, source, target);
            }));
        }
    // commands() is const, but exportThread() isn't, so the actions need a non-const pointer to
    // the button.
    const QPointer<ThreadActionsMenu> self(const_cast<ThreadActionsMenu*>(this));
    // Makes the action for one format: the outer call fixes pdf, and the lambda it returns starts
    // the export when chosen.
    const auto exporting = [self](bool pdf) {
        return [self, pdf] {
            [](QPointer<ThreadActionsMenu> menu, bool asPdf) -> QCoro::Task<void> {
                if (!menu) co_return;
                auto running = menu->exportThread(asPdf);
                co_await running;
            }(self, pdf);
        };
    };
    MenuCommands items;
    items.push_back(
        MenuCommand::action(QString::fromUtf8("Rename…"), [rename = in_.rename, name = in_.thread.name] {
            if (rename) rename(name);
        }));
    items.push_back(MenuCommand::submenu(QStringLiteral("Merge into"), std::move(merges)));
    items.push_back(MenuCommand::separator());
    items.push_back(MenuCommand::action(QString::fromUtf8("Export as Markdown…"), exporting(false)));
    items.push_back(MenuCommand::action(QString::fromUtf8("Export as PDF…"), exporting(true)));
    return items;
}

// Shows the shared failure message with the given reason. Without in_.alerts the failure passes
// silently.
void ThreadActionsMenu::alert(const char* explanation) {
    if (in_.alerts)
        in_.alerts->ask({QString::fromLatin1(failedMessage), QString::fromLatin1(explanation), {}});
}

// The notes are read before the save panel opens, so unreadable ones are reported before the user
// picks a place. Each failure ends the export at its own step, and cancelling the panel ends it
// without a message.
QCoro::Task<void> ThreadActionsMenu::exportThread(bool pdf) {
    const QPointer<ThreadActionsMenu> self(this);
    HomeModel* model = in_.model;
    // Reads the model anew on each call, so the second call, after the wait, tells whether the
    // selected company has gone in the meantime.
    const auto open = [model] {
        if (!model || !model->selectedThread()) return false;
        for (const ThreadSummary& thread : model->threads())
            if (thread.id == *model->selectedThread()) return true;
        return false;
    };
    if (!open()) {
        in_.beep();
        co_return;
    }
    auto reading = model->exportThreadMarkdown(in_.zone);
    const std::optional<QString> text = co_await reading;
    if (!self) co_return;
    if (!text) {
        // The company closed meanwhile is the beep's case; otherwise its notes were unreadable.
        if (!open())
            in_.beep();
        else
            alert(notesUnreadable);
        co_return;
    }
    if (!in_.files) co_return;
    const FileChoosing::Panel panel{QString::fromLatin1(panelMessage),
                                    ThreadExport::fileName(in_.thread.name, pdf),
                                    pdf ? QStringLiteral("PDF (*.pdf)") : QStringLiteral("Markdown (*.md)")};
    const std::optional<QString> path = in_.files->chooseSaveFile(window(), panel);
    // The button may have been deleted while the panel was open, so self is tested before the
    // alerts below can use it.
    if (!self || !path || path->isEmpty()) co_return;
    const QByteArray bytes = pdf ? ThreadExport::pdf(*text) : text->toUtf8();
    // A PDF starts with these four characters. Empty or other output counts as a failed layout and
    // is caught before the chosen path is touched.
    if (pdf && !bytes.startsWith("%PDF")) {
        alert(layoutFailed);
        co_return;
    }
    try {
        // Owner-only from the first byte: the file never exists with wider access.
        exportFileAtomically(*path, bytes);
    } catch (...) {
        alert(writeFailed);
    }
}

}  // namespace vantel
