// Where an item of a shared tracker stands on approval: the waiting request (with
// "Approve" and "Send Back…" for one of its approvers), else the user's own sent-request
// notice, and under it the last decision. Empty and taking no space when there is none
// of these. It stores nothing; a decision is the model's.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"

#include <QWidget>

#include <optional>

class QPushButton;

namespace vantel {

class InternshipsModel;
class SymbolLabel;

class ApprovalSection : public QWidget {
    Q_OBJECT
public:
    struct Rows {
        std::optional<QString> waiting;  // the hourglass row
        bool mayDecide = false;          // "Approve" and "Send Back…" under it
        std::optional<QString> notice;   // the paper-plane row, when nothing waits
        std::optional<QString> decision;
        bool approved = false;  // the decision's symbol
        bool operator==(const Rows&) const = default;
    };
    static Rows rows(const InternshipsModel& model, const ApplicationSummary& item);

    ApprovalSection(InternshipsModel& model, const ApplicationSummary& item, QWidget* parent = nullptr);
    void setItem(const ApplicationSummary& item);
    const Rows& shown() const { return rows_; }
    QPushButton* approveButton() const { return approve_; }
    QPushButton* sendBackButton() const { return sendBack_; }

Q_SIGNALS:
    // "Send Back…": the page asks for the note.
    void sendingBack();

private:
    void rebuild();

    InternshipsModel& model_;
    ApplicationSummary item_;
    Rows rows_;
    QWidget* content_ = nullptr;
    QPushButton* approve_ = nullptr;
    QPushButton* sendBack_ = nullptr;
};

}  // namespace vantel
