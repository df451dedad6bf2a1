// The two file flows of a tracker's commands: export its CSV text to a file the user
// chooses, and import the rows of a CSV file the user chooses, each ending in an alert
// when there is something to say. The chooser and the alerts are interfaces, so the
// flows run without a screen; the system's forms are QFileDialog and QMessageBox.
//
// Main thread only. Both flows are modal: they end once the alert is dismissed.
#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace vantel {

class TrackerFileChooser {
public:
    virtual ~TrackerFileChooser() = default;
    // The chosen path; none when the user cancels.
    virtual std::optional<QString> saveFile(const QString& suggestedName, const QString& message) = 0;
    virtual std::optional<QString> openFile(const QString& message) = 0;
};

class TrackerAlerts {
public:
    virtual ~TrackerAlerts() = default;
    // Modal, with the single default button.
    virtual void show(const QString& message, const QString& informative) = 0;
};

class TrackerFileFlows {
public:
    // The tracker model's import: CSV text to the sentence to show.
    using Import = std::function<QCoro::Task<QString>(QString text)>;

    static constexpr qint64 maxFileBytes = 2'097'152;

    TrackerFileFlows(TrackerFileChooser& chooser, TrackerAlerts& alerts, Import import);

    // `text` is the tracker's CSV; the file is written whole or not at all, owner-only.
    void exportCSV(const QString& trackerName, const QString& text);
    QCoro::Task<void> importCSV(QString trackerName);

    // The file's text when it is a regular file of at most maxFileBytes of UTF-8.
    static std::optional<QString> readText(const QString& path);
    // False when the file could not be written.
    static bool writeText(const QString& path, const QString& text);

    static const QString& exportMessage();
    static QString importMessage(const QString& trackerName);

    // The system's forms, over `parent` (which may be null).
    static std::unique_ptr<TrackerFileChooser> systemChooser(QWidget* parent);
    static std::unique_ptr<TrackerAlerts> systemAlerts(QWidget* parent);
    // The alert the system's form shows, not yet run; for looking at it.
    static QMessageBox* alertBox(const QString& message, const QString& informative, QWidget* parent);

private:
    TrackerFileChooser& chooser_;
    TrackerAlerts& alerts_;
    Import import_;
};

}  // namespace vantel
