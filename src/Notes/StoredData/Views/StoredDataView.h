// "What Vantel Stores": every kind of stored data with its count and a delete, then the
// email rules (kept in the settings) and the search index on this computer. Every delete
// asks first. The view keeps only presentation state; the counts and any problem come
// from the one StoredDataModel, which it reads afresh each time it is shown.
//
// Main thread only.
#pragma once

#include "Notes/Organizer/StoredKind.h"

#include <QWidget>

#include <functional>
#include <map>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantel {

class Confirming;
class EmailRulesModel;
class KitLabel;
class PreferencesStore;
class StoredDataModel;

class StoredDataView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize listSize{520, 380};

    struct Inputs {
        StoredDataModel* model = nullptr;
        EmailRulesModel* rules = nullptr;  // none: no rules row
        PreferencesStore* preferences = nullptr;
        // Rebuilds the search index now (with the preference off it empties it).
        std::function<void()> refreshIndex;
        std::function<void()> dismiss;
        Confirming* confirming = nullptr;  // none: the desktop's message boxes
    };

    explicit StoredDataView(Inputs inputs, QWidget* parent = nullptr);

    // The confirmation's title and message for a kind, as the dialog shows them.
    static QString confirmationTitle(StoredKind kind);
    QString confirmationMessage(StoredKind kind) const;

    QPushButton* deleteButton(StoredKind kind) const { return deletes_.at(kind); }
    QLabel* countLabel(StoredKind kind) const { return counts_.at(kind); }
    QPushButton* rulesDeleteButton() const { return rulesDelete_; }
    QPushButton* removeIndexButton() const { return removeIndex_; }
    QLabel* indexStatus() const;
    QLabel* problemLabel() const;
    QPushButton* doneButton() const { return done_; }

    // The sheet's own close, known once it is presented.
    void setDismiss(std::function<void()> dismiss) { in_.dismiss = std::move(dismiss); }

    void confirmDelete(StoredKind kind);
    void confirmDeleteRules();
    void removeFromIndex();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void update();

    Inputs in_;
    std::map<StoredKind, QPushButton*> deletes_;
    std::map<StoredKind, QLabel*> counts_;
    QLabel* rulesCount_ = nullptr;
    QPushButton* rulesDelete_ = nullptr;
    KitLabel* indexStatus_;
    QPushButton* removeIndex_;
    KitLabel* problem_;
    QPushButton* done_;
};

}  // namespace vantel
