// The "Company actions" menu of a company's page: rename (through the page's prompt),
// merge into another company, and export the company's emails and notes as Markdown or
// PDF. The export asks where to save, writes the file atomically with owner-only access
// and says why when nothing was saved. Main thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Notes/Organizer/ThreadSummary.h"

#include <QPointer>
#include <QTimeZone>
#include <QToolButton>

#include <QCoroTask>

#include <functional>

namespace vantel {

class Alerting;
class FileChoosing;
class HomeModel;

class ThreadActionsMenu final : public QToolButton {
    Q_OBJECT
public:
    struct Inputs {
        HomeModel* model = nullptr;
        ThreadSummary thread;
        FileChoosing* files = nullptr;
        Alerting* alerts = nullptr;
        // Opens the page's rename prompt holding `name`.
        std::function<void(const QString& name)> rename;
        std::function<void()> beep;  // QApplication::beep by default
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    static constexpr const char* failedMessage = "Couldn't save the company";
    static constexpr const char* writeFailed = "Choose another folder, or check there's free disk space.";
    static constexpr const char* notesUnreadable =
        "Vantel couldn't read this company's notes. Nothing was saved.";
    static constexpr const char* layoutFailed = "Vantel couldn't lay out the PDF. Nothing was saved.";
    static constexpr const char* panelMessage =
        "The file holds this company's subjects, dates, tags and notes, as readable text.";

    explicit ThreadActionsMenu(Inputs inputs, QWidget* parent = nullptr);

    // The items, in order: "Rename…", "Merge into" ▸ the other companies, a separator,
    // "Export as Markdown…", "Export as PDF…".
    MenuCommands commands() const;
    // The page keeps its menu when another company is shown.
    void setThread(const ThreadSummary& thread) { in_.thread = thread; }
    const ThreadSummary& thread() const { return in_.thread; }
    // Finishes after the file was written or the failure shown.
    QCoro::Task<void> exportThread(bool pdf);

private:
    void alert(const char* explanation);

    Inputs in_;
};

}  // namespace vantel
