// The page on which the user lists, adds, renames, edits and deletes the records of one
// library (the templates or the snippets model); every text follows the model's
// isSnippets. Left: the names, with add and delete below; right: the selected record's
// name and text with Save (Ctrl+S), or a short explainer while nothing is selected.
//
// The page keeps only what the user typed: the fields load on a change of selection and
// never otherwise, so unsaved edits are dropped by selecting another record. Deleting
// asks nothing. Every press starts its own task; the last to finish sets the notice.
// Main thread only; the model outlives the page.
#pragma once

#include <QString>
#include <QUuid>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vantel {

class TemplatesModel;

class TemplatesSettingsTab : public QWidget {
    Q_OBJECT

public:
    explicit TemplatesSettingsTab(TemplatesModel& model, QWidget* parent = nullptr);

    struct Texts {
        QString emptyList, addLabel, deleteLabel, baseName, newBody, bodyLabel, renameRefused, explainer;
    };
    static Texts texts(bool snippets);
    static QString saveRefused();
    // The first of the base name, then "base 2" … "base 99", that no record has exactly;
    // the base name when all are taken.
    static QString freeName(const QString& base, const QStringList& taken);

    const std::optional<QUuid>& selected() const { return selected_; }
    QString problem() const;

    // The parts, for tests.
    QListWidget* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* deleteButton() const { return delete_; }
    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* bodyEditor() const { return body_; }
    QPushButton* saveButton() const { return save_; }
    QLabel* explainer() const { return explainer_; }
    bool showsEditor() const;

    QCoro::Task<void> addRecord();
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> renameSelected();
    QCoro::Task<void> save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void select(const std::optional<QUuid>& id);
    void reloadList();
    void updatePane();
    void setProblem(const std::optional<QString>& text);

    TemplatesModel& model_;
    Texts texts_;
    std::optional<QUuid> selected_;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QToolButton* add_ = nullptr;
    QToolButton* delete_ = nullptr;
    QStackedWidget* pane_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* explainer_ = nullptr;
};

}  // namespace vantel
