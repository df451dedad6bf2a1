// The content of the Safety Copies window over its model: what the copies hold, the
// list with a tick per copy, "Show in File Manager" and "Delete Selected…", and the
// result line. Every state comes from the model; the view keeps none of its own.
#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantel {

class Announcer;
class Confirming;
class KitLabel;
class SafetyCopiesModel;
class SmallSpinner;

class SafetyCopiesView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize size{520, 480};

    struct Inputs {
        SafetyCopiesModel* model = nullptr;
        std::function<void(const QString& folder)> showFolder;
        Confirming* confirming = nullptr;  // none: the desktop's message boxes
        Announcer* announcer = nullptr;    // none: silent
    };

    explicit SafetyCopiesView(Inputs inputs, QWidget* parent = nullptr);

    QPushButton* showButton() const { return show_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* dismissButton() const { return dismiss_; }
    QList<QCheckBox*> rows() const;
    QLabel* listText() const;  // the error or empty sentence in place of the list
    QLabel* footer() const;
    QLabel* resultText() const;

private:
    void update();
    void confirmPending();

    Inputs in_;
    QVBoxLayout* list_;
    KitLabel* listText_;
    SmallSpinner* loading_;
    KitLabel* footer_;
    QPushButton* show_;
    SmallSpinner* busy_;
    QPushButton* delete_;
    QWidget* result_;
    QLabel* resultIcon_;
    KitLabel* resultText_;
    QPushButton* dismiss_;
    QString shownOutcome_;
    bool confirming_ = false;
};

// The one Safety Copies window of the process: made on first use, hidden when closed,
// centred only when made; every show() lists the folder again and brings it forward.
class SafetyCopiesWindowController {
public:
    using Directory = std::function<QString()>;
    static SafetyCopiesWindowController& shared();
    // The folder to list (the Backups folder beside the notes database); set once.
    void setDirectory(Directory directory) { directory_ = std::move(directory); }
    void show();
    QWidget* window() const { return window_; }
    SafetyCopiesModel* model() const { return model_; }

private:
    Directory directory_;
    QWidget* window_ = nullptr;
    SafetyCopiesModel* model_ = nullptr;
};

}  // namespace vantel
