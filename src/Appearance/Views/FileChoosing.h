// The desktop's open and save panels, behind an interface so views can be driven in tests
// and on a machine without a screen. Both run modally and answer local paths.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace vantel {

class FileChoosing {
public:
    virtual ~FileChoosing() = default;
    // Existing files (never folders), several allowed; empty when the user cancels.
    virtual QStringList chooseFiles(QWidget* parent, const QString& prompt) = 0;
    // Existing files or folders, several allowed, the files offered by their extensions
    // (any letter case); `message` is shown above the list. Empty when the user cancels.
    // The default offers files only.
    virtual QStringList chooseFilesAndFolders(QWidget* parent, const QString& prompt, const QString& message,
                                              const QStringList& extensions) {
        (void)message;
        (void)extensions;
        return chooseFiles(parent, prompt);
    }
    // Where to save, the name field prefilled; none when the user cancels.
    virtual std::optional<QString> chooseSaveLocation(QWidget* parent, const QString& suggestedName) = 0;

    // A panel with a message above its file list and the file types it offers.
    struct Panel {
        QString message;
        QString suggestedName;  // save panels only
        QString filter;         // a name filter such as "CSV files (*.csv)"; empty: every file
    };
    // One existing file; none when the user cancels. By default the multi-file panel's first choice.
    virtual std::optional<QString> chooseFile(QWidget* parent, const Panel& panel);
    // Where to save; none when the user cancels. By default the plain save panel.
    virtual std::optional<QString> chooseSaveFile(QWidget* parent, const Panel& panel);

    // QFileDialog.
    static FileChoosing& system();

    // Where every panel opens: the home folder (never the folder the process started in).
    static QString startFolder();

    // The files of these extensions in words, as a panel's file type reads: {"md",
    // "markdown", "txt"} is "Markdown and text files".
    static QString kindOfFiles(const QStringList& extensions);
};

}  // namespace vantel
